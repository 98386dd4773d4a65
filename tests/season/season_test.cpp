// The season championship over five small events with known results: the standings of each
// rule family against the table below (worked out by hand from the times), the driver matching,
// the season file's refusals, the files against expected ones, and the same season with one
// event on the run's PostgreSQL server.
#include "live_kit.h"
#include "results/reports.h"
#include "scoring/run_scoring.h"
#include "season/season_file.h"
#include "season/season_outputs.h"
#include "season/season_standings.h"
#include "store/event_database.h"
#include "support/event_fixture.h"
#include "support/test_server.h"
#include "tools/run_vantor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using season::SeasonStandings;
using season::StandingLine;
using store::RunTime;

// One entry of one event. The texts are the shortest form, "50" for a raw time and "1" for a car
// number, while the tests that write database rows by hand pad the number to four places, "   1".
struct Car
{
    const char* number;
    const char* cls;
    // Read as UTF-8, unlike the other texts here, because event 5 holds "CLÁRK, CY" with its
    // accent.
    const char* driver;
    const char* raw; // nullptr: no valid run
};

// ES (0.800) and SS (0.900) in group D, STR (0.850) in group E. Times are chosen so that every
// PAX time is exact. FOX moves from ES to SS after event 2; SMITH is typed three ways; STR holds
// a three-way tie (GREEN, HILL, IVES: a win, a second and a third each; IVES beat GREEN and
// GREEN beat HILL at event 3, the last they ran together) and two drivers of one win each who
// never met (JONES, KING).
const std::vector<std::vector<Car>> kEvents = {
    {{"1", "ES", "ADAMS, AL", "50"},
     {"2", "ES", "BROWN, BO", "51"},
     {"3", "ES", "CLARK, CY", "52"},
     {"4", "ES", "SMITH, JOHN", "53"},
     {"5", "ES", "FOX, FAY", "54"},
     {"21", "STR", "GREEN, GUS", "50"},
     {"22", "STR", "HILL, HAL", "51"},
     {"23", "STR", "IVES, IDA", "52"}},
    {{"2", "ES", "BROWN, BO", "50"},
     {"1", "ES", "ADAMS, AL", "51"},
     {"4", "ES", "Smith,  John", "52"},
     {"3", "ES", "CLARK, CY", nullptr},
     {"22", "STR", "HILL, HAL", "50"},
     {"23", "STR", "IVES, IDA", "51"},
     {"21", "STR", "GREEN, GUS", "52"}},
    {{"3", "ES", "CLARK, CY", "50"},
     {"1", "ES", "ADAMS, AL", "52"},
     {"5", "SS", "FOX, FAY", "45"},
     {"6", "SS", "DAVIS, DEE", "46"},
     {"23", "STR", "IVES, IDA", "50"},
     {"21", "STR", "GREEN, GUS", "51"},
     {"22", "STR", "HILL, HAL", "52"}},
    {{"1", "ES", "ADAMS, AL", "50"},
     {"4", "ES", "SMITH, JON", "51"},
     {"2", "ES", "BROWN, BO", "52"},
     {"6", "SS", "DAVIS, DEE", "44"},
     {"5", "SS", "FOX, FAY", "45"},
     {"24", "STR", "JONES, JO", "50"}},
    {{"1", "ES", "ADAMS, AL", "50"},
     {"2", "ES", "BROWN, BO", "50.5"},
     {"3", "ES", "CLÁRK, CY", "51"},
     {"5", "SS", "FOX, FAY", "45"},
     {"25", "STR", "KING, KAY", "50"}},
};

// Writes `bytes` as the file at `path`; false when it cannot be made.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The file is closed when `f` goes out of scope, so the bytes are on disk by the time a caller
    // parses the file or opens it as an event.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return true;
}

// Builds one event database at `path`: first the class table with its PAX factors, then an entry
// for each car with its best raw time, its PAX time and one run. The PAX time is computed by the
// scoring code itself; 50 in ES gives 50 x 0.8 = 40.
void writeEvent(const QString& path, const std::vector<Car>& cars)
{
    // Factor and group by class, used for the entries. They repeat the rows given to `event.pax`
    // below, and the two must stay alike, or an entry's stored PAX time would not fit the factor
    // in its own event's class table.
    const std::map<QString, std::pair<QString, QString>> classes = {
        {QStringLiteral("ES"), {QStringLiteral("0.8"), QStringLiteral("D")}},
        {QStringLiteral("SS"), {QStringLiteral("0.9"), QStringLiteral("D")}},
        {QStringLiteral("STR"), {QStringLiteral("0.85"), QStringLiteral("E")}},
    };
    testkit::EventFixture event(path);
    event.pax({testkit::PaxRow("ES", "0.8", "D", "E Street"),
               testkit::PaxRow("SS", "0.9", "D", "Super Street"),
               testkit::PaxRow("STR", "0.85", "E", "Street Touring Roadster")});
    for (const Car& c : cars) {
        const QString cls = QString::fromLatin1(c.cls);
        testkit::EntryRow row(QString::fromLatin1(c.number), cls, QString::fromUtf8(c.driver),
                              QStringLiteral("CAR"));
        // `at` throws for a class that is not in the map, so a class added to `kEvents` needs a
        // line in the map and a row in the PAX table.
        row.inGroup(classes.at(cls).second);
        // A car without a time is still entered, but has neither a best time nor a run. CLARK at
        // event 2 is the case: the place table gives him 1 and the percentage 0.000, where a
        // driver who was not entered shows "-".
        if (c.raw) {
            const RunTime best = RunTime::fromText(QString::fromLatin1(c.raw));
            row.best(
                best.shortest(),
                scoring::bestPaxTime(best, RunTime::fromText(classes.at(cls).first)).shortest());
            // The single run repeats the best time, so an entry's runs and its best agree.
            row.run(best.shortest(), 0);
        }
        event.entry(row);
    }
    // Closed here, so that the season code and the tests that edit an event open a finished file.
    event.close();
}

} // namespace

