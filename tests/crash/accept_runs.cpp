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
#include "crash/run_plan.h"
#include "results/result_files.h"
#include "scoring/run_scoring.h"
#include "shell/clock.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/text_rules.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

struct Car
{
    QString number; // trimmed
    QString cls;    // trimmed
};

[[noreturn]] void giveUp(const QString& why)
{
    std::fprintf(stderr, "accept_runs: %s\n", why.toLocal8Bit().constData());
    std::fflush(stderr);
    std::exit(2);
}

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toLatin1().constData(), stdout);
    std::fflush(stdout);
}

void checkNoMessage(const testkit::ScriptedDialogs& dialogs, const char* during)
{
    if (!dialogs.messages().isEmpty())
        giveUp(QStringLiteral("a message box during %1: %2")
                   .arg(QLatin1String(during), dialogs.texts().join(QStringLiteral(" | "))));
}

// The cars with a free run, the fewest runs made first, then in car number order.
std::deque<Car> carsToRun()
{
    store::Recordset& rs = *store::rsEntries;
    std::vector<std::pair<int, Car>> cars;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        int made = 0;
        while (made < store::kRunCount &&
               !scoring::isFreeRun(rs.Fields(store::kTimeColumns[std::size_t(made)]).time()))
            ++made;
        if (made < store::kRunCount)
            cars.push_back({made,
                            {store::trimBlanks(rs.Fields("CarNumb").text()),
                             store::trimBlanks(rs.Fields("Class").text())}});
    }
    std::stable_sort(cars.begin(), cars.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::deque<Car> out;
    for (auto& c : cars)
        out.push_back(c.second);
    return out;
}

// Number, Enter (the stage box shows the car), Enter (the focused "Move Car to Staged List");
// the class and Enter in between when the car number shows another class first.
void stageByKeys(timing::frmTiming& t, const Car& car)
{
    if (QApplication::focusWidget() != t.txtStagedCarnumb)
        t.SetTimerFocus();
    QTest::keyClicks(t.txtStagedCarnumb, car.number);
    QTest::keyClick(t.txtStagedCarnumb, Qt::Key_Return);
    // A number that runs in more than one class: the class box picks the other one.
    if (store::trimBlanks(t.txtStagedClass->text()) != car.cls) {
        t.txtStagedClass->setFocus();
        t.txtStagedClass->clear();
        QTest::keyClicks(t.txtStagedClass, car.cls);
        QTest::keyClick(t.txtStagedClass, Qt::Key_Return);
    }
    if (store::trimBlanks(t.txtStagedClass->text()) != car.cls ||
        QApplication::focusWidget() != t.cmdMoveStagedCarToList ||
        store::trimBlanks(t.txtStagedCarnumb->text()) != car.number)
        giveUp(QStringLiteral("car %1 did not come up in the stage box").arg(car.number));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

int firstFreeRun(const timing::frmTiming& t)
{
    for (std::size_t i = 0; i < t.txtCurrentTime.size(); ++i)
        if (scoring::isFreeRun(t.txtCurrentTime[i]->text()))
            return int(i) + 1;
    return 0;
}

// The timer's message for a time: byte 128, the thousandths least significant digit first.
QByteArray timerMessage(int thousandths)
{
    QByteArray digits = QByteArray::number(thousandths).rightJustified(6, '0');
    std::reverse(digits.begin(), digits.end());
    return QByteArray("\x80") + digits + "\r\n";
}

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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QString path;
    QString results;
    std::uint64_t seed = 0;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toULongLong();
        else if (args[i] == QLatin1String("--results") && i + 1 < args.size())
            results = args[++i] + QLatin1Char('/');
        else
            path = args[i];
    }
    if (path.isEmpty())
        giveUp(QStringLiteral("usage: accept_runs EVENT_FILE --seed S [--results FOLDER]"));

    testkit::ScreenHarness h;
    h.useEventFile(path);
    if (!results.isEmpty())
        shell::ExtDrive = results;
    auto& t = h.open<timing::frmTiming>();
    if (!h.loaded())
        giveUp(QStringLiteral("the timing screen did not open: ") +
               h.dialogs().texts().join(QStringLiteral(" | ")));
    checkNoMessage(h.dialogs(), "the load");

    std::deque<Car> queue = carsToRun();
    std::deque<Car> staged;
    const auto stageNext = [&] {
        if (queue.empty())
            return;
        stageByKeys(t, queue.front());
        staged.push_back(queue.front());
        queue.pop_front();
    };
    for (;;) {
        if (!t.carIsCurrent()) {
            if (staged.empty())
                stageNext();
            if (staged.empty())
                break;
            t.cmdNextCar->click();
        }
        if (staged.empty())
            giveUp(QStringLiteral("no car came up"));
        const Car car = staged.front();
        staged.pop_front();
        if (store::trimBlanks(t.txtCurrentNumber->text()) != car.number)
            giveUp(QStringLiteral("car %1 is current instead of %2")
                       .arg(t.txtCurrentNumber->text(), car.number));
        // The next car waits at the start line while this one runs.
        stageNext();

        const int run = firstFreeRun(t);
        if (run == 0)
            giveUp(QStringLiteral("car %1 has no free run").arg(car.number));
        const crashkit::PlannedRun plan = crashkit::plannedRun(seed, car.number, run);
        h.port1()->feed(timerMessage(plan.thousandths));
        const QString time =
            store::RunTime::fromTicks(std::int64_t(plan.thousandths) * 10).format3();
        if (t.txtInputTime->text() != time)
            giveUp(
                QStringLiteral("the timer's %1 shows as \"%2\"").arg(time, t.txtInputTime->text()));
        if (!plan.dnf)
            QTest::keyClicks(QApplication::focusWidget(), QString(plan.cones, QLatin1Char('+')));
        (plan.dnf ? t.cmdDNF : t.cmdAcceptTime)->click();
        checkNoMessage(h.dialogs(), "an accept");
        const auto& last = t.lastSlots[0];
        if (store::trimBlanks(last.number->text()) != car.number || last.time->text() != time ||
            last.pylons->text().toInt() != plan.cones)
            giveUp(QStringLiteral("car %1 run %2 was not filed").arg(car.number).arg(run));
        say(QStringLiteral("accepted %1 %2 %3 %4 %5")
                .arg(car.number, car.cls)
                .arg(run)
                .arg(time)
                .arg(plan.cones));
        if (run < store::kRunCount)
            queue.push_back(car);
        if (!results.isEmpty()) {
            writeResults(t, results);
            checkNoMessage(h.dialogs(), "Write to File");
        }
    }
    say(QStringLiteral("full"));
    return 0;
}
