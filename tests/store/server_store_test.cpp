// Events on a PostgreSQL server: addresses, opening, creating and the journal.

#include "store/event_database.h"
#include "store/refusals.h"
#include "store/server_link.h"
#include "support/test_server.h"

#include <QDeadlineTimer>
#include <QThread>
#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A server machine that takes the connection and then never answers (switched off mid-way, a
// cable pulled) is given up on after a few seconds: the event does not open, saying so, where
// the screen would otherwise wait until the system gave up, many minutes later.
TEST(ServerStore, AServerThatNeverAnswersIsGivenUpOn)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    // The system completes each connection in the queue of a listening socket; nothing is ever
    // read from it or written to it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), size), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size), 0);
    const QString address =
        QStringLiteral("postgresql://timing@127.0.0.1:%1/events?event=may").arg(ntohs(at.sin_port));
    const std::string message = openMessage(address);
    ::close(listener);
    EXPECT_NE(message.find("cannot be reached"), std::string::npos) << message;
}

// Runs SQL on the server as another program would (psql, an older workstation); empty when it
// ran, else the server's message.
std::string onServer(const QString& server, const QStringList& statements)
{
    PGconn* c = PQconnectdb(server.toUtf8().constData());
    std::string failure;
    for (const QString& sql : statements) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && failure.empty())
            failure = sql.toStdString() + ": " + PQerrorMessage(c);
        PQclear(r);
    }
    PQfinish(c);
    return failure;
}

// The schema of the event an address names.
QString schemaOf(const QString& address)
{
    return QStringLiteral("\"event_%1\"").arg(address.section(QStringLiteral("?event="), 1));
}