namespace season_screen {
// Writes round1.db to round5.db into `folder`, which has to exist. The number is the index in
// `kEvents` plus one, and the fixture's season text and `eventPath` count on these names. It
// stands outside the unnamed namespace, so other test sources can link to it.
void writeSeasonEvents(const QString& folder)
{
    for (std::size_t e = 0; e < kEvents.size(); ++e)
        writeEvent(QDir(folder).filePath(QStringLiteral("round%1.db").arg(e + 1)), kEvents[e]);
}
} // namespace season_screen

namespace {

// Gives each test its own temporary folder with the five events freshly written, so a test may
// edit or add files there without touching what another one sees.
class SeasonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here leaves SetUp before any event is written, and GoogleTest then does
        // not run the test's body.
        ASSERT_TRUE(dir_.isValid());
        season_screen::writeSeasonEvents(dir_.path());
    }
    QString eventPath(int n) const { return dir_.filePath(QStringLiteral("round%1.db").arg(n)); }

    // The season of the five events with `rules` (lines of [rules]) and `drivers` (of
    // [drivers]).
    QString seasonText(const QString& rules, const QString& drivers = {},
                       const QString& third = QStringLiteral("round3.db")) const
    {
        // The dates rise because the parser refuses events out of date order. `third` replaces the
        // source of event 3 alone, which lets a test put an unreadable file or a server's event
        // there while date and title stay the same. The three texts go into one `arg` call, so a
        // percent sign followed by a digit in one of them is not taken for a place marker. Rule
        // and driver lines bring their own line ends.
        return QStringLiteral("[season]\nname = 2027 Championship\n\n[events]\n"
                              "event = 2027-04-11 | round1.db | Opener\n"
                              "event = 2027-05-16 | round2.db | Round 2\n"
                              "event = 2027-06-13 | %1 | Round 3\n"
                              "event = 2027-07-11 | round4.db | Round 4\n"
                              "event = 2027-09-19 | round5.db | Final\n\n"
                              "[rules]\n%2\n[drivers]\n%3\n")
            .arg(third, rules, drivers);
    }
    SeasonStandings standings(const QString& rules, const QString& drivers = {}) const
    {
        // The folder is passed because the season text names its events by bare file names such as
        // round1.db, which are looked up beside the season file.
        return season::computeStandings(
            season::parseSeasonFile(seasonText(rules, drivers), dir_.path()));
    }

    // Removes the folder and all that the test wrote into it when the fixture is destroyed.
    QTemporaryDir dir_;
};

// "PLACE DRIVER: s1 s2 s3 s4 s5 = TOTAL", a dropped result in parentheses, "-" for none; a
// line not yet qualified ends in " *".
std::string shown(const StandingLine& l, season::PointsMethod method)
{
    // The tie mark follows the place directly: "1 ADAMS, AL:" for a place held alone, "4T JONES,
    // JO:" for a shared one.
    QString text = QString::number(l.place) +
                   (l.tied ? QStringLiteral("T ") : QStringLiteral(" ")) + l.driver +
                   QStringLiteral(":");
    // The scores stand in the order of the season's events, so the position in the line tells the
    // event.
    for (const season::Score& s : l.scores) {
        // The method decides the form of the number: a place's points show as "16", a percentage
        // as "980.392". The caller therefore has to pass the method of the standings the line came
        // from, class or PAX.
        const QString p = season::pointsText(s.points, method);
        // Whether the driver ran is asked first, so an event without him shows "-" even if it were
        // marked as dropped. Under "best 3", ADAMS with 16 12 12 16 16 reads "16 (12) (12) 16 16 =
        // 48".
        text += QLatin1Char(' ') + (!s.ran      ? QStringLiteral("-")
                                    : s.dropped ? QLatin1Char('(') + p + QLatin1Char(')')
                                                : p);
    }
    text += QStringLiteral(" = ") + season::pointsText(l.total, method);
    if (!l.qualified)
        text += QStringLiteral(" *");
    return text.toStdString();
}

// The lines of one class in the order of the standings, ready to compare as text. A class that
// does not occur gives an empty list, so callers that index the result rely on the class having
// that many drivers.
std::vector<std::string> classLines(const SeasonStandings& s, const QString& bump)
{
    std::vector<std::string> lines;
    for (const season::ClassStandings& c : s.classes)
        if (c.bump == bump)
            for (const StandingLine& l : c.lines)
                lines.push_back(shown(l, s.rules.classPoints));
    return lines;
}

