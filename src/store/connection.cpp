/*
 * Puts an SQLite event file or an event on a PostgreSQL server behind one Connection, and turns
 * failures into sentences for the crew. A row change runs from beginChange() through the write and
 * its journal row to endChange(), with undoChange() when a step fails; inBulk decides whether the
 * change is a transaction of its own or a savepoint inside the batch. fail() words a result code
 * through reason() and throws it as DbError. dataVersion() tells whether others have changed the
 * event, asks at most once per outermost CommandScope when it succeeds, and on a server also marks
 * cursors stale.
 */
#include "store/connection.h"

#include "store/event_database.h"
#include "store/journal.h"
#include "store/schema.h"
#include "store/server_link.h"

#include <QDir>
#include <QJsonDocument>
#include <QSet>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace store::detail {

namespace {

// Whether the file or its write-ahead log takes no writes now: made read-only or immutable by
// another program, or on a disk mounted read-only.
bool refusesWrites(sqlite3* db)
{
#ifdef Q_OS_UNIX
    const char* file = sqlite3_db_filename(db, "main");
    // A database without a file on disk has an empty name, so there is nothing to test.
    if (!file || !*file)
        return false;
    // The log is tested too, since commits go there first. A log that does not exist fails with
    // ENOENT, which is not among the codes below and so does not count as a refusal.
    for (const QByteArray& path : {QByteArray(file), QByteArray(file) + "-wal"}) {
        if (::access(path.constData(), W_OK) != 0 &&
            (errno == EPERM || errno == EACCES || errno == EROFS))
            return true;
    }
#else
    Q_UNUSED(db);
#endif
    return false;
}

} // namespace

bool writesStopped(sqlite3* db)
{
    int on = 0;
    sqlite3_exec(
        db, "PRAGMA query_only",
        [](void* flag, int, char** values, char**) {
            *static_cast<int*>(flag) = values[0] && values[0][0] == '1';
            return 0;
        },
        &on, nullptr);
    return on != 0;
}

bool isDamage(int rc)
{
    // The low byte of an extended result code is its primary code: SQLITE_CORRUPT_INDEX is 779
    // (0x30B), and 779 & 0xff gives 11, SQLITE_CORRUPT.
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

QString damagedReason(const QString& path)
{
    return QStringLiteral(
               "the file is damaged (nothing is written to it); repair it with the command "
               "\"vantor repair %1\"")
        .arg(QDir::toNativeSeparators(path));
}

namespace {

// The column names of a table in lower case; none when the file has no such table.
QSet<QString> columnsOf(sqlite3* db, const QString& table, int* rc)
{
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8();
    *rc = sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    QSet<QString> have;
    while (*rc == SQLITE_OK) {
        const int step = sqlite3_step(s);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            *rc = step;
            break;
        }
        // Column 1 of table_info is the name. Lower case on both sides makes the comparison follow
        // SQLite, where column names ignore case.
        have.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))).toLower());
    }
    sqlite3_finalize(s);
    return have;
}

// Names the first column that is absent, or gives an empty text. Columns the definition does not
// know are accepted.
QString missingColumn(const TableDef& t, const QSet<QString>& have)
{
    for (const ColumnDef& c : t.columns)
        if (!have.contains(c.name.toLower()))
            return QStringLiteral("it is not an event file (the table \"%1\" has no column \"%2\")")
                .arg(t.name, c.name);
    return QString();
}

} // namespace

QString checkTables(sqlite3* db, int* rc)
{
    for (const TableDef& t : eventTables()) {
        const QSet<QString> have = columnsOf(db, t.name, rc);
        // A failed read also returns a text, so the caller tells it from a misfit by *rc. On
        // damage, reasonFor() has by then stopped writes on this connection as well.
        if (*rc != SQLITE_OK)
            return reasonFor(db, *rc);
        if (have.isEmpty())
            return QStringLiteral("it is not an event file (the table \"%1\" is missing)")
                .arg(t.name);
        if (const QString missing = missingColumn(t, have); !missing.isEmpty())
            return missing;
    }
    // A file made before the journal gains it on opening; one that has it must have it whole.
    const QSet<QString> journal = columnsOf(db, journalTable().name, rc);
    if (*rc != SQLITE_OK)
        return reasonFor(db, *rc);
    return journal.isEmpty() ? QString() : missingColumn(journalTable(), journal);
}

