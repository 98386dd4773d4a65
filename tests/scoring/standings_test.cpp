#include "scoring/standings.h"

#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/run_time.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using store::RunTime;

struct Entry
{
    const char* carNumb; // as stored: right-aligned to four
    const char* cls;
    const char* bump;
    const char* group;
    const char* driver;
    const char* bestTime;
    const char* bestPax;
};

// Group A holds ES (33 and 12 tie on PAX, 33 was entered first); group B holds NOV (a novice
// registered in ES) and STR, the last bump class of the index, with a second car 12.
// Overall order by BestTime: 101, 7, 33, 12, 55, 202, then 44 and 12/STR without a time; by
// BestPax: 33, 12, 101, 7, 55, 202, 44, 12/STR.
const std::vector<Entry> kEvent = {
    {"  33", "ES", "ES", "A", "CARA", "50.000", "39.750"},
    {"  12", "ES", "ES", "A", "ANN", "50.100", "39.750"},
    {"   7", "ES", "ES", "A", "BOB", "49.000", "40.000"},
    {"  44", "ES", "ES", "A", "DEE", "999.999", "999.999"},
    {"  55", "ES", "NOV", "B", "NED", "52.000", "41.340"},
    {" 101", "STR", "STR", "B", "EVE", "47.500", "39.900"},
    {" 202", "STR", "STR", "B", "FAY", "53.000", "43.831"},
    {"  12", "STR", "STR", "B", "GUS", "999.999", "999.999"},
};

class Standings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("event.db"));
        store::EventDatabase::create(path);
        store::OpenEventDatabase(path);
    }
    void TearDown() override { store::CloseEventDatabase(); }

    static void addEntry(const Entry& e)
    {
        store::Recordset& rs = *store::rsEntries;
        rs.AddNew();
        rs.Fields("CarNumb") = e.carNumb;
        rs.Fields("Class") = e.cls;
        rs.Fields("Bump") = e.bump;
        rs.Fields("PaxClass") = e.cls;
        rs.Fields("ClassGroup") = e.group;
        rs.Fields("Driver") = e.driver;
        rs.Fields("BestTime") = RunTime::fromText(QString::fromLatin1(e.bestTime));
        rs.Fields("BestPax") = RunTime::fromText(QString::fromLatin1(e.bestPax));
        rs.Update();
    }
    static void addEntries(const std::vector<Entry>& rows)
    {
        for (const Entry& e : rows)
            addEntry(e);
    }
    static void clearEntries()
    {
        store::Recordset& rs = *store::rsEntries;
        rs.Index(QStringLiteral("carnumb"));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            rs.Delete();
    }
    static void addPax(const char* cls, int carCount)
    {
        store::Recordset& rs = *store::rsPax;
        rs.AddNew();
        rs.Fields("Class") = cls;
        rs.Fields("pax") = RunTime::fromText(QStringLiteral("1"));
        rs.Fields("ClassGroup") = "A";
        rs.Fields("CarCount") = carCount;
        rs.Update();
    }
    // CarCount of every pax row by class.
    static std::map<QString, int> carCounts()
    {
        std::map<QString, int> out;
        store::Recordset& rs = *store::rsPax;
        rs.Index(QStringLiteral("class"));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out[rs.Fields("Class").text()] = rs.Fields("CarCount").toInt();
        return out;
    }

    QTemporaryDir dir;
    QString path;
};

// --- trophies -----------------------------------------------------------------------------

