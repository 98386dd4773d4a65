// The receivers of every timer format, from lines as the timers send them.
#include "serial/timer_formats/marker_format.h"
#include "serial/timer_formats/timer_format.h"

#include <gtest/gtest.h>

#include <vector>

using serial::TimerMessage;
using Kind = serial::TimerMessage::Kind;

namespace {

// What one message must say: its kind, and its time (a finish time) or time of day (a trip),
// its channel, its status text, or why it was dropped.
struct Said
{
    // Compared as its number, so a failure shows the kind as a digit in front of the first bar.
    Kind kind;
    QString value = {}; // timeText of a time, timeOfDayText of a trip, status of a status line
    QString channel = {};
    QString fault = {};
};

// One format with the bytes its timer sent and the messages they must give. The messages stand in
// the order of the lines, since the two lists are compared entry by entry.
struct RecordedLines
{
    // The name passed to makeTimerFormat, which also becomes the name of the test case once its
    // hyphens are replaced.
    const char* format;
    QString stream; // what the timer sent, as it came
    std::vector<Said> said;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RecordedLines.
// With it a failing case is shown by its format name instead of a dump of the struct.
void PrintTo(const RecordedLines& c, std::ostream* os)
{
    *os << c.format;
}

QString describe(const TimerMessage& m)
{
    // A time keeps its timeText here. For a message dropped with a fault this is expected to be
    // empty, so a fault that still carried a time would show up as a difference.
    QString value = m.timeText;
    if (m.kind == Kind::Start || m.kind == Kind::Finish)
        value = serial::timeOfDayText(m.timeOfDay);
    else if (m.kind == Kind::Status)
        value = m.status;
    // The three texts go in with one arg call, which replaces their places in a single pass.
    // Chained calls would take a "%3" inside a received text for a place to fill.
    return QStringLiteral("%1|%2|%3|%4").arg(int(m.kind)).arg(value, m.channel, m.fault);
}

// Must build exactly the same form as the overload for a received message; a change to one of the
// two without the other makes every case fail.
QString describe(const Said& s)
{
    return QStringLiteral("%1|%2|%3|%4").arg(int(s.kind)).arg(s.value, s.channel, s.fault);
}

QStringList describeAll(const QList<TimerMessage>& got)
{
    QStringList out;
    for (const TimerMessage& m : got)
        out << describe(m);
    return out;
}

// One character of value 0x80 that opens each marker line. The marker timer sends its digits last
// one first: "321540" reads backwards as 045123 and gives 45.123, "100100" gives 1.001, and the
// short "99" gives 0.099.
const QString M = QString(QChar(0x80));

class TimerFormatLines : public testing::TestWithParam<RecordedLines>
{
};

// Every format reads its recorded lines whole, and the same lines however they are cut into
// arrivals: one byte at a time, and in pieces of three.
TEST_P(TimerFormatLines, GiveTheirTimesWholeAndInPieces)
{
    const RecordedLines& c = GetParam();
    QStringList expected;
    for (const Said& s : c.said)
        expected << describe(s);
    // Piece 0 stands for the whole stream in one call. The other sizes split line ends and times
    // across calls, which works only if the receiver keeps the unfinished line between them.
    for (const int piece : {0, 1, 3}) {
        // A fresh receiver for each cutting, so that nothing left waiting by one round can reach
        // the next.
        const std::unique_ptr<serial::TimerFormat> format =
            serial::makeTimerFormat(QLatin1String(c.format));
        ASSERT_NE(format, nullptr);
        QList<TimerMessage> got;
        if (piece == 0) {
            got = format->receive(c.stream);
        } else {
            // The last piece may be shorter than the step, as mid stops at the end of the stream.
            for (qsizetype i = 0; i < c.stream.size(); i += piece)
                got += format->receive(c.stream.mid(i, piece));
        }
        EXPECT_EQ(describeAll(got), expected) << "pieces of " << piece;
        // Every stream ends with a line end, so nothing may be left waiting, not even the line
        // feed after a final carriage return.
        EXPECT_TRUE(format->pending().isEmpty()) << format->pending().toStdString();
    }
}

// Besides plain times, the cases fix the edges of each format. In elapsed, blank lines give no
// message, "52.31" is filled up to 52.310, 61.0004 becomes 61.000 and a decimal comma is
// unreadable. In start-number-rt, 00:01:05.0005 is 65.0005 seconds and rounds up to 65.001, while
// the C0 line that is a start under start-number is only a status. In fixed-30, channels 1 and M1
// start, 2 and M2 finish, and channel 3 is reported as a status.
INSTANTIATE_TEST_SUITE_P(
    Recorded, TimerFormatLines,
    testing::Values(RecordedLines{"marker",
                                  M + "321540\r\n" + M + "100100\r" + M + "99\n" + M + "2x1\r\n",
                                  {{Kind::Time, "45.123"},
                                   {Kind::Time, "1.001"},
                                   {Kind::Time, "0.099"},
                                   {Kind::Time, {}, {}, "garbled"}}},
                    RecordedLines{"elapsed",
                                  "45.123\r\nA 47.001\rB52.31\n  38.5  \r\n12.3*\r\n"
                                  "RESET\r\nA ignore\r\n\r\n\n61.0004\r\n45,123\r\nhello\r\n",
                                  {{Kind::Time, "45.123"},
                                   {Kind::Time, "47.001", "A"},
                                   {Kind::Time, "52.310", "B"},
                                   {Kind::Time, "38.500"},
                                   {Kind::Running, "12.300"},
                                   {Kind::Cancel},
                                   {Kind::Cancel, {}, "A"},
                                   {Kind::Time, "61.000"},
                                   {Kind::Time, {}, {}, "unreadable"},
                                   {Kind::Time, {}, {}, "unreadable"}}},
                    RecordedLines{
                        "eye-letter",
                        "A121450834\rB121536001\rL000000000\rS\rE042\rA251450834\rB12145\r"
                        "a000000000\r",
                        {{Kind::Start, "12:14:50.8340", "A"},
                         {Kind::Finish, "12:15:36.0010", "B"},
                         {Kind::Status, "low battery", "L"},
                         {Kind::Status, "signal lost", "S"},
                         {Kind::Status, "error 042", "E"},
                         {Kind::Time, {}, "A", "unreadable"},
                         {Kind::Time, {}, "B", "unreadable"},
                         {Kind::Start, "00:00:00.0000", "A"}}},
                    RecordedLines{"fixed-30",
                                  "T 1  12:14:50.8340            \r"
                                  "T M2 12:15:36.0012            \r"
                                  "T 2  23:59:59.9999\r"
                                  "T M1 12:14:50.8340            \r"
                                  "T 3  12:16:00.0000            \r"
                                  "S BATTERY LOW                 \r"
                                  "T 1  12:14:50.834             \r"
                                  "T 1  12:14:50.8340            xx\r",
                                  {{Kind::Start, "12:14:50.8340", "1"},
                                   {Kind::Finish, "12:15:36.0012", "M2"},
                                   {Kind::Finish, "23:59:59.9999", "2"},
                                   {Kind::Start, "12:14:50.8340", "M1"},
                                   {Kind::Status, "channel 3 at 12:16:00.0000", "3"},
                                   {Kind::Status, "BATTERY LOW"},
                                   {Kind::Time, {}, {}, "unreadable"},
                                   {Kind::Time, {}, {}, "unreadable"}}},
                    RecordedLines{"start-number",
                                  "0012 C0 12:14:50.8340 01\r0012 C1 12:15:36.1234 01\r"
                                  "0012 RT 00:00:45.2894 01\r0013 C4 12:16:00.0000 01\r"
                                  "13 C0 12:16:10.5\r0012 C1 12:75:36.1234 01\r",
                                  {{Kind::Start, "12:14:50.8340", "C0"},
                                   {Kind::Finish, "12:15:36.1234", "C1"},
                                   {Kind::Status, "run time of 0012: 45.289", "RT"},
                                   {Kind::Status, "0013 C4 at 12:16:00.0000", "C4"},
                                   {Kind::Start, "12:16:10.5000", "C0"},
                                   {Kind::Time, {}, {}, "unreadable"}}},
                    RecordedLines{"start-number-rt",
                                  "0012 C0 12:14:50.8340 01\r0012 RT 00:00:45.2894 01\r"
                                  "0012 RT 00:01:05.0005 01\r",
                                  {{Kind::Status, "0012 C0 at 12:14:50.8340", "C0"},
                                   {Kind::Time, "45.289", "RT"},
                                   {Kind::Time, "65.001", "RT"}}}),
    [](const testing::TestParamInfo<RecordedLines>& info) {
        // GoogleTest allows only letters, digits and underscores in the name of a case, so
        // "fixed-30" becomes "fixed_30".
        return QString::fromLatin1(info.param.format).replace(u'-', u'_').toStdString();
    });

TEST(TimerFormats, EveryNameMakesItsReceiverAndOnlyThose)
{
    const QStringList names = serial::timerFormatNames();
    // The default has to stand first in the list.
    EXPECT_EQ(names.front(), serial::kDefaultTimerFormat);
    for (const QString& name : names) {
        const auto format = serial::makeTimerFormat(name);
        ASSERT_NE(format, nullptr) << name.toStdString();
        // The name goes round: the receiver made for a name gives that same name back.
        EXPECT_EQ(format->name(), name);
    }
    // Names are matched with their case, and an unknown or empty name gives a null pointer instead
    // of the default format.
    EXPECT_EQ(serial::makeTimerFormat(QStringLiteral("Marker")), nullptr);
    EXPECT_EQ(serial::makeTimerFormat(QString()), nullptr);
    // A format that reports trips sends starts and finishes as times of day. start-number-rt sends
    // the finished run time, so it does not count as one.
    EXPECT_TRUE(serial::makeTimerFormat(QStringLiteral("eye-letter"))->reportsTrips());
    EXPECT_FALSE(serial::makeTimerFormat(QStringLiteral("start-number-rt"))->reportsTrips());
}

// Another format's time reaches the big display as the marker timer's digits would.
TEST(TimerFormats, TimesCarryTheMarkerTimersDigitsForTheEcho)
{
    const auto elapsed = serial::makeTimerFormat(QStringLiteral("elapsed"));
    const QList<TimerMessage> got = elapsed->receive(QStringLiteral("45.123\r\n"));
    ASSERT_EQ(got.size(), 1);
    serial::TimerReceiver marker;
    // The same time is put into the marker timer's own wording and read back by its receiver,
    // which gives the digits to compare with. No digits are written out here, so the test follows
    // that wording if it changes.
    const QList<TimerMessage> same = marker.receive(serial::timerMessage(QStringLiteral("45.123")));
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(got[0].digits, same[0].digits);
    // The raw text ends with the carriage return that completed the line. The line feed after it
    // gives no message and is not part of this one.
    EXPECT_EQ(got[0].raw, QStringLiteral("45.123\r"));
}

// Noise without a line end keeps no more than a line's worth waiting, and the line it ends is
// unreadable, with the bytes that were kept to show.
TEST(TimerFormats, NoiseWithoutAnEndIsBoundedAndUnreadable)
{
    for (const QString& name : serial::timerFormatNames()) {
        if (name == serial::kDefaultTimerFormat)
            continue; // its own rules, tested with the screen's receiver
        const auto format = serial::makeTimerFormat(name);
        // 100 pieces of 50 characters make 5000 without a line end, and none of them may give a
        // message on its own.
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(format->receive(QString(50, QLatin1Char('x'))).isEmpty());
        EXPECT_LE(format->pending().size(), serial::TimerFormat::kMaxLine);
        // The carriage return ends the noise as one line, so exactly one message comes however
        // much was dropped before it.
        const QList<TimerMessage> got = format->receive(QStringLiteral("\r"));
        ASSERT_EQ(got.size(), 1) << name.toStdString();
        EXPECT_EQ(got[0].fault, QStringLiteral("unreadable"));
        EXPECT_TRUE(got[0].timeText.isEmpty());
    }
}

TEST(TimerFormats, BytesAreShownPrintableWithTheRestInHex)
{
    // Printable characters stay as they are; the others become two upper-case hex digits in angle
    // brackets, so a carriage return shows as <0D>.
    EXPECT_EQ(serial::shownBytes(QStringLiteral("Z9") + QChar(0x80) + QStringLiteral("\r\n")),
              QStringLiteral("Z9<80><0D><0A>"));
}

} // namespace
