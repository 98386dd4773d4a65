#include "store/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace store::detail {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads a sign and digits with at most one "." from text[i] on, up to `end`; blanks inside
// the number are skipped when `skipBlanks`. Returns where reading stopped.
qsizetype scanNumber(QStringView text, qsizetype i, qsizetype end, bool skipBlanks, Decimal& d)
{
    // A sign counts only in front of the first digit or point; further on it ends the number.
    if (i < end && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        d.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool point = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (skipBlanks && c == QLatin1Char(' '))
            continue;
        if (isDigit(c)) {
            // The point itself is not stored: "12.50" becomes the digits "1250" with fracDigits 2.
            d.digits += static_cast<char>(c.unicode());
            d.anyDigit = true;
            if (point)
                ++d.fracDigits;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    return i;
}

} // namespace

// Text after the number is no error: " 1 2.5x" gives the digits "125" with one fraction digit.
// Text without a number gives anyDigit false.
Decimal scanLeadingNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    Decimal d;
    scanNumber(text, i, text.size(), true, d);
    return d;
}

bool parseWholeNumber(QStringView text, Decimal& out)
{
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    while (n > i && text[n - 1] == QLatin1Char(' '))
        --n;
    Decimal d;
    // The scan must reach the trimmed end, so "12 3" is refused at its inner blank. A lone "-" or
    // "." reaches the end but has no digit. On false, out is left as it was.
    if (scanNumber(text, i, n, false, d) != n || !d.anyDigit)
        return false;
    out = std::move(d);
    return true;
}

std::int64_t scaledHalfEven(const Decimal& d, int places)
{
    const std::string& all = d.digits;
    // Digits kept: everything up to `places` fraction digits; missing places count as zeros.
    const qsizetype cut = static_cast<qsizetype>(all.size()) - d.fracDigits + places;
    std::int64_t value = 0;
    bool saturated = false;
    const auto push = [&](int digit) {
        if (saturated)
            return;
        // Tests whether value * 10 + digit would pass kSaturate without computing it, so the
        // product itself cannot overflow.
        if (value > (kSaturate - digit) / 10) {
            saturated = true;
            value = kSaturate;
            return;
        }
        value = value * 10 + digit;
    };
    // Places beyond the stored digits are filled with zeros: "7" at 3 places gives 7000.
    for (qsizetype i = 0; i < cut; ++i)
        push(i < static_cast<qsizetype>(all.size()) ? all[static_cast<size_t>(i)] - '0' : 0);
    if (!saturated && cut >= 0 && cut < static_cast<qsizetype>(all.size())) {
        const int first = all[static_cast<size_t>(cut)] - '0';
        bool restNonZero = false;
        for (size_t i = static_cast<size_t>(cut) + 1; i < all.size(); ++i)
            if (all[i] != '0') {
                restNonZero = true;
                break;
            }
        // At 3 places 1.2345 keeps 1234 and drops an exact half; 1234 is even and stays. 1.2355
        // keeps 1235, which is odd, and becomes 1236. A non-zero digit after the 5 rounds up in
        // either case.
        if (first > 5 || (first == 5 && (restNonZero || (value % 2) != 0)))
            value = value < kSaturate ? value + 1 : value;
    } else if (cut < 0) {
        value = 0; // the number is far below the last kept place
    }
    // The sign is applied after rounding, so a number and its negative round to the same size.
    return d.negative ? -value : value;
}

double toDouble(const Decimal& d)
{
    if (!d.anyDigit)
        return 0.0;
    std::string s;
    s.reserve(d.digits.size() + 3);
    const size_t intLen = d.digits.size() - static_cast<size_t>(d.fracDigits);
    // Text such as ".5" has no integer digits, so a zero is put in front.
    if (intLen == 0)
        s += '0';
    s.append(d.digits, 0, intLen);
    if (d.fracDigits > 0) {
        s += '.';
        s.append(d.digits, intLen, std::string::npos);
    }
    double value = 0.0;
    // from_chars ignores the locale, so the point is read as a point everywhere.
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range either way: a number with a non-zero integer digit is too large, one
        // without is too small, and too small a number is 0.
        const auto intEnd = d.digits.begin() + static_cast<std::ptrdiff_t>(intLen);
        const bool large = std::any_of(d.digits.begin(), intEnd, [](char c) { return c != '0'; });
        value = large ? HUGE_VAL : 0.0;
    }
    if (value == 0.0)
        return 0.0; // no negative zero
    return d.negative ? -value : value;
}

Decimal shortestDecimal(double value)
{
    // Fixed notation of a double can take more than 300 characters, for very large and very small
    // values alike. If the conversion failed, the loop below would run over nothing and give a
    // number without digits.
    char buf[512];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    Decimal d;
    bool point = false;
    for (const char* p = buf; p < (result.ec == std::errc() ? result.ptr : buf); ++p) {
        if (*p == '-')
            d.negative = true;
        else if (*p == '.')
            point = true;
        else {
            d.digits += *p;
            d.anyDigit = true;
            if (point)
                ++d.fracDigits;
        }
    }
    return d;
}

} // namespace store::detail
