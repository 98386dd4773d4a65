/*
 * Turns texts into numbers and blank-padded keys, and numbers back into texts. Keys take one path:
 * carNumberKey and classKey choose the width and the side, keyText trims and cuts, and PadField
 * fills with blanks. All trimming rests on trimmedBlanks, so a blank means a space in every one of
 * them.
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
    // 9.0e18 lies just under the largest 64-bit integer, about 9.22e18, so the casts below stay in
    // range; infinities end here too.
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
    // The cut comes first, so PadField does not refuse the text for its length. A cut that ends in
    // a blank is trimmed again there: "123 5" at width 4 becomes "123 " and, right-aligned, "
    // 123".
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

} // namespace store
