#pragma once

#include <QString>
#include <cstdint>

namespace store {

// The numeric value of a text, as every box is read as a number: leading blanks skipped, an
// optional sign, digits with at most one "." (blanks inside the number are skipped too);
// everything from the first other character on is ignored. An empty or non-numeric text is 0.
double numericValue(QStringView text);

// Whole-number rounding, halves to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
std::int64_t roundHalfEven(double value);

// Shortest decimal text of a number: 0, 45.1, 999.999 (at most four decimals are kept).
QString shortestNumber(double value);

// Removes leading and trailing blanks (spaces only, not tabs).
QString trimBlanks(const QString& text);
// The same as a view into the text, for loops that compare many texts without copying them.
QStringView trimmedBlanks(QStringView text);

// Trims `text` (in place) and fills it with blanks to `width`: after the text when leftAlign,
// before it otherwise. Returns the result, which is also left in `text`. A trimmed text longer
// than `width` throws std::invalid_argument and leaves `text` trimmed.
QString PadField(QString& text, int width, bool leftAlign);

// A key part as the store keeps it: trimmed, cut to `width` characters (a longer text is cut,
// never refused) and filled with blanks to the width, like PadField.
QString keyText(const QString& text, int width, bool leftAlign);

// The key parts of an entry: the car number right-aligned in four characters ("  12"), the
// class left-aligned in four ("ES  ").
QString carNumberKey(const QString& text);
QString classKey(const QString& text);

} // namespace store