QString reasonFor(sqlite3* db, int rc)
{
    const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    if (db && isDamage(rc)) {
        sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
        return damagedReason(QString::fromUtf8(sqlite3_db_filename(db, "main")));
    }
    // With query_only on, SQLite refuses a write as SQLITE_READONLY, which the switch below would
    // report as a read-only file.
    if (db && (rc & 0xff) == SQLITE_READONLY && writesStopped(db))
        return damagedReason(QString::fromUtf8(sqlite3_db_filename(db, "main")));
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("the disk is full");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("the file is locked by another program");
    case SQLITE_READONLY:
        return QStringLiteral("the file is read-only");
    // Reached only without a connection; with one, damage has returned above, where the path for
    // the repair command is known.
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("the file is damaged or is not a database");
    case SQLITE_IOERR:
        // A file another program made read-only (or a disk mounted read-only) refuses the write
        // itself; the disk is not at fault.
        if (db && refusesWrites(db))
            return QStringLiteral("the file is read-only");
        // A full disk often shows as a failed write of the log or the shared memory.
        if (const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
            file && *file && diskFullBeside(QString::fromUtf8(file)))
            return QStringLiteral("the disk is full");
        return QStringLiteral("the disk reported a read or write error");
    case SQLITE_CANTOPEN:
        return QStringLiteral("the file cannot be opened");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("access to the file is not permitted");
    case SQLITE_NOMEM:
        return QStringLiteral("the computer ran out of memory");
    case SQLITE_CONSTRAINT:
        // Compares the whole code, not its low byte: SQLITE_CONSTRAINT_DATATYPE is 3091, and 3091
        // & 0xff is 19, plain SQLITE_CONSTRAINT. It therefore needs extended result codes switched
        // on for the connection.
        if (rc == SQLITE_CONSTRAINT_DATATYPE)
            return QStringLiteral("a value has the wrong type for its column (%1)").arg(detail);
        return QStringLiteral("a value does not fit its column (%1)").arg(detail);
    default:
        return detail.isEmpty() ? QStringLiteral("error %1").arg(rc) : detail;
    }
}

Connection::Connection(sqlite3* db, const QString& path) : db_(db), path_(path)
{
    mark_.emplace(path);
}

bool Connection::names(const QString& name) const
{
    // A server event has no file mark, so its name is compared as text with the shown address,
    // blanks around it aside.
    return server_ ? name.trimmed() == path_ : mark_ && mark_->names(name);
}

Connection::Connection(std::unique_ptr<ServerLink> server, const QString& shown)
    : db_(nullptr), server_(std::move(server)), path_(shown)
{
}

QString Connection::reason(int rc)
{
    // These two codes must be handled before any masking: 0x10000 & 0xff is 0, which would look
    // like SQLITE_OK. For other codes on a server rc is not used; the link's own error text tells
    // what happened.
    if (server_ && rc == kCommitLost)
        return QStringLiteral("the connection to the server was lost as it was committed, and "
                              "the server did not keep it (%1)")
            .arg(server_->lostReason());
    if (server_ && rc == kCommitUnknown)
        return QStringLiteral("the connection to the server was lost as it was committed, and "
                              "the server cannot be asked whether it kept it (%1)")
            .arg(server_->lostReason());
    if (server_)
        return server_->connected()
                   ? QStringLiteral("the server refused it (%1)").arg(server_->error())
                   : QStringLiteral("the server cannot be reached (%1)").arg(server_->error());
    return reasonFor(db_, rc);
}

bool Connection::batchLost() const
{
    // A different session number means that the link has connected again since the batch began,
    // and a transaction does not outlive its session.
    if (server_)
        return !server_->connected() || server_->session() != bulkSession;
    // Autocommit is on whenever no transaction is open, so this is also true when no batch was
    // begun. It means a lost batch only while inBulk is set, which callers check first.
    return sqlite3_get_autocommit(db_);
}

bool Connection::dropLostBatch() noexcept
{
    if (!inBulk || !batchLost())
        return false;
    // The rows of the batch are gone from the store but still in the cursors, hence the reload.
    inBulk = false;
    reloadAll();
    return true;
}

