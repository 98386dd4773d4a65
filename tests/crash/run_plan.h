#pragma once

// What the accepting program files for each run of each car, known to the test beforehand: a
// run that was stored but not yet reported when the program was killed can still be told from a
// torn one. Times are in thousandths of a second.
#include <QString>
#include <cstdint>

namespace crashkit {

struct PlannedRun
{
    int thousandths = 0; // 40.000 to 69.999 s
    int cones = 0;       // 0 to 3, or 99 for a DNF
    bool dnf = false;    // pressed as "DNF" (which sets the 99 cones) instead of "Accept"
};

inline std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The run `run` (1 to 6) of the car numbered `carNumb` (trimmed), for the plan `seed`.
inline PlannedRun plannedRun(std::uint64_t seed, const QString& carNumb, int run)
{
    const std::uint64_t h = mix(seed ^ mix(carNumb.toULongLong() * 8 + std::uint64_t(run)));
    PlannedRun p;
    p.thousandths = 40000 + int(h % 30000);
    p.dnf = (h >> 32) % 10 == 0;
    p.cones = p.dnf ? 99 : int((h >> 40) % 4);
    return p;
}

// The cars the busy day enters during the day take the numbers from 1000 to 1199; it imports
// them a few at a time, and a kill during an import may leave them all stored and not yet
// reported. The entries other programs add meanwhile are numbered from 5000 on.
inline constexpr int kFirstNewCar = 1000;
inline constexpr int kLastNewCar = 1199;
inline constexpr int kCarsImported = 3;
inline constexpr int kFirstOtherCar = 5000;

// The six result files in the order the program reports them.
inline const char* const kResultFiles[] = {"byclass.txt", "allruns.txt", "pax.txt",
                                           "overall.txt", "points.csv",  "byclass.htm"};

} // namespace crashkit
