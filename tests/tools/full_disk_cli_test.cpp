// The laptop's disk full to the last byte: the commands that only read the event file still
// write the results to a stick, print, list the journal, verify and copy the event elsewhere,
// and leave nothing beside the file on the full disk.

#include "run_vantor.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "support/disk_faults.h"
#include "support/results_event.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(FullDisk, ReadingCommandsStillWorkAndLeaveNoSideFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a full disk is a small tmpfs, and mounting one takes root";
    QTemporaryDir dir;
    testkit::SmallDisk laptop;
    const QString disk = dir.filePath(QStringLiteral("laptop"));
    if (const QString why = laptop.mount(disk, 4 << 20); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString event = disk + QStringLiteral("/event.db");
    testkit::writeResultsEvent(event);
    ASSERT_FALSE(QFile::exists(event + QStringLiteral("-wal")));
    ASSERT_TRUE(laptop.fillLeaving(0));
    ASSERT_EQ(laptop.freeBytes(), 0);

    const QString stick = dir.filePath(QStringLiteral("stick"));
    ASSERT_TRUE(QDir().mkpath(stick));
    const struct
    {
        const char* what;
        QStringList args;
        const char* made; // a file the command writes on the stick
    } commands[] = {
        {"results", {"results", "--db", event, "--out", stick + "/day-"}, "day-byclass.txt"},
        {"print",
         {"print", "overall", "--db", event, "--text", stick + "/overall.txt"},
         "overall.txt"},
        {"journal", {"journal", "--db", event}, nullptr},
        {"verify", {"verify", "--db", event}, nullptr},
        {"copy-event", {"copy-event", event, stick + "/copy.db"}, "copy.db"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        const testkit::VantorResult r = testkit::vantor(c.args);
        store::CloseEventDatabase();
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("is full: the event file is read as it stands")))
            << r.err.toStdString();
        if (c.made) {
            EXPECT_TRUE(QFile::exists(stick + QLatin1Char('/') + QLatin1String(c.made)));
        }
        EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"event.db", "filler"}));
    }
    // What must write to the full disk says why it cannot, and leaves nothing beside the file.
    const testkit::VantorResult backup = testkit::vantor({"backup", event});
    EXPECT_NE(backup.status, 0);
    EXPECT_TRUE(backup.err.contains(QStringLiteral("the disk is full")))
        << backup.err.toStdString();
    try {
        store::EventDatabase::open(event);
        ADD_FAILURE() << "opened for writing on a full disk";
    } catch (const store::OpenError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(": the disk is full.")))
            << e.message().toStdString();
    }
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"event.db", "filler"}));
    // Given room again, the file opens for writing as ever.
    ASSERT_TRUE(laptop.removeFiller());
    EXPECT_NO_THROW(store::EventDatabase::open(event));
}

} // namespace
