// `vantor copy-event` between event files and events on a server, and `vantor new-event` on a
// server.
#include "results/result_files.h"
#include "run_vantor.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "support/test_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>

namespace {

using testkit::vantor;

// Every row of the file with its rowid, the journal too, as the sqlite3 tool shows them.
QString dumpOf(const QString& path)
{
    // Empty text means that sqlite3 is not on the PATH, which a caller can tell apart from a
    // failed run: that returns text beginning with "sqlite3 failed: ".
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    // The table's name leads every row, so equal rows of two tables stay distinct. The rowid is
    // selected as well as sorted by, so a copy that renumbers rows gives another dump even when
    // the rest of the row is the same.
    p.start(tool, {QStringLiteral("-readonly"), path,
                   QStringLiteral("SELECT 'Entries', rowid, * FROM Entries ORDER BY rowid;"
                                  "SELECT 'history', rowid, * FROM history ORDER BY rowid;"
                                  "SELECT 'pax', rowid, * FROM pax ORDER BY rowid;"
                                  "SELECT 'journal', rowid, * FROM journal ORDER BY rowid;")});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The result files "Write to File" makes from an event, all at one time of writing (the web
// page names its date), as name and bytes.
QMap<QString, QByteArray> resultFilesOf(const QString& event, const QString& folder)
{
    // Stays empty when the folder or the result files cannot be made. The test compares the list
    // of names first, so an empty map fails there.
    QMap<QString, QByteArray> out;
    if (!QDir().mkpath(folder))
        return out;
    // writeResultFiles is not handed an event, so the event has to be opened before it and closed
    // after it. Closing also lets the next call turn to another event.
    store::OpenEventDatabase(event);
    const results::ResultFilesOutcome written = results::writeResultFiles(
        folder + QLatin1Char('/'), {QStringLiteral("Spring Points #2"), QStringLiteral("North Lot"),
                                    QDateTime(QDate(2024, 5, 18), QTime(16, 5))});
    store::CloseEventDatabase();
    if (!written.written)
        return out;
    // The names come from the folder itself, so a file too many shows up as an extra key, and one
    // that cannot be read as a missing key.
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

// Gives each test a folder of its own with event.db in it: 25 entries over 3 runs, one of them
// edited, and a timer line in the journal. Without a test server the whole test is skipped, the
// cases between files included.
class CopyEventCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        // An empty URL means that there is no server to test on, and `why` then holds the reason.
        // A skip or a fatal failure in SetUp keeps the test's body from running.
        server = testkit::testServerUrl(&why);
        if (server.isEmpty())
            GTEST_SKIP() << why.toStdString();
        original = dir.filePath(QStringLiteral("event.db"));
        ASSERT_EQ(vantor({"demo", original, "--entries", "25", "--runs", "3"}).status, 0);
        // A change by the crew, so that the journal holds more than the additions.
        const auto db = store::EventDatabase::open(original);
        // The edit goes in a fixed order: move to a row, Edit, set the field, Update.
        store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        rs.MoveFirst();
        rs.Edit();
        // The name carries a letter outside ASCII and an apostrophe, so both the encoding and the
        // quoting of text must survive the copy. The results check looks for this name again.
        rs.Fields("Driver") = QStringLiteral("Änne O'Neil");
        rs.Update();
        store::JournalEntry timer;
        timer.action = store::journal::kTimer;
        // The length is given because the bytes end in a NUL, at which a plain C string would
        // stop: 1 control byte, 1 space, 6 for "45.123", 2 for CR LF and 1 NUL make 11.
        timer.raw = QByteArray("\x01 45.123\r\n\x00", 11);
        db->journal(timer);
    }

    QTemporaryDir dir;
    QString server, original;
};

TEST_F(CopyEventCli, AFileGoesToTheServerAndBackWithEveryRowAndTheJournal)
{
    // The event is named here but not made yet; a copy without --force onto one that exists would
    // be refused.
    const QString onServer = testkit::newServerEvent(server);
    const QString back = dir.filePath(QStringLiteral("back.db"));
    const auto up = vantor({"copy-event", original, onServer});
    ASSERT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_TRUE(up.out.contains("25 Entries")) << up.out.toStdString();
    const auto down = vantor({"copy-event", onServer, back});
    ASSERT_EQ(down.status, 0) << down.err.toStdString();
    // The output is compared from "checked it:" on, so what the command says before that may
    // differ between the two directions.
    EXPECT_EQ(up.out.mid(up.out.indexOf("checked it:")),
              down.out.mid(down.out.indexOf("checked it:")));

    const QString before = dumpOf(original);
    // Without the tool the test ends here as skipped, so everything below runs where sqlite3 is
    // installed.
    if (before.isEmpty())
        GTEST_SKIP() << "no sqlite3 tool";
    // A row of the journal in the dump shows that the tool ran and that the journal was not empty.
    // Otherwise the same error text from both dumps would pass as equal.
    EXPECT_TRUE(before.contains("journal|")) << before.toStdString();
    EXPECT_EQ(dumpOf(back).toStdString(), before.toStdString());

    // File to file as well; the copy opens and is whole.
    const QString again = dir.filePath(QStringLiteral("again.db"));
    // This copies the file that came back from the server, so `again` is the third copy in a row
    // and is still held against the original's dump.
    ASSERT_EQ(vantor({"copy-event", back, again}).status, 0);
    EXPECT_EQ(dumpOf(again).toStdString(), before.toStdString());

    // The result files from the copy on the server and from the file back from it are the
    // original's, byte for byte.
    const QMap<QString, QByteArray> results =
        resultFilesOf(original, dir.filePath(QStringLiteral("original-results")));
    // QMap keeps its keys sorted, so the expected names must stand in alphabetical order. The
    // check also rules out an empty map, against which two failed copies would compare equal.
    ASSERT_EQ(results.keys(), (QStringList{"allruns.txt", "byclass.htm", "byclass.txt",
                                           "overall.txt", "pax.txt", "points.csv"}));
    for (const QByteArray& bytes : results)
        EXPECT_GT(bytes.size(), 200);
    // \xC4 is Ä as a single byte, as in Latin-1; in UTF-8 it would be the two bytes C3 84, and
    // this search would fail.
    EXPECT_TRUE(results.value(QStringLiteral("byclass.txt")).contains("\xC4nne O'Neil"));
    for (const auto& [event, folder] : {std::pair{onServer, QStringLiteral("server-results")},
                                        std::pair{back, QStringLiteral("back-results")}}) {
        SCOPED_TRACE(folder.toStdString());
        const QMap<QString, QByteArray> copy = resultFilesOf(event, dir.filePath(folder));
        // The names must agree before the bytes are compared: the loop goes through the original's
        // files alone and would miss an extra one in the copy.
        ASSERT_EQ(copy.keys(), results.keys());
        for (auto it = results.begin(); it != results.end(); ++it)
            EXPECT_TRUE(copy.value(it.key()) == it.value()) << it.key().toStdString();
    }
}

TEST_F(CopyEventCli, AnExistingTargetIsRefusedUnlessForced)
{
    const QString onServer = testkit::newServerEvent(server);
    const QString file = dir.filePath(QStringLiteral("there.db"));
    // Both targets are new events without entries, so the count tells what happened to them: 0
    // means left alone, 25 means replaced by the original.
    ASSERT_EQ(vantor({"new-event", onServer}).status, 0);
    ASSERT_EQ(vantor({"new-event", file}).status, 0);
    for (const QString& target : {onServer, file}) {
        const auto refused = vantor({"copy-event", original, target});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.contains("exists already")) << refused.err.toStdString();
        {
            // The block closes the target again before the forced copy replaces it.
            const auto db = store::EventDatabase::open(target);
            EXPECT_EQ(db->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 0)
                << "left as it was";
        }
        const auto forced = vantor({"copy-event", original, target, "--force"});
        EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
        const auto db = store::EventDatabase::open(target);
        EXPECT_EQ(db->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 25);
    }
}

TEST_F(CopyEventCli, BadNamesAreRefusedInPlainWords)
{
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    // The second case spells the original's own path another way, with "./" in it, and adds
    // --force: the command must see through the spelling, or it would replace the event it is
    // reading.
    const struct
    {
        QStringList args;
        // 2 is for a command line that lacks an argument, 1 for names that are complete but cannot
        // be used.
        int status;
        const char* says;
    } cases[] = {
        {{"copy-event", original}, 2, "needs FROM and TO"},
        {{"copy-event", original, dir.filePath(QStringLiteral("./event.db")), "--force"},
         1,
         "the same event"},
        {{"copy-event", original, "postgresql://timing@club.example/events"}, 1, "names no event"},
        {{"copy-event", "postgresql://timing@club.example/events?event=a;b", original},
         1,
         "letters, digits"},
        {{"copy-event", missing, dir.filePath(QStringLiteral("out.db"))}, 1, "missing.db"},
        {{"copy-event", testkit::newServerEvent(server), dir.filePath(QStringLiteral("o.db"))},
         1,
         "holds no event"},
        {{"new-event", "postgresql://timing@club.example?event=may"}, 1, "names no database"},
    };
    for (const auto& c : cases) {
        const auto r = vantor(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    // Two of the cases name the original as their target, so its 25 entries must still be there.
    EXPECT_EQ(store::EventDatabase::open(original)->OpenRecordset("Entries").RecordCount(), 25);
    // The sources of these two copies are a missing file and a server event that was never made.
    // The refusal must not leave an empty target behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out.db"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("o.db"))));
}

// `vantor copy-event` killed at random moments, to the server onto a new event and with --force
// over one that is there, and onto a new event file: the copy is whole or not there at all, an
// event it replaces is whole until the copy is, and the same copy again then works (or, once the
// copy is there, is refused as existing). 8 trials of each by default; VANTOR_KILL_TRIALS=N runs N,
// and VANTOR_KILL_SEED=S draws the kill moments of a failure again.
TEST_F(CopyEventCli, AKilledCopyLeavesTheCopyWholeOrNothingAndTheSameCopyThenWorks)
{
    // More entries and runs than in the fixture's event make the copy last longer, which gives the
    // kill more to interrupt.
    const QString big = dir.filePath(QStringLiteral("big.db"));
    ASSERT_EQ(vantor({"demo", big, "--entries", "200", "--runs", "6"}).status, 0);
    // Each table's count of rows, the journal last.
    const auto counts = [](const QString& event) {
        const auto db = store::EventDatabase::openReadOnly(event);
        QList<int> out;
        for (const char* table : {"Entries", "history", "pax"})
            out << db->OpenRecordset(QString::fromLatin1(table)).RecordCount();
        return out << int(db->journalRows().size());
    };
    const QList<int> whole = counts(big);
    const auto args = [&](const QString& to, bool force) {
        QStringList out{QStringLiteral("copy-event"), big, to};
        if (force)
            out << QStringLiteral("--force");
        return out;
    };
    // The server ends the session of a killed copy a moment after the kill, committing the copy
    // if its COMMIT had gone: it is looked at once that session is gone (found by its name).
    const auto sessionGone = [&](const QString& name) {
        PGconn* c = PQconnectdb(server.toUtf8().constData());
        const QByteArray n = name.toUtf8();
        const char* values[] = {n.constData()};
        bool gone = false;
        // Asks up to 1000 times with 10 ms between, so it gives up after about 10 seconds of
        // waiting. A query that fails counts as "not gone yet", and in the end the caller's
        // assertion fails.
        for (int i = 0; i < 1000 && !gone; ++i) {
            PGresult* r = PQexecParams(c,
                                       "SELECT count(*) FROM pg_stat_activity WHERE "
                                       "application_name = $1",
                                       1, nullptr, values, nullptr, nullptr, 0);
            gone = PQresultStatus(r) == PGRES_TUPLES_OK && qstrcmp(PQgetvalue(r, 0, 0), "0") == 0;
            PQclear(r);
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        PQfinish(c);
        return gone;
    };
    // A copy left alone, for how long one takes.
    QElapsedTimer clock;
    // The clock runs from before the process starts, so the time measured includes the start of
    // the program.
    clock.start();
    {
        QProcess p;
        p.start(QStringLiteral(VANTOR_TOOL), args(testkit::newServerEvent(server), false));
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
    // Microseconds, the unit in which the kill moments are drawn.
    const qint64 takesUs = clock.nsecsElapsed() / 1000;

    bool given = false;
    // 0 when the variable is unset or no number; the loop below then takes 8 trials.
    const int trials = qEnvironmentVariableIntValue("VANTOR_KILL_TRIALS", &given);
    // This overwrites `given`, which from here on tells whether a usable seed was set. If not, a
    // random one is taken.
    std::uint64_t seed = qEnvironmentVariable("VANTOR_KILL_SEED").toULongLong(&given);
    if (!given)
        seed = QRandomGenerator::system()->generate64();
    // One generator serves all three targets in turn, so the number of trials matters when a seed
    // is used again: with 8 trials the second target starts at the ninth moment drawn, with 4 at
    // the fifth.
    std::mt19937_64 draw(seed);
    SCOPED_TRACE(testing::Message() << "VANTOR_KILL_SEED=" << seed);
    int copiedBeforeTheKill = 0, trialsRun = 0;
    const struct
    {
        const char* what;
        bool onServer;
        bool force;
    } targets[] = {
        {"onto a new event", true, false},
        {"--force over an event that is there", true, true},
        {"onto a new event file", false, false},
    };
    for (const auto& [what, onServer, force] : targets) {
        SCOPED_TRACE(what);
        for (int trial = 0; trial < (trials > 0 ? trials : 8); ++trial) {
            SCOPED_TRACE(trial);
            const QString to = onServer ? testkit::newServerEvent(server)
                                        : dir.filePath(QStringLiteral("copy%1.db").arg(trial));
            // Stays empty without --force, where there is no earlier event to compare with.
            QList<int> before;
            if (force) {
                // The event to be replaced is a new one without entries, so its counts cannot be
                // mistaken for those of the whole copy.
                ASSERT_EQ(vantor({"new-event", to}).status, 0);
                before = counts(to);
            }
            // The same names come up again for the next target on the server. That works because
            // each trial waits until its session is gone.
            const QString name = QStringLiteral("killed copy %1").arg(trial);
            // 0 kills the copy as soon as it has started; a draw near takesUs may come after the
            // copy is done.
            const qint64 atUs = std::uniform_int_distribution<qint64>(0, takesUs)(draw);
            {
                QProcess p;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                // libpq takes the session's application_name from PGAPPNAME. It is set for this
                // child alone, so the repeated copy further down does not run under the name being
                // waited for.
                env.insert(QStringLiteral("PGAPPNAME"), name);
                p.setProcessEnvironment(env);
                p.start(QStringLiteral(VANTOR_TOOL), args(to, force));
                // Before the process has started its id is 0, and kill(0, SIGKILL) would end the
                // test's own process group.
                ASSERT_TRUE(p.waitForStarted());
                std::this_thread::sleep_for(std::chrono::microseconds(atUs));
                ::kill(pid_t(p.processId()), SIGKILL);
                // The process must be gone before its target is looked at, or it could still be
                // writing.
                p.waitForFinished(60000);
            }
            // A copy to a file has no session on the server to wait for.
            ASSERT_TRUE(!onServer || sessionGone(name));

            const bool there = store::eventInTheWay(to, false);
            // An empty list stands for "no event there"; it equals neither `whole` nor `before`,
            // since counts gives four numbers.
            const QList<int> now = there ? counts(to) : QList<int>();
            // Anything between is a failure: with 200 entries in the source, a target holding 120
            // matches neither list.
            EXPECT_TRUE(!there || now == whole || (force && now == before))
                << "killed after " << atUs << " µs of " << takesUs << ": "
                << (now.isEmpty() ? -1 : now.front()) << " entries";
            // The check above lets a missing event pass, which is right for a new target but not
            // for one being replaced.
            EXPECT_TRUE(there || !force) << "the event replaced is gone";
            copiedBeforeTheKill += now == whole;
            ++trialsRun;
            const auto again = vantor(args(to, force));
            // A finished copy stands in the way of the same command without --force. In the other
            // cases the repeat must succeed, whatever the killed one left behind.
            if (now == whole && !force) {
                EXPECT_EQ(again.status, 1);
                EXPECT_TRUE(again.err.contains("exists already")) << again.err.toStdString();
            } else {
                EXPECT_EQ(again.status, 0) << again.err.toStdString();
            }
            EXPECT_EQ(counts(to), whole);
        }
    }
    // Tells how many kills came too late to interrupt anything, out of 24 by default (3 targets of
    // 8 trials). If nearly all did, the run has shown little.
    std::printf("%d kills, seed %llu: %d after the copy was made\n", trialsRun,
                static_cast<unsigned long long>(seed), copiedBeforeTheKill);
}

TEST_F(CopyEventCli, NewEventMakesAnEventOnTheServerWithItsClasses)
{
    const QString onServer = testkit::newServerEvent(server);
    const auto made = vantor({"new-event", onServer});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const auto file = dir.filePath(QStringLiteral("new.db"));
    ASSERT_EQ(vantor({"new-event", file}).status, 0);
    const auto a = store::EventDatabase::open(onServer);
    const auto b = store::EventDatabase::open(file);
    // Checked before the comparison, because two events without classes would also have equal
    // counts.
    EXPECT_GT(a->OpenRecordset(QStringLiteral("pax")).RecordCount(), 0);
    EXPECT_EQ(a->OpenRecordset(QStringLiteral("pax")).RecordCount(),
              b->OpenRecordset(QStringLiteral("pax")).RecordCount());
}

} // namespace
