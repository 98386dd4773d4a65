/*
 * Fills an event file from a fixed table of cars, deriving the best times instead of listing them.
 * Each car's runs go both into the row to be stored and into the scoring functions, whose results
 * are then put in that same row. Changing a run in the table therefore changes the stored best and
 * best PAX time with it.
 */
#include "support/results_event.h"

#include "scoring/run_scoring.h"
#include "store/run_time.h"

#include <map>
#include <vector>

namespace testkit {

using store::RunTime;

namespace {

struct Car
{
    const char* number;
    const char* cls;
    const char* bump;
    const char* paxClass;
    const char* group;
    const char* driver;
    const char* car;
    std::vector<std::pair<const char*, int>> runs;
};

} // namespace

void writeResultsEvent(const QString& path)
{
    // These repeat the factors of the class rows below and must be changed together with them. The
    // lookup is by PAX class, so LAD needs no entry, but a PAX class missing here makes at()
    // throw.
    const std::map<QString, QString> factors = {
        {QStringLiteral("SS"), QStringLiteral("0.822")},
        {QStringLiteral("ES"), QStringLiteral("0.795")},
        {QStringLiteral("STR"), QStringLiteral("0.827")},
        {QStringLiteral("NOV"), QStringLiteral("1")},
    };
    EventFixture event(path);
    event.pax({PaxRow("SS", "0.822", "D", "Super Street"), PaxRow("ES", "0.795", "D", "E Street"),
               PaxRow("STR", "0.827", "E", "Street Touring Roadster & Coupe"),
               PaxRow("NOV", "1", "F", "Novice")});

    // In NOV, car 21 has 48.000 × 0.827 = 39.696 and car 22 has 49.000 × 0.795 = 38.955, so the
    // slower raw time leads on PAX. Altering either run or factor can lose that case.
    const std::vector<Car> cars = {
        {"12",
         "SS",
         "SS",
         "SS",
         "D",
         "JOHN SMITH",
         "2019 MAZDA MIATA",
         {{"46.001", 1}, {"45.123", 0}}},
        {"7", "SS", "SS", "SS", "D", "ANN JONES", "MINI R&D", {{"45.123", 0}, {"47.500", 99}}},
        {"99", "SS", "SS", "SS", "D", "NO TIME YET", "1999 HONDA S2000", {}},
        {"5",
         "ES",
         "ES",
         "ES",
         "D",
         "ALEXANDRA VANDERMEULEN-OKAFOR",
         "BMW <M2> \"CS\"",
         {{"50.001", 0}, {"49.500", 1}, {"51.000", 0}}},
        {"33", "STR", "STR", "STR", "E", "PAT \"SPEEDY\" LEE", "R&R S2000", {{"47.250", 0}}},
        {"34", "STR", "STR", "STR", "E", "SAM KIM", "2006 S2000", {{"52.000", 99}, {"48.010", 2}}},
        {"21", "STRN", "NOV", "STR", "F", "NEW DRIVER", "2020 MIATA", {{"48.000", 0}}},
        {"22", "ESN", "NOV", "ES", "F", "ANOTHER NOVICE", "2012 BMW 128I", {{"49.000", 0}}},
        {"40", "ESL", "LAD", "ES", "F", "LEE ANNE", "2015 BMW M235I", {{"55.555", 0}}},
    };
    for (const Car& c : cars) {
        EntryRow row(QString::fromLatin1(c.number), QString::fromLatin1(c.cls),
                     QString::fromLatin1(c.driver), QString::fromUtf8(c.car));
        row.bumpTo(QString::fromLatin1(c.bump))
            .paxAs(QString::fromLatin1(c.paxClass))
            .inGroup(QString::fromLatin1(c.group));
        // The same runs as values for scoring, since the row holds its times as text. For car 99
        // the list stays empty and still goes through the scoring calls.
        std::vector<scoring::RunValue> runs;
        for (const auto& [time, cones] : c.runs) {
            row.run(QString::fromLatin1(time), cones);
            runs.push_back({RunTime::fromText(QString::fromLatin1(time)), cones});
        }
        const RunTime best = scoring::bestTime(runs);
        // Car 21 is bumped to NOV but takes the 0.827 of its PAX class STR, not NOV's 1.
        const RunTime factor = RunTime::fromText(factors.at(QString::fromLatin1(c.paxClass)));
        // Replaces the row's default 999.999 texts. The times become text again because entry()
        // parses them itself.
        row.best(best.shortest(), scoring::bestPaxTime(best, factor).shortest());
        event.entry(row);
    }
    event.close();
}

} // namespace testkit