// One season computed under one set of rules. `rules` and `drivers` are the lines put into those
// two sections, each with its line end, and empty text leaves the defaults in force. `expected`
// holds every line of the class named by `bump`, so a driver too many fails as well as one
// missing.
struct RuleCase
{
    const char* name;
    const char* rules;
    const char* drivers;
    const char* bump; // "PAX": the PAX standings, first lines only
    std::vector<std::string> expected;
};

// Worked out by hand: the place table 16 12 9 6 4 3 2 1 (a car without a valid run scores
// the last, 1); percentages are 1000 x the winner's PAX time / the driver's (within a class of
// one factor, the raw times' ratio): 50/51 = 980.392, 50/52 = 961.538, 50/53 = 943.396,
// 50/54 = 925.926, 50/50.5 = 990.099.
const std::vector<RuleCase> kRuleCases = {
    {"place table",
     "",
     "",
     "ES",
     {"1 ADAMS, AL: 16 12 12 16 16 = 72", "2 BROWN, BO: 12 16 - 9 12 = 49",
      "3 CLARK, CY: 9 1 16 - 9 = 35", "4 SMITH, JOHN: 6 9 - - - = 15",
      "5 SMITH, JON: - - - 12 - = 12", "6 FOX, FAY: 4 - - - - = 4"}},
    {"percentage of the winner x 1000",
     "class points = percent\nscale = 1000\n",
     "",
     "ES",
     {"1 ADAMS, AL: 1000.000 980.392 961.538 1000.000 1000.000 = 4941.930",
      "2 BROWN, BO: 980.392 1000.000 - 961.538 990.099 = 3932.029",
      "3 CLARK, CY: 961.538 0.000 1000.000 - 980.392 = 2941.930",
      "4 SMITH, JOHN: 943.396 961.538 - - - = 1904.934", "5 SMITH, JON: - - - 980.392 - = 980.392",
      "6 FOX, FAY: 925.926 - - - - = 925.926"}},
    // The fastest PAX times: 40.000 (ADAMS, BROWN, CLARK at events 1, 2, 3), 39.600 (DAVIS
    // 44 x 0.9 at event 4), 40.000 (ADAMS at event 5); ADAMS 40.8 at 2, 41.6 at 3; DAVIS 41.4
    // at 3: 40/41.4 = 966.184, 39.6/40 = 990.000.
    {"PAX percentage",
     "pax points = percent\n",
     "",
     "PAX",
     {"1 ADAMS, AL: 1000.000 980.392 961.538 990.000 1000.000 = 4931.930"}},
    {"best 3 of 5",
     "count = best 3\n",
     "",
     "ES",
     {"1 ADAMS, AL: 16 (12) (12) 16 16 = 48", "2 BROWN, BO: 12 16 - (9) 12 = 40",
      "3 CLARK, CY: 9 (1) 16 - 9 = 34", "4 SMITH, JOHN: 6 9 - - - = 15",
      "5 SMITH, JON: - - - 12 - = 12", "6 FOX, FAY: 4 - - - - = 4"}},
    // All count up to 3 events, then one drop per 2 more: 4 of 5 count; of ADAMS's equal 12s
    // the earlier goes.
    {"drops by season size",
     "count = drops 3 2\n",
     "",
     "ES",
     {"1 ADAMS, AL: 16 (12) 12 16 16 = 60", "2 BROWN, BO: 12 16 - 9 12 = 49",
      "3 CLARK, CY: 9 1 16 - 9 = 35", "4 SMITH, JOHN: 6 9 - - - = 15",
      "5 SMITH, JON: - - - 12 - = 12", "6 FOX, FAY: 4 - - - - = 4"}},
    // CLARK's event without a valid run counts as run.
    {"qualifying minimum",
     "qualify = 4\n",
     "",
     "ES",
     {"1 ADAMS, AL: 16 12 12 16 16 = 72", "2 BROWN, BO: 12 16 - 9 12 = 49",
      "3 CLARK, CY: 9 1 16 - 9 = 35", "4 SMITH, JOHN: 6 9 - - - = 15 *",
      "5 SMITH, JON: - - - 12 - = 12 *", "6 FOX, FAY: 4 - - - - = 4 *"}},
    {"a class change: a line in each class",
     "",
     "",
     "SS",
     {"1 FOX, FAY: - - 16 12 16 = 44", "2 DAVIS, DEE: - - 12 16 - = 28"}},
    {"a class change: points follow the driver",
     "points follow = driver\n",
     "",
     "SS",
     {"1 FOX, FAY: 4 - 16 12 16 = 48", "2 DAVIS, DEE: - - 12 16 - = 28"}},
    {"a three-way tie broken, and one left",
     "",
     "",
     "STR",
     {"1 IVES, IDA: 9 12 16 - - = 37", "2 GREEN, GUS: 16 9 12 - - = 37",
      "3 HILL, HAL: 12 16 9 - - = 37", "4T JONES, JO: - - - 16 - = 16",
      "4T KING, KAY: - - - - 16 = 16"}},
    {"a look-alike name joined",
     "",
     "same = \"SMITH, JOHN\" \"SMITH, JON\"\n",
     "ES",
     {"1 ADAMS, AL: 16 12 12 16 16 = 72", "2 BROWN, BO: 12 16 - 9 12 = 49",
      "3 CLARK, CY: 9 1 16 - 9 = 35", "4 SMITH, JOHN: 6 9 - 12 - = 27",
      "5 FOX, FAY: 4 - - - - = 4"}},
};

