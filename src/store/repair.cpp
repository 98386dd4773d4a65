#include "store/repair.h"

#include "store/backup.h"
#include "store/connection.h"
#include "store/event_database.h"
#include "store/file_reader.h"
#include "store/journal.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <optional>
#include <vector>

namespace store {

namespace {

using detail::Statement;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A plain connection, closed however the repair ends.
struct Handle
{
    sqlite3* db = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { sqlite3_close_v2(db); }
    int open(const QString& path)
    {
        const int rc =
            sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 5000);
        return rc;
    }
};

// A failure in words, without stopping the writes on the connection as the store's own
// reasons do for damage: the repair has to write into the damaged file.
QString why(sqlite3* db, int rc)
{
    return detail::isDamage(rc) ? QString::fromUtf8(sqlite3_errmsg(db)) : detail::reasonFor(db, rc);
}

// The faults PRAGMA integrity_check finds (the first three); empty when there are none.
QString integrityFault(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(3)", -1, &s, nullptr);
    QStringList faults;
    while (rc == SQLITE_OK) {
        const int step = sqlite3_step(s);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            rc = step;
            break;
        }
        const QString line =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        if (line != QLatin1String("ok"))
            faults << line.simplified();
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_OK)
        faults << why(db, rc);
    return faults.join(QLatin1String("; "));
}

// What could be read of one table.
struct TableRecovery
{
    QString table;
    int kept = 0;
    int refused = 0; // read, but refused by the fresh file (a value that does not fit)
    struct Gap
    {
        qint64 from;
        std::optional<qint64> to; // none: to the end of the table
    };
    std::vector<Gap> gaps; // rowids that could not be read
    QString unreadable;    // why nothing at all could be read
    bool lostAny() const { return refused > 0 || !gaps.empty() || !unreadable.isEmpty(); }
};

// Rowids mapped in order onto unsigned numbers, so that the search for the end of a damaged
// part can step by powers of two without overflow.
quint64 toKey(qint64 rowid)
{
    return quint64(rowid) ^ (quint64(1) << 63);
}
qint64 fromKey(quint64 key)
{
    return qint64(key ^ (quint64(1) << 63));
}

// Copies the rows of one table in rowid order. A damaged page stops a walk; the walk starts
// again at the first rowid past it, found by seeking ever further (1, 2, 4, ... on) and then
// halving back to the first start that reads.
class TableCopier
{
public:
    TableCopier(sqlite3* from, sqlite3* to, const TableDef& def)
    {
        QStringList cols, marks{QStringLiteral("?")};
        for (const ColumnDef& c : def.columns) {
            cols << quoted(c.name);
            marks << QStringLiteral("?");
        }
        columns_ = int(def.columns.size()) + 1;
        sqlite3_stmt* s = nullptr;
        rc_ = sqlite3_prepare_v2(from,
                                 QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? "
                                                "ORDER BY rowid")
                                     .arg(cols.join(QLatin1String(", ")), quoted(def.name))
                                     .toUtf8()
                                     .constData(),
                                 -1, &s, nullptr);
        select_ = Statement(s);
        if (rc_ != SQLITE_OK) {
            unreadable_ = why(from, rc_);
            return;
        }
        s = nullptr;
        rc_ = sqlite3_prepare_v2(to,
                                 QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                                     .arg(quoted(def.name), cols.join(QLatin1String(", ")),
                                          marks.join(QLatin1String(", ")))
                                     .toUtf8()
                                     .constData(),
                                 -1, &s, nullptr);
        insert_ = Statement(s);
        if (rc_ != SQLITE_OK)
            unreadable_ = why(to, rc_);
    }

    void run(TableRecovery& out)
    {
        if (!unreadable_.isEmpty()) {
            out.unreadable = unreadable_;
            return;
        }
        quint64 start = 0;
        for (;;) {
            std::optional<qint64> last;
            const int rc = copyFrom(fromKey(start), &last, out);
            if (rc == SQLITE_DONE)
                return;
            if (last && *last == std::numeric_limits<qint64>::max())
                return;
            const quint64 failed = last ? toKey(*last) + 1 : start;
            const std::optional<quint64> next = firstReadableAfter(failed);
            out.gaps.push_back(
                {fromKey(failed), next ? std::optional(fromKey(*next - 1)) : std::nullopt});
            if (!next)
                return;
            start = *next;
        }
    }

