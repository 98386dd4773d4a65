#include "serial/timer_formats/marker_format.h"

#include "store/run_time.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace serial {

namespace {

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
    // Bytes arrive one receive event at a time; what follows the last end may be the start of
    // the next message: it waits.
    cutAtLineEnds(
        chunk, afterCr_, [this](QStringView piece) { keep(piece); },
        [this, &messages](QChar end) { endLine(messages, end); });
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
    return QString(TimerReceiver::kMarker) + markerDigits(store::RunTime::fromText(seconds)) + end;
}

} // namespace serial
