// The run journal in the event file: each row change written with its journal row in one
// transaction, and an event file made before the journal gaining it on opening.
#include "store/journal.h"
#include "store_fixture.h"

#include <QFile>
#include <QJsonObject>

namespace store::test {

namespace {

using JournalTest = EventFileTest;

// Builds the expected JSON. The values are strings, numbers included, as the journal's are: P1 is
// "2" and not 2.
QJsonObject object(std::initializer_list<std::pair<QString, QString>> values)
{
    QJsonObject o;
    for (const auto& [k, v] : values)
        o.insert(k, v);
    return o;
}

// Four writes give four rows: the insertion, an edit under "Accept", an edit under two nested
// actions, and the deletion.
TEST_F(JournalTest, EachChangeIsOneRowWithTheKeyAndTheValuesBeforeAndAfter)
{
    const QDateTime at(QDate(2026, 12, 22), QTime(14, 15, 3, 250));
    // A fixed clock lets the time of a row be compared exactly, down to its 250 milliseconds. It
    // holds for later tests too until it is cleared below.
    setJournalClock([at] { return at; });
    addEntry("  12", "ES", "999.999");
    Recordset& rs = entries();
    rs.MoveFirst();
    {
        // The name applies to the writes made while this object lives, so the block has to enclose
        // the Update.
        const JournalAction action(QStringLiteral("Accept"));
        rs.Edit();
        rs.Fields("R1") = RunTime::fromText(u"45.123");
        rs.Fields("P1") = 2;
        rs.Fields("Driver") = QStringLiteral("DRIVER 12"); // as it is: not a change
        rs.Update();
    }
    {
        const JournalAction outer(QStringLiteral("Add Cone"));
        const JournalAction inner(QStringLiteral("Save Chgs")); // the outer action names it
        rs.Edit();
        rs.Fields("P1") = 3;
        rs.Update();
    }
    rs.Delete();
    // An empty function takes the fixed clock away again.
    setJournalClock({});

    const std::vector<JournalEntry> rows = db->journalRows();
    ASSERT_EQ(rows.size(), 4u);
    // A write made outside any named action gets the general name.
    EXPECT_EQ(rows[0].action, journal::kWrite);
    // An insertion has no values before it, and after it the whole row, one value for each column.
    // A deletion, in the last row, is the reverse.
    EXPECT_FALSE(rows[0].before);
    EXPECT_EQ(rows[0].after->value("Driver").toString(), "DRIVER 12");
    EXPECT_EQ(rows[0].after->size(), qsizetype(eventTable(u"Entries").columns.size()));

    EXPECT_EQ(rows[1].action, "Accept");
    EXPECT_EQ(rows[1].table, "Entries");
    EXPECT_EQ(rows[1].carNumb, "  12");
    EXPECT_EQ(rows[1].cls, "ES");
    // An edit records just the columns whose value changed: R1 from 0 to 45.123 and P1 from 0 to
    // 2. Driver was assigned its old value and is missing from both sides.
    EXPECT_EQ(*rows[1].before, object({{"R1", "0"}, {"P1", "0"}}));
    EXPECT_EQ(*rows[1].after, object({{"R1", "45.123"}, {"P1", "2"}}));
    EXPECT_EQ(rows[1].at, at);

    EXPECT_EQ(rows[2].action, "Add Cone");
    EXPECT_EQ(*rows[2].before, object({{"P1", "2"}}));
    EXPECT_EQ(*rows[2].after, object({{"P1", "3"}}));

    EXPECT_EQ(rows[3].before->value("P1").toString(), "3");
    EXPECT_FALSE(rows[3].after);
}

// A write the file refuses takes its journal row with it, and a refused journal row takes
// its change: neither is in the file, nor in the cursor's rows, in a batch or alone.
TEST_F(JournalTest, ARowChangeAndItsJournalRowAreRolledBackTogether)
{
    // The trigger is the middle part of a CREATE TRIGGER statement. Its WHEN clause limits it to
    // car 14, so the change to car 12 goes through in the same round.
    const struct
    {
        const char* name;
        const char* trigger;
        bool bulk;
    } cases[] = {
        {"journal refused", "BEFORE INSERT ON journal WHEN NEW.CarNumb = '  14'", false},
        {"journal refused in a batch", "BEFORE INSERT ON journal WHEN NEW.CarNumb = '  14'", true},
        {"row refused", "BEFORE UPDATE ON Entries WHEN OLD.CarNumb = '  14'", false},
        {"row refused in a batch", "BEFORE UPDATE ON Entries WHEN OLD.CarNumb = '  14'", true},
    };
    addEntry("  12", "ES");
    addEntry("  14", "ES");
    // A second connection sees committed rows only, which is why the batch is committed before
    // this one is asked.
    RawDb raw(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew in each round, because every round leaves further rows in the journal.
        const QString journalRows = raw.value("SELECT count(*) FROM journal");
        // RAISE(ABORT) undoes the refused statement but leaves its transaction open. The other
        // half of the pair, already written or still to come, is not undone by SQLite itself.
        ASSERT_EQ(raw.exec(QStringLiteral("CREATE TRIGGER refuse %1 "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(QLatin1String(c.trigger))),
                  SQLITE_OK);
        Recordset& rs = entries();
        if (c.bulk)
            db->beginBulk();
        rs.Index("CarClass");
        rs.Seek("=", "  12", "ES");
        rs.Edit();
        rs.Fields("R1") = RunTime::fromText(u"45.123");
        rs.Update(); // no run yet: taken
        rs.Seek("=", "  14", "ES");
        rs.Edit();
        rs.Fields("R1") = RunTime::fromText(u"50.5");
        EXPECT_THROW(rs.Update(), DbError);
        if (c.bulk)
            db->commitBulk(); // the first change stays, the refused one is gone
        rs.Seek("=", "  14", "ES");
        EXPECT_EQ(rs.Fields("R1").text(), "0");
        // The cursor gives the time as "0", while SQLite prints the stored real number as "0.0".
        EXPECT_EQ(raw.value("SELECT R1 FROM Entries WHERE CarNumb = '  14'"), "0.0");
        EXPECT_EQ(raw.value("SELECT R1 FROM Entries WHERE CarNumb = '  12'"), "45.123");
        // One more than before: the row for car 12. A journal row left over from the refused
        // change would make it two.
        EXPECT_EQ(raw.value("SELECT count(*) FROM journal").toInt(), journalRows.toInt() + 1);
        EXPECT_EQ(raw.value("SELECT json_extract(After, '$.R1') FROM journal "
                            "ORDER BY rowid DESC LIMIT 1"),
                  "45.123");
        // The trigger has to go before the next round, which creates one of the same name.
        ASSERT_EQ(raw.exec("DROP TRIGGER refuse"), SQLITE_OK);
        rs.Seek("=", "  12", "ES");
        rs.Edit();
        // Puts car 12 back to no time, so that 45.123 is a change again in the next round.
        rs.Fields("R1") = RunTime();
        rs.Update();
    }
}

TEST_F(JournalTest, AnOlderFileGainsTheJournalWithARowForEachRow)
{
    addPax("ES", "0.8");
    addEntry("  12", "ES");
    addEntry("  14", "ES");
    // Closed first, so that the table can be dropped through another connection.
    db.reset();
    {
        RawDb raw(path);
        // Without the journal table and with version 0, the file looks like one made before the
        // journal.
        ASSERT_EQ(raw.exec("DROP TABLE journal; PRAGMA user_version = 0"), SQLITE_OK);
    }
    db = EventDatabase::open(path);
    RawDb raw(path);
    EXPECT_EQ(raw.value("PRAGMA user_version"), "1");
    const std::vector<JournalEntry> rows = db->journalRows();
    // One class and two entries give three rows, written by the opening itself.
    ASSERT_EQ(rows.size(), 3u);
    for (const JournalEntry& e : rows) {
        EXPECT_EQ(e.action, journal::kStarted);
        EXPECT_FALSE(e.before);
    }
    // The classes first, then the entries.
    EXPECT_EQ(rows[0].table, "pax");
    EXPECT_EQ(rows[1].after->value("CarNumb").toString(), "  12");
    // Once only.
    db.reset();
    db = EventDatabase::open(path);
    // The file now carries version 1, so a second opening adds nothing and the count stays at 3.
    EXPECT_EQ(db->journalRows().size(), 3u);
}

TEST_F(JournalTest, AFileOfALaterLayoutOrWithABrokenJournalIsRefusedAndLeftAsItWas)
{
    db.reset();
    const struct
    {
        const char* name;
        const char* sql;
        // A part of the message, enough to tell the two refusals apart.
        const char* reason;
    } cases[] = {
        {"later layout", "PRAGMA user_version = 2", "written by a later version"},
        {"journal without a column", "ALTER TABLE journal DROP COLUMN Raw",
         "the table \"journal\" has no column \"Raw\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QLatin1String(c.name) + QStringLiteral(".db"));
        EventDatabase::create(file);
        {
            RawDb raw(file);
            ASSERT_EQ(raw.exec(QLatin1String(c.sql)), SQLITE_OK);
            // Out of WAL mode the whole database lies in one file, so comparing its bytes is
            // enough. An opening that switched the mode back to WAL before refusing would change
            // the header and be caught.
            ASSERT_EQ(raw.exec("PRAGMA journal_mode = DELETE"), SQLITE_OK);
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        try {
            EventDatabase::open(file);
            // ADD_FAILURE records the failure and goes on, so the bytes are still compared and the
            // next case still runs.
            ADD_FAILURE() << "opened";
        } catch (const OpenError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.what();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
}

} // namespace

} // namespace store::test
