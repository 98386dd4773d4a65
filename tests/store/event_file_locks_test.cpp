// While the event file is open, nothing in the program looks at it except through SQLite: a
// descriptor of the file opened and closed anywhere else in the process drops every lock SQLite
// holds on it, and the next program that opens and closes the file takes this one for gone,
// folds the log into the file and deletes it while this one goes on writing into it. Each case
// does one of the program's own looks at the file while a connection is open, then another
// program opens and closes the file, and the open connection's next commit must reach a third.

#include "store_fixture.h"

#include "store/backup.h"
#include "store/event_file.h"
#include "store/event_handles.h"
#include "store/file_error.h"
#include "store/file_reader.h"
#include "store/repair.h"
#include "store/sqlite_file.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <functional>

using namespace store;
using store::test::EventFileTest;

namespace {

// What another program on the machine sees: the sqlite3 tool, started anew each time.
QString otherProgram(const QString& file, const QString& sql)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        return QStringLiteral("no sqlite3 tool");
    QProcess p;
    p.start(tool, {QStringLiteral("-batch"), file, sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class EventFileLocks : public EventFileTest
{
protected:
    void SetUp() override
    {
        EventFileTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            GTEST_SKIP() << "the sqlite3 tool is not installed (scripts/setup installs it)";
        addEntry("   1", "SS");
    }

    // Another program opens and closes the file; then the open connection commits a row, which
    // a third program must see, with the log still beside the file.
    void expectTheNextCommitSeen(const char* car)
    {
        EXPECT_EQ(otherProgram(path, "SELECT count(*) FROM Entries;"),
                  QString::number(entries().RecordCount()));
        addEntry(car, "ES");
        EXPECT_EQ(otherProgram(path, QStringLiteral("SELECT count(*) FROM Entries WHERE "
                                                    "trim(CarNumb) = '%1';")
                                         .arg(QString::fromLatin1(car).trimmed())),
                  "1")
            << "the commit went into a log the other program had deleted";
        EXPECT_TRUE(QFile::exists(path + "-wal"));
    }
};

TEST_F(EventFileLocks, EveryLookAtAnOpenFileKeepsItsLocks)
{
    const QDateTime when(QDate(2027, 1, 1), QTime(9, 0));
    const std::vector<std::pair<const char*, std::function<void()>>> looks = {
        {"opened again", [&] { EventDatabase::open(path); }},
        {"opened to read", [&] { EventDatabase::openReadOnly(path); }},
        {"its first bytes checked", [&] { EXPECT_EQ(detail::headerProblem(path), QString()); }},
        {"a reading look that is given up",
         [&] {
             detail::FileReader look(path);
             look.forgetSideFiles();
         }},
        {"backed up", [&] { backupEventFile(path, when); }},
        {"copied byte for byte",
         [&] { EXPECT_TRUE(detail::copyThroughSqlite(path, dir.filePath("bytes.db"))); }},
        {"repaired", [&] { EXPECT_TRUE(repairEventFile(path, when).whole); }},
        {"copied to another event",
         [&] { EventDatabase::copy(path, dir.filePath("copy.db"), true); }},
    };
    // Each on a file of its own, so that one look's fault does not hide the next one's.
    int n = 0;
    for (const auto& [what, look] : looks) {
        SCOPED_TRACE(what);
        db.reset();
        path = dir.filePath(QStringLiteral("event-%1.db").arg(++n));
        EventDatabase::create(path);
        db = EventDatabase::open(path);
        addEntry("   1", "SS");
        look();
        expectTheNextCommitSeen("  10");
    }
}

TEST_F(EventFileLocks, TheBytesReadThroughSqliteAreTheFile)
{
    db.reset(); // the file whole, its log folded in
    const QString copy = dir.filePath("bytes.db");
    ASSERT_TRUE(detail::copyThroughSqlite(path, copy));
    QFile a(path), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // The target is never overwritten, and a missing source makes nothing.
    EXPECT_FALSE(detail::copyThroughSqlite(path, copy));
    EXPECT_FALSE(detail::copyThroughSqlite(dir.filePath("none.db"), dir.filePath("none-copy.db")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none-copy.db")));
}

TEST_F(EventFileLocks, ASecondScreenGoesOnWithTheOpenEvent)
{
    OpenEventDatabase(path);
    EventDatabase* first = dbEvent.get();
    rsEntries->MoveFirst();
    const QString other = dir.filePath("other.db");
    EventDatabase::create(other);
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.db")));

    for (const QString& name : {path, dir.filePath("./event.db"), dir.filePath("link.db")}) {
        SCOPED_TRACE(name.toStdString());
        OpenEventDatabase(name);
        EXPECT_EQ(dbEvent.get(), first);
        OpenEventDatabaseReadOnly(name);
        EXPECT_EQ(dbEvent.get(), first);
    }
    expectTheNextCommitSeen("  20");

    OpenEventDatabase(other);
    EXPECT_NE(dbEvent.get(), first);
    EXPECT_TRUE(dbEvent->names(other));
    CloseEventDatabase();
}

TEST_F(EventFileLocks, TheOpenFileIsNeverReplaced)
{
    EXPECT_THROW(writeEventFile(path, true, [](EventDatabase&) {}), FileError);
    EXPECT_THROW(eventInTheWay(path, true), DbError);
    const QString other = dir.filePath("other.db");
    EventDatabase::create(other);
    EXPECT_THROW(EventDatabase::copy(other, path, true), DbError);
    expectTheNextCommitSeen("  30");
    // Once closed, it can be.
    db.reset();
    EXPECT_FALSE(eventInTheWay(path, true));
    EXPECT_FALSE(QFile::exists(path));
}

// A long day beside other programs that read the file all the time: the log is folded into the
// file between two commands (or at the commit, where no event loop runs) and starts again from
// its beginning, so it stays short.
TEST_F(EventFileLocks, TheLogStaysShortBesideBusyReaders)
{
    for (int i = 2; i <= 200; ++i)
        addEntry(QString::number(i).rightJustified(4, ' '), i % 2 ? "SS" : "ES");
    Recordset& rs = entries();
    rs.Index(QStringLiteral("CarClass"));
    // One accepted run as the store sees it: the entry's row and a journal row, two commits.
    const auto change = [&](int n) {
        if (n % 200 == 0)
            rs.MoveFirst();
        const QString time = QString::number(40 + n % 20) + QStringLiteral(".123");
        rs.Edit();
        rs.Fields("BestTime") = time;
        rs.Update();
        JournalEntry e;
        e.action = QStringLiteral("Accept");
        e.note = time;
        db->journal(e);
        rs.MoveNext();
    };
    for (const bool eventLoop : {true, false}) {
        SCOPED_TRACE(eventLoop ? "commands from the event loop" : "no event loop");
        // The reader is fed its reads as the day goes, so it reads all through it.
        QProcess reader;
        reader.setStandardOutputFile(QProcess::nullDevice());
        reader.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                     {QStringLiteral("-batch"), path});
        ASSERT_TRUE(reader.waitForStarted());

        qint64 largest = 0;
        int n = 0;
        const auto step = [&] {
            reader.write("SELECT count(*), max(BestTime) FROM Entries;\n"
                         "SELECT count(*) FROM journal;\n");
            reader.waitForBytesWritten(100);
            change(n++);
            largest = std::max(largest, QFileInfo(path + "-wal").size());
        };
        if (eventLoop) {
            // Each change a command of its own, as the screens run them.
            QEventLoop loop;
            std::function<void()> next = [&] {
                step();
                if (n < 2000)
                    QMetaObject::invokeMethod(&loop, next, Qt::QueuedConnection);
                else
                    loop.quit();
            };
            QMetaObject::invokeMethod(&loop, next, Qt::QueuedConnection);
            loop.exec();
        } else {
            while (n < 2000)
                step();
        }
        reader.closeWriteChannel();
        EXPECT_TRUE(reader.waitForFinished(60000));
        EXPECT_LT(largest, 6 << 20) << "the log grew to " << largest << " bytes";
        std::printf("largest log over 2,000 changes: %lld bytes\n",
                    static_cast<long long>(largest));
        expectTheNextCommitSeen(eventLoop ? "9998" : "9999");
    }
}

} // namespace
