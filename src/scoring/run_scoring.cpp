/*
 * Turns raw times and cones into penalised times and picks the best run or the first free one. The
 * text and the stored form of a run share the templates bestOf and firstFree, so both are ranked
 * by the same rules.
 */
#include "scoring/run_scoring.h"

#include "store/text_rules.h"

namespace scoring {

using store::RunTime;

namespace {

template <typename Run> RunTime bestOf(std::span<const Run> runs)
{
    // Serves as both the upper limit and the result when nothing counts. A run of 45.123 with one
    // cone scores 47.123 and beats a clean 47.500.
    RunTime best = RunTime::noTime();
    for (const Run& run : runs) {
        const RunTime t = penalisedTime(run);
        // Strictly lower, so the first of equal times stands; 999.999 or more never counts.
        if (t > RunTime() && t < best)
            best = t;
    }
    return best;
}

template <typename Run> int firstFree(std::span<const Run> runs)
{
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (isFreeRun(runs[i].time))
            return int(i) + 1;
    }
    return 0;
}

} // namespace

RunTime penalisedTime(double seconds, double cones)
{
    return RunTime::fromSeconds(seconds + 2.0 * cones);
}

RunTime penalisedTime(const RunText& run)
{
    return penalisedTime(store::numericValue(run.time), store::numericValue(run.cones));
}

RunTime penalisedTime(const RunValue& run)
{
    return penalisedTime(run.time.seconds(), double(run.cones));
}

RunTime bestTime(std::span<const RunText> runs)
{
    return bestOf(runs);
}

RunTime bestTime(std::span<const RunValue> runs)
{
    return bestOf(runs);
}

RunTime bestPaxTime(RunTime best, RunTime factor)
{
    // Without this a car with no time would get 999.999 x 0.8, about 799.999, and pass for one
    // that has a time.
    if (best == RunTime::noTime())
        return RunTime::noTime();
    return best.times(factor);
}

bool isFreeRun(QStringView timeText)
{
    // Halves go to even, so exactly 0.5 still rounds to 0 and is free, while 0.51 rounds to 1 and
    // is taken.
    return store::roundHalfEven(store::numericValue(timeText)) == 0;
}

bool isFreeRun(RunTime time)
{
    return store::roundHalfEven(time.seconds()) == 0;
}

int firstFreeRun(std::span<const RunText> runs)
{
    return firstFree(runs);
}

int firstFreeRun(std::span<const RunValue> runs)
{
    return firstFree(runs);
}

} // namespace scoring
