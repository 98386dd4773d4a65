// The cursors' reads and writes on an event held by a PostgreSQL server: the whole table read
// in one statement into the same rows a file fills, and each change as parameterised
// statements.

#include "store/recordset_impl.h"
#include "store/refusals.h"
#include "store/server_link.h"

#include <QStringList>

namespace store {

namespace {

// PostgreSQL folds an unquoted identifier to lower case, so the quotes are what let a column with
// capitals in its name be found.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// The row version as a statement reads it: 0 for every row of an event whose tables carry none.
QString Recordset::Impl::versionColumn() const
{
    // The literal 0 keeps the version's place in a result list, so a caller reads it at the same
    // field index whether or not the table has the column.
    return conn.toldOfChanges ? QLatin1String(detail::kRowVersion) : QStringLiteral("0");
}

void Recordset::Impl::loadFromServer(std::vector<std::unique_ptr<Row>>& out)
{
    detail::ServerLink& link = *conn.server();
    QStringList cols;
    for (const ColumnDef& c : def.columns)
        cols << quoted(c.name);
    // Fields come back as rowid at 0, version at 1 and the table's columns from 2 on. PostgreSQL
    // promises no order without ORDER BY, and rows with equal keys must keep the order in which
    // they were added.
    const detail::ServerResult res =
        link.run(QStringLiteral("SELECT rowid, %1, %2 FROM %3 ORDER BY rowid")
                     .arg(versionColumn(), cols.join(QLatin1String(", ")), link.table(def.name)));
    if (!res.ok())
        throw DbError(QStringLiteral("The event \"%1\" could not be read: %2.")
                          .arg(conn.path(), conn.reason(SQLITE_ERROR)));
    const int ncols = static_cast<int>(def.columns.size());
    out.reserve(static_cast<size_t>(res.rows()));
    for (int i = 0; i < res.rows(); ++i) {
        auto r = std::make_unique<Row>();
        r->rowid = res.number(i, 0);
        r->version = res.number(i, 1);
        for (int col = 0; col < ncols; ++col) {
            const int f = col + 2;
            const size_t slot = static_cast<size_t>(slotOf[static_cast<size_t>(col)]);
            // A NULL sets only its bit; the slot keeps the zero or empty text it was created with.
            // The bit is shifted by the column number, so a column must lie below 32.
            if (res.isNull(i, f)) {
                r->nulls |= 1u << col;
                continue;
            }
            switch (def.columns[static_cast<size_t>(col)].type) {
            case ColumnType::Text:
                r->texts[slot] = res.text(i, f);
                break;
            case ColumnType::Time:
                // The decimal text passes through a double into fixed-point ticks, the reverse of
                // what serverText sends.
                r->nums[slot] = RunTime::fromSeconds(res.bytes(i, f).toDouble()).ticks();
                break;
            case ColumnType::Int16:
            case ColumnType::Flag:
                r->nums[slot] = res.number(i, f);
                break;
            }
        }
        // The folded keys are made from the row's texts, so this has to follow the loop that fills
        // them.
        makeKeys(*r);
        // The slot is the index the row is about to take, so it is read before push_back makes the
        // vector longer.
        r->slot = out.size();
        out.push_back(std::move(r));
    }
}

// A Time goes as the nearest double of the decimal, as the file holds it.
std::optional<QByteArray> Recordset::Impl::serverText(const Row& r, int col) const
{
    // No value stands for NULL, which keeps it apart from an empty text, sent as a value of zero
    // length.
    if (isNull(r, col))
        return std::nullopt;
    switch (def.columns[static_cast<size_t>(col)].type) {
    case ColumnType::Text:
        return text(r, col).toUtf8();
    case ColumnType::Time:
        // Seventeen significant digits are enough for any double to be read back as exactly the
        // same double.
        return QByteArray::number(static_cast<double>(num(r, col)) / RunTime::kScale, 'g', 17);
    case ColumnType::Int16:
    case ColumnType::Flag:
        break;
    }
    return QByteArray::number(static_cast<qlonglong>(num(r, col)));
}

std::int64_t Recordset::Impl::insertOnServer(Row& r)
{
    detail::ServerLink& link = *conn.server();
    QStringList cols, marks;
    std::vector<detail::ServerValue> values;
    for (int col = 0; col < static_cast<int>(def.columns.size()); ++col) {
        cols << quoted(columnName(col));
        // Markers count from 1 while columns count from 0, so column 0 is bound to $1. Every
        // column is sent, NULLs included, so the table's own defaults do not come into play.
        marks << QStringLiteral("$%1").arg(col + 1);
        values.push_back(detail::ServerValue{serverText(r, col)});
    }
    const detail::ServerResult res =
        link.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING rowid, %4")
                     .arg(link.table(def.name), cols.join(QLatin1String(", ")),
                          marks.join(QLatin1String(", ")), versionColumn()),
                 values);
    // writeFailed does not return, so the reads below can rely on exactly one returned row.
    if (!res.ok() || res.rows() != 1)
        writeFailed(SQLITE_ERROR, nullptr, r);
    r.version = res.number(0, 1);
    return res.number(0, 0);
}

// Sends only the columns whose bit is set in dirty, which must hold at least one, as an empty SET
// list is not valid SQL. With bits 0 and 2 set, those columns become $1 and $2, the rowid $3 and,
// where rows carry versions, the version read earlier $4.
Recordset::Impl::ServerUpdate Recordset::Impl::updateOnServer(const Row& r, std::uint32_t dirty,
                                                              std::int64_t* version)
{
    detail::ServerLink& link = *conn.server();
    QStringList sets;
    std::vector<detail::ServerValue> values;
    for (int col = 0; col < static_cast<int>(def.columns.size()); ++col)
        if (dirty & (1u << col)) {
            values.push_back(detail::ServerValue{serverText(r, col)});
            // The size is taken after the push, so it is already the 1-based number of the value
            // just added.
            sets << QStringLiteral("%1 = $%2").arg(quoted(columnName(col))).arg(values.size());
        }
    values.push_back({QByteArray::number(static_cast<qlonglong>(r.rowid))});
    const QString table = link.table(def.name);
    const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = $%3")
                               .arg(table, sets.join(QLatin1String(", ")))
                               .arg(values.size());
    // Without row versions the count of changed rows is the only answer: a change made elsewhere
    // is written over, and ChangedElsewhere is not reported.
    if (!conn.toldOfChanges) {
        const detail::ServerResult res = link.run(update, values);
        if (!res.ok())
            writeFailed(SQLITE_ERROR, nullptr, r);
        *version = 0;
        return res.changed() > 0 ? ServerUpdate::Written : ServerUpdate::Gone;
    }
    // One statement: the row written where its version is still the one read here, and
    // otherwise whether the row is there at all (as the statement began).
    values.push_back({QByteArray::number(static_cast<qlonglong>(r.version))});
    // The UPDATE text already ends in its rowid condition, so the version test is joined on with
    // AND. The EXISTS reuses the rowid's marker, the last but one value.
    const detail::ServerResult res =
        link.run(QStringLiteral("WITH written AS (%1 AND %2 = $%3 RETURNING %2) "
                                "SELECT (SELECT %2 FROM written), "
                                "EXISTS (SELECT 1 FROM %4 WHERE rowid = $%5)")
                     .arg(update, QLatin1String(detail::kRowVersion))
                     .arg(values.size())
                     .arg(table)
                     .arg(values.size() - 1),
                 values);
    if (!res.ok() || res.rows() != 1)
        writeFailed(SQLITE_ERROR, nullptr, r);
    // The first field is NULL when the UPDATE matched no row; otherwise it is the version the row
    // has after the write.
    if (!res.isNull(0, 0)) {
        *version = res.number(0, 0);
        return ServerUpdate::Written;
    }
    // PostgreSQL's text form of a boolean is t or f.
    return res.bytes(0, 1) == "t" ? ServerUpdate::ChangedElsewhere : ServerUpdate::Gone;
}

void Recordset::Impl::refuseChangedElsewhere()
{
    // The change is undone before the table is read again, so that the reload does not run inside
    // it.
    conn.undoChange();
    // A failing reload must not replace the refusal: the caller still gets RowChangedError.
    try {
        reload();
    } catch (const DbError&) {
        stale = true; // read again at the next positioning call
    }
    throw RowChangedError(changedByAnotherWorkstation());
}

// The row is matched by rowid alone and the number of deleted rows is not looked at, so a row that
// is already gone counts as deleted.
void Recordset::Impl::deleteOnServer(const Row& r)
{
    detail::ServerLink& link = *conn.server();
    const detail::ServerResult res =
        link.run(QStringLiteral("DELETE FROM %1 WHERE rowid = $1").arg(link.table(def.name)),
                 {{QByteArray::number(static_cast<qlonglong>(r.rowid))}});
    if (!res.ok())
        writeFailed(SQLITE_ERROR, nullptr, r);
}

} // namespace store
