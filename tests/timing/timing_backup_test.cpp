// The backup the timing screen makes of the event file as it opens it.
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using testkit::EntryRow;
using testkit::PaxRow;

namespace {

// Opens the timing screen on an event file in the harness's folder and checks what lands in the
// "backups" folder beside it. One test fills that folder beforehand and compares names and content
// after a single open; the other blocks the folder, opens the screen repeatedly and counts the
// messages. SetUp stores two entries before each test, so a good backup can be told from an empty
// file.
class TimingBackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.event().pax(PaxRow("ES", "0.8")).entries({EntryRow("7", "ES"), EntryRow("12", "ES")});
    }
    QString backups() const { return h.folder() + QStringLiteral("/backups"); }
    QStringList backupFiles() const { return QDir(backups()).entryList(QDir::Files, QDir::Name); }
    testkit::ScreenHarness h;
};

TEST_F(TimingBackupTest, OpeningTheScreenBacksUpTheEventAndKeepsTheNewestTwenty)
{
    ASSERT_TRUE(QDir().mkpath(backups()));
    QStringList older;
    // Zero-padded days keep name order the same as date order, which the sorted listing relies on.
    for (int day = 1; day <= 20; ++day)
        older << QStringLiteral("event-202606%1-080000.db").arg(day, 2, 10, QLatin1Char('0'));
    for (const QString& name : older) {
        QFile f(backups() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    // The harness's clock stands at 14:05:00 on 14 June 2026.
    QStringList expected = older.mid(1);
    // Dropping day 1 leaves days 2 to 20, with day 14 at index 12. The new backup is from later
    // that day, 14:05 after 08:00, so it sorts in at 13 and the total is twenty again.
    expected.insert(13, QStringLiteral("event-20260614-140500.db"));
    EXPECT_EQ(backupFiles(), expected);
    EXPECT_EQ(testkit::EventFixture::entryCount(backups() + "/event-20260614-140500.db"), 2);
}

TEST_F(TimingBackupTest, AFailedBackupIsToldOnceAndTheScreenOpens)
{
    // Clears either kind of block. Write permission comes back first, as a read-only folder's
    // contents cannot be deleted; then a plain file goes by remove, a folder by removeRecursively.
    const auto unblock = [&] {
        QFile::setPermissions(backups(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(backups());
        QDir(backups()).removeRecursively();
    };
    const struct
    {
        const char* name;
        // False where the block rests on permissions alone.
        bool bindsRoot;
        std::function<void()> block;
    } cases[] = {
        {"a file in the way", true,
         [&] {
             QFile inTheWay(backups());
             ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
         }},
        {"a read-only folder", false,
         [&] {
             ASSERT_TRUE(QDir().mkpath(backups()));
             QFile::setPermissions(backups(), QFile::ReadOwner | QFile::ExeOwner);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        if (!c.bindsRoot && geteuid() == 0)
            continue; // file permissions do not bind root
        SCOPED_TRACE(c.name);
        // Each case on a file of its own: what was told is remembered per file.
        h.useEventFile(h.folder() + QStringLiteral("/event%1.db").arg(++n));
        testkit::EventFixture(h.eventPath()).entry(EntryRow("7", "ES")).close();
        h.dialogs().clear();
        c.block();
        // Three failed opens of the same file must give one message between them.
        for (int i = 0; i < 3; ++i) {
            h.open<timing::frmTiming>();
            EXPECT_TRUE(h.loaded());
            h.closeScreens();
        }
        ASSERT_EQ(h.dialogs().messages().size(), 1);
        EXPECT_EQ(h.dialogs().messages().first().title, QStringLiteral("Backup"));
        EXPECT_TRUE(h.dialogs().messages().first().text.startsWith(
            QStringLiteral("Cannot back up the event file \"%1\"").arg(h.eventPath())))
            << h.dialogs().messages().first().text.toStdString();

        // Once a backup has worked again, a new failure is news.
        unblock();
        h.open<timing::frmTiming>();
        h.closeScreens();
        EXPECT_EQ(QDir(backups()).entryList(QDir::Files).size(), 1);
        // The good backup left a real folder here, and the first case cannot put its file where a
        // folder stands.
        unblock();
        c.block();
        h.open<timing::frmTiming>();
        h.closeScreens();
        // The dialogs were not cleared since the first failure, so this is that message plus one
        // new one.
        EXPECT_EQ(h.dialogs().messages().size(), 2);
        // The cases share one backups path, so the next must find it free.
        unblock();
    }
}

} // namespace
