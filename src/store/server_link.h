#pragma once

// The connection to an event held by a PostgreSQL server, through libpq. Not part of the public
// store interface.
//
// An event is one schema of the database ("event_" and the event's name), holding the three
// tables and the journal; every row has a rowid (an identity column) as in the file, so the
// cursors keep equal keys in the order rows were added. Values are sent as parameters, never
// built into the SQL text.

#include "store/db_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store {
struct TableDef;
}

namespace store::detail {

// `postgresql://USER@HOST[:PORT]/DBNAME?event=NAME`: the server and the event on it.
struct ServerAddress
{
    QByteArray conninfo; // the address without the event, as libpq takes it
    QString event;       // letters, digits and underscores
    QString shown;       // the whole address as given, for messages
};

// Whether the text names an event on a server rather than an event file.
bool isServerAddress(const QString& text);
// The parts of a server address; throws OpenError naming what is wrong with it.
ServerAddress parseServerAddress(const QString& text);

// One result of the server; empty when the server could not be asked at all.
class ServerResult
{
public:
    explicit ServerResult(pg_result* r = nullptr);
    ~ServerResult();
    ServerResult(ServerResult&& o) noexcept;
    ServerResult& operator=(ServerResult&& o) noexcept;
    bool ok() const; // the statement ran
    int rows() const;
    bool isNull(int row, int col) const;
    QByteArray bytes(int row, int col) const; // as sent in text form
    QString text(int row, int col) const;
    std::int64_t number(int row, int col) const;
    int changed() const; // rows changed by an UPDATE or DELETE
    pg_result* get() const { return r_; }

private:
    pg_result* r_;
};

// A parameter of a statement: a text, bytes, or NULL.
struct ServerValue
{
    std::optional<QByteArray> value;
    bool binary = false;
};

class ServerLink
{
public:
    // Connects; throws OpenError naming the address and the reason.
    explicit ServerLink(const ServerAddress& address);
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    ServerResult run(const QString& sql, const std::vector<ServerValue>& params = {});
    // Begins a transaction and notes its identity on the server, so that a commit whose reply
    // never comes can be looked up once the link is made again; false on failure (error() says
    // why).
    bool begin();
    // Commits the transaction begin() opened. When the connection is lost before the reply
    // comes, the server is asked again on a new session whether it committed: Done and Undone
    // are its answer, Unknown when it cannot be asked now (lostReason() says why).
    enum class Commit { Done, Refused, Undone, Unknown };
    Commit commit();
    // What happened to the connection at the last commit that lost it, for messages.
    const QString& lostReason() const { return lostReason_; }
    // Runs a statement that gives no rows; false on failure (error() says why).
    bool command(const QString& sql);
    QString error() const;  // the server's last message, in one line
    bool connected() const; // false once the server has gone away
    // The connection's socket, readable when a notice (or anything) has arrived; -1 while the
    // server is gone. It may change when the connection is made again.
    int socket() const;
    // Every later session on the server takes no write (also after a reconnection).
    void setReadOnly();

    // The event's schema and a table in it, quoted for SQL.
    QString schema() const;
    QString table(const QString& name) const;
    const ServerAddress& address() const { return address_; }

    bool eventExists();
    // Makes the event's schema with its tables in one transaction; throws DbError.
    void createEvent();
    // The same inside the transaction begin() opened, which stays open; with `replace` an event
    // of that name is removed first in it. Throws DbError (the transaction rolled back).
    void makeEvent(bool replace);
    // What making the event throws when it fails for `reason`.
    DbError createFailure(const QString& reason) const;
    // Whether the event's tables tell of their changes (the triggers below) and carry a row
    // version; an event made by an earlier version of the program gains both in one
    // transaction (false when the server refuses it, error() says why).
    bool eventTellsChanges();
    bool addChangeTelling();

    // Listens for the event's notices of change (sent at each commit that changed one of its
    // tables); again on every later session.
    bool listen();
    // What other sessions changed since the last call, read without waiting and without a
    // statement: the names of the tables they changed. Also tries to connect again when the
    // server went away.
    struct Notices
    {
        QStringList tables;
        bool unknown = false; // a session began since: whatever changed meanwhile went unheard
    };
    Notices takeNotices();
    // Counts the sessions: a new one after each connection lost and made again, so that what
    // the server held for the session before (an open transaction) is known to be gone.
    std::uint64_t session() const { return session_; }

private:
    bool reachable(); // connects again when the server went away; false while it is gone
    void setUpSession();
    // Whether the transaction of an earlier session committed, asked on this one.
    Commit outcomeOf(std::int64_t xact, int backend);

    ServerAddress address_;
    pg_conn* pg_ = nullptr;
    bool readOnly_ = false;
    bool listening_ = false;
    bool unheard_ = false; // a new session has not been asked for its notices yet
    std::uint64_t session_ = 1;
    std::int64_t xact_ = 0; // the open transaction's identity on the server (txid_current())
    std::uint64_t xactSession_ = 0; // the session it is open on
    QString lostReason_;
};

// For tests: the fault the next commit of a change or a batch meets on any link, as on a day
// when the server or the line fails at that moment. ReplyLost: the server commits and its reply
// never arrives; `meanwhile` runs after the commit and before the connection is dropped (a test
// may stop its server there). NotSent: the connection is dropped before COMMIT leaves. LineDead:
// the same, but the server does not hear it go (a cable pulled), and keeps the session waiting.
enum class CommitFault { None, ReplyLost, NotSent, LineDead };
void injectCommitFault(CommitFault fault, std::function<void()> meanwhile = {});

// The statements that make an event's tables in its schema.
QStringList serverSchemaStatements(const ServerLink& link);
// The column every row of the three tables carries, counted up by the server at each change of
// the row.
inline constexpr const char* kRowVersion = "row_version";

} // namespace store::detail
