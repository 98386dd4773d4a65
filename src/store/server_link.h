#pragma once

// The connection to an event held by a PostgreSQL server, through libpq. Not part of the public
// store interface.
//
// An event is one schema of the database ("event_" and the event's name), holding the three
// tables and the journal; every row has a rowid (an identity column) as in the file, so the
// cursors keep equal keys in the order rows were added. Values are sent as parameters, never
// built into the SQL text.

#include <QByteArray>
#include <QString>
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
    // Runs a statement that gives no rows; false on failure (error() says why).
    bool command(const QString& sql);
    QString error() const;  // the server's last message, in one line
    bool connected() const; // false once the server has gone away
    // Every later session on the server takes no write (also after a reconnection).
    void setReadOnly();

    // The event's schema and a table in it, quoted for SQL.
    QString schema() const;
    QString table(const QString& name) const;
    const ServerAddress& address() const { return address_; }

    bool eventExists();
    // Makes the event's schema with its tables in one transaction; throws DbError.
    void createEvent();

private:
    bool reachable(); // connects again when the server went away; false while it is gone

    ServerAddress address_;
    pg_conn* pg_ = nullptr;
    bool readOnly_ = false;
};

// The statements that make an event's tables in its schema.
QStringList serverSchemaStatements(const ServerLink& link);

} // namespace store::detail
