/*
 * Turns numbers and short texts into the fixed forms used for keys and messages. Keys are trimmed
 * of blanks, cut to a width and padded on one side, so that texts differing only in outer blanks
 * give the same key. Numbers are rounded or written with explicit answers for NaN and very large
 * values. Control characters are found, named or escaped for display.
 */
#include "store/text_rules.h"

#include "store/decimal.h"
#include "store/run_time.h"

#include <cmath>
#include <stdexcept>

namespace store {

double numericValue(QStringView text)
{
    return detail::toDouble(detail::scanLeadingNumber(text));
}

std::int64_t roundHalfEven(double value)
{
    if (std::isnan(value))
        return 0;
    // Kept below the largest 64-bit integer, about 9.22e18, so the cast cannot overflow;
    // infinities are caught here too. Below it, 2.5 gives 2 and 3.5 gives 4.
    constexpr double limit = 9.0e18;
    if (value >= limit)
        return static_cast<std::int64_t>(limit);
    if (value <= -limit)
        return -static_cast<std::int64_t>(limit);
    // The default floating-point rounding mode rounds halves to even.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

QString shortestNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("0");
    if (std::fabs(value) < 1e14)
        return RunTime::fromSeconds(value).shortest();
    return QString::number(value, 'f', 0);
}

// The result points into the caller's text, which must outlive it. Only the space character is
// dropped; tabs stay.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString trimBlanks(const QString& text)
{
    const QStringView t = trimmedBlanks(text);
    if (t.size() == text.size())
        return text;
    return t.toString();
}

// Changes `text` in place as well as returning it; when it throws, `text` is already trimmed. At
// width 4, "7" becomes "7   " left aligned and "   7" otherwise.
QString PadField(QString& text, int width, bool leftAlign)
{
    text = trimBlanks(text);
    const qsizetype n = text.size();
    if (n > width)
        throw std::invalid_argument("PadField: \"" + text.toStdString() + "\" is longer than " +
                                    std::to_string(width) + " characters");
    if (n < width) {
        const QString blanks(width - n, QLatin1Char(' '));
        text = leftAlign ? text + blanks : blanks + text;
    }
    return text;
}

QString keyText(const QString& text, int width, bool leftAlign)
{
    // Cutting first keeps PadField from throwing for a width of 0 or more. The cut may leave a
    // blank at the end, which PadField trims: "123 5" at width 4, right aligned, gives " 123".
    QString t = trimBlanks(text).left(width);
    return PadField(t, width, leftAlign);
}

QString carNumberKey(const QString& text)
{
    return keyText(text, 4, false);
}

QString classKey(const QString& text)
{
    return keyText(text, 4, true);
}

qsizetype firstControl(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isControl(text[i]))
            return i;
    return -1;
}

QString describeControl(QChar c)
{
    static const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "TAB", "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    const char16_t u = c.unicode();
    if (u == 0)
        return QStringLiteral("a NUL byte");
    const QString name = u < 0x20    ? QString::fromLatin1(kNames[u])
                         : u == 0x7f ? QStringLiteral("DEL")
                                     : QStringLiteral("U+%1").arg(int(u), 4, 16, QLatin1Char('0'));
    return QStringLiteral("a control character (%1)").arg(name.toUpper());
}

QString visibleText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Backslashes are doubled so that an escape can be told from typed text: a tab shows as
        // \x09, while the four typed characters \x09 show as \\x09.
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (isControl(c))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace store
