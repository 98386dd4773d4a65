// The table cursors: seeks, walks, edits and deletes as the screens use them.

#include "store_backends.h"
#include "store_fixture.h"

#include "store/db_error.h"

using namespace store;
using store::test::EventFileTest;
using store::test::RawDb;

namespace {

// The cursor's behaviour on both stores; CursorTest below: what only an event file shows (other
// programs writing it with the sqlite3 tool, its own rules).
using StoreCursorTest = store::test::EventStoreTest;
// Each TEST_P below runs once for each store in kBothStores. Steps that look into the file with
// RawDb therefore stand behind onFile(), while the TEST_F cases need no such check.
INSTANTIATE_TEST_SUITE_P(Stores, StoreCursorTest, store::test::kBothStores,
                         store::test::backendName);
using CursorTest = EventFileTest;

// Car numbers are right-aligned texts, so "  12", " 012" and "12" are three different keys. A key
// with a leading blank in the class, " ES", misses for the same reason.
TEST_P(StoreCursorTest, SeekIgnoresCaseAndTrailingBlanksButNotLeadingBlanks)
{
    addEntry("  12", "ES");
    addEntry(" 012", "ES");
    addEntry("  12", "STS");
    addEntry(" 123", "es");
    const struct
    {
        const char* car;
        const char* cls;
        // The text found is in its stored spelling: seeking class "ES  " for car " 123" gives "
        // 123/es".
        const char* found; // car/class as stored, or "-"
    } cases[] = {
        {"  12", "ES  ", "  12/ES"},  {"  12", "es", "  12/ES"},
        {"  12  ", "ES", "  12/ES"},  {"12", "ES", "-"},
        {" 012", "ES", " 012/ES"},    {"012", "ES", "-"},
        {"  12", "sts ", "  12/STS"}, {" 123", "ES  ", " 123/es"},
        {"  12", " ES", "-"},
    };
    Recordset& rs = entries();
    rs.Index("carclass");
    for (const auto& c : cases) {
        rs.Seek("=", c.car, c.cls);
        EXPECT_EQ(rs.NoMatch(), QString(c.found) == "-") << c.car << "/" << c.cls;
        // A seek that misses must also leave no current row, which here shows as "-".
        EXPECT_EQ(here(rs), QString::fromUtf8(c.found)) << c.car << "/" << c.cls;
    }
}

// BumpPax sorts by bump class and then by time, which puts the cars in the order 2, 1, 4, 3. "ESA"
// falls between ES and ESP and lands on car 4, "ESPX" goes on to car 3, and an empty key lands on
// the first row.
TEST_P(StoreCursorTest, SeekGreaterOrEqualLandsOnTheNextKeyOrPastTheEnd)
{
    addEntry("   1", "ES", "50", "B");
    addEntry("   2", "ES", "40", "B");
    addEntry("   3", "STS", "45", "A");
    addEntry("   4", "ESP", "42", "B");
    Recordset& rs = entries();
    rs.Index("BumpPax");
    const struct
    {
        const char* bump;
        const char* found;
    } cases[] = {
        {"ES  ", "   2/ES"},  {"es", "   2/ES"}, {"ESA", "   4/ESP"},
        {"ESPX", "   3/STS"}, {"", "   2/ES"},   {"ZZZ", "-"},
    };
    for (const auto& c : cases) {
        rs.Seek(">=", c.bump);
        EXPECT_EQ(here(rs), QString::fromUtf8(c.found)) << c.bump;
        EXPECT_EQ(rs.NoMatch(), QString(c.found) == "-") << c.bump;
    }
    EXPECT_TRUE(rs.Eof()) << "after a failed seek there is no current row";
    EXPECT_THROW(rs.Fields("Driver").text(), DbError);

    // Two keys: class group then bump class, then walk while the bump stays the same.
    rs.Index("ClassPax");
    // Within group B the rows are ES 40, ES 50 and ESP 42, so the walk starts at car 2, takes car
    // 1 and stops at car 4.
    rs.Seek(">=", "B", "ES  ");
    QStringList classRun;
    // Eof is asked first because reading a field without a current row throws.
    while (!rs.Eof() && rs.Fields("Bump").text().trimmed() == "ES") {
        classRun << rs.Fields("CarNumb").text().trimmed();
        rs.MoveNext();
    }
    EXPECT_EQ(classRun, QStringList({"2", "1"}));
    // The only A row is STS, which lies before ZZZ, so the seek passes it and lands on the first
    // row of group B.
    rs.Seek(">=", "A", "ZZZ");
    EXPECT_EQ(here(rs), "   2/ES") << "group B sorts after every A key";

    // One key on a two-key index: the car number alone finds its first class.
    rs.Index("CarClass");
    rs.Seek(">=", "   3");
    EXPECT_EQ(here(rs), "   3/STS");
    // No car number is as high as 5, so there is nothing to land on and the seek counts as failed.
    rs.Seek(">=", "   5");
    EXPECT_TRUE(rs.NoMatch());
}

// Times sort by value and not as text: "9.5" comes before "45.5", and "100" after it. Cars 2, 4
// and 6 share 45.5 and keep the order in which they were added.
TEST_P(StoreCursorTest, IndexOrdersTimesAsFixedPointWithStableTies)
{
    addEntry("   1", "ES", "999.999");
    addEntry("   2", "ES", "45.5");
    addEntry("   3", "ES", "9.5");
    addEntry("   4", "ES", "45.5");
    addEntry("   5", "ES", "100");
    addEntry("   6", "ES", "45.5");
    EXPECT_EQ(walk(entries(), "BestPax", "CarNumb"),
              QStringList({"   3", "   2", "   4", "   6", "   5", "   1"}));
    // The second walk also names the index in lower case, which must select the same one.
    EXPECT_EQ(walk(entries(), "bestpax", "BestPax"),
              QStringList({"9.5", "45.5", "45.5", "45.5", "100", "999.999"}));

    // A row the sqlite3 tool adds without a bump class (NULL) sorts first.
    if (onFile()) {
        RawDb raw(path);
        ASSERT_EQ(raw.exec("INSERT INTO Entries (CarNumb, Class) VALUES ('   7', 'ES')"),
                  SQLITE_OK);
        // The walk positions the cursor anew, and that is what brings in the row written by the
        // tool.
        EXPECT_EQ(walk(entries(), "Bump", "CarNumb").first(), "   7");
    }
}

// A row's place in an index, read without a walk, is the count of rows before it in that
// index; selecting another index keeps the row, so its place there can be read too.
TEST_P(StoreCursorTest, AbsolutePositionIsThePlaceOfTheRowInTheSelectedIndex)
{
    addEntry("   3", "ES", "45.5");
    addEntry("   1", "ES", "50");
    addEntry("   2", "ES", "45.5");
    Recordset& rs = entries();
    rs.Index("CarClass");
    // No row is current yet, and selecting an index does not make one current.
    EXPECT_EQ(rs.AbsolutePosition(), -1);
    const struct
    {
        const char* car;
        // BestPax puts car 3 before car 2 because both have 45.5 and car 3 was added first; car 1
        // with 50 comes last. The places are counted from 0.
        int inCarClass, inBestPax;
    } cases[] = {{"   1", 0, 2}, {"   2", 1, 1}, {"   3", 2, 0}};
    for (const auto& c : cases) {
        rs.Index("CarClass");
        rs.Seek("=", c.car, "ES");
        EXPECT_EQ(rs.AbsolutePosition(), c.inCarClass) << c.car;
        rs.Index("BestPax");
        // The row must survive the change of index, or the place read next would belong to another
        // row.
        EXPECT_EQ(here(rs), QString::fromLatin1(c.car) + "/ES");
        EXPECT_EQ(rs.AbsolutePosition(), c.inBestPax) << c.car;
        rs.MoveNext();
        // The step follows BestPax, the index selected last. From place 2, the last of three rows,
        // it goes past the end, where the place is -1.
        EXPECT_EQ(rs.AbsolutePosition(), c.inBestPax == 2 ? -1 : c.inBestPax + 1) << c.car;
    }
    rs.MoveLast();
    rs.MoveNext();
    EXPECT_EQ(rs.AbsolutePosition(), -1);

    // sameKey follows the same rule as the seeks: trailing blanks and the case of A to Z do not
    // count, leading blanks do.
    EXPECT_TRUE(sameKey(u"  12", u"  12  "));
    EXPECT_TRUE(sameKey(u"es", u"ES"));
    EXPECT_FALSE(sameKey(u"12", u"  12"));
    EXPECT_FALSE(sameKey(u"\u00e9", u"\u00c9")); // only A-Z fold
}

// Rows added one by one are put in place; rows read from the file are sorted in one go. Both
// must give the same orders, also for keys that need the slow comparison (long UTF-8).
TEST_P(StoreCursorTest, OrdersAreTheSameAfterReopening)
{
    const struct
    {
        const char* car;
        const char* cls;
        const char* pax;
    } rows[] = {
        {"  12", "es", "50"},
        {" 012", "ES", "40"},
        {"12", "ES  ", "45.5"},
        {"  12", "Es", "45.5"},
        {"  7", "\u20ac\u20ac\u20ac\u20ac", "999.999"},
        {"  7", "\u00c4S", "0"},
        {"   7", " ES", "-1"},
        {"  12", "esp", "45.4999"},
    };
    // The rows go in out of order, so each one has to be placed among those already there.
    for (const auto& r : rows)
        addEntry(QString::fromUtf8(r.car), QString::fromUtf8(r.cls), r.pax);
    // A row with no class and no bump (NULL), as another program adds it.
    if (onFile()) {
        RawDb(path).exec("INSERT INTO Entries (CarNumb) VALUES ('  12')");
    } else {
        // The store without a file gets the same row through the cursor: Class and Bump are left
        // unset and stay NULL. The three calls to entries() must reach the same cursor, since the
        // new row is pending on it.
        entries().AddNew();
        entries().Fields("CarNumb") = "  12";
        entries().Update();
    }

    const QStringList indexes = {"CarClass", "carnumb", "PaxClass", "Bump",
                                 "BestTime", "BestPax", "BumpPax",  "ClassPax"};
    // entries() is called inside the lambda because db is replaced between the two runs. A
    // reference kept from the first run would belong to the closed store.
    const auto allOrders = [&] {
        QStringList out;
        for (const QString& ix : indexes) {
            Recordset& rs = entries();
            rs.Index(ix);
            QStringList one;
            // The time is added to the car and class so that rows whose keys compare equal can
            // still be told apart in the list.
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                one << here(rs) + QLatin1Char('/') + rs.Fields("BestPax").text();
            out << ix + QStringLiteral(": ") + one.join(QLatin1String(", "));
        }
        return out;
    };
    const QStringList before = allOrders();
    // Leading blanks count, case and trailing blanks do not, NULL first, ties by age.
    EXPECT_EQ(before[0].toStdString(),
              "CarClass:    7/ ES/-1,   12//999.999,   12/es/50,   12/Es/45.5,   12/esp/45.4999, "
              "  7/\u00c4S/0,   7/\u20ac\u20ac\u20ac\u20ac/999.999,  012/ES/40, 12/ES  /45.5");
    // The tie at 45.5 goes to "12/ES", which was added before "  12/Es". The row without a class
    // has no time of its own and sorts by the default 999.999.
    EXPECT_EQ(before[5].toStdString(),
              "BestPax:    7/ ES/-1,   7/\u00c4S/0,  012/ES/40,   12/esp/45.4999, 12/ES  /45.5, "
              "  12/Es/45.5,   12/es/50,   7/\u20ac\u20ac\u20ac\u20ac/999.999,   12//999.999");
    // The old store is destroyed before the new one opens. A plain assignment would open the
    // second while the first was still alive.
    db.reset();
    db = EventDatabase::open(path);
    EXPECT_EQ(allOrders().join('\n').toStdString(), before.join('\n').toStdString());
}

TEST_P(StoreCursorTest, MovesPastTheEndsSetBofAndEofWithoutFailing)
{
    Recordset& rs = entries();
    rs.Index("CarClass");
    // In an empty table both moves succeed and leave the cursor before the first and after the
    // last row at once.
    for (auto move : {&Recordset::MoveFirst, &Recordset::MoveLast}) {
        (rs.*move)();
        EXPECT_TRUE(rs.Bof());
        EXPECT_TRUE(rs.Eof());
    }
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_NO_THROW(rs.MoveNext());
    EXPECT_NO_THROW(rs.MovePrevious());
    // Moving in an empty table is harmless, but reading, editing and deleting need a current row
    // and throw.
    EXPECT_THROW(rs.Fields("CarNumb").text(), DbError);
    EXPECT_THROW(rs.Edit(), DbError);
    EXPECT_THROW(rs.Delete(), DbError);

    addEntry("   1", "ES");
    addEntry("   2", "ES");
    rs.MoveLast();
    EXPECT_EQ(here(rs), "   2/ES");
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(rs.Bof());
    EXPECT_THROW(rs.Fields("CarNumb").text(), DbError);
    rs.MoveNext(); // stays at the end
    EXPECT_TRUE(rs.Eof());
    // The end is a place of its own behind the last row, so one step back gives the last row and
    // not the one before it.
    rs.MovePrevious();
    EXPECT_EQ(here(rs), "   2/ES");
    rs.MoveFirst();
    // The start mirrors the end: stepping back from the first row sets Bof alone, and the next
    // step forward returns to that row.
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    rs.MoveNext();
    EXPECT_EQ(here(rs), "   1/ES");
}

// A deleted row is no longer readable, but the cursor keeps its place, so a step in either
// direction reaches the neighbour that is left.
TEST_P(StoreCursorTest, DeleteDuringAWalkGoesOnWithTheNextRow)
{
    for (const char* car : {"   1", "   2", "   3", "   4", "   5"})
        addEntry(car, "ES");
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.Seek("=", "   3", "ES");
    rs.Delete();
    EXPECT_THROW(rs.Fields("CarNumb").text(), DbError) << "a deleted row cannot be read";
    rs.MoveNext();
    EXPECT_EQ(here(rs), "   4/ES");
    rs.Seek("=", "   4", "ES");
    rs.Delete();
    // Car 3 went earlier and car 4 just now, so the row before this place is car 2.
    rs.MovePrevious();
    EXPECT_EQ(here(rs), "   2/ES");

    // Delete every other row while walking, then everything.
    rs.Index("carnumb");
    rs.MoveFirst();
    rs.Delete();
    rs.MoveNext();
    EXPECT_EQ(here(rs), "   2/ES");
    // This loop works because MoveNext after a delete goes to the very next row. If Delete moved
    // on by itself, the loop would skip rows.
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        rs.Delete();
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_TRUE(rs.Bof() && rs.Eof());
    if (onFile()) {
        EXPECT_EQ(RawDb(path).value("SELECT count(*) FROM Entries"), "0");
    }
    // After reopening, the count shows what the store kept and not what this cursor remembers.
    reopen();
    EXPECT_EQ(entries().RecordCount(), 0);
}

// With 55 car 1 belongs between car 2 (50) and car 3 (60), so the order becomes 2, 1, 3. The steps
// that follow depend on the cursor standing at the new place.
TEST_P(StoreCursorTest, EditedRowResortsAtOnceInEveryIndexAndStaysCurrent)
{
    addEntry("   1", "ES", "40");
    addEntry("   2", "ES", "50");
    addEntry("   3", "ES", "60");
    Recordset& rs = entries();
    rs.Index("BestPax");
    rs.MoveFirst();
    ASSERT_EQ(here(rs), "   1/ES");
    rs.Edit();
    rs.Fields("BestPax") = "55";
    rs.Fields("Bump") = "STS";
    rs.Update();
    EXPECT_EQ(here(rs), "   1/ES") << "the edited row stays current";
    EXPECT_EQ(rs.Fields("BestPax").text(), "55");
    rs.MoveNext();
    EXPECT_EQ(here(rs), "   3/ES") << "MoveNext follows the row's new place";
    // The cursor is on car 3, so the first step back passes car 1 at its new place and the second
    // reaches car 2.
    rs.MovePrevious();
    rs.MovePrevious();
    EXPECT_EQ(here(rs), "   2/ES");
    // BumpPax was not selected during the edit but must be re-sorted as well: the new bump class
    // STS puts car 1 behind both ES rows although its time is lower than car 3's.
    EXPECT_EQ(walk(rs, "BumpPax", "CarNumb"), QStringList({"   2", "   3", "   1"}));

    // A key column changed: the row moves in CarClass too.
    rs.Index("CarClass");
    rs.Seek("=", "   1", "ES");
    rs.Edit();
    rs.Fields("CarNumb") = "   9";
    rs.Update();
    // Car 9 now sorts behind cars 2 and 3, so one step back gives car 3. The old key must no
    // longer be found.
    rs.MovePrevious();
    EXPECT_EQ(here(rs), "   3/ES");
    rs.Seek("=", "   1", "ES");
    EXPECT_TRUE(rs.NoMatch());
}

// Between AddNew and Update, Fields works on the pending row. After Update it reads the row that
// was current before, and the new row is reached by moving to it.
TEST_P(StoreCursorTest, AddNewKeepsThePreviousRowCurrentAndReadsDefaults)
{
    addEntry("   5", "ES");
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.MoveFirst();
    rs.AddNew();
    EXPECT_EQ(rs.Fields("BestTime").text(), "999.999") << "a new row starts with its defaults";
    EXPECT_EQ(rs.Fields("R1").text(), "0");
    EXPECT_EQ(rs.Fields("ModifiedTag").toBool(), false);
    rs.Fields("CarNumb") = "   1";
    rs.Fields("Class") = "ES";
    rs.Update();
    EXPECT_EQ(here(rs), "   5/ES");
    // The new car 1 sorts before car 5, so it is one step back from the row that stayed current.
    rs.MovePrevious();
    EXPECT_EQ(here(rs), "   1/ES");
    EXPECT_EQ(rs.Fields("BestPax").time(), RunTime::noTime());
    EXPECT_EQ(rs.RecordCount(), 2);

    rs.AddNew();
    rs.Fields("CarNumb") = "   2";
    // CancelUpdate drops the pending row; the count stays at 2 and a later Update has nothing to
    // write.
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_THROW(rs.Update(), DbError) << "nothing is pending after CancelUpdate";
}

// A field takes a text, a whole number, a bool or a RunTime, and turns each into the type of its
// column.
TEST_P(StoreCursorTest, FieldsReadAndWriteByNameInAnyCase)
{
    Recordset& rs = entries();
    rs.AddNew();
    rs.Fields("carnumb") = "  12";
    rs.Fields("CLASS") = "ES";
    rs.Fields("r1") = RunTime::fromText(u"45.1");
    rs.Fields("R2") = "45.12345";
    rs.Fields("p1") = 3;
    rs.Fields("P2") = "99";
    rs.Fields("ModifiedTag") = true;
    rs.Update();
    // AddNew does not make its row current, so the cursor has to be moved to it before it can be
    // read. This also works with no index selected.
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields("R1").text(), "45.1");
    EXPECT_EQ(rs.Fields("R2").text(), "45.1234") << "four places, half to even";
    EXPECT_EQ(rs.Fields("R3").text(), "0");
    EXPECT_EQ(rs.Fields("BestTime").text(), "999.999");
    EXPECT_EQ(rs.Fields("P1").toInt(), 3);
    EXPECT_EQ(rs.Fields("p2").text(), "99");
    EXPECT_TRUE(rs.Fields("MODIFIEDTAG").toBool());
    // True is kept as -1, and its text form shows that number.
    EXPECT_EQ(rs.Fields("ModifiedTag").text(), "-1");
    EXPECT_EQ(rs.Fields("Driver").text(), "");
    // A column that was never set reads as an empty text, so isNull is needed to tell it from a
    // stored empty one.
    EXPECT_TRUE(rs.Fields("Driver").isNull());
    // value() hands out a time as a RunTime; 45.1 s are 451000 ticks.
    EXPECT_EQ(rs.Fields("R1").value().value<RunTime>(), RunTime::fromTicks(451000));
    EXPECT_THROW(rs.Fields("NoSuchColumn"), DbError);
    EXPECT_THROW(rs.Index("NoSuchIndex"), DbError);
    EXPECT_THROW(rs.Fields("Driver") = "X", DbError) << "writing needs Edit or AddNew";
    EXPECT_THROW(db->OpenRecordset("nosuchtable"), DbError);
    // Opening a table again, in any letter case, returns the same cursor object. Its index,
    // position and pending edit are therefore shared by all who open that table through this db.
    EXPECT_EQ(&db->OpenRecordset("ENTRIES"), &rs);

