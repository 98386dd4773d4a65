/*
 * Builds the timer formats by name, converts times for display, and collects the lines of the text
 * formats. receive has cutAtLineEnds split an arrival, adds each piece to buffer_, and at each
 * line end endLine passes the whole line to the subclass's read. buffer_, overlong_ and afterCr_
 * carry an unfinished line from one arrival to the next.
 */
#include "serial/timer_formats/timer_format.h"

#include "serial/timer_formats/marker_format.h"
#include "serial/timer_formats/text_formats.h"

#include <algorithm>
#include <vector>

namespace serial {

namespace {

// Each format once, in the order the configuration offers them; each names itself.
std::vector<std::unique_ptr<TimerFormat>> allFormats()
{
    // Built anew on each call, so a format that makeTimerFormat hands out shares no buffer with
    // another.
    std::vector<std::unique_ptr<TimerFormat>> all;
    all.push_back(std::make_unique<TimerReceiver>());
    all.push_back(std::make_unique<ElapsedFormat>());
    all.push_back(std::make_unique<EyeLetterFormat>());
    all.push_back(std::make_unique<Fixed30Format>());
    all.push_back(std::make_unique<StartNumberFormat>(false));
    all.push_back(std::make_unique<StartNumberFormat>(true));
    return all;
}

} // namespace

QStringList timerFormatNames()
{
    QStringList names;
    for (const auto& format : allFormats())
        names << format->name();
    return names;
}

std::unique_ptr<TimerFormat> makeTimerFormat(const QString& name)
{
    for (auto& format : allFormats())
        if (format->name() == name)
            return std::move(format);
    return nullptr;
}

QString markerDigits(const store::RunTime& time)
{
    // Three integer digits at least: the timer sends hundreds of seconds too.
    QString digits = time.format3().remove(QLatin1Char('.')).rightJustified(6, QLatin1Char('0'));
    // 45.123 becomes "45123", padded "045123", reversed "321540".
    std::reverse(digits.begin(), digits.end());
    return digits;
}

QString timeOfDayText(const store::RunTime& timeOfDay)
{
    // 44090 whole seconds give 12 hours, 734 % 60 = 14 minutes and 50 seconds.
    const std::int64_t ticks = timeOfDay.ticks();
    const std::int64_t seconds = ticks / store::RunTime::kScale;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(ticks % store::RunTime::kScale, 4, 10, QLatin1Char('0'));
}

QString shownBytes(const QString& raw)
{
    QString shown;
    for (const QChar c : raw) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            shown += c;
        else
            shown += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    }
    return shown;
}

std::optional<store::RunTime> clockTime(QStringView hours, QStringView minutes, QStringView seconds,
                                        QStringView fraction)
{
    bool ok[4] = {};
    const int h = hours.toInt(&ok[0]);
    const int m = minutes.toInt(&ok[1]);
    const int s = seconds.toInt(&ok[2]);
    const int f = fraction.toInt(&ok[3]);
    // toInt also reads a minus sign, hence the checks below zero. The size check keeps the index
    // into scale within 0 to 3.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || fraction.size() < 1 || fraction.size() > 4 ||
        h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || f < 0)
        return std::nullopt;
    // A fraction counts by its length: "83" is 83 * 100 = 8300 ticks, the same as "8300".
    static constexpr int scale[] = {1000, 100, 10, 1};
    return store::RunTime::fromTicks((std::int64_t(h) * 3600 + m * 60 + s) *
                                         store::RunTime::kScale +
                                     std::int64_t(f) * scale[fraction.size() - 1]);
}

void setTime(TimerMessage& m, const store::RunTime& time)
{
    m.kind = TimerMessage::Kind::Time;
    m.timeText = time.format3();
    m.digits = markerDigits(time);
}

void setUnreadable(TimerMessage& m)
{
    // The kind stays Time; fault is what marks the message as dropped, and raw is kept.
    m.kind = TimerMessage::Kind::Time;
    m.fault = QStringLiteral("unreadable");
    m.timeText.clear();
    m.digits.clear();
}

void TextLineFormat::clear()
{
    buffer_.clear();
    overlong_ = false;
    afterCr_ = false;
}

void TextLineFormat::endLine(QList<TimerMessage>& out, QChar end)
{
    if (buffer_.isEmpty() && !overlong_)
        return;
    TimerMessage m;
    // A CR LF end shows here as CR alone, because cutAtLineEnds swallows the LF afterwards.
    m.raw = buffer_ + end;
    if (overlong_)
        setUnreadable(m);
    else
        read(buffer_, m);
    out.append(m);
    buffer_.clear();
    overlong_ = false;
}

QList<TimerMessage> TextLineFormat::receive(const QString& chunk)
{
    QList<TimerMessage> messages;
    const auto piece = [this](QStringView text) {
        buffer_ += text;
        // With 250 characters waiting, 10 more make 260 and the oldest 4 go. overlong_ then holds
        // until the line ends, so the remaining tail is not read as a line of its own.
        if (buffer_.size() > kMaxLine) {
            // Noise without an end keeps no more than a line's worth waiting.
            buffer_.remove(0, buffer_.size() - kMaxLine);
            overlong_ = true;
        }
    };
    cutAtLineEnds(chunk, afterCr_, piece, [this, &messages](QChar end) { endLine(messages, end); });
    return messages;
}

} // namespace serial