TEST_F(SeasonTest, StandingsOfEachRuleFamily)
{
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        const SeasonStandings s =
            standings(QString::fromUtf8(c.rules), QString::fromUtf8(c.drivers));
        // All five events must have been read. Otherwise a wrong line could come from a lost event
        // and not from the rule under test.
        EXPECT_EQ(s.held, 5);
        std::vector<std::string> lines;
        // The PAX list mixes the drivers of all classes, so it is cut to as many lines as the case
        // expects. The bound on `s.pax.size()` keeps the index in range; a list that is too short
        // still fails the comparison below.
        if (QLatin1String(c.bump) == QLatin1String("PAX")) {
            for (std::size_t i = 0; i < c.expected.size() && i < s.pax.size(); ++i)
                lines.push_back(shown(s.pax[i], s.rules.paxPoints));
        } else {
            lines = classLines(s, QString::fromLatin1(c.bump));
        }
        EXPECT_EQ(lines, c.expected);
    }
}

TEST_F(SeasonTest, PaxPercentageOfADriverWhoRanTwoEvents)
{
    const SeasonStandings s = standings(QStringLiteral("pax points = percent\n"));
    // Looked up by name, since his place among all drivers is not what this test is about.
    const auto davis = std::find_if(s.pax.begin(), s.pax.end(), [](const StandingLine& l) {
        return l.driver == u"DAVIS, DEE";
    });
    ASSERT_NE(davis, s.pax.end());
    // Cuts the place off the front, two characters for "8 " and three for "8T ", which holds for a
    // place of one digit. At event 3 his 46 x 0.9 = 41.4 stands against CLARK's 40, which gives
    // 966.184; at event 4 his own 39.6 is the fastest, which gives 1000.
    EXPECT_EQ(shown(*davis, s.rules.paxPoints).substr(davis->tied ? 3 : 2),
              "DAVIS, DEE: - - 966.184 1000.000 - = 1966.184");
}

TEST_F(SeasonTest, LookAlikeNamesAreListedNeverJoined)
{
    const SeasonStandings listed = standings({});
    // One pair, not more: "Smith,  John" of event 2 folds to the name of event 1 and raises no
    // question, while "SMITH, JON" of event 4 differs by a letter and does.
    ASSERT_EQ(listed.lookAlikes.size(), 1u);
    EXPECT_EQ(listed.lookAlikes[0].first, u"SMITH, JOHN");
    EXPECT_EQ(listed.lookAlikes[0].second, u"SMITH, JON");
    EXPECT_EQ(listed.lookAlikes[0].reason, u"a typo?");
    // Case, blanks and accents are folded without asking: "Smith,  John", "CLÁRK, CY".
    EXPECT_EQ(season::foldedName(QStringLiteral("Smith,  John")), u"SMITH, JOHN");
    // Folding also sets the blank after the comma, so a name typed without it still matches.
    EXPECT_EQ(season::foldedName(QStringLiteral("CLÁRK,CY")), u"CLARK, CY");

    // Either answer from the organizer settles the question: `same` joins the two names,
    // `different` keeps them apart, and both take the pair off the list.
    EXPECT_TRUE(standings({}, QStringLiteral("same = \"SMITH, JOHN\" \"SMITH, JON\"\n"))
                    .lookAlikes.empty());
    // The names stand in the other order and partly in small letters here, so the pair has to
    // match folded and regardless of order.
    EXPECT_TRUE(standings({}, QStringLiteral("different = \"SMITH, JON\" \"smith, john\"\n"))
                    .lookAlikes.empty());
}

// With car 4 in ES on record as SMITH, JOHN, the entry typed "SMITH, JON" with that car at event 4
// counts as his without any line in [drivers]. His 6 and 9 gain the 12 of event 4, 27 in all, and
// there is no look-alike left to list.
TEST_F(SeasonTest, APermanentNumberTiesNamesTypedDifferently)
{
    // The history tables of events 1 and 4 hold car 4 in ES.
    for (int e : {1, 4}) {
        // `db` lives for one pass of the loop, so the event is closed again before the standings
        // read it.
        auto db = store::EventDatabase::open(eventPath(e));
        store::Recordset& h = db->OpenRecordset(QStringLiteral("history"));
        // The fields are set between `AddNew` and `Update`; `Update` is what stores the new row.
        h.AddNew();
        h.Fields("CarNumb") = QStringLiteral("   4");
        h.Fields("Class") = QStringLiteral("ES");
        h.Fields("Driver") = QStringLiteral("SMITH, JOHN");
        h.Update();
    }
    const SeasonStandings s = standings({});
    EXPECT_TRUE(s.lookAlikes.empty());
    // Index 3 is the fourth line. Without the join it would read "6 9 - - - = 15", with a separate
    // line for SMITH, JON.
    EXPECT_EQ(classLines(s, QStringLiteral("ES"))[3], "4 SMITH, JOHN: 6 9 - 12 - = 27");
}

