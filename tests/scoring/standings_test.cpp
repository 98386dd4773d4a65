#include "scoring/standings.h"

#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/text_rules.h"

#include <QTemporaryDir>
#include <functional>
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

// The place in class and the standing as a walk of the class finds them: from the row a seek
// finds on, each row while its bump class, trimmed, is the one asked for; the car's place is the
// last row of its number (trimmed), the seek row counting 1 whatever its number.
int walkedClassPlace(const QString& carNumb, const QString& bump)
{
    store::Recordset& rs = *store::rsEntries;
    rs.Index(QStringLiteral("BumpPax"));
    rs.Seek(QStringLiteral(">="), bump);
    if (rs.NoMatch() || rs.Eof())
        return 0;
    const QString cls = store::trimBlanks(bump);
    const QString numb = store::trimBlanks(carNumb);
    if (store::trimBlanks(rs.Fields("Bump").text()) != cls)
        return 1;
    int result = 1;
    for (int place = 2;; ++place) {
        rs.MoveNext();
        if (rs.Eof() || store::trimBlanks(rs.Fields("Bump").text()) != cls)
            return result;
        if (store::trimBlanks(rs.Fields("CarNumb").text()) == numb)
            result = place;
    }
}

scoring::CurrentStanding walkedStanding(const QString& carNumb, const QString& bump,
                                        const QString& group)
{
    scoring::CurrentStanding s;
    const QString cls = store::trimBlanks(bump);
    const QString numb = store::trimBlanks(carNumb);
    if (numb.isEmpty() || cls.isEmpty())
        return s;
    store::Recordset& rs = *store::rsEntries;
    rs.Index(QStringLiteral("ClassPax"));
    rs.Seek(QStringLiteral(">="), group, bump);
    if (rs.NoMatch() || rs.Eof())
        return s;
    int p = 1;
    int n = 0;
    for (; !rs.Eof() && store::trimBlanks(rs.Fields("Bump").text()) == cls; rs.MoveNext()) {
        ++n;
        if (store::trimBlanks(rs.Fields("CarNumb").text()) == numb)
            p = n;
    }
    s.place = p;
    s.position = QStringLiteral(" %1 of  %2").arg(p).arg(n);
    return s;
}

// Every car number against every bump class and group asked for: the places found from the
// index are those of the walk.
void expectClassPlacesOfAWalk(const std::vector<const char*>& numbers,
                              const std::vector<const char*>& bumps,
                              const std::vector<const char*>& groups)
{
    for (const char* number : numbers) {
        const QString n = QString::fromLatin1(number);
        for (const char* bump : bumps) {
            const QString b = QString::fromLatin1(bump);
            ASSERT_EQ(scoring::GetClassPosition(n, b), walkedClassPlace(n, b))
                << "'" << number << "' in '" << bump << "'";
            for (const char* group : groups) {
                const QString g = QString::fromLatin1(group);
                const scoring::CurrentStanding found = scoring::currentStanding(n, b, g);
                const scoring::CurrentStanding walked = walkedStanding(n, b, g);
                ASSERT_EQ(found.place, walked.place)
                    << "'" << number << "' in '" << bump << "' of '" << group << "'";
                ASSERT_EQ(found.position, walked.position)
                    << "'" << number << "' in '" << bump << "' of '" << group << "'";
            }
        }
    }
}