TEST(Trophies, CountFollowsTheClassSize)
{
    const struct
    {
        int cars, trophies;
    } cases[] = {{0, 0},  {1, 1},  {3, 1},  {4, 2},  {6, 2},  {7, 3},
                 {10, 3}, {11, 4}, {14, 4}, {15, 5}, {18, 5}, {19, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(scoring::trophyCount(c.cars), c.trophies) << c.cars << " cars";
        // The last trophy place gets the mark, the next place does not.
        if (c.trophies > 0) {
            EXPECT_EQ(scoring::GotTrophies(c.trophies, c.cars), "t") << c.cars << " cars";
        }
        EXPECT_EQ(scoring::GotTrophies(c.trophies + 1, c.cars), " ") << c.cars << " cars";
    }
}

TEST(Trophies, SevenCarsGiveThreeMarks)
{
    const char* expected[] = {"t", "t", "t", " ", " ", " ", " "};
    for (int place = 1; place <= 7; ++place)
        EXPECT_EQ(scoring::GotTrophies(place, 7), expected[place - 1]) << "place " << place;
}

// --- class counts -------------------------------------------------------------------------

TEST_F(Standings, ClassCountStoresEveryBumpClassAndNamesTheMissingOnes)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> bumps; // one entry per bump value, in the order entered
        std::map<QString, int> expected;
        QStringList missing;
    };
    // Every case starts from the pax rows ES, NOV, STR, ZZ with a stale count of 9.
    const std::vector<Case> cases = {
        {"several classes, the last in index order included",
         {"STR", "ES", "NOV", "ES", "STR", "ES"},
         {{"ES", 3}, {"NOV", 1}, {"STR", 2}, {"ZZ", 9}},
         {}},
        {"a single class", {"ES", "ES"}, {{"ES", 2}, {"NOV", 9}, {"STR", 9}, {"ZZ", 9}}, {}},
        {"a class without a pax row between counted ones",
         {"ES", "XP", "XP", "STR"},
         {{"ES", 1}, {"NOV", 9}, {"STR", 1}, {"ZZ", 9}},
         {"XP"}},
        {"the last class is missing",
         {"ES", "ZZZ"},
         {{"ES", 1}, {"NOV", 9}, {"STR", 9}, {"ZZ", 9}},
         {"ZZZ"}},
        {"no entries", {}, {{"ES", 9}, {"NOV", 9}, {"STR", 9}, {"ZZ", 9}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearEntries();
        {
            store::Recordset& rs = *store::rsPax;
            rs.Index(QStringLiteral("class"));
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                rs.Delete();
        }
        for (const char* cls : {"ES", "NOV", "STR", "ZZ"})
            addPax(cls, 9);
        int n = 0;
        for (const char* bump : c.bumps) {
            const QByteArray number = QByteArray::number(++n).rightJustified(4, ' ');
            addEntry({number.constData(), "ES", bump, "A", "X", "50", "50"});
        }
        EXPECT_EQ(scoring::ClassCount(), c.missing);
        EXPECT_EQ(carCounts(), c.expected);
    }
}

TEST_F(Standings, ClassCountKeepsTheCountsInTheFile)
{
    addPax("ES", 0);
    addPax("NOV", 0);
    addPax("STR", 0);
    addEntries(kEvent);
    EXPECT_TRUE(scoring::ClassCount().isEmpty());
    store::CloseEventDatabase();
    store::OpenEventDatabase(path);
    EXPECT_EQ(carCounts(), (std::map<QString, int>{{"ES", 4}, {"NOV", 1}, {"STR", 3}}));
}

// --- places -------------------------------------------------------------------------------

TEST_F(Standings, PlaceInClassWalksTheBumpClass)
{
    addEntries(kEvent);
    const struct
    {
        const char* carNumb;
        const char* bump;
        int place;
    } cases[] = {
        {"33", "ES", 1},   // equal PAX times: the first entered leads ...
        {"12", "ES", 2},   // ... and the other takes the next place, never a shared one
        {"  12", "ES", 2}, // the number as stored works too
        {"7", "ES", 3},    {"44", "ES", 4}, // no time: last
        {"55", "NOV", 1},                   // a bumped car stands in its bump class
        {"55", "ES", 1},                    // not in the class: 1, like the leader
        {"101", "STR", 1}, {"202", "STR", 2}, {"12", "STR", 3}, // last row of the table
        {"12", "EX", 1},  // no such class: the seek lands on the next class (NOV)
        {"12", "ZZZ", 0}, // no bump class at or after the given one
        {"12", "", 1},    // an empty class seeks to the first row
    };
    for (const auto& c : cases)
        EXPECT_EQ(scoring::GetClassPosition(c.carNumb, c.bump), c.place)
            << c.carNumb << " in " << c.bump;
}

TEST_F(Standings, PaxAndOverallPlacesByNumberAndRegisteredClass)
{
    addEntries(kEvent);
    const struct
    {
        const char* carNumb;
        const char* cls;
        int pax, overall;
    } cases[] = {
        {"33", "ES", 1, 3},
        {"12", "ES", 2, 4},
        {"101", "STR", 3, 1},
        {"7", "ES", 4, 2},
        {"55", "ES", 5, 5},  // a bumped car is found by its registered
                             // class ...
        {"55", "NOV", 0, 0}, // ... not by its bump class
        {"202", "STR", 6, 6},
        {"44", "ES", 7, 7},      // cars without a time stand after every timed
                                 // car
        {"12", "STR", 8, 8},     // the same number in another class is another car
        {" 202 ", "STR ", 6, 6}, // trimmed before the comparison
        {"99", "ES", 0, 0},      // not registered
        {"", "", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scoring::GetPaxPosition(c.carNumb, c.cls), c.pax) << c.carNumb << "/" << c.cls;
        EXPECT_EQ(scoring::GetOvlPosition(c.carNumb, c.cls), c.overall)
            << c.carNumb << "/" << c.cls;
    }
}

TEST_F(Standings, EmptyEventOrNoEventGivesNoPlace)
{
    EXPECT_EQ(scoring::GetClassPosition("12", "ES"), 0);
    EXPECT_EQ(scoring::GetPaxPosition("12", "ES"), 0);
    EXPECT_EQ(scoring::GetOvlPosition("12", "ES"), 0);
    EXPECT_EQ(scoring::currentStanding("12", "ES", "A").place, 999);
    EXPECT_TRUE(scoring::ClassCount().isEmpty());

    store::CloseEventDatabase();
    EXPECT_EQ(scoring::GetClassPosition("12", "ES"), 0);
    EXPECT_EQ(scoring::GetPaxPosition("12", "ES"), 0);
    EXPECT_EQ(scoring::currentStanding("12", "ES", "A").place, 999);
    EXPECT_TRUE(scoring::ClassCount().isEmpty());
}

// The place as a walk of the whole index finds it: the last row, counting from 1, whose car
// number and class, both trimmed, equal the given ones.
int walkedPlace(const char* index, const QString& carNumb, const QString& cls)
{
    store::Recordset& rs = *store::rsEntries;
    rs.Index(QString::fromLatin1(index));
    int place = 0;
    int found = 0;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        ++place;
        if (rs.Fields("CarNumb").text().trimmed() == carNumb.trimmed() &&
            rs.Fields("Class").text().trimmed() == cls.trimmed())
            found = place;
    }
    return found;
}

