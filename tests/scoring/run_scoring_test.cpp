/*
 * Scores autocross runs and checks the result: each cone adds 2 s to the time, the lowest
 * penalised time wins, and 999.999 stands for no time. The table of cases feeds text boxes to the
 * best-time rule, and the later tests give the same rule numeric runs to show that both forms
 * agree. The remaining tests build on those times: the PAX time is the best time multiplied by a
 * factor, and the free-run search finds the first box still open for a new run.
 */
#include "scoring/run_scoring.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ostream>
#include <string>

using scoring::RunText;
using scoring::RunValue;
using store::RunTime;

namespace {

// Expected values are built from decimal text rather than from a double, so they carry no binary
// rounding of their own.
RunTime secs(const char* text)
{
    return RunTime::fromText(QString::fromLatin1(text));
}

struct TextCase
{
    // GoogleTest finds this friend through the argument type and prints the case name instead of
    // the raw bytes of the struct.
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }
    const char* what;
    // A case lists just the boxes it needs, and the rest are default-initialised. The case with no
    // boxes at all therefore still passes six of them.
    std::array<RunText, 6> runs;
    const char* best;
};

class BestTimeOfTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(BestTimeOfTexts, ScoresTheBoxes)
{
    const TextCase& c = GetParam();
    // The comparison is on text with three decimals. In the first case 44.500 with 2 cones becomes
    // 48.500, so 45.123 wins.
    EXPECT_EQ(scoring::bestTime(c.runs).format3(), QString::fromLatin1(c.best)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    RunScoring, BestTimeOfTexts,
    ::testing::Values(
        TextCase{"a clean run beats a faster one with a cone",
                 {RunText{"45.123", "0"}, RunText{"44.500", "2"}},
                 "45.123"},
        TextCase{"a lone DNF scores its time plus 198 s", {RunText{"52.301", "99"}}, "250.301"},
        TextCase{"a DNF without a time never counts",
                 {RunText{"999.999", "99"}, RunText{"", ""}},
                 "999.999"},
        TextCase{"a DNF without a time beside a real run",
                 {RunText{"999.999", "99"}, RunText{"61.2", "1"}},
                 "63.200"},
        TextCase{"all empty", {}, "999.999"},
        TextCase{"zeros and garbled text add nothing",
                 {RunText{"0", "0"}, RunText{"abc", ""}, RunText{" ", "x"}},
                 "999.999"},
        // The rule adds cones whatever the time: cones typed on an empty run score 2 s each.
        TextCase{"cones on an empty run", {RunText{"", "1"}, RunText{"47.1", "0"}}, "2.000"},
        TextCase{"equal penalised times", {RunText{"50.000", "1"}, RunText{"52", "0"}}, "52.000"},
        TextCase{"a later run can be the best",
                 {RunText{"48.2", ""}, RunText{"", ""}, RunText{"47.999", "0"}},
                 "47.999"},
        TextCase{"the leading number of a box counts", {RunText{" 45.5s", "1 cone"}}, "47.500"},
        TextCase{"a time that reaches 999.999 with cones is no time",
                 {RunText{"998.000", "1"}},
                 "999.999"}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        // Test names may hold only letters and digits here, so every other character becomes an
        // underscore. Two case names must not become equal this way, since GoogleTest needs unique
        // names.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(RunScoring, PenalisedTimeRoundsTheDoubleSumToFourPlaces)
{
    // A tick is 0.0001 s. Both inputs lie halfway between two ticks, 451234.5 and 451235.5, and
    // the expected results are the even neighbours.
    EXPECT_EQ(scoring::penalisedTime(45.12345, 0).ticks(), 451234);
    EXPECT_EQ(scoring::penalisedTime(45.12355, 0).ticks(), 451236);
    // 99 cones add 198 s: 52.301 + 198 = 250.301.
    EXPECT_EQ(scoring::penalisedTime(52.301, 99), secs("250.301"));
    EXPECT_EQ(scoring::penalisedTime(RunText{"44.500", "2"}), secs("48.5"));
    EXPECT_EQ(scoring::penalisedTime(RunValue{secs("44.5"), 2}), secs("48.5"));
}

TEST(RunScoring, NumbersScoreLikeTexts)
{
    // The penalised times are 45.123 and 48.5, and the run without a time cannot win.
    const std::array<RunValue, 6> runs = {RunValue{secs("45.123"), 0}, RunValue{secs("44.5"), 2},
                                          RunValue{RunTime::noTime(), 99}};
    EXPECT_EQ(scoring::bestTime(runs), secs("45.123"));
    const std::array<RunValue, 1> dnf = {RunValue{secs("52.301"), 99}};
    EXPECT_EQ(scoring::bestTime(dnf), secs("250.301"));
    EXPECT_EQ(scoring::bestTime(std::span<const RunValue>()), RunTime::noTime());
}

TEST(RunScoring, BestPaxIsNoTimeWithoutABestTime)
{
    const RunTime factor = secs("0.851");
    EXPECT_EQ(scoring::bestPaxTime(RunTime::noTime(), factor), RunTime::noTime());
    // 250.301 x 0.851 = 213.006151 -> 213.0062 in fixed point.
    EXPECT_EQ(scoring::bestPaxTime(secs("250.301"), factor).ticks(), 2130062);
    // kScale ticks are a factor of exactly 1, which leaves the time unchanged.
    EXPECT_EQ(scoring::bestPaxTime(secs("45.123"), RunTime::fromTicks(RunTime::kScale)),
              secs("45.123"));
}

TEST(RunScoring, FreeRuns)
{
    struct Case
    {
        const char* text;
        bool free;
    };
    // The limit is 0.5 inclusive, and unreadable text counts as free. A DNF stored as 999.999 has
    // used up its run.
    for (const Case& c : {Case{"", true}, Case{"0", true}, Case{"0.4", true}, Case{"0.5", true},
                          Case{"0.5001", false}, Case{"1.5", false}, Case{"garbled", true},
                          Case{"-0.4", true}, Case{"45.123", false}, Case{"999.999", false}}) {
        // Text and number go through separate overloads, which must agree on each case.
        EXPECT_EQ(scoring::isFreeRun(QString::fromLatin1(c.text)), c.free) << c.text;
        EXPECT_EQ(scoring::isFreeRun(secs(c.text)), c.free) << c.text;
    }
}

TEST(RunScoring, FirstFreeRunFillsGaps)
{
    std::array<RunText, 6> runs = {RunText{"45.1", "0"}, RunText{"0.4", "0"}, RunText{"46.2", "1"}};
    // Runs are numbered from 1. The second box holds 0.4 and is free, so it is chosen before the
    // empty boxes at the end.
    EXPECT_EQ(scoring::firstFreeRun(runs), 2);
    for (RunText& r : runs)
        r.time = QStringLiteral("50");
    // With all six boxes filled the result is 0, which is no valid run number.
    EXPECT_EQ(scoring::firstFreeRun(runs), 0);
    const std::array<RunValue, 6> none{};
    EXPECT_EQ(scoring::firstFreeRun(none), 1);
}

} // namespace