    // The file holds REAL seconds and INTEGER cones.
    if (onFile()) {
        RawDb raw(path);
        EXPECT_EQ(raw.value("SELECT typeof(R1) || ' ' || R1 || ' ' || typeof(P1) FROM Entries"),
                  "real 45.1 integer");
        EXPECT_EQ(raw.value("SELECT ModifiedTag FROM Entries"), "-1");
    }
}

// A value the column cannot hold is refused by the cursor before anything is written, in the
// operator's words: the field, the row, and what the field takes.
TEST_P(StoreCursorTest, ValuesThatDoNotFitAreRefused)
{
    addEntry("   1", "ES", "45.5");
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.MoveFirst();
    // One Edit spans all the refused values: each failed assignment must leave it pending and
    // unchanged, so that the Update at the end still succeeds.
    rs.Edit();
    const struct
    {
        const char* column;
        const char* value;
        const char* message;
    } refused[] = {
        {"Class", "STSLX", "The class must be at most 4 characters, such as ESN."},
        {"CarNumb", "12345", "The car number must be at most 4 characters, such as 12."},
        {"ClassGroup", "AB", "The class group of car 1 ES must be one character, such as D."},
        {"BestPax", "abc", "The best PAX time of car 1 ES must be a number, such as 37.141."},
        {"R1", "", "The time of run 1 of car 1 ES must be a number, such as 45.123."},
        {"P1", "70000",
         "The cones of run 1 of car 1 ES must be a whole number from -32768 to 32767, such as 2."},
        {"P1", "1x",
         "The cones of run 1 of car 1 ES must be a whole number from -32768 to 32767, such as 2."},
        {"ModifiedTag", "maybe",
         "The manual-change mark of car 1 ES must be True (-1) or False (0)."},
        {"Driver", "1234567890123456789012345678901",
         "The driver of car 1 ES must be at most 30 characters."},
    };
    for (const auto& r : refused) {
        try {
            // The assignment itself has to throw; Update is not reached in this loop.
            rs.Fields(r.column) = r.value;
            ADD_FAILURE() << r.column << "=" << r.value << " was taken";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
        }
    }
    // A number passed as an int goes through the same range check as text.
    EXPECT_THROW(rs.Fields("P2") = 40000, DbError);
    // None of the refused values may have stuck, so this Update leaves the row as it was added.
    rs.Update();
    EXPECT_EQ(here(rs), "   1/ES");
    EXPECT_EQ(rs.Fields("BestPax").text(), "45.5");
    if (onFile()) {
        EXPECT_EQ(RawDb(path).value("SELECT Class || ' ' || BestPax || ' ' || P1 FROM Entries"),
                  "ES 45.5 0");
    }
    reopen();
    // The cursor is fetched again after reopening, so the values come from the store and not from
    // the edit above.
    Recordset& stored = entries();
    stored.MoveFirst();
    EXPECT_EQ(stored.Fields("Class").text() + " " + stored.Fields("BestPax").text() + " " +
                  stored.Fields("P1").text(),
              "ES 45.5 0");
}

