// Backups of the event file into the folder "backups" beside it.

#include "store_fixture.h"

#include "store/backup.h"

#include <QDir>
#include <QFile>

using namespace store;
using store::test::EventFileTest;

namespace {

using EventFileBackup = EventFileTest;

QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Three backups are made in a folder that already holds 25, numbered 00 to 24. The first makes 26,
// so 00 to 05 go; the second drops 06 and the third 07. What stays is 08 to 24, which is 17, and
// the three new ones: twenty.
TEST_F(EventFileBackup, NamedByTimeTheNewestTwentyKeptAndTakenWhileOpen)
{
    // Rows written by the open file that are still in its log only.
    addEntry("  12", "ES");
    addEntry("  13", "SS");
    const QString folder = dir.filePath("backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Names that are not backups of event.db: they count towards no limit and must still be there
    // at the end.
    QStringList others = {"event-notes.txt", "other-20200101-000000.db"};
    for (int i = 0; i < 25; ++i)
        others << QStringLiteral("event-20250101-0000%1.db").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& name : others) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    const QString first = backupEventFile(path, at(2026, 12, 22, 14, 15, 3));
    EXPECT_EQ(first, QDir(folder).filePath("event-20261222-141503.db"));
    // A second backup within the same second gets "-2" added and does not overwrite the first.
    EXPECT_EQ(QFileInfo(backupEventFile(path, at(2026, 12, 22, 14, 15, 3))).fileName(),
              "event-20261222-141503-2.db");
    // A clock set back does not lose the copy just made.
    EXPECT_EQ(QFileInfo(backupEventFile(path, at(2024, 1, 1, 0, 0, 0))).fileName(),
              "event-20240101-000000.db");

    QStringList expected = {"event-20240101-000000.db"};
    for (int i = 8; i < 25; ++i)
        expected << QStringLiteral("event-20250101-0000%1.db").arg(i, 2, 10, QLatin1Char('0'));
    // In name order "-2.db" comes before ".db", because the hyphen sorts before the dot.
    expected << "event-20261222-141503-2.db"
             << "event-20261222-141503.db"
             << "event-notes.txt"
             << "other-20200101-000000.db";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);

    // The copy is opened by itself, so both rows must have come over from the log of the open
    // file.
    auto copy = EventDatabase::open(first);
    EXPECT_EQ(walk(copy->OpenRecordset("Entries"), "CarClass", "CarNumb"),
              QStringList({"  12", "  13"}));
}

TEST_F(EventFileBackup, APieceLeftByAKilledBackupGoesOnceItIsStale)
{
    const QDir folder(dir.filePath("backups"));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // Leaves an unfinished copy whose modification time lies the given number of seconds in the
    // past.
    const auto leave = [&](const QString& name, int ageSeconds) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a copy");
        f.flush(); // so that closing does not touch the time again
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                  QFileDevice::FileModificationTime));
    };
    leave("event-20261221-080000.db.part", 2 * 3600); // a killed backup of yesterday
    leave("event-20261222-140000.db.part", 60);       // perhaps another program's, under way
    leave("other-20261221-080000.db.part", 2 * 3600); // another event file's

    // Called for its clearing up; the copy it makes is not looked at. Of the three pieces just the
    // first goes: 7200 seconds is stale, 60 is not, and the third is as old but begins with
    // another event file's name.
    backupEventFile(path, at(2026, 12, 22, 14, 15, 3));
    EXPECT_EQ(folder.entryList({"*.part"}, QDir::Files, QDir::Name),
              QStringList({"event-20261222-140000.db.part", "other-20261221-080000.db.part"}));
}

TEST_F(EventFileBackup, AFolderThatCannotBeMadeIsToldAndNothingIsLeft)
{
    // A plain file under the folder's name makes it impossible to create the folder.
    QFile blocker(dir.filePath("backups"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        backupEventFile(path, at(2026, 12, 22, 14, 15, 3));
        FAIL() << "a backup went through a file";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot back up the event file \"%1\" into \"%2\": "
                                              "a file of that name is in the way of the folder.")
                                   .arg(path, dir.filePath("backups")));
    }
    // The fixture still has the event file open, hence its -shm and -wal. The file "backups" is
    // still there, and no piece of a copy lies beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"backups", "event.db", "event.db-shm", "event.db-wal"}));
}

} // namespace
