// The season screen: a season file made from the screen, the event in use added on each
// event's day, the look-alike names joined, the standings printed and written as files.
#include "results/printer.h"
#include "results/recording_printer.h"
#include "season/frmSeason.h"
#include "season/season_file.h"
#include "season/season_outputs.h"
#include "shell/clock.h"
#include "shell/settings.h"
#include "support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace season_screen {
// The fixture events of season_test.cpp.
void writeSeasonEvents(const QString& folder);
} // namespace season_screen

namespace {

// One continuous run: each step works on the season file and the screen state left by the step
// before, so the order of the blocks matters.
TEST(SeasonScreenTest, MakesASeasonAddsTheEventsJoinsNamesPrintsAndWrites)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    season_screen::writeSeasonEvents(dir.path());
    testkit::ScopedScriptedDialogs dialogs;
    results::RecordingPrinter printer;
    results::PrinterDevice* previousPrinter = results::setPrinter(&printer);
    QDateTime today(QDate(2027, 4, 11), QTime(17, 0));
    // The lambda holds today by reference, so changing the variable later moves the clock without
    // another setClock.
    const shell::ClockFunction previousClock = shell::setClock([&] { return today; });

    season::frmSeason screen;
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("cmdAddEvent"))->isEnabled());
    const QString file = dir.filePath(QStringLiteral("2027.ini"));
    // The answer has to be queued before the click, which asks for the file name while it runs.
    dialogs->queueFile(file);
    screen.cmdOpenSeason_Click();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(season::readSeasonFile(file).name, u"2027");

    // The days are 28 apart: 11 April, 9 May, 6 June, 4 July and 1 August. The date moves only
    // after the click, so the first event falls on the starting day.
    for (int e = 1; e <= 5; ++e) {
        shell::DbName = dir.filePath(QStringLiteral("round%1.db").arg(e));
        shell::EventName = QStringLiteral("Round %1").arg(e);
        screen.cmdAddEvent_Click();
        today = today.addDays(28);
    }
    EXPECT_EQ(screen.standings().held, 5);
    EXPECT_EQ(season::readSeasonFile(file).events[4].source,
              dir.filePath(QStringLiteral("round5.db")));
    auto* names = screen.findChild<QListWidget*>(QStringLiteral("lstLookAlikes"));
    // An assert rather than an expect, because item(0) is dereferenced next.
    ASSERT_EQ(names->count(), 1);
    EXPECT_EQ(names->item(0)->text(), u"\"SMITH, JOHN\" and \"SMITH, JON\": a typo?");

    screen.findChild<QPushButton*>(QStringLiteral("cmdJoin"))->click();
    EXPECT_EQ(names->count(), 0);
    // Read back from disk: the join must be stored in the season file, not just dropped from the
    // list.
    ASSERT_EQ(season::readSeasonFile(file).same.size(), 1u);
    // The joined driver has one row with the points of both spellings: 6 + 9 + 12 = 27, a dash
    // adding nothing.
    EXPECT_TRUE(screen.findChild<QPlainTextEdit*>(QStringLiteral("txtStandings"))
                    ->toPlainText()
                    .contains(QStringLiteral(
                        "SMITH, JOHN                    6     9     -    12     -      27")));

    screen.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
    ASSERT_EQ(printer.documents().size(), 1);
    QStringList expected;
    for (const results::ReportLine& line : season::standingsLines(screen.standings()))
        expected << line.text;
    EXPECT_EQ(printer.documents().front().texts(), expected);

    screen.findChild<QPushButton*>(QStringLiteral("cmdWriteFiles"))->click();
    for (const char* name : {"season.txt", "season.htm", "season.csv"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(name)))) << name;
    // Checked before the file is broken, since the next click is expected to show a message.
    EXPECT_TRUE(testkit::noMessageShown(*dialogs));

    // A season file broken by hand is told by its line, and nothing is written to it.
    {
        // The inner scope closes the file, so the appended lines are on disk before the click
        // reads them.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[rules]\nqualify = some\n");
    }
    screen.findChild<QPushButton*>(QStringLiteral("cmdWriteFiles"))->click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().front().text.contains(QStringLiteral("2027.ini, line ")))
        << dialogs->messages().front().text.toStdString();

    // The clock and the printer refer to locals of this test, so the previous ones go back before
    // those locals end.
    shell::setClock(previousClock);
    results::setPrinter(previousPrinter);
}

} // namespace