// Rules another program put into its file (a unique class, a narrower column) refuse a write in
// the operator's words too.
TEST_F(CursorTest, TheFilesOwnRulesAreToldInTheOperatorsWords)
{
    addPax("ES");
    addEntry("   1", "ES");
    {
        // The block ends the tool's connection before the store opens the file again.
        RawDb raw(path);
        ASSERT_EQ(raw.exec("CREATE UNIQUE INDEX one_row_a_class ON pax (Class)"), SQLITE_OK);
        // writable_schema lets the tool change the stored table definition, here to narrow the
        // CHECK on Driver from 30 to 20 characters.
        ASSERT_EQ(raw.exec("PRAGMA writable_schema = ON"), SQLITE_OK);
        ASSERT_EQ(raw.exec("UPDATE sqlite_schema SET sql = replace(sql, 'length(\"Driver\") <= "
                           "30', 'length(\"Driver\") <= 20') WHERE name = 'Entries'"),
                  SQLITE_OK);
    }
    // The store is opened again so that it works with the changed table definition.
    db = EventDatabase::open(path);
    // Returning "taken" for an accepted write makes the comparison fail with a readable text.
    const auto refusal = [](Recordset& rs) {
        try {
            rs.Update();
        } catch (const DbError& e) {
            return e.message();
        }
        return QStringLiteral("taken");
    };
    Recordset& classes = pax();
    classes.AddNew();
    classes.Fields("Class") = "ES";
    EXPECT_EQ(refusal(classes),
              "Another row already has the class ES; the event file takes each class only once.");
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.MoveFirst();
    rs.Edit();
    // 25 characters pass the cursor's own limit of 30, so the assignment succeeds and the file's
    // limit of 20 refuses the row at Update.
    rs.Fields("Driver") = QString(25, QLatin1Char('X'));
    EXPECT_EQ(refusal(rs), "The driver of car 1 ES must be at most 20 characters.");
    // The refused edit is dropped, and the field reads the stored driver again.
    EXPECT_EQ(rs.Fields("Driver").text(), "DRIVER 1");
}