// The places are found from positions, not by walking: they must be what the walk finds, also
// for numbers stored by another program (unpadded, other padding, a missing number), classes
// that differ only in letter case, and an entry stored twice.
TEST_F(Standings, PaxAndOverallPlacesAreThoseOfAWalkOfTheIndex)
{
    addEntries(kEvent);
    addEntries({
        {"12", "ES", "ES", "A", "UNPADDED", "48.000", "39.750"},
        {" 12", "ES", "ES", "A", "ONE BLANK", "60.000", "20.000"},
        {"12  ", "ES", "ES", "A", "AFTER", "61.000", "45.000"},
        {"  12", "es", "ES", "A", "LOWER", "30.000", "30.000"},
        {"  12", "ES  ", "ES", "A", "TWICE", "50.100", "39.750"},
        {"1 2", "ES", "ES", "A", "INSIDE", "55.000", "41.000"},
        {"    ", "", "ES", "A", "BLANK", "45.000", "38.000"},
        {"  7 ", " ES", "ES", "A", "LEADING", "52.000", "39.750"},
    });
    {
        store::Recordset& rs = *store::rsEntries;
        rs.AddNew();
        rs.Fields("CarNumb").setNull();
        rs.Fields("Class") = "ES";
        rs.Fields("BestTime") = RunTime::fromText(QStringLiteral("44"));
        rs.Fields("BestPax") = RunTime::fromText(QStringLiteral("44"));
        rs.Update();
    }
    const std::pair<const char*, const char*> cases[] = {
        {"12", "ES"},  {"  12", "ES"}, {" 12 ", "ES "}, {"12", "es"},   {"12", "STR"},
        {"7", "ES"},   {"7", " ES"},   {"1 2", "ES"},   {"", ""},       {"   ", ""},
        {"", "ES"},    {"33", "ES"},   {"44", "ES"},    {"101", "STR"}, {"99", "ES"},
        {"12", "ZZZ"}, {"1", "ES"},    {"2", "ES"},     {"123", "ES"},  {"55", "NOV"},
    };
    for (const auto& [number, cls] : cases) {
        for (const char* index : {"BestPax", "BestTime"}) {
            const int walked =
                walkedPlace(index, QString::fromLatin1(number), QString::fromLatin1(cls));
            store::rsEntries->Index(QStringLiteral("ClassPax"));
            store::rsEntries->MoveFirst();
            const bool pax = QLatin1String(index) == QLatin1String("BestPax");
            const int found =
                pax ? scoring::GetPaxPosition(number, cls) : scoring::GetOvlPosition(number, cls);
            EXPECT_EQ(found, walked) << index << " '" << number << "'/'" << cls << "'";
            // Where the walk leaves the cursor: past the last row of that index.
            EXPECT_EQ(store::rsEntries->Index(), QLatin1String(index));
            EXPECT_TRUE(store::rsEntries->Eof()) << index << " " << number;
        }
    }
}

