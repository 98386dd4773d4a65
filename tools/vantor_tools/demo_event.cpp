/*
 * Invents an event from a seed and stores it in an event database. The options are checked first,
 * then the entrants are built in memory with their runs and best times, while the cars per bump
 * class are counted. Writing starts after that, inside one bulk transaction: class rows, which
 * need the finished counts, then entries, then history. The random choices come from one
 * generator, so adding, removing or moving a draw changes what is drawn after it.
 */
#include "vantor_tools/demo_event.h"

#include "scoring/run_scoring.h"
#include "store/event_database.h"
#include "store/event_file.h"
#include "store/schema.h"
#include "store/text_rules.h"
#include "vantor_tools/seeded_random.h"
#include "vantor_tools/tool_error.h"

#include <QHash>
#include <QSet>
#include <array>
#include <map>

namespace tools {

using store::RunTime;
using store::writeEventFile;
using store::writeHistoryRows;
using store::writePaxRows;

namespace {

// Men's names sit at even indexes and women's at odd ones. fillDemoEvent relies on this order and
// on the even length, so add names in pairs.
constexpr std::array<const char*, 40> kFirstNames = {
    "JOHN",  "MARY",   "ROBERT",  "LINDA",   "MICHAEL", "SUSAN",   "DAVID",  "KAREN",
    "JAMES", "LISA",   "WILLIAM", "NANCY",   "RICHARD", "BETTY",   "THOMAS", "SANDRA",
    "MARK",  "ASHLEY", "PAUL",    "DONNA",   "STEVEN",  "CAROL",   "KEVIN",  "MICHELLE",
    "BRIAN", "EMILY",  "GEORGE",  "AMANDA",  "EDWARD",  "MELISSA", "JASON",  "DEBORAH",
    "RYAN",  "LAURA",  "GARY",    "JESSICA", "ERIC",    "SARAH",   "PETER",  "ANGELA"};

constexpr std::array<const char*, 48> kLastNames = {
    "SMITH",    "JOHNSON",  "WILLIAMS",  "BROWN",  "JONES",    "MILLER",
    "DAVIS",    "GARCIA",   "RODRIGUEZ", "WILSON", "MARTINEZ", "ANDERSON",
    "TAYLOR",   "THOMAS",   "HERNANDEZ", "MOORE",  "MARTIN",   "JACKSON",
    "THOMPSON", "WHITE",    "LOPEZ",     "LEE",    "GONZALEZ", "HARRIS",
    "CLARK",    "LEWIS",    "ROBINSON",  "WALKER", "PEREZ",    "HALL",
    "YOUNG",    "ALLEN",    "SANCHEZ",   "WRIGHT", "KING",     "SCOTT",
    "GREEN",    "BAKER",    "ADAMS",     "NELSON", "HILL",     "RAMIREZ",
    "CAMPBELL", "MITCHELL", "ROBERTS",   "CARTER", "PHILLIPS", "VANDERMEULEN-OKAFOR"};

// Cars by class group: A mod, B prepared, C street prepared, D street, E street touring and
// street modified.
constexpr std::array<const char*, 8> kCarsA = {
    "STOHR WF1",        "CAYENNE BRAWNER",  "ARIEL ATOM",      "LOTUS ELISE",
    "FORMULA 500 F500", "DSR SPORTS RACER", "MAZDA MIATA MOD", "HONDA CRX MOD"};
constexpr std::array<const char*, 8> kCarsB = {"DATSUN 240Z", "CHEVROLET CAMARO", "MAZDA RX-7",
                                               "VW SCIROCCO", "TRIUMPH SPITFIRE", "HONDA CIVIC",
                                               "PORSCHE 914", "MGB ROADSTER"};
constexpr std::array<const char*, 8> kCarsC = {
    "MAZDA MIATA", "BMW M3",     "CHEVROLET CORVETTE", "HONDA CRX SI",
    "HONDA S2000", "TOYOTA MR2", "MITSUBISHI EVO X",   "PORSCHE 911 CARRERA"};
constexpr std::array<const char*, 12> kCarsD = {
    "MAZDA MX-5",         "SUBARU BRZ",    "HONDA CIVIC TYPE R", "PORSCHE CAYMAN S",
    "CHEVROLET CORVETTE", "FORD FOCUS RS", "VW GOLF GTI",        "TOYOTA GR86",
    "BMW M2 COMPETITION", "MINI COOPER S", "HYUNDAI VELOSTER N", "TESLA MODEL 3 PERFORMANCE"};
constexpr std::array<const char*, 8> kCarsE = {"MAZDA MIATA",      "HONDA S2000", "SUBARU WRX STI",
                                               "SCION FR-S",       "BMW 330CI",   "FORD MUSTANG GT",
                                               "ACURA RSX TYPE S", "NISSAN 350Z"};

// Draws twice, the car and then the year; group B gets the older years. The text is cut to 30
// characters, which "2001 TESLA MODEL 3 PERFORMANCE" fills exactly. Any group without a case of
// its own falls to the E cars.
QString carFor(Random& rnd, QChar group)
{
    const char* car = nullptr;
    switch (group.unicode()) {
    case 'A':
        car = rnd.pick(kCarsA);
        break;
    case 'B':
        car = rnd.pick(kCarsB);
        break;
    case 'C':
        car = rnd.pick(kCarsC);
        break;
    case 'D':
        car = rnd.pick(kCarsD);
        break;
    default:
        car = rnd.pick(kCarsE);
        break;
    }
    const int year = group == u'B' ? rnd.between(1965, 1995) : rnd.between(1990, 2023);
    return QStringLiteral("%1 %2").arg(year).arg(QLatin1String(car)).left(30);
}

// One registered car as it will be written to Entries. Runs that are not made keep their initial
// value, and both best times start as no time.
struct Entrant
{
    QString carNumb, cls, bump, paxClass, driver, carDesc, group;
    std::array<scoring::RunValue, store::kRunCount> runs{};
    RunTime best = RunTime::noTime();
    RunTime bestPax = RunTime::noTime();
    bool modified = false;
};

// The separator keeps the two parts apart: number 1 in class 1A and number 11 in class A would
// otherwise share a key.
QString keyOf(const QString& carNumb, const QString& cls)
{
    return carNumb + u'|' + cls;
}

// A plausible raw time: cars of a faster class (higher factor) run a lower time, drivers
// differ by up to 15 %, novices are slower, later runs a little quicker.
RunTime rawTime(Random& rnd, RunTime factor, int skillPermille, int run)
{
    // A factor of 0.5 or less counts as 1.0, which also rules out a division by zero. Factor 0.8
    // gives a course time of 48.75 s; a skill of 100 makes it about 53.6 s, and the third run (run
    // = 2) takes off 0.5 s before the random part is added.
    const double course = 39.0 / (factor.seconds() > 0.5 ? factor.seconds() : 1.0);
    const double seconds =
        course * (1.0 + skillPermille / 1000.0) - 0.25 * run + rnd.between(-900, 1500) / 1000.0;
    // Whatever the factor and skill, the result stays within 38 to 75 seconds.
    const std::int64_t millis =
        std::clamp<std::int64_t>(std::int64_t(seconds * 1000.0), 38000, 75000);
    return RunTime::fromTicks(millis * 10); // three decimals, as the timer gives them
}

} // namespace

void fillDemoEvent(store::EventDatabase& db, const std::vector<PaxRow>& pax,
                   const DemoOptions& options)
{
    // Both range checks come before the transaction begins, so bad options leave the database
    // untouched. The limit on runs also keeps the index into Entrant::runs within the array.
    if (options.entries < 0 || options.entries > kMaxDemoEntries)
        throw ToolError(
            QStringLiteral("The number of entries must be 0 to %1").arg(kMaxDemoEntries));
    if (options.runs < 0 || options.runs > store::kRunCount)
        throw ToolError(QStringLiteral("The number of runs must be 0 to %1").arg(store::kRunCount));

    // Holds pointers into `pax`, as does `classes` below, so the list must not change while they
    // are in use. If a class name occurs twice, the later row wins.
    QHash<QString, const PaxRow*> byClass;
    for (const PaxRow& row : pax)
        byClass.insert(row.className, &row);

    // Classes an entrant registers in: every ordinary class; the categories NOV, LAD and Z
    // are reached through a suffix. Street and street touring draw the most cars.
    std::vector<const PaxRow*> classes;
    for (const PaxRow& row : pax) {
        if (row.className == u"NOV" || row.className == u"LAD" || row.className == u"Z")
            continue;
        // A class is entered once per unit of weight, so a plain uniform draw favours it. With one
        // D class and one A class the list has four items, and three of them are the D class.
        const int weight = (row.group == u"D" || row.group == u"E") ? 3 : row.group == u"C" ? 2 : 1;
        for (int i = 0; i < weight; ++i)
            classes.push_back(&row);
    }
    if (classes.empty() && options.entries > 0)
        throw ToolError(QStringLiteral("The class list has no class to enter cars in"));

    // A class that is unknown or has no group yields a single space, not an empty string.
    const auto groupOf = [&](const QString& cls) {
        const PaxRow* row = byClass.value(cls.toUpper());
        return row && !row->group.isEmpty() ? row->group.toUpper() : QStringLiteral(" ");
    };
    // An unknown class gets kScale ticks as its factor, so callers need no null check.
    const auto factorOf = [&](const QString& cls) {
        const PaxRow* row = byClass.value(cls.toUpper());
        return row ? row->pax : RunTime::fromTicks(RunTime::kScale);
    };

    Random rnd(options.seed);
    // Twice as many numbers as entrants keeps clashes rare, within limits: 60 entries draw from
    // 200 numbers, 2000 from 4000, and 50000 from 9999, the largest number of four digits.
    const int numberRange = std::clamp(options.entries * 2, 200, 9999);
    std::vector<Entrant> entrants;
    entrants.reserve(std::size_t(options.entries));
    QSet<QString> usedKeys;
    std::map<QString, int> carCounts;

    // Counts finished entrants, not attempts: a clash further down starts over with a new number
    // and class.
    while (int(entrants.size()) < options.entries) {
        Entrant e;
        QString number = QString::number(rnd.between(1, numberRange));
        if (number.size() < 4 && rnd.chance(2))
            number.prepend(u'0'); // leading zeros are a different car
        e.carNumb = number;
        store::PadField(e.carNumb, 4, false);

        const PaxRow* base = classes[std::size_t(rnd.below(int(classes.size())))];
        e.cls = base->className;
        // The suffix is added to names of up to three characters, so the result has at most four.
        // Of 100 rolls, 10 make a novice, 8 a ladies' entry and 3 a Z entry; the last needs a
        // class Z in the list, otherwise the class stays plain.
        if (e.cls.size() < 4) {
            const int roll = rnd.below(100);
            if (roll < 10)
                e.cls += u'N';
            else if (roll < 18)
                e.cls += u'L';
            else if (roll < 21 && byClass.contains(QStringLiteral("Z")))
                e.cls += u'Z';
        }
        // Tested with the suffix in place, so the same number may run in both DS and DSN.
        if (usedKeys.contains(keyOf(e.carNumb, e.cls)))
            continue;
        usedKeys.insert(keyOf(e.carNumb, e.cls));

        // The registration screen's derivation: the suffix picks the bump class, the class
        // without it is the PAX class; the categories take their own group.
        const QChar suffix = e.cls.size() > base->className.size() ? e.cls.back() : QChar();
        // The suffix was found by comparing lengths, so a class whose own name ends in N is not
        // taken for a novice class. DSN gives PAX class DS, bump NOV and the group of NOV; plain
        // DS gives DS, DS and its own group.
        e.paxClass = base->className;
        e.bump = suffix == u'N'   ? QStringLiteral("NOV")
                 : suffix == u'L' ? QStringLiteral("LAD")
                 : suffix == u'Z' ? QStringLiteral("Z")
                                  : e.cls;
        e.group = suffix.isNull() ? groupOf(e.paxClass) : groupOf(e.bump);

        // The first names alternate men's and women's; a ladies' class entrant gets one of
        // the latter.
        int first = rnd.below(int(kFirstNames.size()));
        // Setting the lowest bit moves an even index to the woman's name next to it: 4, MICHAEL,
        // becomes 5, SUSAN. Odd indexes stay as they are.
        if (suffix == u'L')
            first |= 1;
        e.driver = QStringLiteral("%1 %2")
                       .arg(QLatin1String(kFirstNames[std::size_t(first)]),
                            QLatin1String(rnd.pick(kLastNames)))
                       .left(30);
        e.carDesc = carFor(rnd, base->group.isEmpty() ? QChar(u'E') : base->group.front());

        // The factor is that of the class without suffix; being a novice shows in the 60 permille
        // added to the skill.
        const RunTime factor = factorOf(e.paxClass);
        const int skill = rnd.between(0, 150) + (suffix == u'N' ? 60 : 0);
        for (int r = 0; r < options.runs; ++r) {
            scoring::RunValue& run = e.runs[std::size_t(r)];
            // Of 100 rolls, 1 is a DNF without time, 4 are DNFs with a time, 65 are clean, 18 have
            // one cone, 8 have two and 4 have three.
            const int roll = rnd.below(100);
            if (roll < 1) {
                run = {RunTime::noTime(), 99}; // DNF without a timer time
            } else if (roll < 5) {
                run = {rawTime(rnd, factor, skill, r), 99};
            } else {
                run.time = rawTime(rnd, factor, skill, r);
                run.cones = roll < 70 ? 0 : roll < 88 ? 1 : roll < 96 ? 2 : 3;
            }
        }
        // The best time must be known first, as the PAX time is worked out from it.
        e.best = scoring::bestTime(e.runs);
        e.bestPax = scoring::bestPaxTime(e.best, factor);
        e.modified = options.runs > 0 && rnd.chance(2);
        // Must come before the move below, which may empty e.bump. A novice in DS counts under
        // NOV, not under DS.
        ++carCounts[e.bump.toUpper()];
        entrants.push_back(std::move(e));
    }

    db.beginBulk();
    writePaxRows(db, pax, carCounts);
    {
        store::Recordset& rs = db.OpenRecordset(QStringLiteral("Entries"));
        for (const Entrant& e : entrants) {
            rs.AddNew();
            rs.Fields(QStringLiteral("CarNumb")) = e.carNumb;
            rs.Fields(QStringLiteral("Class")) = e.cls;
            rs.Fields(QStringLiteral("Bump")) = e.bump;
            rs.Fields(QStringLiteral("PaxClass")) = e.paxClass;
            rs.Fields(QStringLiteral("Driver")) = e.driver;
            rs.Fields(QStringLiteral("CarDesc")) = e.carDesc;
            rs.Fields(QStringLiteral("BestTime")) = e.best;
            rs.Fields(QStringLiteral("BestPax")) = e.bestPax;
            rs.Fields(QStringLiteral("ClassGroup")) = e.group;
            // All run columns are written, including those beyond options.runs, which get the
            // initial run value.
            for (std::size_t r = 0; r < store::kRunCount; ++r) {
                rs.Fields(store::kTimeColumns[r]) = e.runs[r].time;
                rs.Fields(store::kConeColumns[r]) = e.runs[r].cones;
            }
            rs.Fields(QStringLiteral("ModifiedTag")) = e.modified;
            rs.Update();
        }

        // Permanent numbers: about a third of the entrants are regulars, plus a few regulars
        // who did not come this time.
        std::vector<store::HistoryRow> history;
        // Keeps number and class unique in history; two absent regulars could otherwise draw the
        // same pair.
        QSet<QString> inHistory;
        const auto addHistory = [&](const QString& carNumb, const QString& cls,
                                    const QString& driver, const QString& car) {
            if (inHistory.contains(keyOf(carNumb, cls)))
                return;
            inHistory.insert(keyOf(carNumb, cls));
            history.push_back({carNumb, cls, driver, car});
        };
        for (const Entrant& e : entrants) {
            if (rnd.below(3) == 0)
                addHistory(e.carNumb, e.cls, e.driver, e.carDesc);
        }
        // One absent regular per ten entrants, but at least one when there is a class: 60 entries
        // try 6, and 0 entries still try 1.
        const int absent = classes.empty() ? 0 : std::max(1, options.entries / 10);
        for (int i = 0; i < absent; ++i) {
            QString number = QString::number(rnd.between(1, numberRange));
            // Padded in the same way as the entrants' numbers, otherwise the lookup in usedKeys
            // would miss equal ones.
            store::PadField(number, 4, false);
            const PaxRow* base = classes[std::size_t(rnd.below(int(classes.size())))];
            // This pair did enter, so it cannot stand for an absentee. The attempt is dropped
            // without a substitute, and fewer regulars may result.
            if (usedKeys.contains(keyOf(number, base->className)))
                continue;
            addHistory(
                number, base->className,
                QStringLiteral("%1 %2")
                    .arg(QLatin1String(rnd.pick(kFirstNames)), QLatin1String(rnd.pick(kLastNames)))
                    .left(30),
                carFor(rnd, base->group.isEmpty() ? QChar(u'E') : base->group.front()));
        }
        writeHistoryRows(db, history);
    }
    // A failure above leaves the transaction open; the caller drops the half-made file.
    db.commitBulk();
}

// The options are checked inside the callback, so a ToolError for them passes through
// writeEventFile on its way to the caller.
void demoEventFile(const QString& path, const std::vector<PaxRow>& pax, const DemoOptions& options,
                   bool force)
{
    writeEventFile(path, force, [&](store::EventDatabase& db) { fillDemoEvent(db, pax, options); });
}

} // namespace tools