// The file refuses the same values from any other program (STRICT and CHECK).
TEST_F(CursorTest, TheFileItselfRefusesValuesThatDoNotFit)
{
    RawDb raw(path);
    ASSERT_EQ(raw.exec("INSERT INTO Entries (CarNumb, Class) VALUES ('   1', 'ES')"), SQLITE_OK);
    // STRICT refuses values that cannot become the column's type, such as 'abc' as a time or 1.5
    // as a count. The CHECK rules refuse those of the right type but outside the limits, such as
    // 70000 cones or a ModifiedTag of 1.
    const char* refused[] = {
        "UPDATE Entries SET Class = 'STSLX'",
        "UPDATE Entries SET CarNumb = '12345'",
        "UPDATE Entries SET ClassGroup = 'AB'",
        "UPDATE Entries SET R1 = 'abc'",
        "UPDATE Entries SET P1 = 70000",
        "UPDATE Entries SET P1 = 1.5",
        "UPDATE Entries SET ModifiedTag = 1",
        "UPDATE Entries SET Driver = printf('%31s', 'x')",
        "INSERT INTO pax (Class, pax) VALUES ('ES', 'x')",
        "INSERT INTO pax (Class, CarCount) VALUES ('ABCDE', 1)",
        "INSERT INTO history (CarNumb) VALUES ('12345')",
    };
    // SQLite may return an extended code whose low byte is the general one: 275 for a failed CHECK
    // is 256 + 19, and 19 is SQLITE_CONSTRAINT.
    for (const char* sql : refused)
        EXPECT_EQ(raw.exec(sql) & 0xff, SQLITE_CONSTRAINT) << sql;
    // Text that is a complete number is still accepted, since a STRICT table converts it when
    // nothing is lost; typeof shows that a real was stored.
    EXPECT_EQ(raw.exec("UPDATE Entries SET R1 = '45.123', P1 = 99, ModifiedTag = -1"), SQLITE_OK);
    EXPECT_EQ(raw.value("SELECT typeof(R1) FROM Entries"), "real");
}