// The same on a larger event of numbers in every padding and many ties, for every entry.
TEST_F(Standings, PlacesOfEveryEntryOfALargeEventAreThoseOfAWalk)
{
    std::vector<QByteArray> texts;
    const char* classes[] = {"ES", "STR", "es", "ESN", " ES"};
    store::dbEvent->beginBulk();
    for (int i = 0; i < 400; ++i) {
        QByteArray number = QByteArray::number((i * 37) % 150);
        const int lead = (i * 7) % (5 - int(number.size()));
        number = QByteArray(lead, ' ') + number;
        texts.push_back(number);
        const QByteArray time = QByteArray::number(40 + (i * 13) % 9);
        addEntry({texts.back().constData(), classes[i % 5], "ES", "A", "X", time.constData(),
                  QByteArray::number(35 + (i * 11) % 7).constData()});
    }
    store::dbEvent->commitBulk();
    for (int i = 0; i < 160; ++i) {
        const QString number = QString::number(i);
        for (const char* cls : classes) {
            ASSERT_EQ(scoring::GetPaxPosition(number, cls), walkedPlace("BestPax", number, cls))
                << number.toStdString() << "/" << cls;
            ASSERT_EQ(scoring::GetOvlPosition(number, cls), walkedPlace("BestTime", number, cls))
                << number.toStdString() << "/" << cls;
        }
    }
}

// The routines select their own index: whatever the caller left selected does not matter.
TEST_F(Standings, PlacesDoNotDependOnTheSelectedIndex)
{
    addEntries(kEvent);
    for (const char* index : {"carnumb", "BestTime", "ClassPax", "CarClass"}) {
        store::rsEntries->Index(QString::fromLatin1(index));
        store::rsEntries->MoveLast();
        EXPECT_EQ(scoring::GetClassPosition("7", "ES"), 3) << index;
        store::rsEntries->Index(QString::fromLatin1(index));
        EXPECT_EQ(scoring::GetPaxPosition("7", "ES"), 4) << index;
    }
}