std::int64_t Connection::serverChanges()
{
    const ServerResult r = server_->run(
        QStringLiteral("SELECT version FROM %1").arg(server_->table(QStringLiteral("changes"))));
    if (!r.ok() || r.rows() != 1)
        fail(QStringLiteral("The event \"%1\" could not be read").arg(path_), SQLITE_ERROR);
    return r.number(0, 0);
}

void Connection::noticeServerChanges()
{
    // Notices name the tables that changed, so only their cursors reload; with `unknown` set, all
    // of them do.
    if (toldOfChanges) {
        const ServerLink::Notices heard = server_->takeNotices();
        for (CursorData* c : cursors)
            if (heard.unknown || heard.tables.contains(c->table()))
                c->stale = true;
        if (heard.unknown || !heard.tables.isEmpty())
            ++othersChanges_;
        return;
    }
    // While the server is away the cursors go on with the rows they hold: reading needs no
    // server, and each write says that it cannot reach it.
    std::int64_t v = 0;
    try {
        v = serverChanges();
    } catch (const DbError&) {
        // Only a lost connection is passed over. serverSeen_ keeps its old value, so a count that
        // moved in the meantime is noticed at the next call that gets through.
        if (server_->connected())
            throw;
        return;
    }
    // The first count is only a starting point. With serverSeen_ at -1, a count of 7 raises
    // othersChanges_ to 1 and leaves the cursors alone; a later 9 raises it to 2 and marks them
    // all stale.
    if (v != serverSeen_) {
        ++othersChanges_;
        if (serverSeen_ >= 0)
            for (CursorData* c : cursors)
                c->stale = true;
        serverSeen_ = v;
    }
}

int Connection::serverStep(const QString& sql)
{
    // Gives the yes or no of the link as an SQLite code, so that beginChange() and endChange() can
    // treat both stores alike.
    return server_->command(sql) ? SQLITE_OK : SQLITE_ERROR;
}

Connection::~Connection()
{
    // Members are destroyed only after this body, which would finalize these statements after the
    // close, so they are emptied here. On a server they are empty already, and closing a null db_
    // does nothing.
    dataVersion_ = Statement();
    savepoint_ = Statement();
    release_ = Statement();
    rollbackTo_ = Statement();
    journalInsert_ = Statement();
    checkpointer.reset(); // before the writer closes
    // Statements of the cursors are finalized before this; close_v2 copes with any left.
    sqlite3_close_v2(db_);
}

namespace {
// Shared by all connections of the process, so one command covers each event it touches.
int commandDepth = 0;
std::uint64_t commandSerial = 0;
} // namespace

std::uint64_t currentCommand()
{
    // The serial is 1 in the first command, so 0 is free to mean "no command".
    return commandDepth > 0 ? commandSerial : 0;
}

std::int64_t Connection::dataVersion()
{
    const std::uint64_t command = currentCommand();
    // Outside a command the number is 0 and the cached answer is not used, so each call asks
    // again.
    if (command != 0 && command == versionCommand_)
        return cachedVersion_;
    if (server_) {
        noticeServerChanges();
        cachedVersion_ = othersChanges_;
        versionCommand_ = command;
        return cachedVersion_;
    }
    // Kept for the life of the connection. The value is meaningful only when compared with earlier
    // ones from the same connection.
    if (!dataVersion_)
        dataVersion_ = prepare(QStringLiteral("PRAGMA data_version"));
    sqlite3_stmt* s = dataVersion_.get();
    // Resets the statement on the throwing path too; left unreset, it could keep a read open.
    // After a failure versionCommand_ is unchanged, so the next call asks again.
    StatementUse use(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        fail(QStringLiteral("The event file \"%1\" could not be read").arg(path_), rc);
    cachedVersion_ = sqlite3_column_int64(s, 0);
    versionCommand_ = command;
    return cachedVersion_;
}

} // namespace store::detail

namespace store {

CommandScope::CommandScope()
{
    // Only the outermost scope draws a new number: a scope opened inside command 5 stays in 5, and
    // the next one after both have closed is 6.
    if (detail::commandDepth++ == 0)
        ++detail::commandSerial;
}

CommandScope::~CommandScope()
{
    --detail::commandDepth;
}

} // namespace store

namespace store::detail {

Statement Connection::prepare(const QString& sql)
{
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The persistent flag tells SQLite that the statement will be kept and used many times.
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), static_cast<int>(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        fail(QStringLiteral("The event file \"%1\" could not be read").arg(path_), rc);
    }
    return Statement(s);
}

