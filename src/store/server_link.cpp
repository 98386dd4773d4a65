#include "store/server_link.h"

#include "store/db_error.h"
#include "store/journal.h"
#include "store/schema.h"
#include "store/schema_sql.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace store::detail {

namespace {

const QString kScheme = QStringLiteral("postgresql://");

OpenError addressFailure(const QString& shown, const QString& reason)
{
    return OpenError(QStringLiteral("Cannot open the event \"%1\": %2.").arg(shown, reason));
}

// Does not double a quote inside the name, so the name must hold none. Quoting keeps upper case,
// which PostgreSQL would otherwise fold to lower case.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

// Matches the scheme in any letter case; parseServerAddress() later puts the lower-case form in
// its place, since libpq knows only that one.
bool isServerAddress(const QString& text)
{
    return text.trimmed().startsWith(kScheme, Qt::CaseInsensitive);
}

ServerAddress parseServerAddress(const QString& text)
{
    ServerAddress out;
    out.shown = text.trimmed();
    const qsizetype mark = out.shown.indexOf(QLatin1Char('?'));
    const QString base = mark < 0 ? out.shown : out.shown.left(mark);
    QStringList kept;
    if (mark >= 0) {
        // If "event=" appears twice, the last one counts. Empty pairs, as from "&&", are dropped.
        for (const QString& pair : out.shown.mid(mark + 1).split(QLatin1Char('&'))) {
            if (pair.startsWith(QLatin1String("event=")))
                out.event = pair.mid(6);
            else if (!pair.isEmpty())
                kept << pair;
        }
    }
    // A password in the address would stand in the settings, on command lines and in every
    // message that names the event: it goes in ~/.pgpass or PGPASSWORD, and this message does
    // not repeat the address.
    const QString user =
        base.mid(kScheme.size()).section(QLatin1Char('/'), 0, 0).section(QLatin1Char('@'), 0, -2);
    // The user part is all before the last "@" of the server part, and empty without an "@", so
    // the colon of "HOST:5432" is not taken for a password. This test has to come before the
    // failures below, because they quote the whole address.
    const bool password =
        user.contains(QLatin1Char(':')) ||
        std::any_of(kept.cbegin(), kept.cend(), [](const QString& pair) {
            return pair.startsWith(QLatin1String("password="), Qt::CaseInsensitive);
        });
    if (password)
        throw OpenError(QStringLiteral("A server address must not hold a password: put the "
                                       "password in ~/.pgpass or in PGPASSWORD instead."));
    if (out.event.isEmpty())
        throw addressFailure(out.shown, QStringLiteral("the address names no event (add "
                                                       "\"?event=NAME\")"));
    // The event's name becomes the name of its schema: letters, digits and underscores only.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]{1,48}$"));
    // With "event_" in front, the longest name gives 6 + 48 = 54 characters, within PostgreSQL's
    // limit of 63 bytes; a longer identifier would be cut short by the server and no longer match
    // the name looked up in eventExists(). The pattern also keeps out quotes, which quoted()
    // relies on.
    if (!name.match(out.event).hasMatch())
        throw addressFailure(out.shown,
                             QStringLiteral("an event's name is 1 to 48 letters, digits and "
                                            "underscores"));
    // Both "USER@HOST" and "USER@HOST/" fail here. libpq would accept them and pick a default
    // database by itself.
    const QString rest = base.mid(kScheme.size());
    if (!rest.contains(QLatin1Char('/')) || rest.section(QLatin1Char('/'), 1).isEmpty())
        throw addressFailure(out.shown, QStringLiteral("the address names no database (add "
                                                       "\"/DBNAME\" after the server)"));
    // A server that goes away without closing the connection (its machine switched off, a
    // cable pulled) would hold the screen until the system gives up on it, many minutes later:
    // connecting, and a statement the server does not take, give up after a few seconds
    // instead, unless the address says otherwise.
    static const std::pair<QLatin1String, QLatin1String> kPatience[] = {
        {QLatin1String("connect_timeout"), QLatin1String("5")},
        {QLatin1String("tcp_user_timeout"), QLatin1String("5000")},
        {QLatin1String("keepalives_idle"), QLatin1String("10")},
        {QLatin1String("keepalives_interval"), QLatin1String("3")},
        {QLatin1String("keepalives_count"), QLatin1String("3")},
    };
    // An option given in the address wins: with "connect_timeout=20" that value stays and the
    // other four are added. The units differ, tcp_user_timeout being in milliseconds (5000 is 5
    // seconds) and the others in seconds or a count.
    for (const auto& [key, value] : kPatience) {
        const QString given = key + QLatin1Char('=');
        if (std::none_of(kept.cbegin(), kept.cend(),
                         [&](const QString& pair) { return pair.startsWith(given); }))
            kept << given + value;
    }
    out.conninfo = (kScheme + rest +
                    (kept.isEmpty() ? QString() : QLatin1Char('?') + kept.join(QLatin1Char('&'))))
                       .toUtf8();
    return out;
}

// ---------------------------------------------------------------------------------------------

ServerResult::ServerResult(pg_result* r) : r_(r) {}
// Each result has one owner. PQclear accepts null, so empty and moved-from results need no test.
ServerResult::~ServerResult()
{
    PQclear(r_);
}
ServerResult::ServerResult(ServerResult&& o) noexcept : r_(o.r_)
{
    o.r_ = nullptr;
}
ServerResult& ServerResult::operator=(ServerResult&& o) noexcept
{
    // Without this test, assigning a result to itself would free it and then keep the dead
    // pointer.
    if (this != &o) {
        PQclear(r_);
        r_ = o.r_;
        o.r_ = nullptr;
    }
    return *this;
}
// A null result, which run() returns when there is no connection, counts as a fatal error, so
// callers need one test for both cases.
bool ServerResult::ok() const
{
    const ExecStatusType s = r_ ? PQresultStatus(r_) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}
int ServerResult::rows() const
{
    return r_ ? PQntuples(r_) : 0;
}
// This and the three readers below pass the position on unchecked: row must be below rows(), which
// also rules out an empty result.
bool ServerResult::isNull(int row, int col) const
{
    return PQgetisnull(r_, row, col) != 0;
}
// run() asks for results in text form, so a bytea column arrives here as its text encoding and not
// as the raw bytes.
QByteArray ServerResult::bytes(int row, int col) const
{
    return QByteArray(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}
QString ServerResult::text(int row, int col) const
{
    return QString::fromUtf8(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
}
// NULL and text that is not a whole number both give 0; use isNull() where the difference matters.
std::int64_t ServerResult::number(int row, int col) const
{
    return QByteArray(PQgetvalue(r_, row, col)).toLongLong();
}
// Statements without a row count give an empty string in libpq, which becomes 0.
int ServerResult::changed() const
{
    return r_ ? QByteArray(PQcmdTuples(r_)).toInt() : 0;
}

// ---------------------------------------------------------------------------------------------

ServerLink::ServerLink(const ServerAddress& address) : address_(address)
{
    // Blocks until connected or failed. Even a failed attempt gives a connection object, which is
    // where error() finds the reason.
    pg_ = PQconnectdb(address_.conninfo.constData());
    if (PQstatus(pg_) != CONNECTION_OK)
        throw addressFailure(address_.shown,
                             QStringLiteral("the server cannot be reached (%1)").arg(error()));
    // Notices of the server (warnings) unshown.
    PQsetNoticeProcessor(
        pg_, [](void*, const char*) {}, nullptr);
    // Both flags are still false here, so this first call sets only the encoding. The notice
    // processor above belongs to the connection object and outlives PQreset, so it is not set
    // again.
    setUpSession();
}

ServerLink::~ServerLink()
{
    PQfinish(pg_);
}

// Runs once for each new session, since the server forgets these settings with the old one. It
// calls PQexec directly because run() goes through reachable(), which calls this method.
void ServerLink::setUpSession()
{
    PQsetClientEncoding(pg_, "UTF8");
    if (listening_)
        PQclear(PQexec(pg_, QStringLiteral("LISTEN %1").arg(schema()).toUtf8().constData()));
    if (readOnly_)
        PQclear(PQexec(pg_, "SET default_transaction_read_only = on"));
}

// PQstatus knows only of a break libpq has already met. The statement that meets it therefore
// fails, and the next call connects again; nothing is sent a second time, since it may have taken
// effect before the break.
bool ServerLink::reachable()
{
    if (PQstatus(pg_) == CONNECTION_OK)
        return true;
    // The server went away: a statement now finds it again once it is back.
    PQreset(pg_);
    if (PQstatus(pg_) != CONNECTION_OK)
        return false;
    // The server keeps no notices for a session that is gone, so unheard_ makes the next
    // takeNotices() report unknown changes. The new number lets a caller see that its open
    // transaction was lost.
    ++session_;
    unheard_ = true;
    setUpSession();
    return true;
}

// schema() is quoted, so the channel keeps its case: for the event "Spring" the triggers send on
// event_Spring, which an unquoted LISTEN would fold to event_spring and never hear. A failure
// clears the flag, and later sessions then do not listen.
bool ServerLink::listen()
{
    // The channel is the schema's name, which the triggers send (TG_TABLE_SCHEMA).
    listening_ = run(QStringLiteral("LISTEN %1").arg(schema())).ok();
    return listening_;
}

ServerLink::Notices ServerLink::takeNotices()
{
    Notices out;
    // Reads what has arrived on the socket without waiting; a connection found gone is made
    // again here, so that a workstation that only reads sees the others once the server is back.
    if (PQstatus(pg_) == CONNECTION_OK)
        PQconsumeInput(pg_); // a connection found closed is then told by its status
    if (PQstatus(pg_) != CONNECTION_OK)
        reachable();
    // Read after a possible reconnection, because a new session has a new process number. The
    // server sends a session its own notices too, and this number filters them out.
    const int self = PQbackendPID(pg_);
    while (PGnotify* n = PQnotifies(pg_)) {
        if (n->be_pid != self)
            out.tables << QString::fromUtf8(n->extra);
        // Each notice is allocated by libpq and belongs to the caller, the skipped ones included.
        PQfreemem(n);
    }
    // Reported once for any number of reconnections since the last call, including those made by
    // run() in between.
    out.unknown = unheard_;
    unheard_ = false;
    return out;
}

bool ServerLink::connected() const
{
    return PQstatus(pg_) == CONNECTION_OK;
}

int ServerLink::socket() const
{
    return connected() ? PQsocket(pg_) : -1;
}

// Affects transactions begun from now on, not one already open. If the connection is down at this
// moment the statement is lost, but the flag makes setUpSession() send it on the next session.
void ServerLink::setReadOnly()
{
    readOnly_ = true;
    // The session as well as every later one.
    PQclear(PQexec(pg_, "SET default_transaction_read_only = on"));
}

ServerResult ServerLink::run(const QString& sql, const std::vector<ServerValue>& params)
{
    if (!reachable())
        return ServerResult();
    // The arrays only point into params, which outlives the call. A null pointer stands for SQL
    // NULL, and libpq uses the lengths for binary values only, reading text up to its terminating
    // zero.
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const ServerValue& p : params) {
        values.push_back(p.value ? p.value->constData() : nullptr);
        lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
        formats.push_back(p.binary ? 1 : 0);
    }
    const QByteArray utf8 = sql.toUtf8();
    // No parameter types are given, so the server infers them from the statement. This call takes
    // a single statement, which is why the schema is built as a list and not as one script.
    return ServerResult(PQexecParams(pg_, utf8.constData(), static_cast<int>(params.size()),
                                     nullptr, values.data(), lengths.data(), formats.data(), 0));
}

bool ServerLink::command(const QString& sql)
{
    return run(sql).ok();
}

namespace {

struct InjectedFault
{
    CommitFault fault = CommitFault::None;
    std::function<void()> meanwhile;
    int deadLine = -1; // the server's end of a dead line, kept open until the next fault
};

InjectedFault& injected()
{
    static InjectedFault f;
    return f;
}

// Drops the connection under libpq without a word to the server, as a failed line does: its
// socket is swapped for one whose other end is closed, so libpq reads the end of the stream.
void dropConnection(pg_conn* pg)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return;
    ::close(pair[1]);
    ::dup2(pair[0], PQsocket(pg));
    ::close(pair[0]);
}

// COMMIT as the injected fault has it.
ServerResult faultyCommit(pg_conn* pg, CommitFault fault, const std::function<void()>& meanwhile)
{
    if (fault == CommitFault::ReplyLost && PQsendQuery(pg, "COMMIT")) {
        while (PQflush(pg) > 0) {
        }
        // The reply has arrived once the socket has something to read: the server committed.
        pollfd reply{PQsocket(pg), POLLIN, 0};
        ::poll(&reply, 1, 10000);
        if (meanwhile)
            meanwhile();
        dropConnection(pg);
        ServerResult r(PQgetResult(pg));
        while (pg_result* more = PQgetResult(pg))
            PQclear(more);
        return r;
    }
    if (fault == CommitFault::LineDead)
        injected().deadLine = ::dup(PQsocket(pg));
    dropConnection(pg);
    return ServerResult(PQexec(pg, "COMMIT"));
}

} // namespace

void injectCommitFault(CommitFault fault, std::function<void()> meanwhile)
{
    if (injected().deadLine >= 0)
        ::close(injected().deadLine);
    injected() = InjectedFault{fault, std::move(meanwhile), -1};
}

bool ServerLink::begin()
{
    xact_ = 0;
    if (!reachable())
        return false;
    // The transaction and its identity in one round trip. txid_current() and txid_status() are
    // the names every server from version 10 on knows.
    const ServerResult r(PQexec(pg_, "BEGIN; SELECT txid_current()"));
    if (!r.ok() || r.rows() != 1) {
        if (PQtransactionStatus(pg_) != PQTRANS_IDLE)
            PQclear(PQexec(pg_, "ROLLBACK"));
        return false;
    }
    xact_ = r.number(0, 0);
    xactSession_ = session_;
    return true;
}

ServerLink::Commit ServerLink::commit()
{
    const std::int64_t xact = std::exchange(xact_, 0);
    const int backend = PQbackendPID(pg_);
    // Lost before COMMIT could leave: the server never had it, so it cannot have committed (a
    // COMMIT on a new session would commit nothing and say "COMMIT").
    if (PQstatus(pg_) != CONNECTION_OK || session_ != xactSession_) {
        lostReason_ = error();
        return Commit::Undone;
    }
    const CommitFault fault = std::exchange(injected().fault, CommitFault::None);
    const std::function<void()> meanwhile = std::exchange(injected().meanwhile, nullptr);
    const ServerResult r = fault == CommitFault::None ? run(QStringLiteral("COMMIT"))
                                                      : faultyCommit(pg_, fault, meanwhile);
    if (connected())
        return r.ok() && qstrcmp(PQcmdStatus(r.get()), "COMMIT") == 0 ? Commit::Done
                                                                      : Commit::Refused;
    // The reply never came: the server may have committed before the connection went.
    lostReason_ = error();
    return xact == 0 ? Commit::Unknown : outcomeOf(xact, backend);
}

ServerLink::Commit ServerLink::outcomeOf(std::int64_t xact, int backend)
{
    if (!reachable()) {
        lostReason_ += QStringLiteral("; ") + error();
        return Commit::Unknown;
    }
    // The session of the transaction may still be running on the server (a line that failed
    // leaves it waiting for us): it is given a moment to end on its own, committing if its
    // COMMIT arrived, and is then ended, which rolls the transaction back unless it has
    // committed meanwhile. Either way the server's answer is then final.
    const QDeadlineTimer ownEnd(500), patience(5000);
    bool ended = false;
    for (;;) {
        const ServerResult r = run(QStringLiteral("SELECT txid_status($1)"),
                                   {{QByteArray::number(static_cast<qlonglong>(xact))}});
        if (!r.ok() || r.rows() != 1 || r.isNull(0, 0)) {
            // Unreachable again, or a transaction too old for the server to remember.
            lostReason_ += QStringLiteral("; ") + (r.ok() ? QStringLiteral("the server no longer "
                                                                           "knows the transaction")
                                                          : error());
            return Commit::Unknown;
        }
        const QByteArray status = r.bytes(0, 0);
        if (status == "committed")
            return Commit::Done;
        if (status == "aborted")
            return Commit::Undone;
        if (patience.hasExpired()) {
            lostReason_ += QStringLiteral("; the server still holds the change open");
            return Commit::Unknown;
        }
        if (!ended && ownEnd.hasExpired()) {
            run(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid "
                               "= $1 AND backend_xid::text::bigint = $2"),
                {{QByteArray::number(backend)},
                 {QByteArray::number(static_cast<qlonglong>(xact & 0xffffffff))}});
            ended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

QString ServerLink::error() const
{
    return QString::fromUtf8(PQerrorMessage(pg_)).simplified();
}

QString ServerLink::schema() const
{
    return quoted(QStringLiteral("event_") + address_.event);
}

QString ServerLink::table(const QString& name) const
{
    return schema() + QLatin1Char('.') + quoted(name);
}

// Compares with the bare name, since pg_namespace stores it without quotes. A failed query throws,
// so that it cannot pass for "no such event".
bool ServerLink::eventExists()
{
    ServerResult r = run(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = $1"),
                         {{(QStringLiteral("event_") + address_.event).toUtf8()}});
    if (!r.ok())
        throw DbError(QStringLiteral("The server of \"%1\" could not be asked for the event: %2.")
                          .arg(address_.shown, error()));
    return r.rows() > 0;
}

void ServerLink::makeEvent(bool replace)
{
    const auto failure = [&](const QString& reason) {
        command(QStringLiteral("ROLLBACK"));
        return createFailure(reason);
    };
    if (!replace && eventExists())
        throw failure(QStringLiteral("an event of that name exists already"));
    if (replace && !command(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema())))
        throw failure(error());
    for (const QString& sql : serverSchemaStatements(*this))
        if (!command(sql))
            throw failure(error());
}

DbError ServerLink::createFailure(const QString& reason) const
{
    return DbError(
        QStringLiteral("Cannot create the event \"%1\": %2.").arg(address_.shown, reason));
}

void ServerLink::createEvent()
{
    if (!begin())
        throw createFailure(error());
    makeEvent(false);
    switch (commit()) {
    case Commit::Done:
        return;
    case Commit::Refused:
        throw createFailure(error());
    case Commit::Undone:
        throw createFailure(
            QStringLiteral("the connection to the server was lost, and the server did "
                           "not make it (%1)")
                .arg(lostReason_));
    case Commit::Unknown:
        break;
    }
    throw createFailure(QStringLiteral("the connection to the server was lost as it was made, and "
                                       "the server cannot be asked whether it was (%1); once the "
                                       "server is back, opening the event tells")
                            .arg(lostReason_));
}

namespace {

// How the tables tell of their changes: a notice to every listening session at each commit that
// changed one (its name as the payload; the server sends one per table and transaction), and the
// row version counted up by the server at each change of a row, whoever makes it.
QStringList changeTellingStatements(const ServerLink& link, bool addColumns)
{
    // The functions come first because the triggers name them. count_row_version overwrites any
    // version the client wrote and must return NEW: a null from a BEFORE row trigger would drop
    // the update.
    const QString schema = link.schema();
    QStringList out{
        QStringLiteral("CREATE OR REPLACE FUNCTION %1.tell_change() RETURNS trigger LANGUAGE "
                       "plpgsql AS $$ BEGIN PERFORM pg_notify(TG_TABLE_SCHEMA, TG_TABLE_NAME); "
                       "RETURN NULL; END $$")
            .arg(schema),
        QStringLiteral("CREATE OR REPLACE FUNCTION %1.count_row_version() RETURNS trigger "
                       "LANGUAGE plpgsql AS $$ BEGIN NEW.%2 := OLD.%2 + 1; RETURN NEW; END $$")
            .arg(schema, QLatin1String(kRowVersion))};
    QStringList tables;
    for (const TableDef& t : eventTables()) {
        const QString table = link.table(t.name);
        tables << table;
        // Rows already in the table get version 1, as in a new event.
        if (addColumns)
            out << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 bigint NOT NULL "
                                  "DEFAULT 1")
                       .arg(table, QLatin1String(kRowVersion));
        // Dropped first because CREATE TRIGGER fails on an existing name; this lets the whole list
        // run again on an event that has some of it.
        out << QStringLiteral("DROP TRIGGER IF EXISTS count_row_version ON %1").arg(table)
            << QStringLiteral("CREATE TRIGGER count_row_version BEFORE UPDATE ON %1 FOR EACH ROW "
                              "EXECUTE FUNCTION %2.count_row_version()")
                   .arg(table, schema);
    }
    // The journal gets the notice trigger but no row version, and eventTellsChanges() counts on
    // exactly that.
    tables << link.table(journalTable().name);
    // Runs per statement because TRUNCATE has no row triggers. It also fires when an UPDATE or
    // DELETE matches no row, so a notice means "read again" and not that data surely differs.
    for (const QString& table : tables)
        out << QStringLiteral("DROP TRIGGER IF EXISTS tell_change ON %1").arg(table)
            << QStringLiteral("CREATE TRIGGER tell_change AFTER INSERT OR UPDATE OR DELETE OR "
                              "TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE FUNCTION "
                              "%2.tell_change()")
                   .arg(table, schema);
    return out;
}

} // namespace

bool ServerLink::eventTellsChanges()
{
    const ServerResult r =
        run(QStringLiteral(
                "SELECT (SELECT count(*) FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
                "t.tgname IN ('tell_change', 'count_row_version')), "
                "(SELECT count(*) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
                "a.attname = $2 AND NOT a.attisdropped)"),
            {{(QStringLiteral("event_") + address_.event).toUtf8()}, {QByteArray(kRowVersion)}});
    const auto tables = static_cast<std::int64_t>(eventTables().size());
    // Two triggers for each event table and one for the journal: with three tables that is 7
    // triggers and 3 version columns. A new trigger of either name, or another table, changes this
    // sum. A failed query also gives false.
    return r.ok() && r.rows() == 1 && r.number(0, 0) == 2 * tables + 1 && r.number(0, 1) == tables;
}

bool ServerLink::addChangeTelling()
{
    bool ok = command(QStringLiteral("BEGIN"));
    for (const QString& sql : changeTellingStatements(*this, true))
        ok = ok && command(sql);
    ok = ok && command(QStringLiteral("COMMIT"));
    if (ok)
        return true;
    command(QStringLiteral("ROLLBACK"));
    // Another workstation opening the same event may have added them first.
    return eventTellsChanges();
}

QStringList serverSchemaStatements(const ServerLink& link)
{
    // The rules of the file's columns (text widths, 16-bit ranges, the flag's two values) are
    // CHECK constraints here as well, so other programs writing the tables keep to them.
    QStringList out{QStringLiteral("CREATE SCHEMA %1").arg(link.schema())};
    // Tables have to precede the triggers in the list. As an example, a Text column "Class" of
    // width 4 without a default would become: "Class" text CHECK (char_length("Class") <= 4). The
    // width counts characters, not bytes, and a CHECK lets NULL pass.
    for (const TableDef& t : eventTables()) {
        QStringList cols{QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"),
                         QStringLiteral("%1 bigint NOT NULL DEFAULT 1").arg(kRowVersion)};
        for (const ColumnDef& c : t.columns) {
            const QString q = quoted(c.name);
            QString sql = q;
            switch (c.type) {
            case ColumnType::Text:
                sql += QLatin1String(" text");
                break;
            case ColumnType::Time:
                sql += QLatin1String(" double precision");
                break;
            case ColumnType::Int16:
            case ColumnType::Flag:
                sql += QLatin1String(" integer");
                break;
            }
            const ColumnDefault def = columnDefault(t, c);
            if (def.present)
                sql += QLatin1String(" DEFAULT ") + def.sql;
            if (c.type == ColumnType::Text && c.width > 0)
                sql += QStringLiteral(" CHECK (char_length(%1) <= %2)").arg(q).arg(c.width);
            if (c.type == ColumnType::Int16)
                sql += QStringLiteral(" CHECK (%1 BETWEEN -32768 AND 32767)").arg(q);
            if (c.type == ColumnType::Flag)
                sql += QStringLiteral(" CHECK (%1 IN (0, -1))").arg(q);
            cols << sql;
        }
        out << QStringLiteral("CREATE TABLE %1 (\n  %2\n)")
                   .arg(link.table(t.name), cols.join(QLatin1String(",\n  ")));
    }
    // Only the name comes from journalTable(); the columns are spelled out, so a change to the
    // journal's columns has to be made here too.
    out << QStringLiteral("CREATE TABLE %1 (\n"
                          "  rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,\n"
                          "  \"At\" text NOT NULL,\n"
                          "  \"Action\" text NOT NULL,\n"
                          "  \"TableName\" text,\n"
                          "  \"CarNumb\" text,\n"
                          "  \"Class\" text,\n"
                          "  \"Before\" text,\n"
                          "  \"After\" text,\n"
                          "  \"Raw\" bytea,\n"
                          "  \"Note\" text\n"
                          ")")
               .arg(link.table(journalTable().name));
    // No columns to add: the tables above are created with their row version.
    out << changeTellingStatements(link, false);
    out << QStringLiteral("COMMENT ON SCHEMA %1 IS 'Vantor Scoring event, layout %2'")
               .arg(link.schema())
               .arg(kSchemaVersion);
    return out;
}

} // namespace store::detail
