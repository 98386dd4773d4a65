/*
 * Converts serial line settings between their text form and LineSettings. parseSettings checks the
 * four fields from left to right and gives up at the first bad one, so a caller never gets a
 * half-filled result; formatSettings writes the fields back in the same order.
 */
#include "serial/line_settings.h"

#include <QStringList>

namespace serial {

namespace {

// Speeds above this are no serial line we could drive; it also keeps the value in an int.
constexpr qint64 kMaxBaudRate = 4'000'000;

std::optional<int> parsePlainNumber(const QString& text)
{
    // Nine digits at most, 999,999,999, fit an int, so toInt cannot overflow. Signs, decimal
    // points and inner blanks are refused below, but leading zeros pass.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toInt();
}

} // namespace

std::optional<LineSettings> parseSettings(const QString& text)
{
    const QStringList fields = text.split(u',');
    // The split keeps empty fields: "9600,,8,1" has four and fails at the parity, while a comma at
    // the end makes five and fails here.
    if (fields.size() != 4)
        return std::nullopt;

    LineSettings s;
    const auto baud = parsePlainNumber(fields[0].trimmed());
    if (!baud || *baud <= 0 || *baud > kMaxBaudRate)
        return std::nullopt;
    s.baudRate = *baud;

    const QString parity = fields[1].trimmed().toUpper();
    if (parity == u"N")
        s.parity = Parity::None;
    else if (parity == u"E")
        s.parity = Parity::Even;
    else if (parity == u"O")
        s.parity = Parity::Odd;
    else if (parity == u"M")
        s.parity = Parity::Mark;
    else if (parity == u"S")
        s.parity = Parity::Space;
    else
        return std::nullopt;

    const auto data = parsePlainNumber(fields[2].trimmed());
    if (!data || *data < 5 || *data > 8)
        return std::nullopt;
    s.dataBits = *data;

    const QString stop = fields[3].trimmed();
    // Compared as text, not as a number, so "1.0" and "2.0" are refused.
    if (stop == u"1")
        s.stopBits = StopBits::One;
    else if (stop == u"1.5")
        s.stopBits = StopBits::OneAndHalf;
    else if (stop == u"2")
        s.stopBits = StopBits::Two;
    else
        return std::nullopt;
    return s;
}

QString formatSettings(const LineSettings& s)
{
    QChar parity = u'N';
    switch (s.parity) {
    case Parity::None:
        parity = u'N';
        break;
    case Parity::Even:
        parity = u'E';
        break;
    case Parity::Odd:
        parity = u'O';
        break;
    case Parity::Mark:
        parity = u'M';
        break;
    case Parity::Space:
        parity = u'S';
        break;
    }
    QString stop;
    switch (s.stopBits) {
    case StopBits::One:
        stop = QStringLiteral("1");
        break;
    case StopBits::OneAndHalf:
        stop = QStringLiteral("1.5");
        break;
    case StopBits::Two:
        stop = QStringLiteral("2");
        break;
    }
    // No ranges are checked here: a baud rate of 0 is written as "0,N,8,1", which parseSettings
    // refuses. Settings within its limits read back equal.
    return QStringLiteral("%1,%2,%3,%4").arg(s.baudRate).arg(parity).arg(s.dataBits).arg(stop);
}

} // namespace serial
