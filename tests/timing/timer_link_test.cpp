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

// A message the receiver must hand out: its digits, its time, and why it was dropped.
struct Expected
{
    QString digits;
    QString time;
    QString fault = {};
};

// One arrival and the messages it must complete.
struct Arrival
{
    QString chunk;
    std::vector<Expected> expected;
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
            const TimerMessage& m = got[qsizetype(k)];
            EXPECT_EQ(m.digits, a.expected[k].digits) << "arrival " << i;
            EXPECT_EQ(m.timeText, a.expected[k].time) << "arrival " << i;
            EXPECT_EQ(m.fault, a.expected[k].fault) << "arrival " << i;
            // The raw message is the marker, the digits and the one character that ended it.
            if (!m.raw.isEmpty()) {
                EXPECT_EQ(m.raw.chopped(1), M + m.digits) << "arrival " << i;
            }
        }
    }
    EXPECT_EQ(receiver.pending(), c.pendingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TimerReceiveTest,
    testing::Values(
        ReceiveCase{"one_chunk", {{M + "321540" + CRLF, {{"321540", "45.123"}}}}, ""},
        ReceiveCase{"three_chunks_time_on_its_end",
                    {{M + "32", {}}, {"1540", {}}, {"\r\n", {{"321540", "45.123"}}}},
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
        // The three ends timers use: CR LF, CR alone, LF alone.
        ReceiveCase{"lf_alone_ends_a_message", {{M + "321540\n", {{"321540", "45.123"}}}}, ""},
        ReceiveCase{"cr_alone_ends_a_message", {{M + "321540\r", {{"321540", "45.123"}}}}, ""},
        ReceiveCase{"lf_alone_then_cr_lf",
                    {{M + "1\n" + M + "2" + CRLF, {{"1", "0.001"}, {"2", "0.002"}}}},
                    ""},
        ReceiveCase{"cr_alone_then_cr_alone",
                    {{M + "1\r" + M + "2\r", {{"1", "0.001"}, {"2", "0.002"}}}},
                    ""},
        // The LF of a CR LF that comes in the next arrival ends nothing more.
        ReceiveCase{
            "lf_of_cr_lf_in_next_arrival",
            {{M + "321540\r", {{"321540", "45.123"}}}, {"\n" + M + "1\n", {{"1", "0.001"}}}},
            ""},
        // LF CR is two ends: the CR ends an empty line.
        ReceiveCase{"lf_cr_ends_an_empty_line",
                    {{M + "1\n\r" + M + "2" + CRLF, {{"1", "0.001"}, {"2", "0.002"}}}},
                    ""},
        ReceiveCase{"blanks_around",
                    {{"   " + M + "321540" + CRLF, {{"321540", "45.123"}}}, {"  ", {}}},
                    ""},
        // Blanks after the marker belong to the digits, as the timer sent them.
        ReceiveCase{"blanks_inside_kept_in_digits",
                    {{M + " 321540 " + CRLF, {{" 321540 ", "45.123"}}}},
                    ""},
        // Garbled messages are handed out with their fault and no time.
        ReceiveCase{"empty_digits", {{M + CRLF, {{"", "", "garbled"}}}}, ""},
        ReceiveCase{"garbage_digits", {{M + "ab?" + CRLF, {{"ab?", "", "garbled"}}}}, ""},
        // A marker starts a new message: the one before it never got its end.
        ReceiveCase{"second_marker_starts_a_new_message",
                    {{M + "9" + M + "321540" + CRLF, {{"321540", "45.123"}}}},
                    ""},
        ReceiveCase{"cut_message_then_a_whole_one_in_the_next_arrival",
                    {{M + "32", {}}, {M + "052301" + CRLF, {{"052301", "103.250"}}}},
                    ""},
        ReceiveCase{"digits_beyond_a_run_time",
                    {{M + "0000000000000000001\r", {{"0000000000000000001", "", "garbled"}}}},
                    ""},
        ReceiveCase{
            "garbled_then_good",
            {{M + "1x2\n" + M + "321540\n", {{"1x2", "", "garbled"}, {"321540", "45.123"}}}},
            ""},
        ReceiveCase{"nothing_without_an_end", {{M + "321540", {}}}, M + "321540"},
        // Longer than a message can be, yet with its marker still in the line's bound.
        ReceiveCase{"message_too_long",
                    {{M + QString(40, QLatin1Char('1')) + CRLF,
                      {{QString(40, QLatin1Char('1')), "", "overlong"}}}},
                    ""},
        // Far longer than any message: its marker is gone, however it arrives.
        ReceiveCase{
            "line_longer_than_the_bound",
            {{M + QString(300, QLatin1Char('x')) + "321540" + CRLF, {{"", "", "overlong"}}}},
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
    for (int i = 0; i < 4096; ++i) {
        const int c = (i * 37 + 1) % 256;
        noise += QChar(c == 10 || c == 13 ? 11 : c); // neither end of a message
    }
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
    for (const char* t : {"45.123", "9.5", "0.001", "123.456", "999.999"})
        for (const QString& end : {CRLF, QStringLiteral("\r"), QStringLiteral("\n")}) {
            timing::TimerReceiver receiver;
            const auto messages =
                receiver.receive(timing::timerMessage(QString::fromLatin1(t), end));
            ASSERT_EQ(messages.size(), 1) << t;
            EXPECT_EQ(messages[0].timeText,
                      store::RunTime::fromText(QString::fromLatin1(t)).format3());
            EXPECT_TRUE(receiver.pending().isEmpty());
        }
    EXPECT_EQ(timing::timerMessage(QStringLiteral("45.123")),
              QChar(0x80) + QStringLiteral("321540\r\n"));
}

} // namespace
