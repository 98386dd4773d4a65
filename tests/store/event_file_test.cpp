// Opening and making event files and the shared handles.

#include "store_fixture.h"

#include "store/event_handles.h"
#include "support/damage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace store;
using store::test::EventFileTest;
using store::test::RawDb;

namespace {

// Turns the outcome of an opening into text that can be compared. An exception of another type
// gets a prefix, so it cannot pass for the expected message, and a file that does open is closed
// again at once because nothing keeps the handle.
QString openFailure(const QString& path)
{
    try {
        EventDatabase::open(path);
    } catch (const OpenError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("not an OpenError: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("opened");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT leaves this helper but not the test that called it; the failure is recorded
    // and the test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be read from looking like an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, so whatever an opening leaves behind is seen.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// An event file of 200 entries, closed (so in WAL mode with no -wal beside it).
void makeEvent(const QString& path)
{
    EventDatabase::create(path);
    auto db = EventDatabase::open(path);
    Recordset& rs = db->OpenRecordset("Entries");
    // The 200 rows go in as one batch, which commitBulk has to end before the handle is dropped.
    db->beginBulk();
    for (int i = 0; i < 200; ++i) {
        rs.AddNew();
        // Car numbers are padded to four places, so 10 is stored as "  10"; a Seek must use the
        // same form.
        rs.Fields("CarNumb") = QString::number(i).rightJustified(4);
        rs.Fields("Class") = "ES";
        rs.Fields("Driver") = QString(30, QLatin1Char('D'));
        // Car 10 gets 40 + 10 = 50, the value that DamageFoundWhileOpenStopsEveryWrite expects to
        // find unchanged.
        rs.Fields("BestPax") = QString::number(40 + i);
        rs.Update();
    }
    db->commitBulk();
}

// The message for a damaged file. The path stands in it twice, and the one arg call fills both
// places.
QString damaged(const QString& path)
{
    return QStringLiteral("Cannot open the event file \"%1\": the file is damaged (nothing is "
                          "written to it); repair it with the command \"vantor repair %1\".")
        .arg(path);
}

TEST(EventFileOpen, FailuresNameThePathAndTheReason)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.db");
    EXPECT_EQ(
        openFailure(missing),
        QStringLiteral("Cannot open the event file \"%1\": the file does not exist.").arg(missing));
    EXPECT_FALSE(QFileInfo::exists(missing)) << "opening never makes a file";

    const QString text = dir.filePath("notes.db");
    writeBytes(text, QByteArray("These are not the event results.\n").repeated(200));
    const QString damaged = dir.filePath("damaged.db");
    {
        // A real event file whose pages after the header page are overwritten.
        EventDatabase::create(damaged);
        // This handle is gone at the end of the inner block, so the file is closed before its
        // bytes are overwritten below.
        auto db = EventDatabase::open(damaged);
        Recordset& rs = db->OpenRecordset("Entries");
        for (int i = 0; i < 200; ++i) {
            rs.AddNew();
            rs.Fields("CarNumb") = QString::number(i);
            rs.Fields("Driver") = QString(30, QLatin1Char('D'));
            rs.Update();
        }
    }
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        // The first 4096 bytes stay, so the file still begins as an SQLite database and is
        // reported as damaged, with the repair command, and not as something that may be no
        // database. The length stays the same too: a file of 40960 bytes gets 36864 new ones.
        f.seek(4096);
        f.write(QByteArray(static_cast<int>(size - 4096), '\xA5'));
    }
    const QString foreign = dir.filePath("foreign.db");
    const QString oneColumnShort = dir.filePath("short.db");
    writeBytes(foreign, QByteArray()); // SQLite takes an empty file as a new database
    RawDb(foreign).exec("CREATE TABLE Results (Car TEXT)");
    {
        EventDatabase::create(oneColumnShort);
        // The table keeps its name but lacks one column, so a check of the table names alone would
        // let this file through.
        RawDb raw(oneColumnShort);
        raw.exec("DROP TABLE pax");
        raw.exec("CREATE TABLE pax (Class TEXT, pax REAL, ClassGroup TEXT, CarCount INTEGER)");
    }

    const QString empty = dir.filePath("empty.db");
    writeBytes(empty, QByteArray());

    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {
        {text, "the file is damaged or is not a database."},
        {empty, "the file is empty; it is not an event file."},
        {foreign, "it is not an event file (the table \"Entries\" is missing)."},
        {oneColumnShort, "it is not an event file (the table \"pax\" has no column "
                         "\"Description\")."},
        {dir.path(), "it is a folder, not a file."},
        {QString(), "no file name is set."},
    };
    // Path and reason are filled in by one arg call, so a percent sign in a path would not be
    // taken for a placeholder.
    for (const auto& c : cases)
        EXPECT_EQ(openFailure(c.path), QStringLiteral("Cannot open the event file \"%1\": %2")
                                           .arg(c.path, QString::fromUtf8(c.reason)));
    // The local variable of the same name hides the helper function, hence the leading colons.
    EXPECT_EQ(openFailure(damaged), ::damaged(damaged));
}

TEST(EventFileOpen, ARefusedFileIsLeftAsItWas)
{
    QTemporaryDir dir;
    // Makes a file in the shared folder through the given function and returns its path, so the
    // list below can be written as names with their contents.
    const auto make = [&](const char* name, const std::function<void(const QString&)>& fill) {
        const QString path = dir.filePath(name);
        fill(path);
        return path;
    };
    // One file for each kind of refusal: empty, plain text, a foreign database in rollback mode,
    // the same in WAL mode, and an event file with a damaged index. The WAL one matters because
    // merely reading such a file can create -wal and -shm files beside it.
    const QString cases[] = {
        make("empty.db", [](const QString& p) { writeBytes(p, QByteArray()); }),
        make("notes.db", [](const QString& p) { writeBytes(p, "Results, not a database.\n"); }),
        make("rollback.db",
             [](const QString& p) {
                 writeBytes(p, QByteArray());
                 RawDb(p).exec("CREATE TABLE Results (Car TEXT)");
             }),
        make("wal.db",
             [](const QString& p) {
                 writeBytes(p, QByteArray());
                 RawDb raw(p);
                 raw.exec("PRAGMA journal_mode=WAL");
                 raw.exec("CREATE TABLE Results (Car TEXT)");
             }),
        make("index.db",
             [](const QString& p) {
                 makeEvent(p);
                 ASSERT_TRUE(testkit::overwritePage(p, testkit::pageOf(p, "BestPax")));
             }),
    };
    for (const QString& path : cases) {
        // The copy gets a folder to itself, so the listing below shows exactly what the opening
        // left there.
        QTemporaryDir own;
        const QString copy = own.filePath("event.db");
        ASSERT_TRUE(QFile::copy(path, copy));
        const QByteArray before = bytesOf(copy);
        EXPECT_TRUE(openFailure(copy).startsWith("Cannot open the event file"))
            << path.toStdString();
        // A refusal must come before anything is written, even a change of journal mode, which
        // would alter the header.
        EXPECT_EQ(bytesOf(copy), before) << path.toStdString();
        EXPECT_EQ(filesIn(own.path()), QStringList{"event.db"}) << path.toStdString();
    }
}

TEST(EventFileOpen, DamageFoundWhileOpenStopsEveryWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("event.db");
    makeEvent(path);
    // The page is looked up while the file is still whole.
    const int page = testkit::pageOf(path, "BestPax");
    auto db = EventDatabase::open(path);
    // Overwritten beneath the open handle, after the checks made on opening have passed, so the
    // damage can come to light only through later use.
    ASSERT_TRUE(testkit::overwritePage(path, page));

    // The change needs the damaged index page: the file says it is damaged.
    Recordset& entries = db->OpenRecordset("Entries");
    // The row is found through CarClass, whose pages are whole; the change of BestPax is what
    // leads to the damaged index.
    entries.Index("CarClass");
    entries.Seek("=", "  10", "ES");
    ASSERT_FALSE(entries.NoMatch());
    entries.Edit();
    entries.Fields("BestPax") = "39.5";
    // The arg call fills the lowest placeholder, %1, with the path. %2 stays for the table name,
    // which the checks below put in.
    const QString told =
        QStringLiteral("The event file \"%1\" did not take the change to %2: ").arg(path);
    // The reason is cut out of the message for opening, from "the file is damaged" on, so both
    // messages must end in the same words.
    const QString reason = damaged(path).mid(damaged(path).indexOf("the file is damaged"));
    try {
        entries.Update();
        FAIL() << "a write to the damaged index went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), told.arg("Entries") + reason);
    }
    // Nothing more is written, not even to a table whose pages are whole.
    Recordset& history = db->OpenRecordset("history");
    history.AddNew();
    history.Fields("CarNumb") = "  10";
    try {
        history.Update();
        FAIL() << "a write to the damaged file went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), told.arg("history") + reason);
    }
    // A batch is refused at its start, not at its first row.
    EXPECT_THROW(db->beginBulk(), DbError);
    // The refused row is not in the cursor either: the history is as empty as before.
    EXPECT_EQ(history.RecordCount(), 0);
    entries.Seek("=", "  10", "ES");
    // 50 is the value makeEvent stored; the refused 39.5 must not stay behind in the cursor.
    EXPECT_EQ(entries.Fields("BestPax").text(), "50");
}

TEST(EventFileOpen, FileLockedByAnotherProgramIsRefusedAndKeepsItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("event.db");
    EventDatabase::create(path);
    // A second connection of its own, which plays the other program.
    RawDb other(path);
    other.exec("INSERT INTO pax (Class, pax) VALUES ('ES', 0.795)");

    // In WAL mode another program writing does not keep us from opening the file.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    EXPECT_EQ(openFailure(path), QStringLiteral("opened"));
    other.exec("COMMIT");

    // A file the sqlite3 tool has put back into rollback mode and holds locked cannot be
    // opened until it lets go.
    ASSERT_EQ(other.value("PRAGMA journal_mode=DELETE"), QStringLiteral("delete"));
    // In rollback mode an exclusive lock keeps readers out as well, unlike the write lock in WAL
    // mode above.
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_EQ(openFailure(path),
              QStringLiteral("Cannot open the event file \"%1\": the file is locked by another "
                             "program.")
                  .arg(path));
    other.exec("COMMIT");
    // The lock was the sole obstacle: once it is released the same path opens, and the row is
    // still there.
    EXPECT_EQ(openFailure(path), QStringLiteral("opened"));
    EXPECT_EQ(other.value("SELECT count(*) FROM pax"), QStringLiteral("1"));
}

TEST(EventFileOpen, ReadOnlyFileIsRefused)
{
    // Root may write to a file whatever its permissions say, so the refusal could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    QTemporaryDir dir;
    const QString path = dir.filePath("event.db");
    EventDatabase::create(path);
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_TRUE(openFailure(path).endsWith("the file is read-only."))
        << openFailure(path).toStdString();
}

TEST(EventFileCreate, RefusesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("event.db");
    writeBytes(path, "keep me");
    // The old content is read back below, because a creation that throws could already have
    // emptied the file.
    EXPECT_THROW(EventDatabase::create(path), DbError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

using EventFileLifeTest = EventFileTest;

// One row is deleted and the other edited before closing, so reopening has to bring back both
// kinds of change as well as the insertions.
TEST_F(EventFileLifeTest, CommittedRowsSurviveReopening)
{
    addEntry("  12", "ES", "45.123");
    addEntry("  13", "ES", "46");
    Recordset& rs = entries();
    // The index has to be chosen before Seek, since it decides which keys Seek takes: here the car
    // number and then the class.
    rs.Index("CarClass");
    rs.Seek("=", "  13", "ES");
    rs.Delete();
    rs.Seek("=", "  12", "ES");
    rs.Edit();
    rs.Fields("R1") = "45.123";
    rs.Fields("P1") = 1;
    rs.Update();
    // Closes the file, so the values checked below come from disk and not from the old cursor.
    db.reset();

    db = EventDatabase::open(path);
    EXPECT_EQ(walk(entries(), "CarClass", "CarNumb"), QStringList({"  12"}));
    entries().MoveFirst();
    EXPECT_EQ(entries().Fields("R1").text(), "45.123");
    EXPECT_EQ(entries().Fields("BestPax").time().format3(), "45.123");
    EXPECT_EQ(entries().Fields("P1").toInt(), 1);
}

TEST_F(EventFileLifeTest, AKilledProcessLosesNoCommittedRow)
{
    // An SQLite connection must not be carried across a fork, so the fixture's handle is closed
    // first and the child opens its own.
    db.reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes, then dies without closing anything.
        try {
            auto mine = EventDatabase::open(path);
            Recordset& rs = mine->OpenRecordset("Entries");
            rs.AddNew();
            rs.Fields("CarNumb") = "  99";
            rs.Fields("R1") = "38.5";
            rs.Update();
        } catch (...) {
            // _exit skips the exit handlers and buffered output the child inherited from the test
            // program. An exception must not escape either, or the child would go on running
            // tests.
            _exit(2);
        }
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was not killed by the signal fails here with its exit code: 2 for an exception
    // while writing, 3 if raise returned.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    db = EventDatabase::open(path);
    // This index has the car number alone, so Seek takes one key where CarClass takes two.
    entries().Index("carnumb");
    entries().Seek("=", "  99");
    ASSERT_FALSE(entries().NoMatch());
    EXPECT_EQ(entries().Fields("R1").text(), "38.5");
}

class HandlesTest : public EventFileTest
{
protected:
    // The handles are global and would outlive the test, so they are closed while the fixture and
    // its folder still exist.
    void TearDown() override { CloseEventDatabase(); }
};

TEST_F(HandlesTest, OpenReplacesTheHandlesAndKeepsThemOnFailure)
{
    addEntry("   1", "ES");
    // The fixture's own handle goes first, so that the shared handles are the one way into the
    // file.
    db.reset();
    OpenEventDatabase(path);
    ASSERT_TRUE(dbEvent && rsEntries && rsHistory && rsPax);
    EXPECT_EQ(rsEntries->tableName(), "Entries");
    EXPECT_EQ(rsHistory->tableName(), "history");
    EXPECT_EQ(rsPax->tableName(), "pax");
    EXPECT_EQ(rsEntries->RecordCount(), 1);
    // Kept to show that a failed opening leaves the very same recordset in place, not a new one on
    // the old file. The new file must therefore be open before the old handles are given up.
    Recordset* before = rsEntries;

    EXPECT_THROW(OpenEventDatabase(dir.filePath("missing.db")), OpenError);
    EXPECT_EQ(rsEntries, before);
    EXPECT_EQ(dbEvent->path(), path);

    const QString other = dir.filePath("other.db");
    EventDatabase::create(other);
    OpenEventDatabase(other);
    EXPECT_EQ(dbEvent->path(), other);
    // The first file has one entry and the new one none, so 0 shows that the recordset was
    // replaced along with the database.
    EXPECT_EQ(rsEntries->RecordCount(), 0);
}

} // namespace
