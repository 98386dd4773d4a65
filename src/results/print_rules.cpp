/*
 * Builds a printed line in current_, and tab moves it to done_ when the wanted column is already
 * passed.
 */
#include "results/print_rules.h"

#include "store/text_rules.h"

namespace results {

PrintLine& PrintLine::text(const QString& item)
{
    current_ += item;
    return *this;
}

PrintLine& PrintLine::number(int value)
{
    current_ += value < 0 ? QLatin1Char('-') : QLatin1Char(' ');
    // Widened before negating, since the lowest int has no positive counterpart in int.
    current_ += QString::number(value < 0 ? -qint64(value) : qint64(value));
    current_ += QLatin1Char(' ');
    return *this;
}

PrintLine& PrintLine::tab(int column)
{
    if (column < 1)
        column = 1;
    // With "AB" the position is 3: tab(3) adds nothing, tab(5) adds two blanks, tab(2) starts a
    // new line with one blank.
    if (position() > column) {
        done_ << current_;
        current_.clear();
    }
    if (position() < column)
        current_.resize(column - 1, QLatin1Char(' '));
    return *this;
}

QStringList PrintLine::lines() const
{
    QStringList out = done_;
    out << current_;
    return out;
}

QString rightAligned(const QString& text, int width)
{
    QString t = text;
    return store::PadField(t, width, false);
}

QString leftAligned(const QString& text, int width)
{
    QString t = text;
    return store::PadField(t, width, true);
}

} // namespace results
