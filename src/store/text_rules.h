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

// Control characters (U+0000 to U+001F, U+007F to U+009F: NUL, BEL, BS, TAB, LF, ESC, ...) have
// no place in a stored text: a NUL cuts it short for every C program that reads it back (the
// sqlite3 tool among them), and written to a terminal the others are commands to it.
inline bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}
// The position of the first control character of the text, or -1.
qsizetype firstControl(QStringView text);
// A control character as a message names it: "a NUL byte", "a control character (ESC)".
QString describeControl(QChar c);

// The text as output that may reach a terminal writes it: each control character as \xHH
// (ESC as \x1b) and each backslash as \\, so that a stored text can neither command the
// terminal nor be taken for another.
QString visibleText(QStringView text);

} // namespace store
