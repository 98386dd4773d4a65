/*
 * Turns one line of the start-number timer into a message: the pattern splits it into fields,
 * clockTime builds the time, and the channel together with runTimes_ decides whether the line
 * counts or is just shown.
 */
#include "serial/timer_formats/text_formats.h"

#include <QRegularExpression>

namespace serial {

void StartNumberFormat::read(const QString& line, TimerMessage& m) const
{
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,4})\\s+(C\\d|RT)\\s+(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{1,4})(?:"
                       "\\s+\\d{1,2})?\\s*$"));
    const QRegularExpressionMatch s = shape.match(line);
    const auto time = s.hasMatch() ? clockTime(s.capturedView(3), s.capturedView(4),
                                               s.capturedView(5), s.capturedView(6))
                                   : std::nullopt;
    if (!time) {
        setUnreadable(m);
        return;
    }
    m.number = s.captured(1);
    m.channel = s.captured(2);
    // An RT time is a duration, so it leaves timeOfDay alone.
    if (m.channel == u"RT") {
        if (runTimes_) {
            setTime(m, *time);
            return;
        }
        m.kind = TimerMessage::Kind::Status;
        m.status = QStringLiteral("run time of %1: %2").arg(m.number, time->format3());
        return;
    }
    m.timeOfDay = *time;
    // In run-time mode C0 and C1 fall through to the status text below, as C2 does in either mode:
    // "0012 C2 at 12:14:50.8340".
    if (!runTimes_ && (m.channel == u"C0" || m.channel == u"C1")) {
        m.kind = m.channel == u"C0" ? TimerMessage::Kind::Start : TimerMessage::Kind::Finish;
        return;
    }
    m.kind = TimerMessage::Kind::Status;
    m.status = QStringLiteral("%1 %2 at %3").arg(m.number, m.channel, timeOfDayText(m.timeOfDay));
}

} // namespace serial