// A write the file refuses (here a rule another program put into the file) throws and leaves
// the cursor and memory as the file is.
TEST_F(CursorTest, RefusedWriteLeavesMemoryAndFileUnchanged)
{
    addEntry("   1", "ES", "40");
    addEntry("   2", "ES", "50");
    // The rows are added before the triggers exist, because the insert trigger would refuse them
    // too. RAISE(ABORT) undoes the failing statement and nothing else.
    RawDb raw(path);
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON Entries "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON Entries "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    ASSERT_EQ(raw.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON Entries "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_OK);
    Recordset& rs = entries();
    rs.Index("BestPax");
    rs.MoveFirst();
    rs.Edit();
    rs.Fields("BestPax") = "60";
    // The row must keep its old time and place: had memory taken the 60, car 1 would sort behind
    // car 2.
    EXPECT_THROW(rs.Update(), DbError);
    EXPECT_EQ(here(rs), "   1/ES");
    EXPECT_EQ(rs.Fields("BestPax").text(), "40");
    rs.AddNew();
    rs.Fields("CarNumb") = "   3";
    EXPECT_THROW(rs.Update(), DbError);
    EXPECT_EQ(here(rs), "   1/ES");
    // A refused delete must leave the row current and readable, not marked as gone.
    EXPECT_THROW(rs.Delete(), DbError);
    EXPECT_EQ(here(rs), "   1/ES");
    EXPECT_EQ(rs.RecordCount(), 2);
    // Memory and file are compared separately, as either could have kept a half-done change. The
    // file gives "40.0" because SQLite prints a REAL with its decimal point.
    EXPECT_EQ(walk(rs, "BestPax", "BestPax"), QStringList({"40", "50"}));
    EXPECT_EQ(raw.column("SELECT BestPax FROM Entries ORDER BY BestPax"),
              QStringList({"40.0", "50.0"}));
}

TEST_F(CursorTest, OnlyColumnsThatChangeAreWritten)
{
    addEntry("   1", "ES", "40");
    RawDb raw(path);
    // Another program records which columns each update of the file writes.
    ASSERT_EQ(raw.exec("CREATE TABLE seen (what TEXT)"), SQLITE_OK);
    ASSERT_EQ(raw.exec("CREATE TRIGGER note_update AFTER UPDATE ON Entries BEGIN "
                       "INSERT INTO seen VALUES ('row'); END"),
              SQLITE_OK);
    // UPDATE OF Driver fires when the statement sets that column, even to the value it already
    // has. A missing 'Driver' note therefore proves that the column was left out of the statement.
    ASSERT_EQ(raw.exec("CREATE TRIGGER note_driver AFTER UPDATE OF Driver ON Entries BEGIN "
                       "INSERT INTO seen VALUES ('Driver'); END"),
              SQLITE_OK);
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.MoveFirst();
    // The same values again: nothing reaches the file.
    rs.Edit();
    rs.Fields("BestPax") = "40";
    rs.Fields("Driver") = "DRIVER 1";
    rs.Update();
    // Not even the note for the row is there, so no UPDATE ran at all.
    EXPECT_EQ(raw.value("SELECT count(*) FROM seen"), "0");
    // A changed value is written; the unchanged one beside it is not.
    rs.Edit();
    rs.Fields("BestPax") = "41";
    rs.Fields("Driver") = "DRIVER 1";
    rs.Update();
    EXPECT_EQ(raw.column("SELECT what FROM seen"), QStringList({"row"}));
    EXPECT_EQ(raw.value("SELECT BestPax FROM Entries"), "41.0");
    // Letter case counts for texts.
    rs.Edit();
    // Keys ignore letter case, but the test for a changed value must not, or this correction would
    // be lost.
    rs.Fields("Driver") = "Driver 1";
    rs.Update();
    EXPECT_EQ(raw.value("SELECT Driver FROM Entries"), "Driver 1");
}

// Another workstation's writes through its own store: the next positioning call shows them,
// and this one's own writes go on from where it is.
TEST_P(StoreCursorTest, ChangesOfAnotherWorkstationShowAtTheNextPositioning)
{
    addEntry("  12", "ES", "50");
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.MoveFirst();
    // A second store on the same path plays the other workstation. Its cursor theirs belongs to
    // it, so other has to live until the end of the test.
    const auto other = EventDatabase::open(path);
    Recordset& theirs = other->OpenRecordset("Entries");
    theirs.AddNew();
    theirs.Fields("CarNumb") = "  77";
    theirs.Fields("Class") = "es";
    theirs.Update();
    // The change may take a moment to arrive, so the seek is tried again until it succeeds. The
    // seek belongs inside the lambda because positioning is what brings in the change.
    ASSERT_TRUE(soon([&] {
        rs.Seek("=", "  77", "ES  ");
        return !rs.NoMatch();
    }));
    EXPECT_EQ(rs.RecordCount(), 2);

    // The cursor stands on car 77 after the seek, so this edits a row that the other store added.
    rs.Edit();
    rs.Fields("Driver") = "MINE";
    rs.Update();
    theirs.Index("CarClass");
    EXPECT_TRUE(soon([&] {
        theirs.Seek("=", "  77", "es");
        return theirs.Fields("Driver").text() == "MINE";
    }));
    // theirs is still on car 77 from its last seek and deletes that row.
    theirs.Delete();
    EXPECT_TRUE(soon([&] {
        // While car 77 is still known it is the last row; once the delete has arrived, MoveLast
        // lands on car 12.
        rs.MoveLast();
        return here(rs) == "  12/ES";
    }));
    EXPECT_EQ(rs.RecordCount(), 1);
}

TEST_F(CursorTest, RowsWrittenByAnotherProgramAreSeenAtTheNextPositioning)
{
    addEntry("  12", "ES", "50");
    Recordset& rs = entries();
    rs.Index("CarClass");
    rs.MoveFirst();
    RawDb raw(path);
    ASSERT_EQ(raw.exec("INSERT INTO Entries (CarNumb, Class, Driver) VALUES ('  77', 'es', 'X')"),
              SQLITE_OK);
    // The tool wrote straight to the file, so the first seek must find the row without any
    // waiting.
    rs.Seek("=", "  77", "ES  ");
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Fields("Driver").text(), "X");
    EXPECT_EQ(rs.Fields("BestTime").text(), "999.999") << "the file's defaults";
    EXPECT_EQ(rs.Fields("P6").text(), "0");
    EXPECT_EQ(rs.Fields("ModifiedTag").text(), "0");

    ASSERT_EQ(raw.exec("UPDATE Entries SET BestPax = 10 WHERE CarNumb = '  77'"), SQLITE_OK);
    // The time of 10 puts car 77 before car 12 with 50, which shows that the outside change also
    // re-sorted the index.
    rs.Index("BestPax");
    rs.MoveFirst();
    EXPECT_EQ(here(rs), "  77/es");
    ASSERT_EQ(raw.exec("DELETE FROM Entries WHERE CarNumb = '  77'"), SQLITE_OK);
    rs.MoveLast();
    EXPECT_EQ(here(rs), "  12/ES");
    EXPECT_EQ(rs.RecordCount(), 1);

    // Another program's row edited here keeps the columns this cursor did not set.
    rs.MoveFirst();
    rs.Edit();
    // The tool writes between Edit and Update. Update writes R1 alone, so the other program's
    // driver survives; writing the whole row would bring back the old one.
    ASSERT_EQ(raw.exec("UPDATE Entries SET Driver = 'OTHER'"), SQLITE_OK);
    rs.Fields("R1") = "45.123";
    rs.Update();
    EXPECT_EQ(raw.value("SELECT Driver || ' ' || R1 FROM Entries"), "OTHER 45.123");
    rs.MoveFirst();
    EXPECT_EQ(rs.Fields("Driver").text(), "OTHER");

    // The expression indexes stay consistent for other readers.
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
}

