// The program the kill tests kill: it opens a real event file, drives the real timing screen
// offscreen (scripted ports and message boxes) and files runs as the operator does, in a loop,
// until every car has made its six runs. It stages the next car by keys, the timer sends the
// time on port 1, the cone keys add the cones, and "Accept" (or "DNF") files the run. After
// each accept has returned it prints one line and flushes it:
//
//   accepted CAR CLASS RUN TIME CONES
//
// With --results FOLDER it presses "Write to File" after each accept too, into FOLDER; before
// the press it prints what each file is going to hold, and after the press, once the files on
// disk hold exactly that, that they are written:
//
//   files byclass.txt=SHA1 allruns.txt=SHA1 ... byclass.htm=SHA1
//   written
//
// When no car has a free run left it prints "full" and ends with 0. Anything unexpected (a
// message box, a run not filed, a file that differs) goes to standard error and ends it with 2.
//
//   accept_runs EVENT_FILE --seed S [--results FOLDER]
#include "crash/timing_crew.h"
#include "results/result_files.h"
#include "shell/clock.h"
#include "shell/settings.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>

namespace {

using crashkit::giveUp;
using crashkit::say;

QString sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

void writeResults(timing::frmTiming& t, const QString& folder)
{
    // The same files the button is about to write: the rows do not change in between.
    const QList<results::ResultFile> files = results::buildResultFiles(
        {shell::EventName, shell::EventLocation, shell::currentDateTime()});
    QStringList line{QStringLiteral("files")};
    for (const results::ResultFile& f : files)
        line << f.name + QLatin1Char('=') + sha1(f.bytes);
    say(line.join(QLatin1Char(' ')));
    t.cmdWriteToFile->click();
    for (const results::ResultFile& f : files) {
        QFile written(folder + f.name);
        if (!written.open(QIODevice::ReadOnly) || written.readAll() != f.bytes)
            giveUp(QStringLiteral("%1 does not hold what was to be written").arg(f.name));
    }
    say(QStringLiteral("written"));
}

// The timing screen on the file, and runs until no car has a free run left.
int acceptRuns(const crashkit::Arguments& args, testkit::ScreenHarness& h)
{
    auto& t = h.open<timing::frmTiming>();
    if (!h.loaded())
        giveUp(QStringLiteral("the timing screen did not open: ") + crashkit::told(h.dialogs()));
    crashkit::checkNoMessage(h.dialogs(), "the load");

    crashkit::TimingCrew crew(h, t, args.seed);
    while (crew.acceptNext()) {
        if (!args.results.isEmpty()) {
            writeResults(t, args.results);
            crashkit::checkNoMessage(h.dialogs(), "Write to File");
        }
    }
    say(QStringLiteral("full"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return crashkit::runDay(argc, argv, acceptRuns);
}
