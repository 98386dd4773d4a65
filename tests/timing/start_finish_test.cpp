// The pairing of start and finish trips with several cars on course, without a screen.
#include "serial/timer_formats/timer_format.h"
#include "timing/start_finish.h"

#include <gtest/gtest.h>

using timing::StartFinishPairing;
using Outcome = StartFinishPairing::Outcome;

namespace {

store::RunTime at(int h, int m, int s, int tenThousandths = 0)
{
    return store::RunTime::fromTicks(
        (std::int64_t(h) * 3600 + m * 60 + s) * store::RunTime::kScale + tenThousandths);
}

QStringList onCourse(const StartFinishPairing& p)
{
    QStringList cars;
    for (const StartFinishPairing::OnCourse& c : p.onCourse())
        cars << c.car;
    return cars;
}

// Three cars on course finish first in, first out, each with its own elapsed time.
TEST(StartFinishPairing, ThreeCarsOnCourseFinishInTheOrderTheyStarted)
{
    StartFinishPairing p;
    EXPECT_EQ(p.start(at(12, 0, 0), QStringLiteral("12 SS")).outcome, Outcome::Started);
    EXPECT_EQ(p.start(at(12, 0, 20, 5000), QStringLiteral("7 STR")).outcome, Outcome::Started);
    EXPECT_EQ(p.start(at(12, 0, 41), QStringLiteral("88 CS")).outcome, Outcome::Started);
    EXPECT_EQ(onCourse(p), QStringList({"12 SS", "7 STR", "88 CS"}));

    const struct
    {
        store::RunTime finish;
        const char* car;
        const char* elapsed;
    } finishes[] = {{at(12, 0, 45, 1234), "12 SS", "45.123"},
                    {at(12, 1, 7, 10), "7 STR", "46.501"},
                    {at(12, 1, 30), "88 CS", "49.000"}};
    for (const auto& f : finishes) {
        const StartFinishPairing::Trip trip = p.finish(f.finish);
        EXPECT_EQ(trip.outcome, Outcome::Finished) << f.car;
        EXPECT_EQ(trip.car, QLatin1String(f.car));
        EXPECT_EQ(trip.elapsed.format3(), QLatin1String(f.elapsed));
    }
    EXPECT_TRUE(p.onCourse().empty());
    const StartFinishPairing::Trip extra = p.finish(at(12, 1, 40));
    EXPECT_EQ(extra.outcome, Outcome::NoStart);
    EXPECT_EQ(extra.message,
              QStringLiteral("Finish at 12:01:40.0000 with no car on course: not scored."));
}

// A false start is dropped: the next finish goes to the car ahead of it, and the start after
// takes the next car.
TEST(StartFinishPairing, AFalseStartIsDroppedAndTheOthersKeepTheirOrder)
{
    StartFinishPairing p;
    p.start(at(12, 0, 0), QStringLiteral("12 SS"));
    p.start(at(12, 0, 5), QStringLiteral("7 STR")); // a person walked through the start eye
    const auto dropped = p.dropLastStart();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->car, QStringLiteral("7 STR"));
    EXPECT_EQ(serial::timeOfDayText(dropped->startOfDay), QStringLiteral("12:00:05.0000"));
    p.start(at(12, 0, 30), QStringLiteral("7 STR"));
    EXPECT_EQ(p.finish(at(12, 0, 50)).elapsed.format3(), QStringLiteral("50.000"));
    EXPECT_EQ(p.finish(at(12, 1, 20)).elapsed.format3(), QStringLiteral("50.000"));
    EXPECT_FALSE(p.dropLastStart());
}

