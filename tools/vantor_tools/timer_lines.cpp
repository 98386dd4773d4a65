/*
 * Builds the bytes a played timer sends, for two families of formats. Timers that send elapsed
 * times need only finishTimeLine; those that send trips use tripLine at a start and finishLines,
 * which builds on tripLine, at a finish. sendsStarts tells the families apart.
 */
#include "vantor_tools/timer_lines.h"

#include "serial/timer_formats/marker_format.h"
#include "serial/timer_formats/timer_format.h"

namespace tools {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// "12:14:50.8340" with the fraction cut to `decimals` places.
QString clock(const store::RunTime& timeOfDay, int decimals)
{
    return serial::timeOfDayText(timeOfDay).chopped(4 - decimals);
}

} // namespace

bool sendsStarts(const QString& format)
{
    // Names the two exceptions, so any other format name counts as one that sends trips.
    return format != serial::kDefaultTimerFormat && format != u"elapsed";
}

store::RunTime timeOfDayFromMs(qint64 ms)
{
    // The second modulo serves negative input: -1 stays -1, a day more makes 86399999, and ten
    // ticks to the millisecond give 863999990.
    return store::RunTime::fromTicks(((ms % kDayMs) + kDayMs) % kDayMs * 10);
}

QByteArray finishTimeLine(const QString& format, const store::RunTime& time)
{
    if (format == u"elapsed")
        return time.format3().toLatin1() + "\r\n";
    return serial::timerMessage(time.format3()).toLatin1();
}

QByteArray tripLine(const QString& format, bool start, const store::RunTime& timeOfDay, int number)
{
    if (format == u"eye-letter")
        return (start ? "A" : "B") + clock(timeOfDay, 3).remove(u':').remove(u'.').toLatin1() +
               "\r";
    if (format == u"fixed-30")
        return (QStringLiteral("T %1 %2").arg(start ? QStringLiteral("1 ") : QStringLiteral("2 "),
                                              clock(timeOfDay, 4)))
                   .leftJustified(30)
                   .toLatin1() +
               "\r";
    // The number keeps its last four digits: 7 is sent as 0007, 12345 as 2345.
    return QStringLiteral("%1 %2 %3 01\r")
        .arg(number % 10000, 4, 10, QLatin1Char('0'))
        .arg(start ? QStringLiteral("C0") : QStringLiteral("C1"), clock(timeOfDay, 4))
        .toLatin1();
}

QByteArray finishLines(const QString& format, const store::RunTime& start,
                       const store::RunTime& finish, int number)
{
    QByteArray lines = tripLine(format, false, finish, number);
    if (format.startsWith(QLatin1String("start-number"))) {
        store::RunTime run = finish - start;
        // A run over midnight comes out negative: from 23:59:50 to 00:00:20 is -86370 s, and
        // adding a day gives 30 s.
        if (run < store::RunTime())
            run = run + store::RunTime::fromTicks(kDayMs * 10);
        lines += QStringLiteral("%1 RT %2 01\r")
                     .arg(number % 10000, 4, 10, QLatin1Char('0'))
                     .arg(clock(run, 4))
                     .toLatin1();
    }
    return lines;
}

} // namespace tools