// Runs a positioning call and a check until the check holds, for up to five seconds: the
// notice of another workstation's commit arrives a moment after the commit.
bool soon(const std::function<bool()>& look)
{
    const QDeadlineTimer deadline(5000);
    while (!look()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

void addEntry(Recordset& rs, const char* car, const char* driver, const char* carDesc)
{
    rs.AddNew();
    rs.Fields("CarNumb") = car;
    rs.Fields("Class") = "ES";
    rs.Fields("Driver") = driver;
    rs.Fields("CarDesc") = carDesc;
    rs.Update();
}

bool seekCar(Recordset& rs, const char* car)
{
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), QString::fromLatin1(car), QStringLiteral("ES"));
    return !rs.NoMatch();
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
    // The entry 12 as stored: driver and car.
    std::pair<QString, QString> stored12()
    {
        const auto db = EventDatabase::openReadOnly(address);
        Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        if (!seekCar(rs, "  12"))
            return {};
        return {rs.Fields("Driver").text(), rs.Fields("CarDesc").text()};
    }

public:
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

// The reply to the commit of a write lost on the way (the server or the line failing at that
// moment): the server is asked on a new session whether it committed, and the write ends as it
// ended there. Stored (in memory too) when it committed; refused, saying the server did not keep
// it, when it did not, and then stored once when made again; and when the server cannot be asked,
// neither: the message says it is not known and how to find out, and once the server is back the
// cursors show what it holds.
TEST(ServerStoreAway, AWriteWhoseCommitReplyIsLostEndsAsTheServerEndedIt)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    using detail::CommitFault;
    enum class Ends { Stored, NotStored, Unknown };
    const struct
    {
        const char* what;
        CommitFault fault;
        bool halt; // the server stops before it can be asked
        Ends ends;
    } faults[] = {
        {"the server committed and its reply was lost", CommitFault::ReplyLost, false,
         Ends::Stored},
        {"the line failed before COMMIT reached the server", CommitFault::NotSent, false,
         Ends::NotStored},
        {"the line went dead before COMMIT left, and the server waits on", CommitFault::LineDead,
         false, Ends::NotStored},
        {"the server stopped between its commit and its reply", CommitFault::ReplyLost, true,
         Ends::Unknown},
    };
    const auto entries = [](EventDatabase& db) -> Recordset& {
        return db.OpenRecordset(QStringLiteral("Entries"));
    };
    const auto journaled = [](EventDatabase& db) {
        int n = 0;
        for (const JournalEntry& e : db.journalRows())
            n += e.note == QStringLiteral("lost reply");
        return n;
    };
    const struct
    {
        const char* what;
        std::function<void(EventDatabase&)> write;
        std::function<bool(EventDatabase&)> took; // once, as the event shows it
    } writes[] = {
        {"an entry added", [&](EventDatabase& db) { addEntry(entries(db), "  21", "BOB", "CRX"); },
         [&](EventDatabase& db) {
             return seekCar(entries(db), "  21") && entries(db).RecordCount() == 2;
         }},
        {"an entry changed",
         [&](EventDatabase& db) {
             Recordset& rs = entries(db);
             ASSERT_TRUE(seekCar(rs, "  12"));
             rs.Edit();
             rs.Fields("Driver") = "BOB";
             rs.Update();
         },
         [&](EventDatabase& db) {
             return seekCar(entries(db), "  12") && entries(db).Fields("Driver").text() == "BOB";
         }},
        {"an entry deleted",
         [&](EventDatabase& db) {
             ASSERT_TRUE(seekCar(entries(db), "  12"));
             entries(db).Delete();
         },
         [&](EventDatabase& db) { return !seekCar(entries(db), "  12"); }},
        {"a batch",
         [&](EventDatabase& db) {
             db.beginBulk();
             addEntry(entries(db), "  21", "BOB", "CRX");
             addEntry(entries(db), "  22", "CAL", "GOLF");
             db.commitBulk();
         },
         [&](EventDatabase& db) {
             return seekCar(entries(db), "  22") && entries(db).RecordCount() == 3;
         }},
        {"a journal row of its own",
         [](EventDatabase& db) {
             JournalEntry e;
             e.action = journal::kTimer;
             e.note = QStringLiteral("lost reply");
             db.journal(e);
         },
         [&](EventDatabase& db) { return journaled(db) == 1; }},
    };
    for (const auto& f : faults)
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.what) + ", " + f.what);
            const QString address = testkit::newServerEvent(server.url());
            EventDatabase::create(address);
            const auto db = EventDatabase::open(address);
            addEntry(entries(*db), "  12", "ANN", "MIATA");
            detail::injectCommitFault(f.fault, [&] {
                if (f.halt) {
                    EXPECT_TRUE(server.halt());
                }
            });
            std::string told = "stored";
            bool unknown = false;
            try {
                w.write(*db);
            } catch (const OutcomeUnknownError& e) {
                told = e.message().toStdString();
                unknown = true;
            } catch (const DbError& e) {
                told = e.message().toStdString();
            }
            detail::injectCommitFault(CommitFault::None);
            switch (f.ends) {
            case Ends::Stored:
                EXPECT_EQ(told, "stored");
                EXPECT_TRUE(w.took(*db)) << "in memory";
                break;
            case Ends::NotStored:
                EXPECT_FALSE(unknown);
                EXPECT_NE(told.find("did not keep it"), std::string::npos) << told;
                EXPECT_FALSE(w.took(*EventDatabase::openReadOnly(address)));
                EXPECT_FALSE(w.took(*db)) << "in memory";
                w.write(*db); // made again, it is stored once
                break;
            case Ends::Unknown:
                EXPECT_TRUE(unknown) << told;
                EXPECT_NE(told.find("is not known"), std::string::npos) << told;
                EXPECT_EQ(told.find("did not take"), std::string::npos) << told;
                if (w.what == std::string("an entry added")) {
                    EXPECT_NE(
                        told.find("vantor journal --db '" + address.toStdString() + "' --car 21"),
                        std::string::npos)
                        << told;
                }
                ASSERT_TRUE(server.resume());
                EXPECT_TRUE(w.took(*db)) << "memory follows the server once it is back";
                break;
            }
            EXPECT_TRUE(w.took(*EventDatabase::openReadOnly(address))) << "on the server, once";
        }
}

// A notice sent while this workstation's connection was down is never heard: once it connects
// again it reads every table afresh, so the change shows all the same.
TEST(ServerStoreAway, AChangeMadeWhileTheConnectionWasDownShowsOnceItIsBack)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    const QString address = testkit::newServerEvent(server.url());
    EventDatabase::create(address);
    const auto reader = EventDatabase::openReadOnly(address);
    Recordset& rs = reader->OpenRecordset(QStringLiteral("Entries"));
    EXPECT_FALSE(seekCar(rs, "  31"));
    ASSERT_TRUE(server.halt());
    ASSERT_TRUE(server.resume());
    {
        const auto writer = EventDatabase::open(address);
        addEntry(writer->OpenRecordset(QStringLiteral("Entries")), "  31", "ANN", "MIATA");
    }
    EXPECT_TRUE(seekCar(rs, "  31"));
}