// The reverse of the test before: here the name is the same and the permanent numbers differ. That
// might be two people, so the results stay on two lines and the pair is listed until the season
// file joins them.
TEST_F(SeasonTest, OneNameUnderTwoPermanentNumbersIsListedUntilJoined)
{
    // ADAMS holds car 1 in ES at event 1 and car 7 in ES at event 5, both permanent numbers.
    {
        // The inner braces close this database before the loop below opens the same event again to
        // add its history row.
        auto db = store::EventDatabase::open(eventPath(5));
        store::Recordset& e = db->OpenRecordset(QStringLiteral("Entries"));
        // The index has to be chosen before `Seek`, which takes its values in the index's order:
        // the padded car number, then the class.
        e.Index(QStringLiteral("CarClass"));
        e.Seek(QStringLiteral("="), QStringLiteral("   1"), QStringLiteral("ES"));
        // `Edit` needs a current row, so the test stops here if the entry was not found.
        ASSERT_FALSE(e.NoMatch());
        e.Edit();
        e.Fields("CarNumb") = QStringLiteral("   7");
        e.Update();
    }
    // Each history row has to carry the number the entry has at that event, which for event 5 is
    // the 7 just written.
    for (const auto& [event, number] : {std::pair(1, "   1"), std::pair(5, "   7")}) {
        auto db = store::EventDatabase::open(eventPath(event));
        store::Recordset& h = db->OpenRecordset(QStringLiteral("history"));
        h.AddNew();
        h.Fields("CarNumb") = QString::fromLatin1(number);
        h.Fields("Class") = QStringLiteral("ES");
        h.Fields("Driver") = QStringLiteral("ADAMS, AL");
        h.Update();
    }
    const SeasonStandings listed = standings({});
    // The second pair is the SMITH one, which is in the five events anyway.
    ASSERT_EQ(listed.lookAlikes.size(), 2u);
    EXPECT_EQ(listed.lookAlikes[0].first, u"ADAMS, AL");
    EXPECT_EQ(listed.lookAlikes[0].reason, u"the same name with car 1 and car 7");
    // Event 5 stands on the other line of the same name, so this one ends at 16 + 12 + 12 + 16 =
    // 56. Joined below, the 16 of event 5 comes back and makes 72.
    EXPECT_EQ(classLines(listed, QStringLiteral("ES"))[0], "1 ADAMS, AL: 16 12 12 16 - = 56");

    // Naming the same name twice is how the season file says that both numbers belong to one
    // driver.
    const SeasonStandings joined =
        standings({}, QStringLiteral("same = \"ADAMS, AL\" \"ADAMS, AL\"\n"));
    ASSERT_EQ(joined.lookAlikes.size(), 1u);
    EXPECT_EQ(joined.lookAlikes[0].second, u"SMITH, JON");
    EXPECT_EQ(classLines(joined, QStringLiteral("ES"))[0], "1 ADAMS, AL: 16 12 12 16 16 = 72");
}

// The SHA-256 of the whole file, or an empty array when it cannot be opened.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