// Stored data another program may have written: a bump class in lower case, with blanks after
// or before it, empty or missing; the same number twice in one bump class, unpadded and padded
// numbers and one that sorts before them all, ties on PAX time, cars without a time, a class
// that runs on into the next group.
const std::vector<Entry> kOddEvent = {
    {"  33", "ES", "ES", "A", "CARA", "50.000", "39.750"},
    {"  12", "ES", "ES", "A", "ANN", "50.100", "39.750"},
    {"   7", "ES", "ES", "A", "BOB", "49.000", "40.000"},
    {"  44", "ES", "es", "A", "LOWER", "49.500", "39.800"},
    {"  45", "ES", "ES ", "A", "AFTER", "49.600", "39.900"},
    {"  46", "ES", " ES", "A", "BEFORE", "48.000", "39.000"},
    {"  47", "ES", "  ES", "A", "TWO BEFORE", "48.500", "39.500"},
    {"12", "ES", "ES", "A", "UNPADDED", "51.000", "41.000"},
    {"  48", "ES", "ES", "A", "NO TIME", "999.999", "999.999"},
    {"  89", "ES", "", "A", "EMPTY", "47.000", "38.000"},
    {"  90", "ES", "  ", "A", "BLANKS", "47.500", "38.500"},
    {"\x01"
     "7",
     "ES", "ES", "A", "CONTROL", "55.000", "45.000"}, // sorts before any blank
    {"  55", "ESN", "NOV", "B", "NED", "52.000", "41.340"},
    {"  55", "STRN", "NOV", "B", "NED TOO", "53.000", "42.000"},
    {"  56", "ESN", "nov", "B", "LOWER NOV", "52.500", "41.000"},
    {" 101", "STR", "STR", "B", "EVE", "47.500", "39.900"},
    {" 202", "STR", "STR", "B", "FAY", "53.000", "43.831"},
    {"  12", "STR", "STR", "B", "GUS", "999.999", "999.999"},
    {"  13", "STR", "STR", "B", "HAL", "48.000", "40.500"},
    {"  14", "STR", "STR", "b", "LOWER GROUP", "49.000", "44.000"},
    {" 301", "STR", "STR", "C", "NEXT GROUP", "50.000", "41.000"},
    {" 303", "STR", "str", "C", "LOWER STR", "52.000", "45.000"},
    {" 302", "TT", "TT", "C", "IVY", "51.000", "42.000"},
    {" 304", "TT", "TT", "C", "JON", "51.500", "43.000"},
    {" 305", "TT", "TT", "C", "KIM", "52.500", "44.000"},
};

const std::vector<const char*> kOddNumbers = {
    "12", "  12", "12 ", "33", "7",  "44",  "45",  "46",  "47",  "48",  "89", "90", "55", " 55 ",
    "56", "101",  "202", "13", "14", "301", "302", "303", "304", "305", "99", "",   " ",
};
const std::vector<const char*> kOddBumps = {
    "ES", "es", "ES ", " ES", "  ES", "Es", "NOV", "nov", "STR", "str", "TT", "", "  ", "EX", "ZZZ",
};
const std::vector<const char*> kOddGroups = {"A", "B", "b", "C", "", "Z"};

TEST_F(Standings, PlacesInClassOfOddStoredDataAreThoseOfAWalk)
{
    addEntries(kOddEvent);
    {
        // A missing bump class and a missing number.
        store::Recordset& rs = *store::rsEntries;
        rs.AddNew();
        rs.Fields("CarNumb") = "  91";
        rs.Fields("Class") = "ES";
        rs.Fields("Bump").setNull();
        rs.Fields("ClassGroup") = "A";
        rs.Fields("BestTime") = RunTime::fromText(QStringLiteral("46"));
        rs.Fields("BestPax") = RunTime::fromText(QStringLiteral("37"));
        rs.Update();
        rs.AddNew();
        rs.Fields("CarNumb").setNull();
        rs.Fields("Class") = "ES";
        rs.Fields("Bump") = "ES";
        rs.Fields("ClassGroup") = "A";
        rs.Fields("BestTime") = RunTime::fromText(QStringLiteral("46"));
        rs.Fields("BestPax") = RunTime::fromText(QStringLiteral("39.6"));
        rs.Update();
    }
    expectClassPlacesOfAWalk(kOddNumbers, kOddBumps, kOddGroups);
    // Some of what the table holds, spelled out: the car without a number leads ES on PAX,
    // "es" ends the run of ES where it lies in PAX order and the blank after ES does not;
    // " ES" runs on into ES, and STR of group B into STR of group C.
    EXPECT_EQ(scoring::GetClassPosition("33", "ES"), 2);
    EXPECT_EQ(scoring::GetClassPosition("12", "ES"), 3);
    EXPECT_EQ(scoring::GetClassPosition("7", "ES"), 1); // behind "es": not reached
    EXPECT_EQ(scoring::GetClassPosition("44", "es"), 1);
    EXPECT_EQ(scoring::GetClassPosition("12", " ES"), 4);
    EXPECT_EQ(scoring::currentStanding("55", "NOV", "B").position, " 1 of  0"); // "nov" first
    EXPECT_EQ(scoring::currentStanding("301", "STR", "B").position, " 6 of  6");
}

