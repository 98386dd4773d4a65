/*
 * Turns single trips of the timer into run times by queueing the starts and giving each finish to
 * the front of the queue. Each trip first passes through place(), which puts its time of day on
 * one running count of ticks, so a run across midnight subtracts like any other. An accepted time
 * moves that count on even when the finish is then not scored. A completed finish is remembered
 * until it is dropped, scored or replaced by the next one, or a car goes off course.
 */
#include "timing/start_finish.h"

#include "serial/timer_formats/timer_format.h"

#include <algorithm>

namespace timing {

namespace {

constexpr std::int64_t kHour = 3600LL * store::RunTime::kScale;

} // namespace

QString carName(const QString& car)
{
    return car.isEmpty() ? QStringLiteral("an unstaged car") : car;
}

std::optional<std::int64_t> StartFinishPairing::place(const store::RunTime& timeOfDay,
                                                      QString& refusal)
{
    std::int64_t at = day_ * kDay + timeOfDay.ticks();
    // After 23:59:50 on day 0, a trip at 00:00:20 lies before it; one day added puts it 30 seconds
    // later, so it belongs to day 1. A trip at 14:00 after one at 15:00 would be 23 hours later
    // and is refused.
    if (last_ && at < *last_) {
        if (at + kDay - *last_ < kHour) {
            at += kDay;
        } else {
            refusal = QStringLiteral("The timer's time of day went back from %1 to %2 (a timer "
                                     "reset?): the trip is not used. Press Reset Timer to take "
                                     "the timer's clock as it is now.")
                          .arg(serial::timeOfDayText(store::RunTime::fromTicks(*last_ % kDay)),
                               serial::timeOfDayText(timeOfDay));
            return std::nullopt;
        }
    }
    // Reached only by an accepted trip: a refused one changes neither value, so the next is still
    // compared with the last accepted time.
    day_ = at / kDay;
    last_ = at;
    return at;
}

StartFinishPairing::Trip StartFinishPairing::start(const store::RunTime& timeOfDay,
                                                   const QString& car, std::int64_t arrivedMs)
{
    Trip trip;
    const std::optional<std::int64_t> at = place(timeOfDay, trip.message);
    if (!at)
        return trip;
    onCourse_.push_back(OnCourse{car, *at, timeOfDay, arrivedMs});
    trip.outcome = Outcome::Started;
    trip.car = car;
    trip.message =
        QStringLiteral("Start of %1 at %2").arg(carName(car), serial::timeOfDayText(timeOfDay));
    return trip;
}

StartFinishPairing::Trip StartFinishPairing::finish(const store::RunTime& timeOfDay)
{
    Trip trip;
    const std::optional<std::int64_t> at = place(timeOfDay, trip.message);
    if (!at)
        return trip;
    const QString when = serial::timeOfDayText(timeOfDay);
    if (onCourse_.empty()) {
        trip.outcome = Outcome::NoStart;
        trip.message = QStringLiteral("Finish at %1 with no car on course: not scored.").arg(when);
        return trip;
    }
    const OnCourse& first = onCourse_.front();
    trip.car = first.car;
    trip.elapsed = store::RunTime::fromTicks(*at - first.start);
    if (trip.elapsed < store::RunTime()) {
        // Only after a restarted clock: the car started on the clock before.
        trip.outcome = Outcome::Refused;
        trip.message = QStringLiteral("Finish at %1 is before the start of %2 at %3: not "
                                      "scored.")
                           .arg(when, carName(first.car), serial::timeOfDayText(first.startOfDay));
        return trip;
    }
    // Strictly below: with the default minimum 9.999 s is a false trip and 10.000 s a finish. The
    // car stays at the front, so the next finish is measured from the same start.
    if (trip.elapsed < minimum_) {
        trip.outcome = Outcome::FalseFinish;
        trip.message =
            QStringLiteral("Finish at %1, %2 s after the start of %3: below the "
                           "minimum run time of %4 s, taken as a false trip and not "
                           "scored.")
                .arg(when, trip.elapsed.format3(), carName(first.car), minimum_.format3());
        return trip;
    }
    trip.outcome = Outcome::Finished;
    trip.message = QStringLiteral("Finish of %1 at %2: %3")
                       .arg(carName(first.car), when, trip.elapsed.format3());
    // Copied before pop_front(), which destroys the entry that `first` refers to.
    lastFinish_ = first;
    onCourse_.pop_front();
    return trip;
}

std::optional<StartFinishPairing::OnCourse> StartFinishPairing::dropLastStart()
{
    if (onCourse_.empty())
        return std::nullopt;
    OnCourse car = onCourse_.back();
    onCourse_.pop_back();
    return car;
}

std::optional<StartFinishPairing::OnCourse> StartFinishPairing::dropLastFinish()
{
    if (!lastFinish_)
        return std::nullopt;
    OnCourse car = *lastFinish_;
    lastFinish_.reset();
    // A finished car left from the front, so putting it back there restores the starting order;
    // its next finish still counts from its old start.
    onCourse_.push_front(car);
    return car;
}

std::optional<StartFinishPairing::OnCourse> StartFinishPairing::offCourse()
{
    if (onCourse_.empty())
        return std::nullopt;
    OnCourse car = onCourse_.front();
    onCourse_.pop_front();
    // The finish before it can no longer go back on course ahead of the others.
    lastFinish_.reset();
    return car;
}

store::RunTime StartFinishPairing::runningTime(const OnCourse& car, std::int64_t nowMs)
{
    // Ten ticks to the millisecond: 1500 ms gives 15000 ticks. If the clock reads earlier than the
    // arrival, the result is zero, not a negative time.
    return store::RunTime::fromTicks(std::max<std::int64_t>(0, nowMs - car.arrivedMs) * 10);
}

} // namespace timing
