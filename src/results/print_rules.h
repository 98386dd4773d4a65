#pragma once

#include <QString>
#include <QStringList>

namespace results {

// How printed output and the result text files lay out a line: items one after the other
// with nothing between them; a number in number form (a blank or a minus sign, the digits, a
// blank); Tab(n) moves to column n (counted from 1), filling with blanks; when the position
// is already past column n the line is ended and printing goes on at column n of a new line.
//
//   PrintLine().number(1).text("t").tab(5).text(carNumb)...
//
// One PrintLine may so become several physical lines.
class PrintLine
{
public:
    PrintLine() = default;
    explicit PrintLine(const QString& text) { this->text(text); }

    PrintLine& text(const QString& item);
    // Number form: " 12 ", "-3 ".
    PrintLine& number(int value);
    PrintLine& tab(int column);

    // The physical lines, without line ends.
    QStringList lines() const;
    // The column the next item would start at.
    int position() const { return int(current_.size()) + 1; }

    // The line that holds one blank, as blank lines are printed.
    static PrintLine blank() { return PrintLine(QStringLiteral(" ")); }

private:
    QStringList done_;
    QString current_;
};

// Text right-aligned in `width` (blanks before it) after trimming, as the reports align times.
// Throws std::invalid_argument when the trimmed text is longer than the width.
QString rightAligned(const QString& text, int width);
// Left-aligned in `width` (blanks after it), the same failure.
QString leftAligned(const QString& text, int width);

} // namespace results