// Whatever another program stored, bytes that are not UTF-8 too, is found by the text the
// field gives for it, still blind to letter case and trailing blanks.
TEST_F(CursorTest, EveryStoredKeyIsFoundByItsOwnText)
{
    RawDb raw(path);
    // Hex literals cast to TEXT let the tool store bytes that an ordinary text literal could not
    // carry.
    const char* stored[] = {"X'4580'", "X'45FF20'", "X'45C3A9'", "'es  '", "X'80'", "'E'"};
    int car = 0;
    for (const char* v : stored) {
        // printf pads the running number to four places, so each row gets a car number of its own.
        const QString sql = QStringLiteral("INSERT INTO Entries (CarNumb, Class, PaxClass) VALUES "
                                           "(printf('%4d', %1), 'ES', CAST(%2 AS TEXT))")
                                .arg(++car)
                                .arg(QLatin1String(v));
        ASSERT_EQ(raw.exec(sql), SQLITE_OK) << v;
        ASSERT_EQ(raw.exec(QStringLiteral("INSERT INTO pax (Class) VALUES (CAST(%1 AS TEXT))")
                               .arg(QLatin1String(v))),
                  SQLITE_OK)
            << v;
    }
    for (Recordset* rs : {&entries(), &pax()}) {
        const QString column = rs == &pax() ? "Class" : "PaxClass";
        // Walking the index collects the texts as the fields give them, and these are then used as
        // the keys to seek.
        const QStringList texts = walk(*rs, rs == &pax() ? "class" : "PaxClass", column);
        ASSERT_EQ(texts.size(), 6);
        for (const QString& text : texts) {
            // Each text is sought as it reads and again in lower case with two blanks added; both
            // must find a row.
            for (const QString& key : {text, text.toLower() + "  "}) {
                rs->Seek("=", key);
                ASSERT_FALSE(rs->NoMatch()) << key.toStdString();
                // Different rows can have equal keys, so the text is compared without case and
                // outer blanks instead of asking for one particular row.
                EXPECT_EQ(rs->Fields(column).text().toUpper().trimmed(), text.toUpper().trimmed());
            }
        }
    }
}