private:
    // Steps the walk from `start`, copying each row; SQLITE_DONE at the end, else the failure.
    int copyFrom(qint64 start, std::optional<qint64>* last, TableRecovery& out)
    {
        sqlite3_stmt* s = select_.get();
        detail::StatementUse use(s);
        sqlite3_bind_int64(s, 1, start);
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW)
                return rc;
            *last = sqlite3_column_int64(s, 0);
            sqlite3_stmt* ins = insert_.get();
            detail::StatementUse put(ins);
            for (int i = 0; i < columns_; ++i)
                sqlite3_bind_value(ins, i + 1, sqlite3_column_value(s, i));
            if (sqlite3_step(ins) == SQLITE_DONE)
                ++out.kept;
            else
                ++out.refused;
        }
    }

    // Whether a walk from `key` reads its first row (or finds the end) without a failure.
    bool reads(quint64 key)
    {
        sqlite3_stmt* s = select_.get();
        detail::StatementUse use(s);
        sqlite3_bind_int64(s, 1, fromKey(key));
        const int rc = sqlite3_step(s);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // The first start after `failed` from which the walk reads; none when no start does.
    std::optional<quint64> firstReadableAfter(quint64 failed)
    {
        constexpr quint64 last = std::numeric_limits<quint64>::max();
        quint64 bad = failed;
        std::optional<quint64> good;
        for (quint64 step = 1; !good; step = step > last / 2 ? last : step * 2) {
            if (bad == last)
                return std::nullopt;
            const quint64 start = bad + std::min(step, last - bad);
            if (reads(start))
                good = start;
            else
                bad = start;
        }
        while (*good - bad > 1) {
            const quint64 mid = bad + (*good - bad) / 2;
            if (reads(mid))
                good = mid;
            else
                bad = mid;
        }
        return good;
    }

    Statement select_;
    Statement insert_;
    int columns_ = 0;
    int rc_ = SQLITE_OK;
    QString unreadable_; // why the table cannot be read (or written) at all
};

QString tableLine(const TableRecovery& t)
{
    if (!t.unreadable.isEmpty())
        return QStringLiteral("%1: nothing could be read (%2).").arg(t.table, t.unreadable);
    if (!t.lostAny())
        return QStringLiteral("%1: every row kept (%2).").arg(t.table).arg(t.kept);
    QStringList parts{QStringLiteral("%1 rows kept").arg(t.kept)};
    for (const TableRecovery::Gap& g : t.gaps) {
        // Rows are numbered from 1 in the order they were added.
        const qint64 from = std::max<qint64>(g.from, 1);
        if (!g.to)
            parts << QStringLiteral("the rows numbered from %1 on could not be read (how many "
                                    "there were is not known)")
                         .arg(from);
        else if (*g.to >= from)
            parts << QStringLiteral("the rows numbered %1 to %2 could not be read (at most %3 "
                                    "rows lost)")
                         .arg(from)
                         .arg(*g.to)
                         .arg(*g.to - from + 1);
    }
    if (t.refused > 0)
        parts << QStringLiteral("%1 rows read had values their columns do not take and were "
                                "left out")
                     .arg(t.refused);
    return QStringLiteral("%1: %2.").arg(t.table, parts.join(QLatin1String("; ")));
}

// "N entries, M permanent numbers and K classes" as the file holds them now.
QString countsOf(sqlite3* db)
{
    const auto count = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    return QStringLiteral("%1 entries, %2 permanent numbers and %3 classes")
        .arg(count("SELECT count(*) FROM \"Entries\""))
        .arg(count("SELECT count(*) FROM \"history\""))
        .arg(count("SELECT count(*) FROM \"pax\""));
}

// Puts the content of the sound file `from` in place of the file open on `into`.
QString replaceContent(sqlite3* into, const QString& from)
{
    detail::FileReader source(from);
    if (source.openResult() != SQLITE_OK)
        return why(source.db(), source.openResult());
    sqlite3_backup* b = sqlite3_backup_init(into, "main", source.db(), "main");
    if (!b)
        return why(into, sqlite3_errcode(into));
    int rc = sqlite3_backup_step(b, -1);
    const int finish = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE)
        rc = finish;
    return rc == SQLITE_OK ? QString() : why(into, rc);
}

bool hasTable(sqlite3* db, const char* name)
{
    sqlite3_stmt* s = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?", -1,
                           &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(s) == SQLITE_ROW;
    }
    sqlite3_finalize(s);
    return found;
}

