#include "store/event_database.h"

#include "store/connection.h"
#include "store/event_file.h"
#include "store/file_error.h"
#include "store/file_reader.h"
#include "store/recordset_impl.h"
#include "store/schema.h"
#include "store/server_link.h"

#include "store/journal.h"
#include "store/text_rules.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <libpq-fe.h>

namespace store {

struct EventDatabase::Impl
{
    std::unique_ptr<detail::Connection> conn;
    bool readOnly = false;
    std::vector<std::unique_ptr<Recordset>> cursors; // in the order of eventTables()
    int nestedBulks = 0;                             // beginBulk() calls inside the open batch

    ~Impl()
    {
        // A batch that was never committed is rolled back here, so leaving early, by an exception
        // for instance, keeps none of its writes.
        if (conn && conn->inBulk) {
            if (conn->server())
                conn->server()->command(QStringLiteral("ROLLBACK"));
            else
                sqlite3_exec(conn->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        cursors.clear(); // their statements go before the connection closes
        conn.reset();
    }
};

namespace {

// Whether a journal row is one the filter asks for.
bool journalKeeps(const JournalEntry& e, const JournalFilter& filter)
{
    if (!filter.carNumb.isEmpty()) {
        // When a change renames an entry, carNumb holds one number and the "after" values may hold
        // another. An entry renamed from 12 to 21 is thus found under both.
        const QString renamed =
            e.after ? e.after->value(QStringLiteral("CarNumb")).toString() : QString();
        if (!sameKey(trimBlanks(e.carNumb), trimBlanks(filter.carNumb)) &&
            !(!renamed.isEmpty() && sameKey(trimBlanks(renamed), trimBlanks(filter.carNumb))))
            return false;
    }
    // The limit is a time of day, so the date plays no part. A row without a valid time is left
    // out only when a limit is set.
    return !(filter.since && (!e.at.isValid() || e.at.time() < *filter.since));
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Builds the error without throwing it. The reason must come without a full stop, as one is added
// here.
OpenError openFailure(const QString& path, const QString& reason)
{
    return OpenError(
        QStringLiteral("Cannot open the event file \"%1\": %2.").arg(shownPath(path), reason));
}

// Runs one statement and gives its first column of its first row; the SQLite result code on
// failure.
int firstValue(sqlite3* db, const char* sql, QString* value)
{
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            if (value)
                *value =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    // The text belongs to the statement, so it has been copied into the QString before this point.
    sqlite3_finalize(s);
    return rc;
}

// PRAGMA quick_check: the structure of every page of the file (about 10 ms at 10,000
// entries), so damage anywhere, in an index too, is found before anything is written.
int quickCheck(sqlite3* db, bool* sound)
{
    // The argument 1 stops the check at the first problem, since one is enough to refuse the file.
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s, nullptr);
    *sound = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        // A sound file gives the single row "ok". A damaged one gives a description instead, with
        // the step still successful, so the result code alone does not tell.
        if (rc == SQLITE_ROW) {
            *sound = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return rc;
}

// Why the file cannot be opened as an event file, or an empty text when it can.
// A connection to an event file that passed its checks, with the settings every one has.
std::unique_ptr<detail::Connection> connectTo(const QString& path, int flags,
                                              bool asItStands = false)
{
    sqlite3* raw = nullptr;
    QByteArray name = path.toUtf8();
    if (asItStands) {
        name = detail::immutableName(path);
        flags |= SQLITE_OPEN_URI;
    }
    const int openRc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    auto conn = std::make_unique<detail::Connection>(raw, path);
    if (openRc != SQLITE_OK)
        throw openFailure(path, detail::reasonFor(raw, openRc));
    sqlite3_extended_result_codes(conn->db(), 1);
    sqlite3_busy_timeout(conn->db(), 2000);
    return conn;
}

// The checks every opening of an event file makes first, read-only or not.
QFileInfo fileToOpen(const QString& path)
{
    // The tests go from the general to the particular, so that the crew reads the nearest reason:
    // a folder, for example, also exists and would pass the test before it.
    if (path.trimmed().isEmpty())
        throw openFailure(path, QStringLiteral("no file name is set"));
    const QFileInfo info(path);
    if (!info.exists())
        throw openFailure(path, QStringLiteral("the file does not exist"));
    if (info.isDir())
        throw openFailure(path, QStringLiteral("it is a folder, not a file"));
    if (!info.isReadable())
        throw openFailure(path, QStringLiteral("the file cannot be read (no permission)"));
    return info;
}

// Whether the file can only be read as it stands: its disk is full, so no connection could make
// the shared memory file beside it, and no program has it open (no log, no shared memory).
bool onlyAsItStands(const QString& path)
{
    return !detail::openInThisProcess(path) && !QFileInfo::exists(path + QStringLiteral("-wal")) &&
           !QFileInfo::exists(path + QStringLiteral("-shm")) && detail::diskFullBeside(path);
}

// The checks run from the cheapest to the dearest: header, tables and columns, layout number, then
// every page. The first that fails gives the reason, and an empty text means that the file may be
// opened.
QString refusalOf(const QString& path)
{
    if (const QString problem = detail::headerProblem(path); !problem.isEmpty())
        return problem;
    detail::FileReader reader(path);
    // A reason given by the caller wins over the code. The text is put together before the reader
    // is told to forget its side files, because it may come from the reader's handle.
    const auto refuse = [&](int rc, const QString& reason = QString()) {
        const QString why = !reason.isEmpty()      ? reason
                            : detail::isDamage(rc) ? detail::damagedReason(path)
                                                   : detail::reasonFor(reader.db(), rc);
        reader.forgetSideFiles();
        return why;
    };
    if (reader.openResult() != SQLITE_OK)
        return refuse(reader.openResult());
    int rc = SQLITE_OK;
    const QString misfit = detail::checkTables(reader.db(), &rc);
    if (rc != SQLITE_OK)
        return refuse(rc);
    if (!misfit.isEmpty())
        return refuse(SQLITE_OK, misfit);
    QString version;
    rc = firstValue(reader.db(), "PRAGMA user_version", &version);
    if (rc != SQLITE_OK)
        return refuse(rc);
    // Only a higher or negative number is refused. A lower one passes, and open brings such a file
    // up to date.
    if (version.toLongLong() > kSchemaVersion || version.toLongLong() < 0)
        return refuse(SQLITE_OK,
                      QStringLiteral("it was written by a later version of the program (layout "
                                     "%1; this one knows up to %2)")
                          .arg(version)
                          .arg(kSchemaVersion));
    bool sound = false;
    rc = quickCheck(reader.db(), &sound);
    if (rc != SQLITE_OK)
        return refuse(rc);
    // The check ran without an error but found a fault, so the code for damage is supplied here to
    // get the message that names the repair command.
    if (!sound)
        return refuse(SQLITE_CORRUPT);
    return QString();
}

} // namespace

bool isServerEvent(const QString& name)
{
    return detail::isServerAddress(name);
}

bool isOpenEventFile(const QString& path)
{
    return !detail::isServerAddress(path) && detail::openInThisProcess(path);
}

QString fullDiskNote(const QString& path)
{
    if (detail::isServerAddress(path) || !QFileInfo(path).isFile() || !onlyAsItStands(path))
        return QString();
    return QStringLiteral("the disk holding \"%1\" is full: the event file is read as it stands "
                          "(a change another program makes meanwhile is not seen), and nothing "
                          "is written to it")
        .arg(shownPath(path));
}

std::unique_ptr<EventDatabase> EventDatabase::openToRead(const QString& path)
{
    return !fullDiskNote(path).isEmpty() ? openReadOnly(path) : open(path);
}

EventDatabase::EventDatabase(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

std::unique_ptr<EventDatabase> EventDatabase::openServer(const QString& address, bool readOnly)
{
    const detail::ServerAddress where = detail::parseServerAddress(address);
    auto link = std::make_unique<detail::ServerLink>(where);
    const auto failure = [&](const QString& reason) {
        return OpenError(
            QStringLiteral("Cannot open the event \"%1\": %2.").arg(where.shown, reason));
    };
    try {
        if (!link->eventExists())
            throw failure(QStringLiteral("the server holds no event of that name"));
    } catch (const OpenError&) {
        throw;
    } catch (const DbError& e) {
        throw failure(e.message());
    }
    // Notices of change in place of asking the count of changes at each command, and a row
    // version on each row; an event made by an earlier version gains both when it is opened
    // for writing. Opened for reading only, or where the server refuses them, it is asked for
    // its count of changes as before, and changes are written without the version check.
    bool told = link->eventTellsChanges();
    if (!told && !readOnly) {
        told = link->addChangeTelling();
        if (!told)
            qWarning().noquote() << QStringLiteral("The event \"%1\" cannot tell of its changes "
                                                   "(%2); they are looked for at each command.")
                                        .arg(where.shown, link->error());
    }
    told = told && link->listen();
    if (readOnly)
        link->setReadOnly();
    detail::ServerLink& raw = *link;
    std::unique_ptr<Impl> impl = serverCursors(std::move(link), told);
    impl->readOnly = readOnly;
    // The three tables from one snapshot.
    try {
        if (!raw.command(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")))
            throw failure(raw.error());
        for (auto& c : impl->cursors)
            c->d->reload();
        if (!raw.command(QStringLiteral("COMMIT")))
            throw failure(raw.error());
    } catch (const DbError& e) {
        raw.command(QStringLiteral("ROLLBACK"));
        throw failure(e.message());
    }
    if (readOnly)
        for (auto& c : impl->cursors)
            if (c->RecordCount() > 0)
                c->MoveFirst();
    return std::unique_ptr<EventDatabase>(new EventDatabase(std::move(impl)));
}
EventDatabase::~EventDatabase() = default;

std::unique_ptr<EventDatabase::Impl>
EventDatabase::serverCursors(std::unique_ptr<detail::ServerLink> link, bool told)
{
    const QString shown = link->address().shown;
    auto impl = std::make_unique<EventDatabase::Impl>();
    impl->conn = std::make_unique<detail::Connection>(std::move(link), shown);
    impl->conn->toldOfChanges = told;
    for (const TableDef& t : eventTables())
        impl->cursors.push_back(std::unique_ptr<Recordset>(
            new Recordset(std::make_unique<Recordset::Impl>(*impl->conn, t))));
    return impl;
}

std::unique_ptr<EventDatabase> EventDatabase::createOpen(const QString& address, bool replace)
{
    auto link = std::make_unique<detail::ServerLink>(detail::parseServerAddress(address));
    if (!link->begin())
        throw link->createFailure(link->error());
    link->makeEvent(replace);
    const bool told = link->listen(); // heard from the commit on
    const std::uint64_t session = link->session();
    std::unique_ptr<Impl> impl = serverCursors(std::move(link), told);
    // The transaction that made the schema is the batch: nothing is on the server before it
    // commits.
    impl->conn->inBulk = true;
    impl->conn->bulkSession = session;
    for (auto& c : impl->cursors)
        c->d->reload();
    return std::unique_ptr<EventDatabase>(new EventDatabase(std::move(impl)));
}

// The cursors of the three tables, all read from one snapshot of the file.
std::unique_ptr<EventDatabase::Impl>
EventDatabase::loadCursors(std::unique_ptr<detail::Connection> conn)
{
    // The path and the handle are taken before the connection moves into impl; the error branch
    // needs both.
    const QString path = conn->path();
    sqlite3* db = conn->db();
    auto impl = std::make_unique<EventDatabase::Impl>();
    impl->conn = std::move(conn);
    for (const TableDef& t : eventTables())
        impl->cursors.push_back(std::unique_ptr<Recordset>(
            new Recordset(std::make_unique<Recordset::Impl>(*impl->conn, t))));
    try {
        // BEGIN alone locks nothing; the first read fixes the snapshot, and it holds until COMMIT.
        // Commits by others in between stay unseen by the later tables.
        impl->conn->exec("BEGIN", QString());
        for (auto& c : impl->cursors)
            c->d->reload();
        impl->conn->exec("COMMIT", QString());
    } catch (const DbError&) {
        // The message is built anew from the saved code, because the exception's text is meant for
        // another setting and was started with an empty phrase.
        const int err = impl->conn->lastFailure;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw openFailure(path, detail::isDamage(err) ? detail::damagedReason(path)
                                                      : detail::reasonFor(db, err));
    }
    return impl;
}

const QString& EventDatabase::path() const
{
    return d->conn->path();
}

bool EventDatabase::names(const QString& name) const
{
    return d->conn->names(name);
}

bool EventDatabase::readOnly() const
{
    return d->readOnly;
}

bool EventDatabase::writesStopped() const
{
    return d->conn->db() && detail::writesStopped(d->conn->db());
}

std::unique_ptr<EventDatabase> EventDatabase::open(const QString& path)
{
    if (detail::isServerAddress(path))
        return openServer(path, false);
    const QFileInfo info = fileToOpen(path);
    if (!info.isWritable())
        throw openFailure(path, QStringLiteral("the file is read-only"));
    // The write-ahead log lives beside the file.
    if (!QFileInfo(info.absolutePath()).isWritable())
        throw openFailure(path, QStringLiteral("its folder is read-only"));
    // Said before SQLite leaves an empty log and a cut shared memory file on the full disk.
    if (onlyAsItStands(path))
        throw openFailure(path, QStringLiteral("the disk is full"));

    // Everything that can refuse the file looks at it without writing, so a refused file is
    // left byte for byte as it was.
    if (!detail::openInThisProcess(path))
        if (const QString misfit = refusalOf(path); !misfit.isEmpty())
            throw openFailure(path, misfit);

    // READWRITE without CREATE: a missing file is never made here.
    auto conn = connectTo(path, SQLITE_OPEN_READWRITE);
    sqlite3* db = conn->db();
    if (sqlite3_db_readonly(db, "main") == 1)
        throw openFailure(path, QStringLiteral("the file is read-only"));

    std::unique_ptr<Impl> impl = loadCursors(std::move(conn));
    // Only a file whose every row has been read is set up for writing: a file in rollback
    // mode gets its WAL header here (and the cursors read it once more).
    QString mode;
    int rc = firstValue(db, "PRAGMA journal_mode=WAL", &mode);
    if (rc != SQLITE_OK)
        throw openFailure(path, detail::reasonFor(db, rc));
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw openFailure(path, QStringLiteral("the file cannot be set up for safe writing"));
    rc = firstValue(db, "PRAGMA synchronous=FULL", nullptr);
    if (rc != SQLITE_OK)
        throw openFailure(path, detail::reasonFor(db, rc));
    impl->conn->checkpointer = std::make_unique<detail::Checkpointer>(db);
    QString version;
    rc = firstValue(db, "PRAGMA user_version", &version);
    if (rc != SQLITE_OK)
        throw openFailure(path, detail::reasonFor(db, rc));
    if (version.toLongLong() < kSchemaVersion) {
        // The journal starts with the rows as they stand, so that every later change has a
        // row to start from. Read again under the write lock: nothing can come between.
        try {
            impl->conn->exec("BEGIN IMMEDIATE", QString());
            for (auto& c : impl->cursors)
                c->d->reload();
            impl->conn->exec(detail::journalTableSql(true).toUtf8().constData(), QString());
            // The classes first: an entry's best PAX time is read with its class's factor.
            for (auto c = impl->cursors.rbegin(); c != impl->cursors.rend(); ++c)
                (*c)->d->journalEveryRow(journal::kStarted);
            impl->conn->exec(
                QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion).toUtf8().constData(),
                QString());
            impl->conn->exec("COMMIT", QString());
        } catch (const DbError& e) {
            const int err = impl->conn->lastFailure;
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw openFailure(
                path, QStringLiteral("the journal could not be added to it (%1)")
                          .arg(detail::isDamage(err) ? detail::damagedReason(path) : e.message()));
        }
    }
    for (auto& c : impl->cursors)
        if (c->RecordCount() > 0)
            c->MoveFirst();
    return std::unique_ptr<EventDatabase>(new EventDatabase(std::move(impl)));
}

std::unique_ptr<EventDatabase> EventDatabase::openReadOnly(const QString& path)
{
    if (detail::isServerAddress(path))
        return openServer(path, true);
    fileToOpen(path);
    if (!detail::openInThisProcess(path))
        if (const QString misfit = refusalOf(path); !misfit.isEmpty())
            throw openFailure(path, misfit);

    auto conn = connectTo(path, SQLITE_OPEN_READONLY, onlyAsItStands(path));
    sqlite3* db = conn->db();
    // Twice shut: a read-only handle, and no statement on it may write either.
    if (const int rc = firstValue(db, "PRAGMA query_only=1", nullptr); rc != SQLITE_OK)
        throw openFailure(path, detail::reasonFor(db, rc));
    std::unique_ptr<Impl> impl = loadCursors(std::move(conn));
    impl->readOnly = true;
    for (auto& c : impl->cursors)
        if (c->RecordCount() > 0)
            c->MoveFirst();
    return std::unique_ptr<EventDatabase>(new EventDatabase(std::move(impl)));
}

std::int64_t EventDatabase::dataVersion()
{
    return d->conn->dataVersion();
}

int EventDatabase::noticeSocket() const
{
    return d->conn->server() ? d->conn->server()->socket() : -1;
}

void EventDatabase::create(const QString& path)
{
    if (detail::isServerAddress(path)) {
        detail::ServerLink link(detail::parseServerAddress(path));
        link.createEvent();
        return;
    }
    const auto failure = [&](const QString& reason) {
        return DbError(QStringLiteral("Cannot create the event file \"%1\": %2.")
                           .arg(shownPath(path), reason));
    };
    if (path.trimmed().isEmpty())
        throw failure(QStringLiteral("no file name is given"));
    {
        // NewOnly makes the file only when none exists, in one step; SQLite takes an empty
        // file as a new database.
        // raw file access: a file that did not exist; no connection has it yet.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw failure(QFileInfo::exists(path)
                              ? QStringLiteral("a file of that name exists already")
                              : file.errorString());
    }
    const auto removeAll = [&] {
        // raw file access: the new file this call made, and its side files, never yet open.
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(side));
    };
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString reason;
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        QString mode;
        rc = firstValue(db, "PRAGMA journal_mode=WAL", &mode);
        if (rc == SQLITE_OK)
            rc = firstValue(db, "PRAGMA synchronous=FULL", nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const QString& sql : schemaStatements()) {
            if (rc != SQLITE_OK)
                break;
            rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK)
        reason = detail::reasonFor(db, rc);
    sqlite3_close_v2(db);
    if (!reason.isEmpty()) {
        removeAll();
        throw failure(reason);
    }
}

// The event keeps the cursor and gives out the same one at each call, so two callers asking for
// the same table share its current row.
Recordset& EventDatabase::OpenRecordset(const QString& table)
{
    for (auto& c : d->cursors)
        if (table.compare(c->tableName(), Qt::CaseInsensitive) == 0)
            return *c;
    throw DbError(QStringLiteral("The event file has no table \"%1\".").arg(table));
}

void EventDatabase::journal(const JournalEntry& entry, bool keepTime)
{
    detail::Connection& c = *d->conn;
    const QString what = QStringLiteral("The %1 \"%2\" did not take the journal's row")
                             .arg(c.noun(), c.server() ? path() : shownPath(path()));
    // On a server the row is a transaction of its own, so that a commit whose reply is lost can
    // be looked up rather than the row written twice or told lost.
    const bool own = c.server() && !c.inBulk;
    if (own)
        c.beginChange();
    int rc = c.insertJournal(entry, keepTime);
    if (rc != SQLITE_OK) {
        c.undoChange();
        c.fail(what, rc);
    }
    if (own)
        rc = c.endChange();
    if (rc == detail::kCommitUnknown)
        throw OutcomeUnknownError(
            QStringLiteral("Whether the event \"%1\" took the journal's row is not known: %2.")
                .arg(path(), c.reason(rc)));
    if (rc != SQLITE_OK)
        c.fail(what, rc);
}

// Reads the whole journal in the order of its row numbers and filters here, because journalKeeps
// looks into the stored values and ignores blanks around the numbers.
std::vector<JournalEntry> EventDatabase::journalRows(const JournalFilter& filter)
{
    detail::Connection& c = *d->conn;
    if (c.server())
        return serverJournalRows(filter);
    detail::Statement st = c.prepare(
        QStringLiteral("SELECT rowid, \"At\", \"Action\", \"TableName\", \"CarNumb\", \"Class\", "
                       "\"Before\", \"After\", \"Raw\", \"Note\" FROM \"journal\" ORDER BY rowid"));
    sqlite3_stmt* s = st.get();
    // The length is passed along, so a text is not cut at a zero byte inside it. A null column
    // gives an empty text.
    const auto text = [s](int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                 sqlite3_column_bytes(s, i));
    };
    // Null and an empty object stay apart: the first means that the row has no such values.
    const auto object = [&](int i) -> std::optional<QJsonObject> {
        if (sqlite3_column_type(s, i) == SQLITE_NULL)
            return std::nullopt;
        // Values the sqlite3 tool put in that are no JSON object read as an empty one.
        return QJsonDocument::fromJson(text(i).toUtf8()).object();
    };
    std::vector<JournalEntry> out;
    for (;;) {
        // The end of the rows leaves the loop, while an error throws, so a partly read journal is
        // never returned as if it were whole.
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            c.fail(QStringLiteral("The journal of \"%1\" could not be read").arg(shownPath(path())),
                   rc);
        JournalEntry e;
        e.id = sqlite3_column_int64(s, 0);
        // The first form has a blank between date and time. A row that does not fit is tried once
        // more in the ISO form, with a "T" between them; if that fails too, the time stays
        // invalid.
        e.at = QDateTime::fromString(text(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!e.at.isValid())
            e.at = QDateTime::fromString(text(1), Qt::ISODateWithMs);
        e.action = text(2);
        e.table = text(3);
        e.carNumb = text(4);
        e.cls = text(5);
        e.before = object(6);
        e.after = object(7);
        // A null column leaves e.raw null, which insertJournal writes back as null when the
        // journal is copied.
        if (sqlite3_column_type(s, 8) != SQLITE_NULL)
            e.raw = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 8)),
                               sqlite3_column_bytes(s, 8));
        e.note = text(9);
        if (journalKeeps(e, filter))
            out.push_back(std::move(e));
    }
    return out;
}

// The counterpart of the file reading for a server: the same columns in the same order, so the
// indexes 0 to 9 mean the same in both.
std::vector<JournalEntry> EventDatabase::serverJournalRows(const JournalFilter& filter)
{
    detail::ServerLink& link = *d->conn->server();
    const detail::ServerResult r =
        link.run(QStringLiteral("SELECT rowid, \"At\", \"Action\", \"TableName\", \"CarNumb\", "
                                "\"Class\", \"Before\", \"After\", \"Raw\", \"Note\" FROM %1 "
                                "ORDER BY rowid")
                     .arg(link.table(detail::journalTable().name)),
                 {});
    // The link's error supplies the reason; SQLITE_ERROR only fills the parameter, which is not
    // used for a server.
    if (!r.ok())
        throw DbError(QStringLiteral("The journal of \"%1\" could not be read: %2.")
                          .arg(path(), d->conn->reason(SQLITE_ERROR)));
    const auto object = [&](int row, int col) -> std::optional<QJsonObject> {
        if (r.isNull(row, col))
            return std::nullopt;
        return QJsonDocument::fromJson(r.bytes(row, col)).object();
    };
    std::vector<JournalEntry> out;
    for (int i = 0; i < r.rows(); ++i) {
        JournalEntry e;
        e.id = r.number(i, 0);
        e.at = QDateTime::fromString(r.text(i, 1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        e.action = r.text(i, 2);
        e.table = r.text(i, 3);
        e.carNumb = r.text(i, 4);
        e.cls = r.text(i, 5);
        e.before = object(i, 6);
        e.after = object(i, 7);
        if (!r.isNull(i, 8)) {
            // libpq gives the bytes as escaped text. PQunescapeBytea returns memory of its own
            // with the length in n; it is copied, then freed with PQfreemem, the function libpq
            // provides for that.
            size_t n = 0;
            unsigned char* raw = PQunescapeBytea(
                reinterpret_cast<const unsigned char*>(r.bytes(i, 8).constData()), &n);
            e.raw = QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(n));
            PQfreemem(raw);
        }
        e.note = r.text(i, 9);
        if (journalKeeps(e, filter))
            out.push_back(std::move(e));
    }
    return out;
}

void EventDatabase::beginBulk()
{
    if (d->conn->inBulk) {
        ++d->nestedBulks;
        return;
    }
    if (detail::ServerLink* link = d->conn->server()) {
        if (!link->begin())
            throw DbError(QStringLiteral("The event \"%1\" cannot take a batch of writes: %2.")
                              .arg(path(), d->conn->reason(SQLITE_ERROR)));
        d->conn->inBulk = true;
        d->conn->bulkSession = link->session();
        return;
    }
    d->conn->exec("BEGIN IMMEDIATE",
                  QStringLiteral("The event file \"%1\" cannot take a batch of writes")
                      .arg(shownPath(path())));
    d->conn->inBulk = true;
}

void EventDatabase::commitBulk()
{
    detail::Connection& c = *d->conn;
    if (!c.inBulk)
        throw DbError(QStringLiteral("No batch of writes is open."));
    // A batch inside another is part of it; one that is lost is told at once all the same.
    if (d->nestedBulks > 0 && !c.batchLost()) {
        --d->nestedBulks;
        return;
    }
    d->nestedBulks = 0;
    if (detail::ServerLink* link = c.server()) {
        // A batch whose connection was lost is gone with it: a COMMIT on a new session would
        // find nothing to commit and say nothing; one whose transaction failed is ended by
        // COMMIT as a rollback.
        using Commit = detail::ServerLink::Commit;
        const bool lost = c.batchLost();
        const Commit outcome = lost ? Commit::Undone : link->commit();
        c.inBulk = false;
        if (outcome == Commit::Done)
            return;
        c.reloadAll(); // memory follows the server, now or once it is back
        if (outcome == Commit::Unknown)
            throw OutcomeUnknownError(
                QStringLiteral(
                    "Whether the event \"%1\" took the batch of writes is not known: %2. "
                    "Once the server is back, the screens show the event as the "
                    "server holds it.")
                    .arg(path(), c.reason(detail::kCommitUnknown)));
        QString reason = QStringLiteral("the connection to the server was lost");
        if (outcome == Commit::Refused) {
            reason = link->error().isEmpty() ? QStringLiteral("a write of the batch failed")
                                             : c.reason(SQLITE_ERROR);
            link->command(QStringLiteral("ROLLBACK"));
        } else if (!lost) {
            reason = c.reason(detail::kCommitLost);
        }
        throw DbError(QStringLiteral("The event \"%1\" did not take the batch of writes: %2; "
                                     "none of them was saved.")
                          .arg(path(), reason));
    }
    const int rc = sqlite3_exec(c.db(), "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        c.inBulk = false;
        return;
    }
    const QString reason = detail::reasonFor(c.db(), rc);
    if (!sqlite3_get_autocommit(c.db()))
        sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    c.inBulk = false;
    c.reloadAll(); // memory follows the file: nothing of the batch is kept
    throw DbError(QStringLiteral("The event file \"%1\" did not take the batch of writes: %2; "
                                 "none of them was saved.")
                      .arg(shownPath(path()), reason));
}

} // namespace store

namespace store {

namespace {

// One value of the current row as the copy compares it: null, or the value in text.
std::optional<QString> cellOf(Recordset& rs, const ColumnDef& c)
{
    // Null comes back as no value, so the comparison in copy tells a null from an empty text or a
    // zero.
    const Field f = rs.Fields(c.name);
    if (f.isNull())
        return std::nullopt;
    switch (c.type) {
    case ColumnType::Time:
        // Times are compared by their ticks, so a difference that a displayed text might round
        // away still counts.
        return QString::number(f.time().ticks());
    case ColumnType::Int16:
        return QString::number(f.toInt());
    case ColumnType::Flag:
        return f.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case ColumnType::Text:
        break;
    }
    return f.text();
}

void copyCell(Recordset& from, Recordset& to, const ColumnDef& c)
{
    // Values pass from field to field in their own type and not through text, so no formatting or
    // parsing can alter them.
    const Field f = from.Fields(c.name);
    Field t = to.Fields(c.name);
    // Null is set explicitly; reading it as a typed value would lose the difference between null
    // and a real value.
    if (f.isNull()) {
        t.setNull();
        return;
    }
    switch (c.type) {
    case ColumnType::Text:
        t.set(f.text());
        break;
    case ColumnType::Time:
        t.set(f.time());
        break;
    case ColumnType::Int16:
        t.set(f.toInt());
        break;
    case ColumnType::Flag:
        t.set(f.toBool());
        break;
    }
}

// The ids are left out, since the target numbers its journal rows itself. All other members have
// to agree.
bool sameJournalRow(const JournalEntry& a, const JournalEntry& b)
{
    return a.at == b.at && a.action == b.action && a.table == b.table && a.carNumb == b.carNumb &&
           a.cls == b.cls && a.before == b.before && a.after == b.after && a.raw == b.raw &&
           a.note == b.note;
}

} // namespace

bool eventInTheWay(const QString& name, bool replace)
{
    if (detail::isServerAddress(name)) {
        detail::ServerLink link(detail::parseServerAddress(name));
        if (!link.eventExists())
            return false;
        if (!replace)
            return true;
        if (!link.command(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(link.schema())))
            throw DbError(QStringLiteral("The event \"%1\" could not be removed: %2.")
                              .arg(name, link.error()));
        return false;
    }
    if (!QFileInfo::exists(name))
        return false;
    if (!replace)
        return true;
    // Its log and shared memory are in use while it is open: they are never removed then.
    if (detail::openInThisProcess(name))
        throw DbError(QStringLiteral("The event file \"%1\" is open in this program; it cannot be "
                                     "replaced.")
                          .arg(shownPath(name)));
    // raw file access: refused above when a connection of this process has it open.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (QFileInfo::exists(name + suffix) && !QFile::remove(name + suffix))
            throw DbError(QStringLiteral("The event file \"%1\" could not be removed.")
                              .arg(shownPath(name + suffix)));
    return false;
}

std::vector<std::pair<QString, int>> EventDatabase::copy(const QString& from, const QString& to,
                                                         bool replace)
{
    const auto source = openReadOnly(from);
    // Replacing the event with itself would remove it before it is read.
    const bool same =
        detail::isServerAddress(from) || detail::isServerAddress(to)
            ? from == to
            : QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath();
    if (same)
        throw DbError(QStringLiteral("\"%1\" and \"%2\" are the same event; nothing was copied.")
                          .arg(from, to));
    if (!replace && eventInTheWay(to, false))
        throw DbError(QStringLiteral("\"%1\" exists already; nothing was copied (--force "
                                     "replaces it).")
                          .arg(detail::isServerAddress(to) ? to : shownPath(to)));
    const std::vector<JournalEntry> journal = source->journalRows();
    // Made whole or not at all, a file under a passing name and a server event in one
    // transaction: a copy killed half-way leaves nothing, and the same copy then works.
    try {
        writeEventFile(to, replace, [&](EventDatabase& target) {
            target.beginBulk();
            for (const TableDef& t : eventTables()) {
                Recordset& in = source->OpenRecordset(t.name);
                Recordset& out = target.OpenRecordset(t.name);
                in.Index(QString());
                for (in.MoveFirst(); !in.Eof(); in.MoveNext()) {
                    out.AddNew();
                    for (const ColumnDef& c : t.columns)
                        copyCell(in, out, c);
                    out.Update();
                }
            }
            // The rows just written journaled their additions: the journal of the original
            // takes their place.
            detail::Connection& c = *target.d->conn;
            if (detail::ServerLink* link = c.server()) {
                if (!link->command(QStringLiteral("DELETE FROM %1")
                                       .arg(link->table(detail::journalTable().name))))
                    throw DbError(QStringLiteral("The event \"%1\" did not take the journal: %2.")
                                      .arg(to, link->error()));
            } else {
                c.exec("DELETE FROM \"journal\"",
                       QStringLiteral("The event file \"%1\" did not take the journal")
                           .arg(shownPath(to)));
            }
            for (const JournalEntry& e : journal)
                if (const int rc = c.insertJournal(e, true); rc != SQLITE_OK)
                    c.fail(QStringLiteral("The %1 \"%2\" did not take the journal")
                               .arg(c.noun(), c.path()),
                           rc);
            target.commitBulk();
        });
    } catch (const FileError& e) {
        throw DbError(e.message());
    }

    // The check reads the copy back through a connection of its own.
    const auto copied = openReadOnly(to);
    std::vector<std::pair<QString, int>> counts;
    const auto differs = [&](const QString& what) {
        return DbError(QStringLiteral("The copy \"%1\" differs from \"%2\": %3.")
                           .arg(copied->path(), source->path(), what));
    };
    for (const TableDef& t : eventTables()) {
        Recordset& a = source->OpenRecordset(t.name);
        Recordset& b = copied->OpenRecordset(t.name);
        a.Index(QString());
        b.Index(QString());
        if (a.RecordCount() != b.RecordCount())
            throw differs(QStringLiteral("%1 holds %2 rows instead of %3")
                              .arg(t.name)
                              .arg(b.RecordCount())
                              .arg(a.RecordCount()));
        int row = 1;
        for (a.MoveFirst(), b.MoveFirst(); !a.Eof() && !b.Eof(); a.MoveNext(), b.MoveNext(), ++row)
            for (const ColumnDef& c : t.columns)
                if (cellOf(a, c) != cellOf(b, c))
                    throw differs(
                        QStringLiteral("row %1 of %2, column %3").arg(row).arg(t.name, c.name));
        counts.emplace_back(t.name, a.RecordCount());
    }
    const std::vector<JournalEntry> copiedJournal = copied->journalRows();
    if (copiedJournal.size() != journal.size())
        throw differs(QStringLiteral("the journal holds %1 rows instead of %2")
                          .arg(copiedJournal.size())
                          .arg(journal.size()));
    for (size_t i = 0; i < journal.size(); ++i)
        if (!sameJournalRow(journal[i], copiedJournal[i]))
            throw differs(QStringLiteral("row %1 of the journal").arg(i + 1));
    counts.emplace_back(detail::journalTable().name, static_cast<int>(journal.size()));
    return counts;
}

} // namespace store