TEST_F(CursorTest, InsideACommandAnotherProgramsWriteShowsAtTheNextCommand)
{
    addEntry("   1", "ES", "40");
    RawDb raw(path);
    Recordset& rs = entries();
    {
        // While a CommandScope lives, the cursor keeps the rows it began with, so a command never
        // mixes two states of the file. The braces matter, because the end of the block ends the
        // command.
        const store::CommandScope command;
        EXPECT_EQ(walk(rs, "BestPax", "BestPax"), QStringList({"40"}));
        ASSERT_EQ(raw.exec("UPDATE Entries SET BestPax = 41"), SQLITE_OK);
        // The same command goes on with the rows it started with.
        EXPECT_EQ(walk(rs, "BestPax", "BestPax"), QStringList({"40"}));
    }
    {
        const store::CommandScope next;
        EXPECT_EQ(walk(rs, "BestPax", "BestPax"), QStringList({"41"}));
    }
    // Outside any command every positioning call asks.
    ASSERT_EQ(raw.exec("UPDATE Entries SET BestPax = 42"), SQLITE_OK);
    EXPECT_EQ(walk(rs, "BestPax", "BestPax"), QStringList({"42"}));
}

TEST_F(CursorTest, EditOfARowAnotherProgramDeletedIsRefused)
{
    addEntry("   1", "ES");
    Recordset& rs = entries();
    rs.MoveFirst();
    rs.Edit();
    RawDb raw(path);
    ASSERT_EQ(raw.exec("DELETE FROM Entries"), SQLITE_OK);
    rs.Fields("Driver") = "X";
    // Update finds no row to change and has to throw. It must not add the row again, which the
    // count in the file confirms below.
    EXPECT_THROW(rs.Update(), DbError);
    rs.MoveFirst();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(raw.value("SELECT count(*) FROM Entries"), "0");
}

