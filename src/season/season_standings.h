#pragma once

#include "season/season_file.h"
#include "store/run_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace store {
class Recordset;
}

namespace season {

// One car of one event as the season reads it.
struct EventCar
{
    QString carNumb; // trimmed
    QString cls;
    QString bump;
    QString driver; // trimmed, as stored
    store::RunTime bestTime;
    store::RunTime bestPax;
    bool permanent = false; // the event's history table holds its car number and class
    int classPlace = 0;     // in its bump class, as points.csv places it
    int paxPlace = 0;       // over the whole event by PAX time
};

// What became of one event of the season.
struct EventResults
{
    enum class State { Held, NotHeld, Missing };
    State state = State::NotHeld;
    QString problem; // Missing: why ("Cannot open ...: not an event file")
    std::vector<EventCar> cars;
    std::vector<std::pair<QString, QString>> classes; // the class table: class, description
};

// Reads the cars of one event (an event file or a server event) read-only through the store.
// An event without a source is not held yet; one that cannot be read is Missing with the reason.
EventResults readEventResults(const SeasonEvent& event);
// The same over open cursors on Entries, history and pax (the event in use).
EventResults readEventResults(store::Recordset& entries, store::Recordset& history,
                              store::Recordset& pax);

// A driver's name folded for matching: letter case, blanks and accents do not count.
QString foldedName(const QString& name);

// One event's result on a standings line.
struct Score
{
    bool ran = false;
    qint64 points = 0; // thousandths of a point
    int place = 0;     // in the class (class standings) or over the event (PAX standings)
    bool dropped = false;
};

struct StandingLine
{
    QString driver; // as entered at the first event
    QString carNumb;
    QString bump;
    std::vector<Score> scores; // one per season event
    qint64 total = 0;          // thousandths
    int events = 0;            // events run
    bool qualified = true;
    int place = 0;
    bool tied = false; // shares its place with the line before or after
};

struct ClassStandings
{
    QString bump;
    QString description; // from the class table of the latest event that has the class
    std::vector<StandingLine> lines;
};

// Two names that may be one driver, for the crew to join or to confirm as two.
struct LookAlike
{
    QString first, second; // as entered
    QString reason;        // "a typo?", "a nickname?", "the same name with car 12 and car 45"
};

struct SeasonStandings
{
    QString name;
    std::vector<SeasonEvent> events;
    std::vector<EventResults::State> states;
    std::vector<QString> problems; // per event: why it is missing
    SeasonRules rules;
    int held = 0;                        // events with results
    int counted = 0;                     // results counted for each driver
    std::vector<ClassStandings> classes; // empty when class points are none
    std::vector<StandingLine> pax;       // empty when PAX points are none
    std::vector<LookAlike> lookAlikes;
};

// The standings of the season from its events' results (one per season event, in order).
SeasonStandings computeStandings(const SeasonFile& season, std::vector<EventResults> results);
// Reads every event and computes the standings; an event that cannot be read is left out and
// named in the standings.
SeasonStandings computeStandings(const SeasonFile& season);

// Points in thousandths as the outputs show them: "16" for table points, "1000.000" for
// percentages.
QString pointsText(qint64 thousandths, PointsMethod method);

} // namespace season
