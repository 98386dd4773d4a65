/*
 * Reads lines of at most 30 characters: "S " lines become status text, "T " lines a channel with a
 * time of day. Channels 1 and M1 mean start, 2 and M2 finish, and other channels are only reported
 * as status.
 */
#include "serial/timer_formats/text_formats.h"

#include <QRegularExpression>

namespace serial {

void Fixed30Format::read(const QString& line, TimerMessage& m) const
{
    // Blanks pad the line to its 30 columns; some timers leave them off.
    static const QRegularExpression trip(
        QStringLiteral("^T (M?\\d|\\d |\\s\\d) (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{4})\\s*$"));
    // A longer "S " line falls through and ends up unreadable, since the length is checked again
    // before matching.
    if (line.startsWith(QLatin1String("S ")) && line.size() <= 30) {
        m.kind = TimerMessage::Kind::Status;
        m.status = shownBytes(line.sliced(2).trimmed());
        return;
    }
    const QRegularExpressionMatch t =
        line.size() <= 30 ? trip.match(line) : QRegularExpressionMatch();
    const auto time = t.hasMatch() ? clockTime(t.capturedView(2), t.capturedView(3),
                                               t.capturedView(4), t.capturedView(5))
                                   : std::nullopt;
    if (!time) {
        setUnreadable(m);
        return;
    }
    // The pattern lets a one-digit channel be padded on either side, so "1 " and " 1" both trim to
    // "1".
    m.channel = t.captured(1).trimmed();
    m.timeOfDay = *time;
    if (m.channel == u"1" || m.channel == u"M1") {
        m.kind = TimerMessage::Kind::Start;
    } else if (m.channel == u"2" || m.channel == u"M2") {
        m.kind = TimerMessage::Kind::Finish;
    } else {
        m.kind = TimerMessage::Kind::Status;
        m.status = QStringLiteral("channel %1 at %2").arg(m.channel, timeOfDayText(*time));
    }
}

} // namespace serial