void removeWithSideFiles(const QString& path)
{
    // raw file access: the recovered copy under its passing name, which only repair opens.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

RepairOutcome repairEventFile(const QString& path, const QDateTime& when)
{
    const auto failure = [&](const QString& reason) {
        return DbError(
            QStringLiteral("Cannot repair the event file \"%1\": %2.").arg(shown(path), reason));
    };
    const QFileInfo info(path);
    if (!info.isFile())
        throw failure(info.exists() ? QStringLiteral("it is not a file")
                                    : QStringLiteral("the file does not exist"));
    if (const QString problem = detail::headerProblem(path); !problem.isEmpty())
        throw failure(problem + QStringLiteral("; nothing was changed"));
    {
        // A file that is no event file, or that another program holds, is left alone.
        detail::FileReader look(path);
        int rc = look.openResult();
        const QString misfit = rc == SQLITE_OK ? detail::checkTables(look.db(), &rc) : QString();
        if ((rc == SQLITE_OK && !misfit.isEmpty()) || (rc != SQLITE_OK && !detail::isDamage(rc))) {
            const QString reason = rc == SQLITE_OK ? misfit : why(look.db(), rc);
            look.forgetSideFiles();
            throw failure(reason + QStringLiteral("; nothing was changed"));
        }
    }

    RepairOutcome out;
    out.backupPath = backupEventFile(path, when);
    out.lines << QStringLiteral("The file as it was is kept in %1.").arg(shown(out.backupPath));

    Handle file;
    if (const int rc = file.open(path); rc != SQLITE_OK)
        throw failure(why(file.db, rc));
    const int reindex = sqlite3_exec(file.db, "REINDEX", nullptr, nullptr, nullptr);
    const QString fault = reindex == SQLITE_OK ? integrityFault(file.db) : why(file.db, reindex);
    if (reindex == SQLITE_OK && fault.isEmpty()) {
        out.whole = true;
        out.lines << QStringLiteral("The indexes were rebuilt and the integrity check finds no "
                                    "fault; the file holds %1.")
                         .arg(countsOf(file.db));
        return out;
    }
    out.lines << (reindex == SQLITE_OK
                      ? QStringLiteral("The indexes were rebuilt, but the integrity check still "
                                       "finds faults (%1).")
                      : QStringLiteral("The indexes could not be rebuilt in place (%1)."))
                     .arg(fault);

    // Every row that can be read, into a fresh event file beside the damaged one.
    const QDir folder = info.absoluteDir();
    QString target = folder.filePath(info.completeBaseName() + QStringLiteral("-recovered.db"));
    for (int n = 2;
         QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral(".part")); ++n)
        target = folder.filePath(
            QStringLiteral("%1-recovered-%2.db").arg(info.completeBaseName()).arg(n));
    const QString part = target + QStringLiteral(".part");
    removeWithSideFiles(part);
    std::vector<TableRecovery> tables;
    try {
        EventDatabase::create(part);
        Handle fresh;
        int rc = fresh.open(part);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(fresh.db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(why(fresh.db, rc));
        std::vector<const TableDef*> defs;
        for (const TableDef& def : eventTables())
            defs.push_back(&def);
        // The journal too, where the file has one (a file made before it has none).
        if (hasTable(file.db, "journal"))
            defs.push_back(&detail::journalTable());
        for (const TableDef* def : defs) {
            TableRecovery t;
            t.table = def->name;
            TableCopier(file.db, fresh.db, *def).run(t);
            tables.push_back(t);
        }
        rc = sqlite3_exec(fresh.db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(why(fresh.db, rc));
    } catch (const DbError& e) {
        removeWithSideFiles(part);
        throw failure(
            QStringLiteral("the rows could not be copied into a new file (%1)").arg(e.message()));
    }

    bool lost = false;
    int kept = 0;
    for (const TableRecovery& t : tables) {
        out.lines << tableLine(t);
        lost = lost || t.lostAny();
        kept += t.kept;
    }

    if (!lost) {
        const QString refused = replaceContent(file.db, part);
        const QString still = refused.isEmpty() ? integrityFault(file.db) : refused;
        if (still.isEmpty()) {
            removeWithSideFiles(part);
            out.whole = true;
            out.lines << QStringLiteral("Every row was copied into a fresh file, which now takes "
                                        "the place of the damaged one; the file holds %1.")
                             .arg(countsOf(file.db));
            return out;
        }
        out.lines << QStringLiteral("The fresh copy could not take the place of the damaged "
                                    "file (%1).")
                         .arg(still);
    }
    if (kept == 0 && lost) {
        removeWithSideFiles(part);
        out.lines << QStringLiteral("Nothing could be recovered; the file is left as it was.");
        return out;
    }
    // raw file access: the recovered copy, closed, takes its name beside the damaged file.
    if (!QFile::rename(part, target)) {
        removeWithSideFiles(part);
        throw failure(
            QStringLiteral("the recovered rows could not be saved as \"%1\"").arg(shown(target)));
    }
    out.recoveredPath = target;
    out.lines << QStringLiteral("The rows that could be read are in %1. The damaged file is left "
                                "as it was: check the new file, then use it in its place.")
                     .arg(shown(target));
    return out;
}

} // namespace store
