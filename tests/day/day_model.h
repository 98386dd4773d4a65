#pragma once

// What the event-day test expects, worked out on its own: the entrants of the day (made from a
// seed), the entry file they are imported from, and a small scorer of their runs that shares
// no code with the program's. Times are whole thousandths of a second; factors whole
// ten-thousandths.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace day {

// "No time": the best times of a car without a valid run, and a DNF that came without a time.
inline constexpr int kNoTime = 999999;
inline constexpr int kDnfCones = 99;
inline constexpr int kRuns = 6;

// One class row of the day's class table.
struct ClassRow
{
    const char* cls;
    const char* factor;
    const char* group;
};
const std::vector<ClassRow>& classTable();

struct Run
{
    int ms = 0; // 0: not made
    int cones = 0;
};

struct Car
{
    QString number;     // as the operator types it ("7")
    QString cls;        // as stored ("STSL")
    QString fileDriver; // as in the entry file ("Smith, John")
    QString fileCar;
    QString fileClass; // as in the entry file ("stsl")
    QString bump;      // what the class stands for: "LAD", "NOV", "Z" or the class itself
    QString paxClass;
    QString group;
    int factor = 10000;
    int pace = 50000; // the driver's usual time
    std::array<Run, kRuns> runs{};
    int made = 0;
    bool modified = false;

    QString driver() const { return fileDriver.toUpper(); }
    QString car() const { return fileCar.toUpper(); }
    // The car number as stored: right-aligned in four characters.
    QString storedNumber() const { return number.rightJustified(4); }
};

// The 120 entrants: 114 car numbers, six of them shared by a second driver in the ladies' class
// of the same car; in running order (car number, then class as the entry list sorts it).
std::vector<Car> makeEntrants(std::mt19937& random);

// The entry file of the entrants, as downloaded: a line of column names, then one car a line
// (drivers with a comma in double quotes, classes partly in lower case), CR LF line ends.
QByteArray entryFile(const std::vector<Car>& cars);

// ---- the scorer ----------------------------------------------------------------------------

// A run's time with two seconds for each cone (a DNF's 99 included).
inline int penalised(const Run& run)
{
    return run.ms + 2000 * run.cones;
}
// The lowest penalised run above 0 and below 999.999; kNoTime when none counts.
int bestRaw(const Car& car);
// The best time times the factor, kept to four places with halves to even, then shown to
// three places with halves away from zero; kNoTime stays kNoTime.
int bestPax(const Car& car);

// The car's place in its bump class by PAX time: the lowest and highest place it can take,
// equal PAX times being in either order; and the number of cars in the class.
struct ClassPlace
{
    int lowest = 0;
    int highest = 0;
    int cars = 0;
};
ClassPlace classPlace(const std::vector<Car>& cars, const Car& car);

// The ten lowest values of `measure` over the cars, lowest first, with the cars.
std::vector<std::pair<int, const Car*>> topTen(const std::vector<Car>& cars,
                                               int (*measure)(const Car&));

// "45.123" for 45123.
QString secondsText(int ms);
// The thousandths of a number text ("45.1" -> 45100, "0" -> 0); -1 for anything else.
int thousandths(const QString& text);

} // namespace day
