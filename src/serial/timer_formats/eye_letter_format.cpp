/*
 * Reads lines whose first letter tells what they are: A and B carry a time of day and become start
 * and finish, while other ASCII letters become status texts.
 */
#include "serial/timer_formats/text_formats.h"

namespace serial {

void EyeLetterFormat::read(const QString& line, TimerMessage& m) const
{
    // An empty line gives a null character, which is no letter, so it is unreadable and sliced(1)
    // below always has a character to skip.
    const QChar letter = line.isEmpty() ? QChar() : line.front();
    if (!letter.isLetter() || letter.unicode() > 0x7f) {
        setUnreadable(m);
        return;
    }
    m.channel = QString(letter).toUpper();
    const QString rest = line.sliced(1).trimmed();
    if (m.channel == u"A" || m.channel == u"B") {
        // The untrimmed line must be exactly 10 characters: "A102030456" splits into 10, 20, 30
        // and 456.
        const auto time =
            line.size() == 10
                ? clockTime(QStringView(line).sliced(1, 2), QStringView(line).sliced(3, 2),
                            QStringView(line).sliced(5, 2), QStringView(line).sliced(7, 3))
                : std::nullopt;
        if (!time) {
            setUnreadable(m);
            return;
        }
        m.kind = m.channel == u"A" ? TimerMessage::Kind::Start : TimerMessage::Kind::Finish;
        m.timeOfDay = *time;
        return;
    }
    m.kind = TimerMessage::Kind::Status;
    if (m.channel == u"L")
        m.status = QStringLiteral("low battery");
    else if (m.channel == u"S")
        m.status = QStringLiteral("signal lost");
    else if (m.channel == u"E")
        m.status = QStringLiteral("error %1").arg(rest);
    else
        m.status = QStringLiteral("status %1").arg(shownBytes(line.trimmed()));
}

} // namespace serial