// --- current standing ---------------------------------------------------------------------

TEST_F(Standings, CurrentStandingPlaceAndClassSize)
{
    addEntries(kEvent);
    const struct
    {
        const char* carNumb;
        const char* bump;
        const char* group;
        int place;
        const char* position;
    } cases[] = {
        {"  12", "ES", "A", 2, " 2 of  4"},
        {"12", "ES ", "A", 2, " 2 of  4"},
        {"  44", "ES", "A", 4, " 4 of  4"},
        {" 202", "STR", "B", 2, " 2 of  3"}, // the class runs to the end of the table
        {"  55", "NOV", "B", 1, " 1 of  1"},
        {" 101", "ES", "A", 1, " 1 of  4"}, // not in the class: 1
        {"  12", "", "A", 999, " "},        // no bump class
        {"    ", "ES", "A", 999, " "},      // no car
        {"  12", "ZZZ", "Z", 999, " "},     // sorts after every entry
    };
    for (const auto& c : cases) {
        const scoring::CurrentStanding s = scoring::currentStanding(c.carNumb, c.bump, c.group);
        EXPECT_EQ(s.place, c.place) << c.carNumb << " " << c.bump;
        EXPECT_EQ(s.position, c.position) << c.carNumb << " " << c.bump;
    }
    // The fastest of the day do not depend on a car being current.
    const scoring::FastestOfDay f = scoring::fastestOfDay();
    EXPECT_EQ(f.ftd, "47.50 EVE");
    EXPECT_EQ(f.fpd, "39.75 CARA");
}

TEST_F(Standings, CurrentStandingCountsTwoDigitPlaces)
{
    std::vector<QByteArray> numbers;
    for (int i = 1; i <= 12; ++i)
        numbers.push_back(QByteArray::number(i).rightJustified(4, ' '));
    for (int i = 0; i < 12; ++i) {
        const QByteArray time = QByteArray::number(40 + i);
        addEntry({numbers[size_t(i)].constData(), "ES", "ES", "A", "X", time.constData(),
                  time.constData()});
    }
    EXPECT_EQ(scoring::currentStanding("11", "ES", "A").position, " 11 of  12");
}

TEST_F(Standings, FastestTimesOfTheDay)
{
    // "FAST" holds the fastest raw time, "PAXY" (entered first) the fastest PAX time.
    const struct
    {
        const char* bestTime;
        const char* bestPax;
        const char* ftd;
        const char* fpd;
    } cases[] = {
        {"45.123", "39.5", "45.12 FAST", "39.50 PAXY"},
        {"9.5", "8.004", " 9.50 FAST", " 8.00 PAXY"},
        {"100", "100", "100.00 FAST", "100.00 PAXY"}, // longer than five: shown as it is
        {"99.995", "99.9949", "100.00 FAST", "99.99 PAXY"},
        {"99", "101", "99.00 FAST", " "}, // PAX above 100: no FPD
        {"101", "80", " ", " "},          // no FTD, and then no FPD either
        {"999.999", "999.999", " ", " "}, // nobody has a time yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bestTime);
        clearEntries();
        addEntry({"   2", "ES", "ES", "A", "PAXY", "999.999", c.bestPax});
        addEntry({"   1", "ES", "ES", "A", " FAST ", c.bestTime, "999.999"});
        scoring::FastestOfDay f;
        ASSERT_NO_THROW(f = scoring::fastestOfDay());
        EXPECT_EQ(f.ftd, c.ftd);
        EXPECT_EQ(f.fpd, c.fpd);
        const scoring::CurrentStanding s = scoring::currentStanding("1", "ES", "A");
        EXPECT_EQ(s.position, " 2 of  2"); // PAXY leads the class on PAX
        EXPECT_EQ(s.place, 2);
    }
}

} // namespace