// A batch whose connection is lost is gone on the server: it is gone from memory too, the write
// that finds it lost is refused saying so, and the writes after it are stored each on its own,
// not kept for a batch that no longer is.
TEST(ServerStoreAway, ABatchWhoseConnectionIsLostIsUndoneAndTheNextWriteStoredAlone)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    const struct
    {
        const char* what;
        bool writeWhileAway; // else the server is stopped and started between two writes
        bool commitNext;     // the batch's commit comes next rather than a write
    } cases[] = {
        {"a write while the server is away", true, false},
        {"the server stopped and started between two writes", false, false},
        {"the server stopped and started before the commit", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString address = testkit::newServerEvent(server.url());
        EventDatabase::create(address);
        const auto db = EventDatabase::open(address);
        Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        db->beginBulk();
        addEntry(rs, "  21", "ANN", "MIATA");
        ASSERT_TRUE(server.halt());
        if (!c.writeWhileAway) {
            ASSERT_TRUE(server.resume());
        }
        const auto refused = [&](const std::function<void()>& step, const char* says) {
            try {
                step();
                ADD_FAILURE() << "taken";
            } catch (const DbError& e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(says))) << e.what();
            }
        };
        if (c.commitNext) {
            refused([&] { db->commitBulk(); }, "none of them was saved");
        } else {
            refused([&] { addEntry(rs, "  22", "BOB", "CIVIC"); },
                    "the writes of this batch were undone");
            if (c.writeWhileAway) {
                ASSERT_TRUE(server.resume());
            }
        }
        EXPECT_EQ(rs.RecordCount(), 0) << "memory follows the server";

        addEntry(rs, "  23", "CAL", "GOLF");
        EXPECT_THROW(db->commitBulk(), DbError) << "no batch is open any more";
        const auto again = EventDatabase::openReadOnly(address);
        Recordset& stored = again->OpenRecordset(QStringLiteral("Entries"));
        EXPECT_EQ(stored.RecordCount(), 1);
        EXPECT_TRUE(seekCar(stored, "  23")) << "stored at once, on its own";
        EXPECT_TRUE(seekCar(rs, "  23"));
    }
}

