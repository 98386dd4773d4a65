// Field: reading a column of the row in hand as text, time, number or flag, and writing a value
// into the pending row, each converted to the column's type or refused in the crew's words.
#include "store/recordset.h"

#include "store/decimal.h"
#include "store/recordset_impl.h"
#include "store/refusals.h"
#include "store/text_rules.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace store {

using Cell = detail::Cell;

namespace {

// Counts a surrogate pair once by leaving out its second half: a letter followed by one emoji has
// size 3 but counts as 2.
qsizetype codePoints(const QString& s)
{
    qsizetype n = s.size();
    for (QChar c : s)
        if (c.isLowSurrogate())
            --n;
    return n;
}

// A value outside the range of int stops at the nearest limit and does not wrap round.
int clampInt(std::int64_t v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// Whole seconds of a tick count, halves to even.
std::int64_t wholeHalfEven(std::int64_t ticks)
{
    // With 10000 ticks to the second, 25000 gives q = 2 and an exact half, and stays 2 because 2
    // is even; 35000 goes to 4. The direction is taken from ticks and not from q, since q is 0 for
    // -7000 and would hide the sign that makes it -1.
    std::int64_t q = ticks / RunTime::kScale;
    const std::int64_t r = ticks % RunTime::kScale;
    const std::int64_t twice = (r < 0 ? -r : r) * 2;
    if (twice > RunTime::kScale || (twice == RunTime::kScale && q % 2 != 0))
        q += ticks < 0 ? -1 : 1;
    return q;
}

} // namespace

// Readers: the pending row between Edit/AddNew and Update, else the current row.

QString Field::text() const
{
    const Recordset::Impl& d = *rs_->d;
    return d.cellText(d.readRow(), column_);
}

// A null reads as a default RunTime. Time columns already hold ticks, while the numbers in the
// other columns are whole seconds and have to be scaled up.
RunTime Field::time() const
{
    const Recordset::Impl& d = *rs_->d;
    const detail::Row& r = d.readRow();
    if (Recordset::Impl::isNull(r, column_))
        return RunTime();
    switch (d.def.columns[static_cast<size_t>(column_)].type) {
    case ColumnType::Text:
        return RunTime::fromText(d.text(r, column_));
    case ColumnType::Time:
        return RunTime::fromTicks(d.num(r, column_));
    case ColumnType::Int16:
    case ColumnType::Flag:
        break;
    }
    // The number is clamped before it is multiplied, so the product stays within kSaturate and
    // cannot overflow.
    constexpr std::int64_t limit = detail::kSaturate / RunTime::kScale;
    return RunTime::fromTicks(std::clamp<std::int64_t>(d.num(r, column_), -limit, limit) *
                              RunTime::kScale);
}

// Fractions in text and time columns are rounded to a whole number first, then the result is
// clamped to int; a null gives 0.
int Field::toInt() const
{
    const Recordset::Impl& d = *rs_->d;
    const detail::Row& r = d.readRow();
    if (Recordset::Impl::isNull(r, column_))
        return 0;
    switch (d.def.columns[static_cast<size_t>(column_)].type) {
    case ColumnType::Text:
        return clampInt(roundHalfEven(numericValue(d.text(r, column_))));
    case ColumnType::Time:
        return clampInt(wholeHalfEven(d.num(r, column_)));
    case ColumnType::Int16:
    case ColumnType::Flag:
        break;
    }
    return clampInt(d.num(r, column_));
}

bool Field::toBool() const
{
    const Recordset::Impl& d = *rs_->d;
    const detail::Row& r = d.readRow();
    if (Recordset::Impl::isNull(r, column_))
        return false;
    if (d.isText(column_))
        return numericValue(d.text(r, column_)) != 0.0;
    // Any number but 0 counts as true, not just the -1 that numberCell writes.
    return d.num(r, column_) != 0;
}

bool Field::isNull() const
{
    return Recordset::Impl::isNull(rs_->d->readRow(), column_);
}

// Here a null stays visible as an invalid QVariant, where toInt and toBool turn it into 0 and
// false. A time comes wrapped as a RunTime, not as a plain number.
QVariant Field::value() const
{
    const Recordset::Impl& d = *rs_->d;
    const detail::Row& r = d.readRow();
    if (Recordset::Impl::isNull(r, column_))
        return QVariant();
    switch (d.def.columns[static_cast<size_t>(column_)].type) {
    case ColumnType::Text:
        return QVariant(d.text(r, column_));
    case ColumnType::Time:
        return QVariant::fromValue(RunTime::fromTicks(d.num(r, column_)));
    case ColumnType::Int16:
        return QVariant(clampInt(d.num(r, column_)));
    case ColumnType::Flag:
        break;
    }
    return QVariant(d.num(r, column_) != 0);
}

// The reason passed in ends in "and", so that the two halves make one sentence: "The number 40000
// is outside -32768 to 32767 and cannot be stored in" the table and column. It reads the pending
// row, so callers must have passed requirePending first.
[[noreturn]] void Recordset::Impl::refuse(int col, const QString& why) const
{
    const QString detail =
        QStringLiteral("%1 cannot be stored in %2.%3.").arg(why, def.name, columnName(col));
    throw DbError(refusedValue(def, col, rowText(pending->values), detail));
}

// The returned function keeps a reference to the row and must not be used after the row is gone.
// Null cells and columns that are not text give an empty string.
store::RowText Recordset::Impl::rowText(const Row& r) const
{
    return
        [this, &r](int col) { return isText(col) && !isNull(r, col) ? text(r, col) : QString(); };
}

// A whole number for an Int16 or Flag column, from a value already rounded.
Cell Recordset::Impl::numberCell(int col, std::int64_t v, const QString& shown) const
{
    Cell c;
    c.null = false;
    // A flag has no range to check: whatever is not 0 becomes -1, so 5 is stored as -1.
    if (def.columns[static_cast<size_t>(col)].type == ColumnType::Flag) {
        c.num = v != 0 ? -1 : 0;
        return c;
    }
    // The message shows the value as it was given, before rounding.
    if (v < -32768 || v > 32767)
        refuse(col, QStringLiteral("The number %1 is outside -32768 to 32767 and").arg(shown));
    c.num = v;
    return c;
}

// A width of 0 means no limit. Length is counted in code points, so a character outside the basic
// plane uses up one place and not two.
Cell Recordset::Impl::textCell(int col, const QString& text) const
{
    const int width = def.columns[static_cast<size_t>(col)].width;
    if (width > 0 && codePoints(text) > width)
        refuse(col, QStringLiteral("The text \"%1\" is longer than %2 characters and")
                        .arg(text)
                        .arg(width));
    Cell c;
    c.null = false;
    // The cell is marked as not null, so a null QString is turned into real empty text; a null
    // column comes from setNull alone among the setters.
    c.text = text.isNull() ? QStringLiteral("") : text;
    return c;
}

namespace {

Cell timeCell(std::int64_t ticks)
{
    Cell c;
    c.null = false;
    c.num = ticks;
    return c;
}

} // namespace

// Each setter calls this before it converts anything, because a refusal describes the pending row
// and needs one to exist.
Recordset::Impl& Recordset::Impl::requirePending(int col)
{
    if (!pending)
        throw DbError(QStringLiteral("%1.%2 was written without Edit or AddNew.")
                          .arg(def.name, columnName(col)));
    return *this;
}

// A text column takes the string unchanged, blanks included. The other types need a number, except
// that a flag also accepts the two words.
void Field::set(const QString& text)
{
    Recordset::Impl& d = rs_->d->requirePending(column_);
    const ColumnType type = d.def.columns[static_cast<size_t>(column_)].type;
    if (type == ColumnType::Text) {
        d.writeCell(column_, d.textCell(column_, text));
        return;
    }
    // Text that is neither word falls through to the number parser, so "1" also sets the flag and
    // "0" clears it.
    if (type == ColumnType::Flag) {
        const QString t = trimBlanks(text);
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
            d.writeCell(column_, d.numberCell(column_, -1, t));
            return;
        }
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            d.writeCell(column_, d.numberCell(column_, 0, t));
            return;
        }
    }
    // The parsed decimal is rounded once, straight to the column's own scale: four places for a
    // time, so "45.123" becomes 451230 ticks, and none for a whole number.
    detail::Decimal number;
    if (!detail::parseWholeNumber(text, number))
        d.refuse(column_, QStringLiteral("The text \"%1\" is not a number and").arg(text));
    if (type == ColumnType::Time)
        d.writeCell(column_, timeCell(detail::scaledHalfEven(number, 4)));
    else
        d.writeCell(column_, d.numberCell(column_, detail::scaledHalfEven(number, 0), text));
}