TEST_F(SeasonTest, AnEventThatCannotBeReadIsLeftOutAndNamed)
{
    const QString damaged = dir_.filePath(QStringLiteral("damaged.db"));
    // The first 16 bytes are the header every SQLite 3 file starts with, so the file looks like a
    // database until its contents are read. The length is given because the header ends in a zero
    // byte, which a plain C string would lose.
    ASSERT_TRUE(writeFile(damaged, QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\x5a')));
    const QString notes = dir_.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeFile(notes, "not an event\n"));
    // Three ways to fail: a database with damaged contents, a file that is no database, and a name
    // with no file behind it.
    for (const QString& third :
         {QStringLiteral("damaged.db"), QStringLiteral("notes.txt"), QStringLiteral("gone.db")}) {
        SCOPED_TRACE(third.toStdString());
        const SeasonStandings s = season::computeStandings(
            season::parseSeasonFile(seasonText({}, {}, third), dir_.path()));
        // An event that cannot be read does not count as held, and the other four are still
        // scored.
        EXPECT_EQ(s.held, 4);
        // `states` and `problems` run parallel to the season's events, so index 2 is event 3.
        ASSERT_EQ(s.states[2], season::EventResults::State::Missing);
        EXPECT_TRUE(s.problems[2].contains(third)) << s.problems[2].toStdString();
        // ADAMS keeps every other result.
        EXPECT_EQ(classLines(s, QStringLiteral("ES"))[0], "1 ADAMS, AL: 16 12 - 16 16 = 60");
        // Each file names the event and why.
        const QList<results::ResultFile> files = season::standingsFiles(s, QDateTime());
        // The first of the files is the plain text one, where the missing event stands under its
        // title with the reason after it.
        EXPECT_TRUE(files[0].bytes.contains("Round 3  missing: ")) << files[0].bytes.toStdString();
        for (const results::ResultFile& f : files)
            EXPECT_TRUE(f.bytes.contains(third.toLatin1()) && f.bytes.contains("missing: "))
                << f.name.toStdString();
    }
}

TEST_F(SeasonTest, NothingIsWrittenIntoAnEventFile)
{
    // The file byte for byte, and no page written to its log (a reader's SQLite may leave an
    // empty one beside it).
    const auto snapshot = [&] {
        // The hashes are taken in event order, so the two snapshots compare event by event.
        std::vector<QByteArray> hashes;
        for (int e = 1; e <= 5; ++e)
            hashes.push_back(fileHash(eventPath(e)));
        return hashes;
    };
    const std::vector<QByteArray> before = snapshot();
    // The result is not needed here; what counts is that every event has been opened and read
    // between the two snapshots.
    standings(QStringLiteral("class points = percent\npax points = percent\n"));
    EXPECT_EQ(snapshot(), before);
    // SQLite keeps its write-ahead log beside the database under this suffix. `QFileInfo` gives
    // size 0 for a file that does not exist too, so both no log and an empty one pass.
    for (int e = 1; e <= 5; ++e)
        EXPECT_EQ(QFileInfo(eventPath(e) + QStringLiteral("-wal")).size(), 0) << e;
}

// A season text that has to be refused, the line the error must name, and a part of its message.
struct BadFile
{
    const char* text;
    int line;
    const char* says;
};

TEST(SeasonFileTest, MalformedOrUnknownIsToldByLine)
{
    const std::vector<BadFile> cases = {
        {"[season]\nname = A\n[rules]\ncout = all\n", 4, "unknown rule \"cout\""},
        {"[season]\nname = A\n[rules]\ncount = best\n", 4,
         "\"count\" takes all, best N or drops N M"},
        {"[season]\nname = A\n[rules]\nscale = 500\n", 4, "\"scale\" takes 100, 1000 or 10000"},
        {"[season]\nname = A\n[rules]\ntable = 16 x 9\n", 4, "\"table\" takes"},
        {"[season]\nname = A\n[events]\nevent = 11/04/2027 | a.db\n", 4, "is no date"},
        {"[season]\nname = A\n[events]\nevent = 2027-05-01 | a.db\nevent = 2027-04-01 | b.db\n", 5,
         "date order"},
        {"[season]\nname = A\n[rule]\n", 3, "unknown section \"[rule]\""},
        {"name = A\n", 1, "before the first section"},
        {"[season]\nname = A\njust words\n", 3, "no \"key = value\" line"},
        {"[season]\nname = A\n[drivers]\nsame = \"ONE\"\n", 4, "two or more quoted names"},
        {"[season\n", 1, "ends with \"]\""},
        {"[rules]\ncount = all\n", 0, "no name"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            season::parseSeasonFile(QString::fromUtf8(c.text), QStringLiteral("/tmp"));
            // Reached when the parser threw nothing. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const season::SeasonFileError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says)))
                << e.message().toStdString();
        }
    }
}

TEST(SeasonFileTest, ANewSeasonFileReadsBackWithTheUsualRules)
{
    // The text for a new file goes straight back through the parser, so what the writer produces
    // and what the parser takes cannot drift apart unnoticed.
    const season::SeasonFile s = season::parseSeasonFile(
        season::newSeasonText(QStringLiteral("2027")), QStringLiteral("/tmp"));
    EXPECT_EQ(s.name, u"2027");
    EXPECT_TRUE(s.events.empty());
    EXPECT_EQ(s.rules.table, (std::vector<int>{16, 12, 9, 6, 4, 3, 2, 1}));
    EXPECT_EQ(s.rules.classPoints, season::PointsMethod::Table);
    EXPECT_EQ(s.rules.counting, season::Counting::All);
    EXPECT_FALSE(s.rules.followDriver);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("season.ini"));
    // A "#" comment among the events is passed over as the parser passes it over.
    ASSERT_TRUE(writeFile(path, season::newSeasonText(QStringLiteral("2027"))
                                    .replace(QStringLiteral("[events]\n"),
                                             QStringLiteral("[events]\n# from the calendar\n"))
                                    .toUtf8()));
    using season::EventAdded;
    EXPECT_EQ(season::addEventToSeasonFile(path, {QDate(2027, 4, 11), QStringLiteral("a.db"), {}}),
              EventAdded::Listed);
    // An event may be listed by its date alone, before there is a file for it.
    EXPECT_EQ(season::addEventToSeasonFile(path, {QDate(2027, 5, 16), {}, {}}), EventAdded::Listed);
    EXPECT_EQ(season::addEventToSeasonFile(path, {QDate(2027, 9, 19), {}, QStringLiteral("Final")}),
              EventAdded::Listed);
    const season::SeasonFile read = season::readSeasonFile(path);
    ASSERT_EQ(read.events.size(), 3u);
    EXPECT_EQ(read.events[0].source, dir.filePath(QStringLiteral("a.db")));
    // Without a title of its own an event is called after its file, "a.db" becoming "a".
    EXPECT_EQ(read.events[0].title, u"a");
    // A source left out stays empty and is not turned into the path of the folder, which is how an
    // event not held yet can be told from one with a file.
    EXPECT_TRUE(read.events[1].source.isEmpty());

    // The event held on a date the season lists as not held yet takes its place and its title;
    // one of a date between goes in date order; one listed already is refused, by another name
    // of the same file too, and the file stays as it was.
    EXPECT_EQ(season::addEventToSeasonFile(path, {QDate(2027, 9, 19), QStringLiteral("final.db"),
                                                  QStringLiteral("Round 9")}),
              EventAdded::FilledIn);
    EXPECT_EQ(season::addEventToSeasonFile(path, {QDate(2027, 6, 13), QStringLiteral("b.db"), {}}),
              EventAdded::Listed);
    // Makes a.db a real, if empty, file, so that the "./a.db" used below is a second path to
    // something that exists on disk.
    QFile(dir.filePath(QStringLiteral("a.db"))).open(QIODevice::WriteOnly);
    // Taken after the last two events went in, so it is the file with four events that the refused
    // call must leave unchanged.
    const QByteArray before = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    try {
        // 2027-10-01 is not in the list and comes after the last date, so neither a date taken nor
        // the date order can cause the refusal; the file itself has to.
        season::addEventToSeasonFile(
            path, {QDate(2027, 10, 1), dir.filePath(QStringLiteral("./a.db")), {}});
        ADD_FAILURE() << "an event listed already was listed again";
    } catch (const season::SeasonFileError& e) {
        EXPECT_TRUE(e.message(QString()).endsWith(
            QStringLiteral("is listed already, as event 1 (2027-04-11 a)")))
            << e.message(QString()).toStdString();
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    const season::SeasonFile changed = season::readSeasonFile(path);
    // Four and not five, since the event of 2027-09-19 filled the line that was waiting for it.
    // The season's own title "Final" wins over the "Round 9" passed with it.
    ASSERT_EQ(changed.events.size(), 4u);
    EXPECT_EQ(changed.events[2].source, dir.filePath(QStringLiteral("b.db")));
    EXPECT_EQ(changed.events[3].source, dir.filePath(QStringLiteral("final.db")));
    EXPECT_EQ(changed.events[3].title, u"Final");
}

// The files of the season with PAX points by percentage and the look-alike listed; the page's
// date line stands as a placeholder in the expected page.
const QDateTime kWritten(QDate(2027, 9, 19), QTime(17, 0));
// Chosen so that one set of files shows several features: class points by place beside PAX points
// by percentage, a dropped result for ADAMS, who ran all five events, and drivers short of three
// events, such as SMITH, JOHN, as not yet qualified.
const QString kGoldenRules = QStringLiteral("pax points = percent\ncount = best 4\nqualify = 3\n");

// The expected file with the date filled in. When it cannot be opened, a text naming it is
// returned, so the comparison fails and says which file is missing.
QByteArray expectedFile(const QString& name)
{
    QFile f(QStringLiteral(VANTOR_FIXTURES_DIR "/season/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing " + name.toUtf8() + ">";
    QByteArray bytes = f.readAll();
    bytes.replace("@LONG_DATE@", results::longDate(kWritten).toLatin1());
    return bytes;
}

// Compares all the season's files with the stored ones. With VANTOR_WRITE_GOLDEN set, the stored
// files are first rewritten from the present output, so such a run passes by itself and the
// changed fixtures have to be read through by hand.
void expectGolden(const SeasonStandings& s)
{
    for (const results::ResultFile& f : season::standingsFiles(s, kWritten)) {
        SCOPED_TRACE(f.name.toStdString());
        if (qEnvironmentVariableIsSet("VANTOR_WRITE_GOLDEN")) {
            QByteArray bytes = f.bytes;
            // The reverse of the replacement in `expectedFile`: the date goes back to its
            // placeholder, so the stored page does not depend on `kWritten`.
            bytes.replace(results::longDate(kWritten).toLatin1(), "@LONG_DATE@");
            QFile out(QStringLiteral(VANTOR_FIXTURES_DIR "/season/") + f.name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        // `out` has been closed at the end of the block above, so a file just rewritten is read
        // back whole. Comparing as `std::string` makes a failure show the differing lines.
        EXPECT_EQ(f.bytes.toStdString(), expectedFile(f.name).toStdString());
    }
}

TEST_F(SeasonTest, FilesMatchTheExpectedOnes)
{
    expectGolden(standings(kGoldenRules));
}

TEST_F(SeasonTest, OneEventOnAServerGivesTheSameFiles)
{
    QString reason;
    const QString server = testkit::testServerUrl(&reason);
    // Without a server to test against, the test is skipped with the reason given, not failed.
    if (server.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString event = testkit::newServerEvent(server);
    store::EventDatabase::copy(eventPath(3), event, false);
    // Event 3 comes from the server and the other four from files. The expected files are the same
    // as for the local season, so where an event is kept must not show in them.
    expectGolden(season::computeStandings(
        season::parseSeasonFile(seasonText(kGoldenRules, {}, event), dir_.path())));
}

} // namespace

namespace {

// `vantor season`: a new file, the events added, the three files and the PDF; a broken file
// told by its line, with nothing written.
TEST_F(SeasonTest, TheCommandLineWritesTheFilesAndPrints)
{
    const QString file = dir_.filePath(QStringLiteral("2027.ini"));
    EXPECT_EQ(testkit::vantor({QStringLiteral("season"), QStringLiteral("new"), file,
                               QStringLiteral("--name"), QStringLiteral("2027 Championship")})
                  .status,
              0);
    // The file exists from the call before, and `new` refuses to replace it.
    EXPECT_EQ(testkit::vantor({QStringLiteral("season"), QStringLiteral("new"), file}).status, 1);
    // Gives the dates 2027-04-01 to 2027-08-01, in rising order and with a month of one digit
    // after the 0. A failed `add` stops the test, as everything after needs all five events.
    for (int e = 1; e <= 5; ++e)
        ASSERT_EQ(testkit::vantor({QStringLiteral("season"), QStringLiteral("add"), file,
                                   QStringLiteral("2027-0%1-01").arg(e + 3), eventPath(e)})
                      .status,
                  0);
    const QString out = dir_.filePath(QStringLiteral("out"));
    const QString pdf = dir_.filePath(QStringLiteral("season.pdf"));
    const testkit::VantorResult r =
        testkit::vantor({QStringLiteral("season"), file, QStringLiteral("--out"), out,
                         QStringLiteral("--pdf"), pdf});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Look-alike names are reported on the error stream and do not change the exit status, which
    // is 0 above.
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"SMITH, JOHN\" and \"SMITH, JON\" (a typo?)")))
        << r.err.toStdString();
    const SeasonStandings s = season::computeStandings(season::readSeasonFile(file));
    ASSERT_EQ(s.held, 5);
    // Built without a date, while the command ran with its own. That the text file still matches
    // byte for byte shows that it carries no date of writing; the other two files are checked for
    // existence alone.
    const QList<results::ResultFile> files = season::standingsFiles(s, QDateTime());
    QFile text(QDir(out).filePath(QStringLiteral("season.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), files.front().bytes);
    for (const char* name : {"season.htm", "season.csv"})
        EXPECT_TRUE(QFile::exists(QDir(out).filePath(QLatin1String(name)))) << name;
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    // The signature that a PDF file begins with.
    EXPECT_TRUE(printed.read(5) == "%PDF-");

    const QString broken = dir_.filePath(QStringLiteral("broken.ini"));
    ASSERT_TRUE(writeFile(broken, "[season]\nname = X\n[rules]\ncount = best none\n"));
    const testkit::VantorResult b =
        testkit::vantor({QStringLiteral("season"), broken, QStringLiteral("--out"), out});
    EXPECT_EQ(b.status, 1);
    EXPECT_TRUE(b.err.contains(QStringLiteral("broken.ini, line 4: \"count\" takes")))
        << b.err.toStdString();
}

} // namespace

namespace {

// `vantor serve --season`: the season's page at /season beside the event's live pages; without
// the option there is none, and a season file that cannot be read stops the server at once.
TEST_F(SeasonTest, TheLiveServerServesTheSeasonPage)
{
    const QString file = dir_.filePath(QStringLiteral("2027.ini"));
    ASSERT_TRUE(writeFile(file, seasonText(kGoldenRules).toUtf8()));
    // The server runs on event 5 while the season reads all five events, so event 5 is open as the
    // live event and read for the standings at the same time.
    live_kit::ServeProcess server(eventPath(5), {QStringLiteral("--season"), file});
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QByteArray answer = live_kit::rawRequest(server.port(), "GET /season HTTP/1.1\r\n\r\n");
    EXPECT_EQ(live_kit::statusOf(answer), 200);
    EXPECT_TRUE(answer.contains("charset=iso-8859-1"));
    const QByteArray body = live_kit::bodyOf(answer);
    // The expected page is computed here from the same season file, so the test checks what the
    // server delivers and leaves the contents to the tests against the stored files.
    const QByteArray expected = season::standingsPage(
        season::computeStandings(season::readSeasonFile(file)), QDateTime::currentDateTime());
    EXPECT_EQ(body.toStdString(), expected.toStdString());
    EXPECT_EQ(live_kit::statusOf(live_kit::rawRequest(server.port(), "GET / HTTP/1.1\r\n\r\n")),
              200);

    // Runs beside the first server, which lives until the end of the test; requests go to the port
    // each one reports.
    live_kit::ServeProcess plain(eventPath(5));
    ASSERT_TRUE(plain.started());
    EXPECT_EQ(
        live_kit::statusOf(live_kit::rawRequest(plain.port(), "GET /season HTTP/1.1\r\n\r\n")),
        404);

    ASSERT_TRUE(writeFile(file, "[season]\nname = X\n[rules]\nscale = 7\n"));
    // Started as a plain process and not as a `ServeProcess`, since this one is expected to end by
    // itself instead of coming up.
    QProcess refused;
    refused.start(live_kit::vantorTool(), {QStringLiteral("serve"), QStringLiteral("--db"),
                                           eventPath(5), QStringLiteral("--season"), file});
    // Waits up to 20 seconds. The exit code has a meaning only once the process has ended, so a
    // server that keeps running stops the test here.
    ASSERT_TRUE(refused.waitForFinished(20000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_TRUE(refused.readAllStandardError().contains("2027.ini, line 4: \"scale\" takes"));
}

} // namespace
