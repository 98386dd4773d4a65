#pragma once

// Exact decimal reading and rounding shared by the run-time type, the text rules and the
// cursors' field conversions. Not part of the public store interface.

#include <QStringView>
#include <cstdint>
#include <string>

namespace store::detail {

// A decimal number as its digits: value = (negative ? -1 : 1) * digits * 10^-fracDigits.
struct Decimal
{
    bool negative = false;
    std::string digits; // integer digits followed by fraction digits, ASCII
    int fracDigits = 0;
    bool anyDigit = false;
};

// The leading number of a text as a box is read: blanks (spaces) skipped wherever they stand,
// an optional sign, digits with at most one "."; reading stops at the first other character.
Decimal scanLeadingNumber(QStringView text);

// The whole text, blanks around it allowed, must be one number (sign, digits, at most one
// "."); false otherwise. Used where a value is converted for a numeric column.
bool parseWholeNumber(QStringView text, Decimal& out);

// Rounds to `places` decimals, halves to even, and gives the scaled integer, saturated to
// +-kSaturate so that a sum of two results cannot overflow.
constexpr std::int64_t kSaturate = INT64_MAX / 2;
std::int64_t scaledHalfEven(const Decimal& d, int places);

// The nearest double of the decimal.
double toDouble(const Decimal& d);

// The shortest decimal that reads back as `value` (finite values only).
Decimal shortestDecimal(double value);

} // namespace store::detail