TEST_F(CursorTest, HistoryAndPaxHaveTheirIndexes)
{
    Recordset& h = history();
    h.AddNew();
    h.Fields("CarNumb") = "  12";
    h.Fields("Class") = "ES";
    h.Update();
    // The index has the same name here as in Entries although the file calls it history_CarClass,
    // since index names must be unique within an SQLite database.
    h.Index("CarClass");
    h.Seek("=", "  12", "es  ");
    EXPECT_FALSE(h.NoMatch());
    EXPECT_EQ(h.Index(), "CarClass");

    addPax("STS", "0.851");
    pax().Index("CLASS");
    pax().Seek("=", "sts ");
    ASSERT_FALSE(pax().NoMatch());
    // A factor is held in the same four-place form as a time: 0.851 is 8510 ticks.
    EXPECT_EQ(pax().Fields("pax").time(), RunTime::fromTicks(8510));
    EXPECT_EQ(pax().Fields("CarCount").toInt(), 0);

    RawDb raw(path);
    // SQLite sorts names by their bytes, so those with a capital come first.
    EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              QStringList({"BestPax", "BestTime", "Bump", "BumpPax", "CarClass", "ClassPax",
                           "PaxClass", "carnumb", "class", "history_CarClass"}));
    // The columns come in the order of the table, so a column that is moved fails this check just
    // as a missing one does.
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('Entries')"),
              QStringList({"CarNumb",  "Class",   "Bump",       "PaxClass",   "Driver", "CarDesc",
                           "BestTime", "BestPax", "ClassGroup", "R1",         "R2",     "R3",
                           "R4",       "R5",      "R6",         "P1",         "P2",     "P3",
                           "P4",       "P5",      "P6",         "ModifiedTag"}));
}

TEST_F(CursorTest, BulkWritesCommitTogether)
{
    db->beginBulk();
    // The number is padded to width 4, giving car numbers from "   1" to "  50".
    for (int i = 1; i <= 50; ++i)
        addEntry(QStringLiteral("%1").arg(i, 4), "ES");
    RawDb raw(path);
    // raw is a connection of its own and sees committed rows only, while the store's own cursor
    // already counts all 50.
    EXPECT_EQ(raw.value("SELECT count(*) FROM Entries"), "0") << "not committed yet";
    EXPECT_EQ(entries().RecordCount(), 50);
    db->commitBulk();
    EXPECT_EQ(raw.value("SELECT count(*) FROM Entries"), "50");
    // The first commit ended the batch, so a second one has nothing to commit and throws.
    EXPECT_THROW(db->commitBulk(), DbError);
}

} // namespace

namespace {

// When the file undoes a whole batch (here a rule that rolls back), memory follows the file.
TEST_F(CursorTest, AnUndoneBatchLeavesMemoryAsTheFile)
{
    addEntry("   1", "ES");
    // RAISE(ROLLBACK) undoes the whole transaction and not just the failing insert. The WHEN
    // clause limits it to car 9, so the other inserts pass.
    RawDb(path).exec("CREATE TRIGGER undo_all BEFORE INSERT ON Entries WHEN NEW.CarNumb = '   9' "
                     "BEGIN SELECT RAISE(ROLLBACK, 'undone'); END");
    db->beginBulk();
    addEntry("   2", "ES");
    addEntry("   3", "ES");
    EXPECT_EQ(entries().RecordCount(), 3);
    // The failing insert takes cars 2 and 3 with it, although both had been accepted; car 1 was
    // stored before the batch and stays.
    EXPECT_THROW(addEntry("   9", "ES"), DbError);
    EXPECT_EQ(walk(entries(), "CarClass", "CarNumb"), QStringList({"   1"}));
    EXPECT_THROW(db->commitBulk(), DbError) << "the batch is gone";
    db->beginBulk(); // a new batch can start
    addEntry("   4", "ES");
    db->commitBulk();
    // trim removes the leading blanks of the car numbers. The result shows car 1 and the new
    // batch, with nothing left of the undone one.
    EXPECT_EQ(RawDb(path).value("SELECT group_concat(trim(CarNumb)) FROM Entries"), "1,4");
}

} // namespace
