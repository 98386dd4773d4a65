// Events on a PostgreSQL server: addresses, opening, creating and the journal.

#include "store/event_database.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

std::string openMessage(const QString& address)
{
    try {
        EventDatabase::open(address);
    } catch (const DbError& e) {
        return e.message().toStdString();
    }
    return "opened";
}

// Addresses that name no event are refused before any server is asked, saying what is wrong;
// an event name that is not a plain word never reaches the server's SQL.
TEST(ServerStore, AddressesThatNameNoEventAreRefusedInPlainWords)
{
    const struct
    {
        const char* address;
        const char* says;
    } cases[] = {
        {"postgresql://timing@club.example/events", "names no event"},
        {"postgresql://timing@club.example/events?event=", "names no event"},
        {"postgresql://timing@club.example/events?event=may;DROP%20SCHEMA", "letters, digits"},
        {"postgresql://timing@club.example/events?event=\"may\"", "letters, digits"},
        {"postgresql://timing@club.example?event=may", "names no database"},
        {"postgresql://timing@%2Fno%2Fsuch%2Ffolder/events?event=may", "cannot be reached"},
    };
    for (const auto& c : cases) {
        const std::string message = openMessage(QString::fromUtf8(c.address));
        EXPECT_NE(message.find(c.says), std::string::npos) << c.address << ": " << message;
        EXPECT_NE(message.find(c.address), std::string::npos) << "names the address: " << message;
    }
    EXPECT_FALSE(isServerEvent(QStringLiteral("/srv/postgresql://x.db")));
    EXPECT_TRUE(isServerEvent(QStringLiteral("postgresql://timing@club.example/events?event=a")));
}

class ServerEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        server = testkit::testServerUrl(&why);
        if (server.isEmpty())
            GTEST_SKIP() << why.toStdString();
        address = testkit::newServerEvent(server);
    }
    QString server, address;
};

TEST_F(ServerEventTest, AnEventIsCreatedOnceAndOpensOnlyWhenItExists)
{
    EXPECT_NE(openMessage(address).find("holds no event of that name"), std::string::npos);
    EventDatabase::create(address);
    EXPECT_EQ(openMessage(address), "opened");
    try {
        EventDatabase::create(address);
        ADD_FAILURE() << "created twice";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("exists already"))) << e.what();
    }
}

TEST_F(ServerEventTest, ChangesAndTheJournalAreStoredAndReadBack)
{
    EventDatabase::create(address);
    {
        const auto db = EventDatabase::open(address);
        Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        rs.AddNew();
        rs.Fields("CarNumb") = "  12";
        rs.Fields("Class") = "ES";
        rs.Fields("R1") = "45.123";
        rs.Update();
        JournalEntry timer;
        timer.action = journal::kTimer;
        timer.raw = QByteArray("\x00\xff"
                               "B1",
                               4);
        db->journal(timer);
    }
    const auto db = EventDatabase::openReadOnly(address);
    Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Fields("R1").text(), "45.123");
    EXPECT_EQ(rs.Fields("BestPax").text(), "999.999") << "the column's default";
    const std::vector<JournalEntry> rows = db->journalRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].carNumb, "  12");
    EXPECT_EQ(rows[0].after->value(QStringLiteral("R1")).toString(), "45.123");
    EXPECT_EQ(rows[1].raw, QByteArray("\x00\xff"
                                      "B1",
                                      4));

    // Opened for reading only, the server takes no write.
    rs.Edit();
    rs.Fields("Driver") = "X";
    EXPECT_THROW(rs.Update(), DbError);
    EXPECT_EQ(rs.Fields("Driver").text(), "");
}

// A server that goes away between two writes: the write is refused in words that say so and
// nothing of it shows as stored; once the server is back the same write is stored once.
TEST(ServerStoreAway, AWriteWhileTheServerIsAwayIsRefusedAndStoredOnceItIsBack)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    const QString address = testkit::newServerEvent(server.url());
    EventDatabase::create(address);
    const auto db = EventDatabase::open(address);
    Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    const auto add = [&] {
        rs.AddNew();
        rs.Fields("CarNumb") = "  13";
        rs.Fields("Class") = "ES";
        rs.Update();
    };
    ASSERT_TRUE(server.halt());
    try {
        add();
        ADD_FAILURE() << "stored with the server away";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("cannot be reached"))) << e.what();
    }
    EXPECT_EQ(rs.RecordCount(), 0);

    ASSERT_TRUE(server.resume());
    add();
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), QStringLiteral("  13"), QStringLiteral("ES"));
    EXPECT_FALSE(rs.NoMatch());
    const auto again = EventDatabase::openReadOnly(address);
    EXPECT_EQ(again->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 1);
}

} // namespace