void Connection::exec(const char* sql, const QString& what)
{
    // `what` may be empty: loadCursors() passes none and words the failure itself from
    // lastFailure.
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(what, rc);
}

void Connection::fail(const QString& what, int rc)
{
    // Set before reason() runs, as callers that catch the error look the code up here. `what` and
    // the reason carry no full stop of their own: "... cannot take a change" and "the disk is
    // full" become "... cannot take a change: the disk is full."
    lastFailure = rc;
    throw DbError(what + QStringLiteral(": ") + reason(rc) + QLatin1Char('.'));
}

void Connection::reloadAll() noexcept
{
    for (CursorData* c : cursors) {
        // Caught for each cursor, so one that fails does not keep the others from reloading. An
        // exception other than DbError would end the program, since the function is noexcept.
        try {
            c->reload();
        } catch (const DbError&) {
            c->stale = true;
        }
    }
}

} // namespace store::detail

namespace store::detail {

namespace {

int stepOnce(sqlite3_stmt* s)
{
    const int rc = sqlite3_step(s);
    // Reset at once, so that the statement can run again and does not stay active. The result is
    // that of the step, taken before the reset.
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

void bindText(sqlite3_stmt* s, int index, const QString& text)
{
    // Empty text is stored as NULL, so a journal row does not tell an empty value from an absent
    // one.
    if (text.isEmpty()) {
        sqlite3_bind_null(s, index);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when this
    // function returns.
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindObject(sqlite3_stmt* s, int index, const std::optional<QJsonObject>& values)
{
    // No object gives NULL, while an empty object is stored as "{}"; the two stay distinct.
    if (!values) {
        sqlite3_bind_null(s, index);
        return;
    }
    const QByteArray json = QJsonDocument(*values).toJson(QJsonDocument::Compact);
    sqlite3_bind_text(s, index, json.constData(), int(json.size()), SQLITE_TRANSIENT);
}

} // namespace

void Connection::beginChange()
{
    if (server_) {
        const QString what = QStringLiteral("The event \"%1\" cannot take a change").arg(path_);
        // The connection of a batch was lost: the server undid the batch with it.
        if (dropLostBatch())
            throw DbError(what + QStringLiteral(": the connection to the server was lost; the "
                                                "writes of this batch were undone."));
        // Outside a batch the transaction is noted on the server, so that a commit whose reply
        // is lost can be looked up.
        const int rc = inBulk ? serverStep(QStringLiteral("SAVEPOINT row_change"))
                              : (server_->begin() ? SQLITE_OK : SQLITE_ERROR);
        if (rc != SQLITE_OK) {
            lastFailure = rc;
            // Worded before dropLostBatch(), whose reloads may use the link and replace its error
            // text.
            QString why = reason(rc);
            if (dropLostBatch())
                why += QStringLiteral("; the writes of this batch were undone");
            throw DbError(what + QStringLiteral(": ") + why + QLatin1Char('.'));
        }
        changeOpen_ = true;
        return;
    }
    if (!savepoint_) {
        savepoint_ = prepare(QStringLiteral("SAVEPOINT row_change"));
        release_ = prepare(QStringLiteral("RELEASE row_change"));
        rollbackTo_ = prepare(QStringLiteral("ROLLBACK TO row_change"));
    }
    if (const int rc = stepOnce(savepoint_.get()); rc != SQLITE_OK)
        fail(QStringLiteral("The event file \"%1\" cannot take a change").arg(path_), rc);
    // Set only once the savepoint exists, so an undoChange() after a failed begin does nothing.
    changeOpen_ = true;
}

int Connection::endChange()
{
    // Outside a batch the change is a whole transaction on the server. Inside one it is a
    // savepoint and goes on to the RELEASE below, which makes nothing permanent until the batch
    // commits.
    if (server_ && !inBulk) {
        switch (server_->commit()) {
        case ServerLink::Commit::Done:
            changeOpen_ = false;
            return SQLITE_OK;
        case ServerLink::Commit::Refused:
            // The session still stands after a refusal, so its transaction has to be rolled back
            // before the next change.
            undoChange();
            return SQLITE_ERROR;
        case ServerLink::Commit::Undone:
            changeOpen_ = false; // gone with the session it was open on
            return kCommitLost;
        case ServerLink::Commit::Unknown:
            // Nothing is rolled back: the server may have stored the change, and the session that
            // held it is lost.
            changeOpen_ = false;
            return kCommitUnknown;
        }
    }
    const int rc =
        server_ ? serverStep(QStringLiteral("RELEASE row_change")) : stepOnce(release_.get());
    if (rc == SQLITE_OK) {
        changeOpen_ = false;
        return rc;
    }
    // The commit failed (a full disk, a lock): the change stays open until it is undone.
    undoChange();
    return rc;
}

void Connection::undoChange() noexcept
{
    if (!changeOpen_)
        return;
    // Cleared first, so that a second call, as after a failed endChange(), finds nothing to undo.
    changeOpen_ = false;
    if (server_) {
        if (inBulk) {
            // ROLLBACK TO undoes the writes but leaves the savepoint standing; RELEASE then
            // removes it. Rows written earlier in the batch stay.
            server_->command(QStringLiteral("ROLLBACK TO row_change"));
            server_->command(QStringLiteral("RELEASE row_change"));
        } else {
            server_->command(QStringLiteral("ROLLBACK"));
        }
        return;
    }
    // SQLite may have undone the whole transaction already (a full disk, an I/O error);
    // then there is no savepoint left, and nothing to undo.
    if (sqlite3_get_autocommit(db_))
        return;
    // The same pair as on a server. Outside a batch the release also ends the transaction, which
    // by then holds no writes.
    stepOnce(rollbackTo_.get());
    stepOnce(release_.get());
    // A failed commit outside a batch leaves the transaction itself open.
    if (!inBulk && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int Connection::insertJournal(const JournalEntry& e, bool keepTime)
{
    // An entry without a valid time gets the clock's time even when keepTime is set.
    const QDateTime at = keepTime && e.at.isValid() ? e.at : journalTime();
    if (server_) {
        const auto text = [](const QString& t) {
            return ServerValue{t.isEmpty() ? std::nullopt : std::optional(t.toUtf8())};
        };
        const auto object = [](const std::optional<QJsonObject>& o) {
            return ServerValue{o ? std::optional(QJsonDocument(*o).toJson(QJsonDocument::Compact))
                                 : std::nullopt};
        };
        // The nine values must stand in the order of the columns. The insert does not commit by
        // itself; it belongs to whatever change or batch is open.
        const ServerResult r = server_->run(
            QStringLiteral("INSERT INTO %1 (\"At\", \"Action\", \"TableName\", \"CarNumb\", "
                           "\"Class\", \"Before\", \"After\", \"Raw\", \"Note\") "
                           "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)")
                .arg(server_->table(journalTable().name)),
            {text(journalTimeText(at)), text(e.action.isEmpty() ? journal::kWrite : e.action),
             text(e.table), text(e.carNumb), text(e.cls), object(e.before), object(e.after),
             ServerValue{e.raw.isNull() ? std::nullopt : std::optional(e.raw), true},
             text(e.note)});
        // The code says only that it failed; reason() fetches the server's own message.
        return r.ok() ? SQLITE_OK : SQLITE_ERROR;
    }
    if (!journalInsert_)
        journalInsert_ = prepare(QStringLiteral(
            "INSERT INTO \"journal\" (\"At\", \"Action\", \"TableName\", \"CarNumb\", "
            "\"Class\", \"Before\", \"After\", \"Raw\", \"Note\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    sqlite3_stmt* s = journalInsert_.get();
    // Clears the bindings however the function ends, so no value of this row can slip into the
    // next.
    StatementUse use(s);
    bindText(s, 1, journalTimeText(at));
    bindText(s, 2, e.action.isEmpty() ? journal::kWrite : e.action);
    bindText(s, 3, e.table);
    bindText(s, 4, e.carNumb);
    bindText(s, 5, e.cls);
    bindObject(s, 6, e.before);
    bindObject(s, 7, e.after);
    // A null array becomes NULL, an empty but non-null one a blob of no bytes.
    if (e.raw.isNull())
        sqlite3_bind_null(s, 8);
    else
        sqlite3_bind_blob(s, 8, e.raw.constData(), int(e.raw.size()), SQLITE_TRANSIENT);
    bindText(s, 9, e.note);
    const int rc = sqlite3_step(s);
    // An INSERT returns no rows, so SQLITE_DONE is its only success.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace store::detail
