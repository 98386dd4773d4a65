// The commands that work on an event file, given an event on a server instead.
#include "run_vantor.h"
#include "store/event_database.h"
#include "store/recordset.h"
#include "store/server_link.h"
#include "support/test_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testkit::vantor;

// An import stores its entries on the server without a word about a backup (the server keeps
// its own); backup and repair, which copy and mend a file, refuse a server event saying what to
// use instead and leave it as it was.
TEST(ServerEventCli, ImportStoresWithoutAFileBackupAndBackupAndRepairSayWhatToUse)
{
    QString why;
    const QString server = testkit::testServerUrl(&why);
    if (server.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString event = testkit::newServerEvent(server);
    const auto made = vantor({"new-event", event});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.startsWith(QStringLiteral("Made the event ") + event))
        << made.out.toStdString();

    const QString csv = dir.filePath(QStringLiteral("gate.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"Driver\",\"Car #\",\"Class\",\"Car\"\n\"LATE, LUCY\",55,ES,GOLF\n");
    }
    const auto imported = vantor({"import", "--db", event, csv});
    EXPECT_EQ(imported.status, 0) << imported.out.toStdString();
    EXPECT_EQ(imported.err, QString());

    for (const char* command : {"backup", "repair"}) {
        const auto refused = vantor({command, event});
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_TRUE(refused.err.contains(QStringLiteral("is an event on a server")) &&
                    refused.err.contains(QStringLiteral("vantor copy-event")))
            << refused.err.toStdString();
    }
    const auto db = store::EventDatabase::openReadOnly(event);
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 1);
}

// The reply to the commit of an imported entry is lost. Where the server committed it the entry
// counts as added; where the server stopped before it could be asked, the line says that it is
// not known whether the entry was stored, and the count calls it neither added nor not stored.
// Once the server is back the entry is there, and importing the file again calls it a duplicate.
TEST(ServerEventCli, AnImportedEntryWhoseCommitReplyIsLostIsCountedAsTheServerHasIt)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("gate.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"Driver\",\"Car #\",\"Class\",\"Car\"\n\"LATE, LUCY\",55,ES,GOLF\n"
                "\"EARLY, ED\",56,ES,CRX\n");
    }
    for (const bool halt : {false, true}) {
        SCOPED_TRACE(halt ? "the server stopped before it could be asked" : "the server is back");
        const QString event = testkit::newServerEvent(server.url());
        ASSERT_EQ(vantor({"new-event", event}).status, 0);
        store::detail::injectCommitFault(store::detail::CommitFault::ReplyLost, [&] {
            if (halt) {
                EXPECT_TRUE(server.halt());
            }
        });
        const auto imported = vantor({"import", "--db", event, csv});
        store::detail::injectCommitFault(store::detail::CommitFault::None);
        if (!halt) {
            EXPECT_EQ(imported.status, 0) << imported.out.toStdString();
            EXPECT_TRUE(imported.out.contains(QStringLiteral("2 entries added, 0 not stored\n")))
                << imported.out.toStdString();
            continue;
        }
        // The records go in one batch: whether the server kept it is not known, for both.
        EXPECT_EQ(imported.status, 1);
        EXPECT_TRUE(imported.out.startsWith(QStringLiteral("Lines 2 to 3: Whether the event")) &&
                    imported.out.contains(QStringLiteral("took the batch of writes is not known")))
            << imported.out.toStdString();
        EXPECT_TRUE(imported.out.contains(QStringLiteral(
            "0 entries added, 0 not stored, 2 perhaps stored (the server could not be asked)")))
            << imported.out.toStdString();
        ASSERT_TRUE(server.resume());
        // The server had kept it: the same file again finds both in.
        const auto again = vantor({"import", "--db", event, csv});
        EXPECT_TRUE(again.out.contains(
            QStringLiteral("Line 2 (car 55 ES): Car/Class already in entry list")))
            << again.out.toStdString();
        EXPECT_TRUE(again.out.contains(QStringLiteral("0 entries added, 2 not stored")))
            << again.out.toStdString();
    }
}

// A password written into a server address would stand in the settings, on command lines and
// in messages: such an address is refused without repeating it, and the server is not asked.
TEST(ServerEventCli, AnAddressHoldingAPasswordIsRefusedWithoutShowingIt)
{
    for (const char* address :
         {"postgresql://timing:s3cret@club.example/events?event=may",
          "postgresql://timing@club.example/events?event=may&password=s3cret"}) {
        const auto r = vantor({"results", "--db", address, "--out", "/nonexistent/"});
        EXPECT_EQ(r.status, 1) << address;
        EXPECT_TRUE(r.err.contains(QStringLiteral("~/.pgpass"))) << r.err.toStdString();
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3cret"))) << r.err.toStdString();
    }
}

} // namespace
