#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <utility>
#include <vector>

namespace season {

// A season file that cannot be read: the line it stops at (0: the file as a whole) and why.
class SeasonFileError : public std::runtime_error
{
public:
    SeasonFileError(int line, const QString& message);
    int line() const { return line_; }
    // "season.ini, line 7: unknown rule \"cout\"".
    QString message(const QString& fileName = {}) const;

private:
    int line_;
    QString reason_;
};

// How an event's results turn into points.
enum class PointsMethod {
    Table,   // by place: the place table, its last value for every later place
    Percent, // scale x the winner's best / the driver's best, to 0.001
    None,    // no such championship (PAX points only)
};

// Which events count towards a driver's total.
enum class Counting {
    All,
    BestOf, // the best `best` results
    Drops,  // every result up to `dropsFrom` events in the season, then one drop per `dropsPer`
};

struct SeasonRules
{
    PointsMethod classPoints = PointsMethod::Table;
    PointsMethod paxPoints = PointsMethod::Table;
    std::vector<int> table{16, 12, 9, 6, 4, 3, 2, 1}; // the points.csv table
    int scale = 1000;                                 // 100, 1000 or 10000
    bool noTimeScoresLast = true; // a car without a valid run: the table's last value, or 0
    Counting counting = Counting::All;
    int best = 0;
    int dropsFrom = 0;
    int dropsPer = 0;
    int qualify = 0;           // events a driver must have run
    bool followDriver = false; // false: points kept per class
};

// One event of the season, in date order.
struct SeasonEvent
{
    QDate date;
    QString source; // an event file (relative ones from the season file's folder), or a server
                    // event; empty: not held yet
    QString title;  // what the outputs call it; defaults to the file's base name (the server
                    // event's name)
};

struct SeasonFile
{
    QString name;
    std::vector<SeasonEvent> events;
    SeasonRules rules;
    // Names the crew joined ("same") or confirmed as two drivers ("different"), as written.
    std::vector<QStringList> same;
    std::vector<std::pair<QString, QString>> different;
};

// Reads the text of a season file; `folder` is where relative event files are found. Throws
// SeasonFileError naming the line of anything malformed or unknown.
SeasonFile parseSeasonFile(const QString& text, const QString& folder);
// Reads the season file at `path` (UTF-8); throws SeasonFileError.
SeasonFile readSeasonFile(const QString& path);

// The text of a new season file with the club's usual rules, explained.
QString newSeasonText(const QString& name);

// The line that lists one event in a season file.
QString eventLine(const SeasonEvent& event);

// An event's source as the season file at `path` lists it, for the crew to read: a server event
// as it is, an event file by its path from the season file's folder.
QString listedSource(const QString& path, const QString& event);

// Lists `event` in the season file at `path`: in the place of the event of its date not held
// yet when the season lists one (keeping its title), else in date order. The file is rewritten
// as a whole; every other line stays as it was. Throws SeasonFileError, also when the event is
// listed already.
enum class EventAdded { Listed, FilledIn };
EventAdded addEventToSeasonFile(const QString& path, const SeasonEvent& event);

// Adds `same = "A" "B"` (joined) or `different = "A" "B"` to the [drivers] section the same
// way. A name holding a double quote cannot be written there: SeasonFileError says so.
void addDriversToSeasonFile(const QString& path, bool same, const QString& first,
                            const QString& second);

} // namespace season
