#include "serial/timer_formats/text_formats.h"

#include <QRegularExpression>

namespace serial {

void ElapsedFormat::read(const QString& line, TimerMessage& m) const
{
    // A lane or channel letter may stand before the time, with or without a blank.
    static const QRegularExpression time(QStringLiteral(
        "^\\s*(?:([A-Za-z])[ :]*)?(\\d{1,3}(?:\\.\\d{1,4})?|\\.\\d{1,4})\\s*([*+]?)\\s*$"));
    static const QRegularExpression cancel(
        QStringLiteral("^\\s*(?:([A-Za-z])\\s+)?(RESET|IGNORE|CLEAR)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch c = cancel.match(line); c.hasMatch()) {
        m.kind = TimerMessage::Kind::Cancel;
        m.channel = c.captured(1);
        return;
    }
    const QRegularExpressionMatch t = time.match(line);
    if (!t.hasMatch()) {
        setUnreadable(m);
        return;
    }
    m.channel = t.captured(1);
    const store::RunTime value = store::RunTime::fromText(t.captured(2));
    if (!t.captured(3).isEmpty()) {
        // The clock still runs: what it shows is no finish.
        m.kind = TimerMessage::Kind::Running;
        m.timeText = value.format3();
        return;
    }
    setTime(m, value);
}

} // namespace serial
