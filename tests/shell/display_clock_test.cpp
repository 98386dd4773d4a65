// The clock on the big display: its two messages and their sending on a line of any screen.
#include "serial/scripted_link.h"
#include "shell/clock.h"
#include "shell/display_clock.h"

#include <gtest/gtest.h>

namespace {

// Seconds are cut off, not rounded: 14:05:59 gives 1405 and, read backwards, 5041, and the last
// millisecond of the day is still 2359. Hours and minutes keep their leading zeros, so each
// message has four digits after its first character.
TEST(DisplayClock, HoursAndMinutesReversedThenInReadingOrder)
{
    const struct
    {
        QTime time;
        const char* reversed;
        const char* reading;
    } cases[] = {
        {QTime(9, 7), "7090", "0907"},
        {QTime(14, 5, 59), "5041", "1405"},
        {QTime(0, 0), "0000", "0000"},
        {QTime(23, 59, 59, 999), "9532", "2359"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(shell::clockFrames(c.time), QStringList({QChar(146) + QLatin1String(c.reversed),
                                                           QChar(148) + QLatin1String(c.reading)}));
    }
}

class ClockOnALine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed 14:05 makes the bytes predictable. The clock is shared by the process, so the
        // former one is kept and put back in TearDown().
        previous_ = shell::setClock([] { return QDateTime(QDate(2026, 6, 14), QTime(14, 5)); });
        link.setPortOpen(true);
    }
    void TearDown() override { shell::setClock(std::move(previous_)); }

    serial::ScriptedLink link;

private:
    shell::ClockFunction previous_;
};

TEST_F(ClockOnALine, SendsBothMessagesAsBytesWithTheirLineEnds)
{
    shell::sendClock(link);
    // The leading characters 146 and 148 go out as the single bytes 0x92 and 0x94. The line ends
    // are added in sending; clockFrames() gives none.
    EXPECT_EQ(link.writes(), QList<QByteArray>({"\x92"
                                                "5041\r\n",
                                                "\x94"
                                                "1405\r\n"}));
}

TEST_F(ClockOnALine, ClosedOrRefusingLineShowsNoClockAndNoFailure)
{
    link.setWriteFails(true);
    EXPECT_NO_THROW(shell::sendClock(link));
    link.setWriteFails(false);
    // The second case is a line that is closed, where the first was open and refused the write.
    link.setPortOpen(false);
    EXPECT_NO_THROW(shell::sendClock(link));
    EXPECT_TRUE(link.written().isEmpty());
}

} // namespace
