#pragma once

#include "store/run_time.h"

#include <QString>
#include <QStringView>
#include <span>

namespace scoring {

// The scoring of a car's runs, shared by the timing screen and the command-line tools:
// every cone adds two seconds, 99 cones mark a DNF (which still scores its time plus 198 s),
// the best time is the lowest penalised run, the best PAX time is the best times the factor.

// A run as the timing screen's boxes hold it: time and cone texts, read by their numeric value.
struct RunText
{
    QString time;
    QString cones;
};

// A run as a row of Entries holds it.
struct RunValue
{
    store::RunTime time;
    int cones = 0;
};

// Raw time plus two seconds a cone, summed in double and only then rounded to fixed point
// (halves to even), so a typed "45.1235" scores as the timing screen always has.
store::RunTime penalisedTime(double seconds, double cones);
store::RunTime penalisedTime(const RunText& run);
store::RunTime penalisedTime(const RunValue& run);

// The lowest penalised time that is above 0 and below 999.999, the first of equal ones;
// 999.999 (store::RunTime::noTime()) when no run counts.
store::RunTime bestTime(std::span<const RunText> runs);
store::RunTime bestTime(std::span<const RunValue> runs);

// 999.999 while `best` is 999.999, else best x factor in fixed point (halves to even).
store::RunTime bestPaxTime(store::RunTime best, store::RunTime factor);

// A run is free (not made) when its time rounds to a whole 0, halves to even: empty, "0",
// garbled text and anything below 0.5 are free.
bool isFreeRun(QStringView timeText);
bool isFreeRun(store::RunTime time);

// The number (1 to 6) of the first free run, or 0 when every run is taken.
int firstFreeRun(std::span<const RunText> runs);
int firstFreeRun(std::span<const RunValue> runs);

} // namespace scoring