// What the store keeps to find the runs follows every change: rows changed here, added,
// deleted, changed by another connection, and the file read again.
TEST_F(Standings, PlacesInClassFollowEveryChange)
{
    addEntries(kOddEvent);
    store::Recordset& rs = *store::rsEntries;
    const auto change = [&](const char* carNumb, const char* cls, const char* column,
                            const char* value) {
        rs.Index(QStringLiteral("CarClass"));
        rs.Seek(QStringLiteral("="), QString::fromLatin1(carNumb), QString::fromLatin1(cls));
        ASSERT_FALSE(rs.NoMatch()) << carNumb << " " << cls;
        rs.Edit();
        rs.Fields(column) = value;
        rs.Update();
    };
    const std::vector<std::function<void()>> steps = {
        [&] { change("  33", "ES", "Bump", "es"); },
        [&] { change("  44", "ES", "Bump", "ES"); },
        [&] { change(" 303", "STR", "Bump", "STR"); },
        [&] { change(" 304", "TT", "Bump", "tt"); },         // TT held one text until now
        [&] { change("   7", "ES", "BestPax", "30"); },      // to the head of its class
        [&] { change("  12", "ES", "BestPax", "999.999"); }, // to its end
        [&] { change("  45", "ES", "Bump", "NOV"); },
        [&] {
            rs.Index(QStringLiteral("CarClass"));
            rs.Seek(QStringLiteral("="), QStringLiteral("  46"), QStringLiteral("ES"));
            rs.Delete();
        },
        [&] {
            addEntry({"  49", "ES", "Es", "A", "MIXED", "49.100", "39.850"});
        },
        [&] {
            // Another connection writes lower-case classes: the cursor reads the table again.
            auto other = store::EventDatabase::open(path);
            store::Recordset& o = other->OpenRecordset(QStringLiteral("Entries"));
            o.Index(QStringLiteral("carnumb"));
            for (o.MoveFirst(); !o.Eof(); o.MoveNext()) {
                const QString bump = o.Fields("Bump").text();
                if (bump == u"STR" || bump == u"NOV") {
                    o.Edit();
                    o.Fields("Bump") = bump.toLower();
                    o.Update();
                }
            }
        },
        [&] {
            store::CloseEventDatabase();
            store::OpenEventDatabase(path);
        },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "after step " << i + 1);
        steps[i]();
        expectClassPlacesOfAWalk(kOddNumbers, kOddBumps, kOddGroups);
    }
}

// A larger event of odd data with the rows moving as runs are accepted: the places of every
// number agree with the walk after each change, and with those of the file read afresh.
TEST_F(Standings, PlacesInClassOfALargeChangingEventAreThoseOfAWalk)
{
    const char* bumps[] = {"ES", "ES", "ES", "es", "ES ", " ES", "STR", "STR", "str", "NOV"};
    const char* groups[] = {"A", "A", "B", "b"};
    std::vector<QByteArray> numbers;
    for (int i = 0; i < 300; ++i) {
        QByteArray number = QByteArray::number((i * 37) % 120);
        const int lead = (i * 7) % (5 - int(number.size()));
        numbers.push_back(QByteArray(lead, ' ') + number);
    }
    store::dbEvent->beginBulk();
    for (int i = 0; i < 300; ++i) {
        const QByteArray pax = QByteArray::number(35 + (i * 11) % 9);
        addEntry({numbers[std::size_t(i)].constData(), "ES", bumps[i % 10], groups[i % 4], "X",
                  "50", pax.constData()});
    }
    store::dbEvent->commitBulk();
    std::vector<const char*> asked;
    for (int i = 0; i < 120; i += 7)
        asked.push_back(numbers[std::size_t(i)].constData());
    const std::vector<const char*> askedBumps = {"ES", "es", " ES", "STR", "str", "NOV"};
    const std::vector<const char*> askedGroups = {"A", "B"};

    store::Recordset& rs = *store::rsEntries;
    for (int round = 0; round < 40; ++round) {
        // Each round moves a row in PAX order and now and then to another spelling of a class.
        rs.Index(QStringLiteral("carnumb"));
        rs.MoveFirst();
        for (int k = 0; k < (round * 53) % 300; ++k)
            rs.MoveNext();
        rs.Edit();
        rs.Fields("BestPax") = RunTime::fromText(QString::number(30 + (round * 17) % 15));
        if (round % 3 == 0)
            rs.Fields("Bump") = bumps[(round * 3) % 10];
        rs.Update();
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectClassPlacesOfAWalk(asked, askedBumps, askedGroups);
    }
    std::vector<int> places;
    for (const char* number : asked)
        for (const char* bump : askedBumps)
            places.push_back(scoring::GetClassPosition(number, bump));
    store::CloseEventDatabase();
    store::OpenEventDatabase(path);
    std::vector<int> reread;
    for (const char* number : asked)
        for (const char* bump : askedBumps)
            reread.push_back(scoring::GetClassPosition(number, bump));
    EXPECT_EQ(places, reread);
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