// A finish below the minimum run time is a false trip: shown, not scored, the car runs on. A
// false finish above it is dropped by the operator: its car goes back on course, first.
TEST(StartFinishPairing, FalseFinishesNeverScoreAndTheCarRunsOn)
{
    StartFinishPairing p;
    p.setMinimumRun(store::RunTime::fromText(u"10"));
    p.start(at(12, 0, 0), QStringLiteral("12 SS"));
    const StartFinishPairing::Trip cone = p.finish(at(12, 0, 3, 2100));
    EXPECT_EQ(cone.outcome, Outcome::FalseFinish);
    EXPECT_EQ(cone.car, QStringLiteral("12 SS"));
    EXPECT_EQ(cone.message, QStringLiteral("Finish at 12:00:03.2100, 3.210 s after the start of "
                                           "12 SS: below the minimum run time of 10.000 s, taken "
                                           "as a false trip and not scored."));
    EXPECT_EQ(onCourse(p), QStringList({"12 SS"}));
    p.start(at(12, 0, 20), QStringLiteral("7 STR"));

    // A cone through the finish eye half a minute in: the operator drops it.
    EXPECT_EQ(p.finish(at(12, 0, 30)).car, QStringLiteral("12 SS"));
    EXPECT_EQ(onCourse(p), QStringList({"7 STR"}));
    const auto back = p.dropLastFinish();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->car, QStringLiteral("12 SS"));
    EXPECT_EQ(onCourse(p), QStringList({"12 SS", "7 STR"}));
    EXPECT_FALSE(p.dropLastFinish()); // once

    const StartFinishPairing::Trip real = p.finish(at(12, 0, 48, 7000));
    EXPECT_EQ(real.car, QStringLiteral("12 SS"));
    EXPECT_EQ(real.elapsed.format3(), QStringLiteral("48.700"));
    p.finishScored();
    EXPECT_FALSE(p.dropLastFinish()); // its time is on the car now
}

// A car off course: the oldest running car leaves with a DNF, the next finish is the next car's.
TEST(StartFinishPairing, OffCourseTakesTheOldestRunningCar)
{
    StartFinishPairing p;
    p.start(at(12, 0, 0), QStringLiteral("12 SS"));
    p.start(at(12, 0, 20), QStringLiteral("7 STR"));
    p.start(at(12, 0, 40), QStringLiteral("88 CS"));
    const auto off = p.offCourse();
    ASSERT_TRUE(off);
    EXPECT_EQ(off->car, QStringLiteral("12 SS"));
    const StartFinishPairing::Trip next = p.finish(at(12, 1, 5));
    EXPECT_EQ(next.car, QStringLiteral("7 STR"));
    EXPECT_EQ(next.elapsed.format3(), QStringLiteral("45.000"));
    EXPECT_EQ(onCourse(p), QStringList({"88 CS"}));
    p.offCourse();
    EXPECT_FALSE(p.offCourse());
}

// A run across midnight is timed across it; the day goes on counting.
TEST(StartFinishPairing, ARunAcrossMidnightIsTimedAcrossIt)
{
    StartFinishPairing p;
    p.start(at(23, 59, 30), QStringLiteral("12 SS"));
    p.start(at(23, 59, 55), QStringLiteral("7 STR"));
    const StartFinishPairing::Trip first = p.finish(at(0, 0, 15, 1230));
    EXPECT_EQ(first.outcome, Outcome::Finished);
    EXPECT_EQ(first.elapsed.format3(), QStringLiteral("45.123"));
    p.start(at(0, 0, 20), QStringLiteral("88 CS"));
    EXPECT_EQ(p.finish(at(0, 0, 41)).elapsed.format3(), QStringLiteral("46.000"));
    EXPECT_EQ(p.finish(at(0, 1, 10)).elapsed.format3(), QStringLiteral("50.000"));
}

// A time of day that goes back (a timer reset) is refused with a message and changes nothing,
// until the clock is restarted; a finish before its car's start is then refused too.
TEST(StartFinishPairing, ATimeOfDayGoingBackIsRefused)
{
    StartFinishPairing p;
    p.start(at(14, 0, 0), QStringLiteral("12 SS"));
    const StartFinishPairing::Trip back = p.finish(at(13, 59, 10));
    EXPECT_EQ(back.outcome, Outcome::Refused);
    EXPECT_EQ(back.message,
              QStringLiteral("The timer's time of day went back from 14:00:00.0000 to "
                             "13:59:10.0000 (a timer reset?): the trip is not used. Press Reset "
                             "Timer to take the timer's clock as it is now."));
    EXPECT_EQ(p.start(at(0, 0, 3), QStringLiteral("7 STR")).outcome, Outcome::Refused);
    EXPECT_EQ(onCourse(p), QStringList({"12 SS"}));
    EXPECT_EQ(p.finish(at(14, 0, 50)).elapsed.format3(), QStringLiteral("50.000"));

    p.start(at(14, 1, 0), QStringLiteral("7 STR"));
    p.restartClock();
    const StartFinishPairing::Trip early = p.finish(at(0, 0, 30));
    EXPECT_EQ(early.outcome, Outcome::Refused);
    EXPECT_EQ(early.message, QStringLiteral("Finish at 00:00:30.0000 is before the start of 7 "
                                            "STR at 14:01:00.0000: not scored."));
    EXPECT_EQ(onCourse(p), QStringList({"7 STR"}));
}

} // namespace
