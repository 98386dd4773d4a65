#include "timing/timer_link.h"

#include "store/run_time.h"
#include "store/text_rules.h"

#include <algorithm>
#include <cmath>

namespace timing {

namespace {

const QChar kLineFeed = QChar(10);
const QString kLineEnd = QStringLiteral("\r\n");
constexpr QChar kRunMarker = QChar(0x88);

} // namespace

void TimerReceiver::keep(QStringView piece)
{
    // Only the end of a line can be a message: its last kMaxLine characters, from the first
    // marker among them on. Whatever lies before cannot become part of one.
    if (piece.size() >= kMaxLine)
        buffer_ = piece.last(kMaxLine).toString();
    else
        buffer_ += piece;
    if (buffer_.size() > kMaxLine)
        buffer_.remove(0, buffer_.size() - kMaxLine);
    const qsizetype marker = buffer_.indexOf(kMarker);
    buffer_.remove(0, marker < 0 ? buffer_.size() : marker);
}

QList<TimerMessage> TimerReceiver::receive(const QString& chunk)
{
    QList<TimerMessage> messages;
    // Bytes arrive one receive event at a time; only an LF can end a message.
    QStringView rest(chunk);
    qsizetype lineFeed;
    while ((lineFeed = rest.indexOf(kLineFeed)) >= 0) {
        keep(rest.first(lineFeed + 1));
        rest = rest.sliced(lineFeed + 1);
        // A line without a marker is noise or a message whose marker was lost; one whose LF
        // has no CR before it cannot tell where its digits end.
        if (buffer_.endsWith(kLineEnd)) {
            TimerMessage message;
            message.digits = buffer_.sliced(1, buffer_.size() - 1 - kLineEnd.size());
            message.timeText = timerDigitsToTime(message.digits);
            messages.append(message);
        }
        buffer_.clear();
    }
    // What follows the last LF may be the start of the next message: it waits.
    keep(rest);
    return messages;
}

QString timerDigitsToTime(const QString& digits)
{
    QString reversed = digits;
    std::reverse(reversed.begin(), reversed.end());
    // Read exactly, not through a double: a long garbled number keeps every digit it shows.
    const store::RunTime time = store::RunTime::fromText(reversed, -3);
    // A value beyond what a run time can hold comes back saturated; shown, it would be a
    // made-up time that Accept files, so garbled digits of that size read as no time.
    static const store::RunTime high = store::RunTime::fromSeconds(HUGE_VAL);
    static const store::RunTime low = store::RunTime::fromSeconds(-HUGE_VAL);
    if (time >= high || time <= low)
        return store::RunTime().format3();
    return time.format3();
}

QString timerMessage(const QString& seconds)
{
    const store::RunTime time = store::RunTime::fromText(seconds);
    // Three integer digits at least: the timer sends hundreds of seconds too.
    QString digits = time.format3().remove(QLatin1Char('.')).rightJustified(6, QLatin1Char('0'));
    std::reverse(digits.begin(), digits.end());
    return QString(TimerReceiver::kMarker) + digits + kLineEnd;
}

QString timerEchoFrame(const QString& digits)
{
    return QString(TimerReceiver::kMarker) + digits;
}

QString displayDigits(const QString& timeText)
{
    // A short text gives fewer than seven characters; left and right then overlap, which
    // still gives six characters.
    const QString padded = (QStringLiteral("000") + timeText).right(7);
    QString six = padded.left(3) + padded.right(3);
    std::reverse(six.begin(), six.end());
    return six;
}

QString acceptedRunFrame(const QString& runTime, int classPlace, const QString& bestTime)
{
    // The display has three places for the class position.
    const int place = std::clamp(classPlace, 0, 999);
    return QString(kRunMarker) + displayDigits(runTime) +
           QString::number(place).rightJustified(3, QLatin1Char(' ')) + displayDigits(bestTime);
}

} // namespace timing
