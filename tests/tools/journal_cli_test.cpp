// `vantor journal` and `vantor verify` on event files changed by the program and by the sqlite3
// tool.
#include "run_vantor.h"
#include "shell/clock.h"
#include "store/event_database.h"
#include "store/journal.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testkit::vantor;

// A test that changes the event file through the store notes in car which car it touched, so that
// the commands run afterwards can be asked about that same car. The temporary folder, and the
// event file with it, lasts for one test only.
class JournalCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here keeps the test body from running, so the bodies can count on a file
        // of exactly 30 entries that the demo command wrote.
        path = dir.filePath(QStringLiteral("event.db"));
        ASSERT_EQ(vantor({"demo", path, "--entries", "30", "--runs", "2"}).status, 0);
    }

    // Runs SQL through the sqlite3 tool, as someone at the workstation would.
    void sqlite3Tool(const QString& sql)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (tool.isEmpty())
            GTEST_SKIP() << "no sqlite3 tool";
        QProcess p;
        p.start(tool, {path, sql});
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QTemporaryDir dir;
    QString path;
    QString car;
};

TEST_F(JournalCli, VerifyListsOnlyTheEntriesChangedOutsideTheProgram)
{
    // The untouched file comes first: with no difference before the SQL, the ones found later can
    // only come from the SQL.
    const auto clean = vantor({"verify", "--db", path});
    EXPECT_EQ(clean.status, 0) << clean.out.toStdString();
    EXPECT_EQ(clean.out, "Every one of the 30 entries agrees with the journal.\n");

    // A run, then a best time, changed by hand; then a car added without the program.
    sqlite3Tool("UPDATE Entries SET R2 = R2 + 1 WHERE rowid = 4;"
                "UPDATE Entries SET BestTime = 12.5 WHERE rowid = 9;"
                "INSERT INTO Entries (CarNumb, Class, Bump, PaxClass) "
                "VALUES (' 999', 'SS', 'SS', 'SS');");
    // Status 1 means that differences were found, as opposed to 0 for agreement and 2 for a wrong
    // command line.
    const auto changed = vantor({"verify", "--db", path});
    EXPECT_EQ(changed.status, 1);
    const QStringList lines = changed.out.split('\n', Qt::SkipEmptyParts);
    // One line each for R2, BestTime and the added car, then the total. The total counts entries,
    // not fields, and its 31 is the 30 of the demo plus the inserted one.
    ASSERT_EQ(lines.size(), 4) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("R2 is ")) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("BestTime is 12.500 in the file"))
        << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("car 999 SS: the journal has no row of this entry"));
    EXPECT_EQ(lines.back(), "3 entries differ from the journal (31 entries in the file).");
}

TEST_F(JournalCli, JournalListsTheRowsOfOneCarFromAGivenTime)
{
    const QDateTime later(QDate(2026, 12, 22), QTime(14, 30));
    // The clock holds a reference to later, so the previous clock has to be put back while later
    // still exists.
    const auto previous = shell::setClock([&] { return later; });
    {
        // The block lets go of the database before the command opens the same file.
        auto db = store::EventDatabase::open(path);
        store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        rs.Index(QStringLiteral("CarClass"));
        rs.MoveFirst();
        // The action has to be in place before Update, since the change is listed under its name.
        const store::JournalAction action(QStringLiteral("Save Chgs"));
        rs.Edit();
        rs.Fields("Driver") = QStringLiteral("NEW NAME");
        rs.Update();
        // The number is taken from the record rather than fixed here, and trimmed because stored
        // numbers can carry leading spaces, as ' 999' does above.
        car = rs.Fields("CarNumb").text().trimmed();
        store::JournalEntry timer;
        timer.action = store::journal::kTimer;
        // The literal is split because a hex escape takes every hex digit after it: in one piece,
        // the digits 321540 would become part of \x80.
        timer.raw = QByteArray("\x80"
                               "321540\r");
        db->journal(timer);
    }
    shell::setClock(previous);

    const auto all = vantor({"journal", "--db", path, "--since", "14:00"});
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    // The date heading, the saved entry and the timer line; the rows written by the demo must not
    // appear.
    ASSERT_EQ(lines.size(), 3) << all.out.toStdString();
    EXPECT_EQ(lines[0], "2026-12-22");
    EXPECT_TRUE(lines[1].startsWith("14:30:00.000  Save Chgs        car " + car))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("NAME\"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("Driver \"")) << lines[1].toStdString();
    EXPECT_EQ(lines[2].toStdString(),
              "14:30:00.000  Timer" + std::string(13, ' ') + "received \"\\x80321540\\r\"");

    const auto one = vantor({"journal", "--db", path, "--car", car});
    QStringList actions;
    // The time takes 12 characters and two spaces follow, so the action starts at position 14.
    // Lines without a car, such as the date heading, are passed over.
    for (const QString& l : one.out.split('\n', Qt::SkipEmptyParts))
        if (l.contains(" car "))
            actions << l.mid(14, 16).trimmed();
    EXPECT_EQ(actions, (QStringList{"Write", "Save Chgs"})) << one.out.toStdString();

    // An hour of 25 and a missing --db both count as wrong usage.
    EXPECT_EQ(vantor({"journal", "--db", path, "--since", "25:00"}).status, 2);
    EXPECT_EQ(vantor({"verify"}).status, 2);
}

// Texts stored with control characters (by another program, or by an import before such lines
// were refused) are listed with each as an escape: written raw, an ESC or a BEL is a command to
// the terminal that shows the listing.
TEST_F(JournalCli, ControlCharactersAreListedAsEscapes)
{
    {
        auto db = store::EventDatabase::open(path);
        store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        rs.Index(QStringLiteral("CarClass"));
        rs.MoveFirst();
        car = rs.Fields("CarNumb").text().trimmed();
        const store::JournalAction action(QStringLiteral("Save Chgs"));
        rs.Edit();
        rs.Fields("Driver") = QStringLiteral("SMITH\x1b[2J\a\\");
        // The NUL in the middle shows that the text is not cut there, and U+009B that the controls
        // above ASCII are covered too.
        rs.Fields("CarDesc") = QStringLiteral("MIA") + QChar(0) + QStringLiteral("TA\u009b");
        rs.Update();
    }
    sqlite3Tool("INSERT INTO Entries (CarNumb, Class, Bump, PaxClass) "
                "VALUES ('  9' || char(27), 'S' || char(8) || 'S', 'SS', 'SS');");
    // Where a control character other than a line end is, or -1.
    const auto controls = [](const QString& out) {
        // Line ends are taken out of a copy first, as they are the one control character a listing
        // needs.
        return store::firstControl(QString(out).remove(QLatin1Char('\n')));
    };

    const auto listed = vantor({"journal", "--db", path, "--car", car});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(controls(listed.out), -1) << listed.out.toStdString();
    // The stored backslash comes out doubled, so that it cannot be taken for the start of an
    // escape.
    EXPECT_TRUE(listed.out.contains("Driver \"") &&
                listed.out.contains("\" -> \"SMITH\\x1b[2J\\x07\\\\\""))
        << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains("-> \"MIA\\x00TA\\x9b\"")) << listed.out.toStdString();

    const auto verified = vantor({"verify", "--db", path});
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(controls(verified.out), -1) << verified.out.toStdString();
    // Here the controls sit in the car number and the class, which verify prints to name the
    // entry.
    EXPECT_TRUE(verified.out.contains("car 9\\x1b S\\x08S: the journal has no row of this entry"))
        << verified.out.toStdString();
}

} // namespace