// A text column gets the shortest written form of the time, a time column the exact ticks. Number
// and flag columns get whole seconds, so for a flag 0.3 seconds rounds to 0 and is stored as
// false.
void Field::set(RunTime time)
{
    Recordset::Impl& d = rs_->d->requirePending(column_);
    switch (d.def.columns[static_cast<size_t>(column_)].type) {
    case ColumnType::Text:
        d.writeCell(column_, d.textCell(column_, time.shortest()));
        return;
    case ColumnType::Time:
        d.writeCell(column_, timeCell(time.ticks()));
        return;
    case ColumnType::Int16:
    case ColumnType::Flag:
        break;
    }
    d.writeCell(column_, d.numberCell(column_, wholeHalfEven(time.ticks()), time.shortest()));
}

void Field::set(int number)
{
    Recordset::Impl& d = rs_->d->requirePending(column_);
    switch (d.def.columns[static_cast<size_t>(column_)].type) {
    case ColumnType::Text:
        d.writeCell(column_, d.textCell(column_, QString::number(number)));
        return;
    case ColumnType::Time:
        // Widened to 64 bits before multiplying, as a large int times the scale would overflow 32
        // bits.
        d.writeCell(column_, timeCell(std::int64_t(number) * RunTime::kScale));
        return;
    case ColumnType::Int16:
    case ColumnType::Flag:
        break;
    }
    d.writeCell(column_, d.numberCell(column_, number, QString::number(number)));
}

void Field::set(bool flag)
{
    Recordset::Impl& d = rs_->d->requirePending(column_);
    // Only a text column holds the word; the other types go through set(int), which picks the
    // conversion by column type again.
    if (d.def.columns[static_cast<size_t>(column_)].type == ColumnType::Text) {
        d.writeCell(column_,
                    d.textCell(column_, flag ? QStringLiteral("True") : QStringLiteral("False")));
        return;
    }
    set(flag ? -1 : 0); // true is -1, as the file stores the flag
}

void Field::setNull()
{
    Recordset::Impl& d = rs_->d->requirePending(column_);
    // A default Cell is null, so no conversion is needed and the column type does not matter.
    d.writeCell(column_, Cell{});
}

} // namespace store
