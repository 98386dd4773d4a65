#include "store/run_time.h"
#include "timing/timer_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using timing::TimerMessage;
using timing::TimerReceiver;

namespace {

// The timer's marker and the display's run marker as text (one character per byte).
const QString M = QString(QChar(0x80));
const QString R = QString(QChar(0x88));
const QString CRLF = QStringLiteral("\r\n");

// One arrival and the messages it must complete (digits; the time is checked alongside).
struct Arrival
{
    QString chunk;
    std::vector<std::pair<QString, QString>> expected; // digits, time text
};

struct ReceiveCase
{
    const char* name;
    std::vector<Arrival> arrivals;
    QString pendingAfter;
};

void PrintTo(const ReceiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimerReceiveTest : public testing::TestWithParam<ReceiveCase>
{
};

TEST_P(TimerReceiveTest, CutsArrivalsIntoMessages)
{
    const ReceiveCase& c = GetParam();
    TimerReceiver receiver;
    for (size_t i = 0; i < c.arrivals.size(); ++i) {
        const Arrival& a = c.arrivals[i];
        const QList<TimerMessage> got = receiver.receive(a.chunk);
        ASSERT_EQ(size_t(got.size()), a.expected.size()) << "arrival " << i;
        for (size_t k = 0; k < a.expected.size(); ++k) {
            EXPECT_EQ(got[qsizetype(k)].digits, a.expected[k].first) << "arrival " << i;
            EXPECT_EQ(got[qsizetype(k)].timeText, a.expected[k].second) << "arrival " << i;
        }
    }
    EXPECT_EQ(receiver.pending(), c.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TimerReceiveTest,
    testing::Values(
        ReceiveCase{"one_chunk", {{M + "321540" + CRLF, {{"321540", "45.123"}}}}, ""},
        ReceiveCase{"three_chunks_time_only_after_lf",
                    {{M + "32", {}}, {"1540\r", {}}, {"\n", {{"321540", "45.123"}}}},
                    ""},
        // A chunk that completes two messages yields both, oldest first.
        ReceiveCase{"two_messages_in_one_chunk",
                    {{M + "321540" + CRLF + M + "789440" + CRLF,
                      {{"321540", "45.123"}, {"789440", "44.987"}}}},
                    ""},
        // The second message begins in the chunk that ends the first and must survive it.
        ReceiveCase{"second_begins_in_chunk_that_ends_first",
                    {{M + "3215", {}},
                     {"40" + CRLF + M + "7894", {{"321540", "45.123"}}},
                     {"40" + CRLF, {{"789440", "44.987"}}}},
                    ""},
        // What comes before its marker can never be part of a message: it does not wait.
        ReceiveCase{
            "tail_waits_in_buffer", {{M + "1" + CRLF + "xx" + M + "2", {{"1", "0.001"}}}}, M + "2"},
        ReceiveCase{"line_without_marker_dropped", {{"321540" + CRLF, {}}}, ""},
        ReceiveCase{"noise_line_then_message",
                    {{"junk\r\n" + M + "000001" + CRLF, {{"000001", "100.000"}}}},
                    ""},
        ReceiveCase{"bytes_before_marker_ignored",
                    {{"\x01Zq 9" + M + "321540" + CRLF, {{"321540", "45.123"}}}},
                    ""},
        ReceiveCase{"lf_without_cr_dropped", {{M + "321540\n", {}}}, ""},
        ReceiveCase{
            "lf_alone_dropped_next_kept", {{M + "1\n" + M + "2" + CRLF, {{"2", "0.002"}}}}, ""},
        ReceiveCase{"blanks_around",
                    {{"   " + M + "321540" + CRLF, {{"321540", "45.123"}}}, {"  ", {}}},
                    ""},
        // Blanks after the marker belong to the digits, as the timer sent them.
        ReceiveCase{"blanks_inside_kept_in_digits",
                    {{M + " 321540 " + CRLF, {{" 321540 ", "45.123"}}}},
                    ""},
        ReceiveCase{"empty_digits", {{M + CRLF, {{"", "0.000"}}}}, ""},
        ReceiveCase{"garbage_digits", {{M + "ab?" + CRLF, {{"ab?", "0.000"}}}}, ""},
        ReceiveCase{"second_marker_part_of_digits",
                    {{M + "9" + M + "1" + CRLF, {{"9" + M + "1", "0.001"}}}},
                    ""},
        ReceiveCase{"nothing_without_lf", {{M + "321540\r", {}}}, M + "321540\r"},
        // Far longer than any message: not one, however it arrives.
        ReceiveCase{"line_longer_than_a_message_dropped",
                    {{M + QString(300, QLatin1Char('x')) + "321540" + CRLF, {}}},
                    ""},
        ReceiveCase{"end_of_a_long_line_still_a_message",
                    {{M + QString(300, QLatin1Char('x')), {}},
                     {M + "321540" + CRLF, {{"321540", "45.123"}}}},
                    ""}),
    [](const testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST(TimerReceiver, ClearEmptiesWhatIsWaiting)
{
    TimerReceiver receiver;
    receiver.receive(M + "3215");
    receiver.clear();
    EXPECT_TRUE(receiver.receive("40" + CRLF).isEmpty());
    EXPECT_TRUE(receiver.pending().isEmpty());
}

// Bytes from the port arrive one receive event per byte; the result must be the same.
TEST(TimerReceiver, ByteByByteGivesEachMessageOnItsLineFeed)
{
    const QString stream = "x" + M + "321540" + CRLF + M + "7654321" + CRLF;
    TimerReceiver receiver;
    QStringList times;
    for (const QChar c : stream) {
        for (const TimerMessage& m : receiver.receive(QString(c)))
            times << m.timeText;
    }
    EXPECT_EQ(times, (QStringList{"45.123", "1234.567"}));
    EXPECT_TRUE(receiver.pending().isEmpty());
}

// 16 MiB of line noise without a line feed: what waits stays short, and the next message
// still comes through whole.
TEST(TimerReceiver, NoiseWithoutAnEndIsNotKeptWhole)
{
    QString noise;
    for (int i = 0; i < 4096; ++i)
        noise += QChar((i * 37 + 1) % 256 == 10 ? 11 : (i * 37 + 1) % 256);
    TimerReceiver receiver;
    qsizetype longest = 0;
    for (int i = 0; i < 4096; ++i) {
        EXPECT_TRUE(receiver.receive(noise).isEmpty());
        longest = std::max(longest, receiver.pending().size());
    }
    EXPECT_LE(longest, 256);
    const QList<TimerMessage> got = receiver.receive(CRLF + M + "321540" + CRLF);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got.back().digits, "321540");
    EXPECT_EQ(got.back().timeText, "45.123");
    EXPECT_TRUE(receiver.pending().isEmpty());
}

struct DigitsCase
{
    const char* digits;
    const char* time;
};

class TimerDigitsTest : public testing::TestWithParam<DigitsCase>
{
};

TEST_P(TimerDigitsTest, ReadsLeastSignificantFirst)
{
    EXPECT_EQ(timing::timerDigitsToTime(QString::fromLatin1(GetParam().digits)),
              QString::fromLatin1(GetParam().time))
        << GetParam().digits;
}

INSTANTIATE_TEST_SUITE_P(
    Digits, TimerDigitsTest,
    testing::Values(DigitsCase{"321540", "45.123"},
                    // Zeros after the digits are the number's leading zeros.
                    DigitsCase{"3215400000", "45.123"}, DigitsCase{"32154", "45.123"},
                    DigitsCase{"1", "0.001"}, DigitsCase{"0", "0.000"}, DigitsCase{"", "0.000"},
                    DigitsCase{"999999", "999.999"}, DigitsCase{"7654321", "1234.567"},
                    // The number is read as any box is: blanks skipped, stops at a letter.
                    DigitsCase{"321 540", "45.123"}, DigitsCase{"321x540", "0.045"},
                    DigitsCase{"abc", "0.000"}, DigitsCase{"   ", "0.000"},
                    DigitsCase{"\r", "0.000"},
                    // Large but still a run time: shown as it is, every digit read exactly.
                    DigitsCase{"999999999999999", "999999999999.999"},
                    DigitsCase{"05466666606666663", "36666660666666.450"},
                    // Too large for a run time: no time rather than a made-up one.
                    DigitsCase{"0000000000000000001", "0.000"},
                    DigitsCase{"9999999999999999999999999999999999999999", "0.000"}));

TEST(TimerDigits, HundredsOfDigitsDoNotFail)
{
    EXPECT_EQ(timing::timerDigitsToTime(QString(400, QLatin1Char('9'))), "0.000");
    EXPECT_EQ(timing::timerDigitsToTime(QString(400, QLatin1Char('0'))), "0.000");
}

TEST(TimerEchoFrame, IsMarkerAndDigitsAsSent)
{
    EXPECT_EQ(timing::timerEchoFrame("321540"), M + "321540");
    EXPECT_EQ(timing::timerEchoFrame(" 3215400 "), M + " 3215400 ");
    EXPECT_EQ(timing::timerEchoFrame(""), M);
}

struct DisplayCase
{
    const char* time;
    const char* six;
};

class DisplayDigitsTest : public testing::TestWithParam<DisplayCase>
{
};

TEST_P(DisplayDigitsTest, SixDigitsReversed)
{
    EXPECT_EQ(timing::displayDigits(QString::fromLatin1(GetParam().time)),
              QString::fromLatin1(GetParam().six))
        << GetParam().time;
}

INSTANTIATE_TEST_SUITE_P(Display, DisplayDigitsTest,
                         testing::Values(DisplayCase{"45.123", "321540"},
                                         DisplayCase{"44.900", "009440"},
                                         DisplayCase{"0.001", "100000"},
                                         DisplayCase{"999.999", "999999"},
                                         // Only the last three integer digits fit.
                                         DisplayCase{"1234.567", "765432"},
                                         // Short texts: left and right overlap.
                                         DisplayCase{"", "000000"}, DisplayCase{"5", "500000"},
                                         DisplayCase{"45", "540000"}));

struct FrameCase
{
    const char* run;
    int place;
    const char* best;
    QString frame;
};

class AcceptedRunFrameTest : public testing::TestWithParam<FrameCase>
{
};

TEST_P(AcceptedRunFrameTest, Layout)
{
    const FrameCase& c = GetParam();
    const QString frame = timing::acceptedRunFrame(c.run, c.place, c.best);
    EXPECT_EQ(frame, c.frame) << c.run << " " << c.place << " " << c.best;
    EXPECT_EQ(frame.size(), 16);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AcceptedRunFrameTest,
    testing::Values(FrameCase{"45.123", 2, "44.900", R + "321540" + "  2" + "009440"},
                    FrameCase{"45.123", 2, "44.987", R + "321540" + "  2" + "789440"},
                    FrameCase{"45.123", 1, "45.123", R + "321540" + "  1" + "321540"},
                    FrameCase{"60.000", 12, "59.001", R + "000060" + " 12" + "100950"},
                    FrameCase{"45.123", 999, "45.123", R + "321540" + "999" + "321540"},
                    // The display has three places: anything larger shows as 999.
                    FrameCase{"45.123", 1000, "45.123", R + "321540" + "999" + "321540"},
                    FrameCase{"45.123", -1, "45.123", R + "321540" + "  0" + "321540"},
                    FrameCase{"1234.567", 3, "999.999", R + "765432" + "  3" + "999999"},
                    FrameCase{"", 999, "", R + "000000" + "999" + "000000"}));

// What the timer simulator sends is read back as the same time.
TEST(TimerMessage, ReadsBackAsTheSameTime)
{
    for (const char* t : {"45.123", "9.5", "0.001", "123.456", "999.999"}) {
        timing::TimerReceiver receiver;
        const auto messages = receiver.receive(timing::timerMessage(QString::fromLatin1(t)));
        ASSERT_EQ(messages.size(), 1) << t;
        EXPECT_EQ(messages[0].timeText, store::RunTime::fromText(QString::fromLatin1(t)).format3());
    }
    EXPECT_EQ(timing::timerMessage(QStringLiteral("45.123")),
              QChar(0x80) + QStringLiteral("321540\r\n"));
}

} // namespace
