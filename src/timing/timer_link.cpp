#include "timing/timer_link.h"

#include "store/run_time.h"
#include "store/text_rules.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace timing {

namespace {

const QChar kLineFeed = QChar(10);
const QChar kReturn = QChar(13);
constexpr QChar kRunMarker = QChar(0x88);

// The time that timer digits stand for; none for a value beyond what a run time can hold.
std::optional<store::RunTime> digitsTime(const QString& digits)
{
    QString reversed = digits;
    std::reverse(reversed.begin(), reversed.end());
    // Read exactly, not through a double: a long garbled number keeps every digit it shows.
    const store::RunTime time = store::RunTime::fromText(reversed, -3);
    // A value beyond what a run time can hold comes back saturated; shown, it would be a
    // made-up time that Accept files.
    static const store::RunTime high = store::RunTime::fromSeconds(HUGE_VAL);
    static const store::RunTime low = store::RunTime::fromSeconds(-HUGE_VAL);
    if (time >= high || time <= low)
        return std::nullopt;
    return time;
}

} // namespace

void TimerReceiver::keep(QStringView piece)
{
    // Only the end of a line can be a message: its last kMaxLine characters, from the last
    // marker among them on. Whatever lies before cannot become part of one: a marker starts a
    // new message, and one begun before it that never got its end (the cable was pulled half
    // way) is dropped with the noise.
    const bool hadMarker = !buffer_.isEmpty();
    if (piece.size() >= kMaxLine)
        buffer_ = piece.last(kMaxLine).toString();
    else
        buffer_ += piece;
    if (buffer_.size() > kMaxLine)
        buffer_.remove(0, buffer_.size() - kMaxLine);
    const qsizetype marker = buffer_.lastIndexOf(kMarker);
    buffer_.remove(0, marker < 0 ? buffer_.size() : marker);
    // Every marker of the line so far lies before its last kMaxLine characters.
    if (buffer_.isEmpty() && (hadMarker || piece.contains(kMarker)))
        lostMarker_ = true;
}

void TimerReceiver::endLine(QList<TimerMessage>& out, QChar end)
{
    if (buffer_.isEmpty()) {
        // A line without a marker is noise, or a message whose marker was lost: nothing to
        // tell. One whose marker lies too far back was a message, far too long.
        if (lostMarker_) {
            TimerMessage m;
            m.fault = QStringLiteral("overlong");
            out.append(m);
        }
        lostMarker_ = false;
        return;
    }
    TimerMessage m;
    m.raw = buffer_ + end;
    m.digits = buffer_.sliced(1);
    if (m.raw.size() > kMaxMessage)
        m.fault = QStringLiteral("overlong");
    else
        m.fault = timerDigitsFault(m.digits);
    if (m.fault.isEmpty())
        m.timeText = timerDigitsToTime(m.digits);
    out.append(m);
    buffer_.clear();
    lostMarker_ = false;
}

void TimerReceiver::clear()
{
    buffer_.clear();
    lostMarker_ = false;
    afterCr_ = false;
}

QList<TimerMessage> TimerReceiver::receive(const QString& chunk)
{
    QList<TimerMessage> messages;
    // Bytes arrive one receive event at a time; a CR or an LF ends a message, and the LF of a
    // CR LF only ends the one its CR ended, also when it comes in the next arrival.
    QStringView rest(chunk);
    while (!rest.isEmpty()) {
        if (afterCr_) {
            afterCr_ = false;
            if (rest.front() == kLineFeed) {
                rest = rest.sliced(1);
                continue;
            }
        }
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != kLineFeed && rest[end] != kReturn)
            ++end;
        if (end == rest.size()) {
            // What follows the last end may be the start of the next message: it waits.
            keep(rest);
            break;
        }
        keep(rest.first(end));
        const QChar endChar = rest[end];
        rest = rest.sliced(end + 1);
        endLine(messages, endChar);
        afterCr_ = endChar == kReturn;
    }
    return messages;
}

QString timerDigitsFault(const QString& digits)
{
    bool anyDigit = false;
    for (const QChar c : digits) {
        if (c >= u'0' && c <= u'9')
            anyDigit = true;
        else if (c != u' ')
            return QStringLiteral("garbled");
    }
    if (!anyDigit)
        return QStringLiteral("garbled");
    return digitsTime(digits) ? QString() : QStringLiteral("garbled");
}

QString timerDigitsToTime(const QString& digits)
{
    const std::optional<store::RunTime> time = digitsTime(digits);
    return (time ? *time : store::RunTime()).format3();
}

QString timerMessage(const QString& seconds, const QString& end)
{
    const store::RunTime time = store::RunTime::fromText(seconds);
    // Three integer digits at least: the timer sends hundreds of seconds too.
    QString digits = time.format3().remove(QLatin1Char('.')).rightJustified(6, QLatin1Char('0'));
    std::reverse(digits.begin(), digits.end());
    return QString(TimerReceiver::kMarker) + digits + end;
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
