#pragma once

#include "store/run_time.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

namespace timing {

// The starts and finishes of a timer that reports each trip of its eyes, with several cars on
// course at once. A start takes the car the starter sent (the screen names it); a finish goes
// to the car that started first among those on course, first in, first out. A finish sooner
// after its start than the minimum run time is a false trip (a cone thrown through the beam, a
// person): shown, never scored, and the car stays on course. The operator drops a false start
// (the last start) and a false finish (the last finish: its car goes back on course, first),
// and takes a car that went off course (the oldest running) off with a DNF.
//
// Times of day come from the timer. One earlier than the trip before it is the next day only
// when that puts it less than an hour after that trip (a run across midnight); otherwise the
// timer's clock went back (a reset) and the trip is refused with a message until
// restartClock(). No widgets: the timing screen shows what this holds.
class StartFinishPairing
{
public:
    struct OnCourse
    {
        QString car;               // "12 SS", as the screen named it; empty when no car was staged
        std::int64_t start{};      // the start's time on the timer's clock, ticks from day one
        store::RunTime startOfDay; // the same as the timer sent it
        std::int64_t arrivedMs{};  // when it arrived on the workstation's clock, for the screen
    };

    enum class Outcome {
        Started,     // the car is on course
        Finished,    // the car finished: elapsed is its run time
        FalseFinish, // a finish below the minimum run time: not scored, the car runs on
        NoStart,     // a finish with no car on course: not scored
        Refused,     // the time of day went back: the trip is not used
    };
    struct Trip
    {
        Outcome outcome = Outcome::Refused;
        QString car;            // the car that started or finished (or runs on)
        store::RunTime elapsed; // of a finish or a false finish
        QString message;        // for the operator and the journal
    };

    static constexpr std::int64_t kDay = 24LL * 3600 * store::RunTime::kScale;

    void setMinimumRun(store::RunTime minimum) { minimum_ = minimum; }
    store::RunTime minimumRun() const { return minimum_; }

    Trip start(const store::RunTime& timeOfDay, const QString& car, std::int64_t arrivedMs = 0);
    Trip finish(const store::RunTime& timeOfDay);

    // The false start: the car that started last leaves the course (none when none is on it).
    std::optional<OnCourse> dropLastStart();
    // The false finish: the car of the last finish goes back on course, before the others, and
    // its run time no longer stands. None when there is no finish to take back (none since the
    // last drop, or the car's time was scored: see finishScored()).
    std::optional<OnCourse> dropLastFinish();
    // The time of the last finish was scored on its car: that finish can no longer be dropped.
    void finishScored() { lastFinish_.reset(); }
    // The car that went off course: the oldest running car leaves the course.
    std::optional<OnCourse> offCourse();

    // The timer's clock was reset: the next trip is taken whatever its time of day. Cars on
    // course stay; a finish before its start is refused.
    void restartClock() { last_.reset(); }

    const std::deque<OnCourse>& onCourse() const { return onCourse_; }
    // The running time of a car on course on the workstation's clock, for the screen.
    static store::RunTime runningTime(const OnCourse& car, std::int64_t nowMs);

private:
    // The trip's time on the timer's clock, or a message why it is refused.
    std::optional<std::int64_t> place(const store::RunTime& timeOfDay, QString& refusal);
    std::deque<OnCourse> onCourse_;
    std::optional<OnCourse> lastFinish_;
    std::optional<std::int64_t> last_; // the last trip taken, ticks from day one
    std::int64_t day_ = 0;
    store::RunTime minimum_ = store::RunTime::fromTicks(10 * store::RunTime::kScale);
};

// The car's name in messages: "12 SS", or "an unstaged car".
QString carName(const QString& car);

} // namespace timing