// Two workstations change entry 12 from the same reading: the second change is refused with the
// message, its cursor shows the entry as the first left it, and the first change stays. Another
// program's plain UPDATE counts as a change as well.
TEST_F(ServerEventTest, AChangeToAnEntryChangedElsewhereSinceItWasReadIsRefusedAndReloaded)
{
    const struct
    {
        const char* who;
        std::function<void(ServerEventTest&)> changeDriver; // to BOB
    } cases[] = {
        {"another workstation",
         [](ServerEventTest& t) {
             const auto theirs = EventDatabase::open(t.address);
             Recordset& rs = theirs->OpenRecordset(QStringLiteral("Entries"));
             ASSERT_TRUE(seekCar(rs, "  12"));
             rs.Edit();
             rs.Fields("Driver") = "BOB";
             rs.Update();
         }},
        {"another program",
         [](ServerEventTest& t) {
             EXPECT_EQ(onServer(t.server, {QStringLiteral("UPDATE %1.\"Entries\" SET "
                                                          "\"Driver\" = 'BOB'")
                                               .arg(schemaOf(t.address))}),
                       "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        address = testkit::newServerEvent(server);
        EventDatabase::create(address);
        const auto mine = EventDatabase::open(address);
        Recordset& rs = mine->OpenRecordset(QStringLiteral("Entries"));
        addEntry(rs, "  12", "ANN", "MIATA");
        ASSERT_TRUE(seekCar(rs, "  12"));

        c.changeDriver(*this);
        rs.Edit();
        rs.Fields("CarDesc") = "CIVIC";
        try {
            rs.Update();
            ADD_FAILURE() << "the change was written over the other's";
        } catch (const RowChangedError& e) {
            EXPECT_EQ(e.message(), changedByAnotherWorkstation());
            EXPECT_EQ(e.message(), "another workstation changed this entry; it has been reloaded");
        }
        EXPECT_EQ(rs.Fields("Driver").text(), "BOB") << "the cursor holds the row as stored";
        EXPECT_EQ(rs.Fields("CarDesc").text(), "MIATA");
        EXPECT_EQ(stored12(), std::pair(QStringLiteral("BOB"), QStringLiteral("MIATA")));
        for (const JournalEntry& e : mine->journalRows())
            EXPECT_FALSE(e.after && e.after->contains(QStringLiteral("CarDesc")) &&
                         e.after->value(QStringLiteral("CarDesc")).toString() == "CIVIC")
                << "the refused change is not journaled";

        // Made again on the row as it is now, the change is stored beside the other's.
        rs.Edit();
        rs.Fields("CarDesc") = "CIVIC";
        rs.Update();
        EXPECT_EQ(stored12(), std::pair(QStringLiteral("BOB"), QStringLiteral("CIVIC")));
    }
}

// An event made before its tables told of their changes (a count of changes, no row versions)
// still opens: read-only it is asked for its count as before; opened for writing it gains the
// notices and row versions, and both kinds of reader see what is written.
TEST_F(ServerEventTest, AnEventOfTheEarlierLayoutOpensAndGainsNoticesWhenOpenedForWriting)
{
    EventDatabase::create(address);
    const QString s = schemaOf(address);
    QStringList earlier;
    for (const char* table : {"Entries", "history", "pax"})
        earlier << QStringLiteral("DROP TRIGGER count_row_version ON %1.\"%2\"").arg(s, table)
                << QStringLiteral("ALTER TABLE %1.\"%2\" DROP COLUMN row_version").arg(s, table);
    for (const char* table : {"Entries", "history", "pax", "journal"})
        earlier << QStringLiteral("DROP TRIGGER tell_change ON %1.\"%2\"").arg(s, table);
    earlier << QStringLiteral("CREATE TABLE %1.changes (version bigint NOT NULL)").arg(s)
            << QStringLiteral("INSERT INTO %1.changes VALUES (0)").arg(s)
            << QStringLiteral("CREATE FUNCTION %1.count_change() RETURNS trigger LANGUAGE plpgsql "
                              "AS $$ BEGIN UPDATE %1.changes SET version = version + 1; RETURN "
                              "NULL; END $$")
                   .arg(s);
    for (const char* table : {"Entries", "history", "pax"})
        earlier << QStringLiteral("CREATE TRIGGER count_change AFTER INSERT OR UPDATE OR DELETE "
                                  "ON %1.\"%2\" FOR EACH STATEMENT EXECUTE FUNCTION "
                                  "%1.count_change()")
                       .arg(s, table);
    ASSERT_EQ(onServer(server, earlier), "");

    const auto reader = EventDatabase::openReadOnly(address);
    Recordset& read = reader->OpenRecordset(QStringLiteral("Entries"));
    const auto writer = EventDatabase::open(address);
    Recordset& written = writer->OpenRecordset(QStringLiteral("Entries"));
    const auto later = EventDatabase::openReadOnly(address);
    Recordset& readLater = later->OpenRecordset(QStringLiteral("Entries"));
    addEntry(written, "  12", "ANN", "MIATA");
    EXPECT_TRUE(seekCar(read, "  12")) << "the count of changes is asked at once";
    EXPECT_TRUE(soon([&] { return seekCar(readLater, "  12"); }));

    // Row versions now: a change from a stale reading is refused.
    const auto other = EventDatabase::open(address);
    Recordset& theirs = other->OpenRecordset(QStringLiteral("Entries"));
    ASSERT_TRUE(seekCar(theirs, "  12"));
    ASSERT_TRUE(seekCar(written, "  12"));
    theirs.Edit();
    theirs.Fields("Driver") = "BOB";
    theirs.Update();
    written.Edit();
    written.Fields("Driver") = "CAL";
    EXPECT_THROW(written.Update(), RowChangedError);
    EXPECT_EQ(stored12().first, "BOB");
}

} // namespace
