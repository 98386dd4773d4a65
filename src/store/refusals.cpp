/*
 * Turns refused or uncertain writes into wording for the operator and sends the technical cause of
 * a refusal to the log. A refusal arrives either as a column position with the caller's detail or
 * as SQLite's message text, which is matched against four constraint patterns in turn. Both routes
 * take labels and accepted values from the table definition, let limits read from a CHECK override
 * them, and name the row through the caller's RowText.
 */
#include "store/refusals.h"

#include "store/text_rules.h"

#include <QDebug>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace store {

namespace {

// What a column takes where the file states its own limits (a CHECK of another width or
// range than ours); unset parts come from the column's definition.
struct Limits
{
    // -1 stands for "not stated", since a width of 0 already means a text without a limit.
    int width = -1;
    // Kept as text, so the message shows the bounds with the digits the CHECK uses; an empty low
    // means no range.
    QString low, high;
};

void logRefusal(const QString& table, const QString& detail)
{
    // Without noquote, QDebug would wrap the text in quotes and escape those inside SQLite's
    // messages.
    qWarning().noquote()
        << QStringLiteral("The event file refused a change to %1: %2").arg(table, detail);
}

// Joins the non-blank values of the naming columns, so "12", "" and "ES" with the row word "car"
// give "car 12 ES". One refused naming column drops the whole name, not just its part. The result
// is also empty when row holds no function or every value is blank; callers then leave the name
// out or use other words.
QString rowName(const TableDef& t, const RowText& row, const std::vector<int>& refused)
{
    QStringList parts;
    for (const QString& name : t.naming) {
        const int col = t.columnIndex(name);
        // A naming column that is itself refused does not name the row.
        if (std::find(refused.begin(), refused.end(), col) != refused.end())
            return {};
        const QString value = row ? trimBlanks(row(col)) : QString();
        if (!value.isEmpty())
            parts << value;
    }
    if (parts.isEmpty())
        return {};
    return t.rowWord.isEmpty() ? parts.join(QLatin1Char(' '))
                               : t.rowWord + QLatin1Char(' ') + parts.join(QLatin1Char(' '));
}

// Completes "must be ...". A width matters only for Text and a range only for Time and Int16; a
// Flag ignores both and falls out of the switch to the last return.
QString takes(const ColumnDef& c, const Limits& limits)
{
    const QString range = limits.low.isEmpty()
                              ? QString()
                              : QStringLiteral(" from %1 to %2").arg(limits.low, limits.high);
    switch (c.type) {
    case ColumnType::Text: {
        const int width = limits.width >= 0 ? limits.width : c.width;
        if (width == 0)
            return QStringLiteral("a text");
        if (width == 1)
            return QStringLiteral("one character");
        return QStringLiteral("at most %1 characters").arg(width);
    }
    case ColumnType::Time:
        // The column's own phrase serves only while the CHECK gives no range; a range replaces it
        // with the plain number wording.
        if (range.isEmpty() && !c.takes.isEmpty())
            return c.takes;
        return QStringLiteral("a number") + range;
    case ColumnType::Int16:
        return QStringLiteral("a whole number") +
               (range.isEmpty() ? QStringLiteral(" from -32768 to 32767") : range);
    case ColumnType::Flag:
        break;
    }
    return QStringLiteral("True (-1) or False (0)");
}

// col must be a valid position, as it indexes the columns unchecked. It is also passed as the
// refused column, so a bad value is never used to name its own row.
QString mustBe(const TableDef& t, int col, const RowText& row, const Limits& limits)
{
    const ColumnDef& c = t.columns[static_cast<size_t>(col)];
    const QString of = rowName(t, row, {col});
    // One arg call fills all the markers in a single pass, so a "%1" inside a row's value stays as
    // typed.
    return QStringLiteral("The %1%2 must be %3%4.")
        .arg(c.label, of.isEmpty() ? QString() : QStringLiteral(" of ") + of, takes(c, limits),
             c.example.isEmpty() ? QString() : QStringLiteral(", such as ") + c.example);
}

// The first of the table's columns that a CHECK's text names (quoted or not).
int checkedColumn(const TableDef& t, const QString& check)
{
    static const QRegularExpression names(QStringLiteral("\"([^\"]+)\"|([A-Za-z_][A-Za-z0-9_]*)"));
    for (auto it = names.globalMatch(check); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Words such as length or AND match the pattern too; those that are no column of the table
        // are passed over.
        const int col = t.columnIndex(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
        if (col >= 0)
            return col;
    }
    return -1;
}

// Reads two forms: length(x) <= 5 gives width 5 and length(x) < 5 gives 4, while x BETWEEN 0 AND
// 10 gives "0" and "10". Anything else leaves the parts unset, and the column's definition speaks
// instead.
Limits limitsOf(const QString& check)
{
    static const QRegularExpression width(
        QStringLiteral("length\\s*\\(\\s*\"?[A-Za-z_][A-Za-z0-9_]*\"?\\s*\\)\\s*(<=?)\\s*(\\d+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression between(
        QStringLiteral("BETWEEN\\s+(-?[0-9.]+)\\s+AND\\s+(-?[0-9.]+)"),
        QRegularExpression::CaseInsensitiveOption);
    Limits limits;
    if (const auto m = width.match(check); m.hasMatch())
        limits.width = m.captured(2).toInt() - (m.captured(1) == QLatin1String("<") ? 1 : 0);
    if (const auto m = between.match(check); m.hasMatch()) {
        limits.low = m.captured(1);
        limits.high = m.captured(2);
    }
    return limits;
}

// "table.column, table.column" of SQLite's UNIQUE and NOT NULL messages.
std::vector<int> namedColumns(const TableDef& t, const QString& list)
{
    std::vector<int> cols;
    for (const QString& part : list.split(QLatin1Char(','))) {
        // Keeps what follows the last dot. A name the table lacks is skipped, so the result can be
        // empty, as for SQLite's "index '...'" form of the UNIQUE message.
        const QString name = part.trimmed().section(QLatin1Char('.'), -1);
        const int col = t.columnIndex(name);
        if (col >= 0)
            cols.push_back(col);
    }
    return cols;
}

} // namespace

// The empty limits make the sentence rest on the column's definition alone, as no CHECK is
// involved.
QString refusedValue(const TableDef& table, int column, const RowText& row, const QString& detail)
{
    logRefusal(table.name, detail);
    return mustBe(table, column, row, {});
}

QString refusedByFile(const TableDef& table, const QString& engineMessage, const RowText& row)
{
    // The wording SQLite uses for a value of the wrong type in a STRICT table; the capture is the
    // column name after the table's.
    static const QRegularExpression type(
        QStringLiteral("cannot store \\w+ value in \\w+ column [^.\\s]+\\.(\\S+)"));
    static const QRegularExpression check(QStringLiteral("CHECK constraint failed: (.*)$"));
    static const QRegularExpression notNull(QStringLiteral("NOT NULL constraint failed: (.*)$"));
    static const QRegularExpression unique(QStringLiteral("UNIQUE constraint failed: (.*)$"));

    // Stays empty when no pattern matches, or when a type or NOT NULL message names no known
    // column.
    QString words;
    if (const auto m = type.match(engineMessage); m.hasMatch()) {
        const int col = table.columnIndex(m.captured(1));
        if (col >= 0)
            words = mustBe(table, col, row, {});
    } else if (const auto m = check.match(engineMessage); m.hasMatch()) {
        const int col = checkedColumn(table, m.captured(1));
        if (col >= 0) {
            // The same CHECK text gives both the column and its limits.
            words = mustBe(table, col, row, limitsOf(m.captured(1)));
        } else {
            const QString of = rowName(table, row, {});
            words = of.isEmpty()
                        ? QStringLiteral("The event file's own rules do not take this change.")
                        : QStringLiteral("The event file's own rules do not take this change to "
                                         "%1.")
                              .arg(of);
        }
    } else if (const auto m = notNull.match(engineMessage); m.hasMatch()) {
        const std::vector<int> cols = namedColumns(table, m.captured(1));
        if (!cols.empty()) {
            // All the columns found count as refused, so an empty naming column leaves the row
            // unnamed.
            const QString of = rowName(table, row, cols);
            words = QStringLiteral("The %1%2 must not be empty.")
                        .arg(table.columns[static_cast<size_t>(cols.front())].label,
                             of.isEmpty() ? QString() : QStringLiteral(" of ") + of);
        }
    } else if (const auto m = unique.match(engineMessage); m.hasMatch()) {
        const std::vector<int> cols = namedColumns(table, m.captured(1));
        QStringList labels, values;
        // Labels and values are gathered side by side, but blank values are dropped. Labels A and
        // B with values 12 and ES read "the A and B 12 ES".
        for (const int col : cols) {
            labels << table.columns[static_cast<size_t>(col)].label;
            const QString v = row ? trimBlanks(row(col)) : QString();
            if (!v.isEmpty())
                values << v;
        }
        const QString what = labels.join(QStringLiteral(" and "));
        if (cols.empty())
            words = QStringLiteral("Another row already holds the same values, and the event "
                                   "file takes them only once.");
        else if (values.isEmpty())
            words = QStringLiteral("Another row already has the same %1; the event file takes "
                                   "each %1 only once.")
                        .arg(what);
        else
            words = QStringLiteral("Another row already has the %1 %2; the event file takes each "
                                   "%1 only once.")
                        .arg(what, values.join(QLatin1Char(' ')));
    }
    // An unrecognised message is not logged here; the empty result leaves it to the caller.
    if (!words.isEmpty())
        logRefusal(table.name, engineMessage);
    return words;
}

// A clause without capital or full stop, to be set into a longer sentence.
QString changedByAnotherWorkstation()
{
    return QStringLiteral("another workstation changed this entry; it has been reloaded");
}

QString outcomeUnknown(const QString& event, const TableDef& table, const RowText& row,
                       const QString& reason)
{
    QString name = rowName(table, row, {});
    // The text needs something to call the change, so the table's name stands in for an unnamed
    // row.
    if (name.isEmpty())
        name = table.name;
    QString out = QStringLiteral("Whether the event \"%1\" took the change to %2 is not known: the "
                                 "connection to the server was lost as it was committed, and the "
                                 "server cannot be asked whether it kept it (%3). Once the server "
                                 "is back, the screens show %2 as the server holds it")
                      .arg(event, name, reason);
    // The journal holds the change if the server kept it.
    if (!table.naming.isEmpty() && table.naming.front() == QLatin1String("CarNumb") && row)
        out += QStringLiteral(", and \"vantor journal --db '%1' --car %2\" lists the change if it "
                              "was stored")
                   .arg(event, trimBlanks(row(table.columnIndex(table.naming.front()))));
    // The full stop comes last because the journal clause may have extended the sentence.
    return out + QLatin1Char('.');
}

} // namespace store
