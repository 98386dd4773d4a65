#pragma once

// The one SQLite connection behind an open event file, shared by its cursors. Not part of the
// public store interface.

#include "store/checkpointer.h"
#include "store/db_error.h"
#include "store/sqlite_file.h"

#include <QString>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace store {
struct JournalEntry;
}

namespace store::detail {

class ServerLink;

// An owned prepared statement.
class Statement
{
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* s) : s_(s) {}
    ~Statement() { sqlite3_finalize(s_); }
    Statement(Statement&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept
    {
        if (this != &o) {
            sqlite3_finalize(s_);
            s_ = o.s_;
            o.s_ = nullptr;
        }
        return *this;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Resets a statement and its bindings when a step is done, however it ends.
class StatementUse
{
public:
    explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
    ~StatementUse()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* s_;
};

// What the connection knows of a cursor: it can be reloaded from the file.
class CursorData
{
public:
    virtual ~CursorData() = default;
    virtual void reload() = 0;
    virtual const QString& table() const = 0;
    bool stale = false; // reload at the next positioning call
};

// A failure of SQLite in plain words for the timing crew ("the disk is full"). A failure that
// shows the file damaged also stops every later write on the connection (PRAGMA query_only):
// a damaged file is never written, and each refused write then says why.
QString reasonFor(sqlite3* db, int rc);

// Whether every write on the connection is stopped (PRAGMA query_only), as after damage.
bool writesStopped(sqlite3* db);

// Whether a result code says that the file is damaged.
bool isDamage(int rc);
// What makes a file an event file: the three tables with all their columns. Returns the reason
// in plain words, or an empty text when the file fits; *rc is the SQLite result of reading.
QString checkTables(sqlite3* db, int* rc);

// What the crew is told about a damaged file: that nothing is written to it, and the command
// that repairs it.
QString damagedReason(const QString& path);

// What endChange() gives besides SQLite's codes, on a server whose reply to the commit never
// came: asked again, the server says it did not keep the change; or it cannot be asked now.
inline constexpr int kCommitLost = 0x10000;
inline constexpr int kCommitUnknown = 0x10001;

// The connection behind an open event: an event file (SQLite), or an event on a PostgreSQL
// server (server() is set, db() is null).
class Connection
{
public:
    Connection(sqlite3* db, const QString& path);
    Connection(std::unique_ptr<ServerLink> server, const QString& shown);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    ServerLink* server() const { return server_.get(); }
    const QString& path() const { return path_; }
    // Whether `name` is this connection's event: the same file (another name for it too), or
    // the same event on a server.
    bool names(const QString& name) const;

    // What the crew calls it in messages: "event file", or "event" on a server.
    QString noun() const
    {
        return server_ ? QStringLiteral("event") : QStringLiteral("event file");
    }
    // A failed result in plain words (the server's own message for a server).
    QString reason(int rc);
    // Whether a failure has undone the whole batch (SQLite does on a full disk); a server
    // undoes only the failed change, but a batch whose connection was lost is gone with it.
    bool batchLost() const;
    // Ends a batch that is lost: memory follows the store again. True when there was one.
    bool dropLostBatch() noexcept;

    // Changes whenever another connection has committed (PRAGMA data_version). Inside one
    // command (store::CommandScope) the file is asked once; later calls give that answer.
    // On a server it reads the notices of change that have arrived (no statement) and marks
    // the cursors of the tables they name for reloading; a session made again after the
    // connection was lost has heard nothing meanwhile, so every cursor reloads.
    std::int64_t dataVersion();

    // Prepares or runs SQL; failures throw DbError whose message starts with `what`.
    Statement prepare(const QString& sql);
    void exec(const char* sql, const QString& what);

    [[noreturn]] void fail(const QString& what, int rc);

    // A row change and its journal row as one unit: a savepoint, which outside a batch is the
    // transaction itself, so that its release is the change's one commit.
    void beginChange();
    // Releases the change (the commit outside a batch); on failure the change is undone and
    // the SQLite result returned (or kCommitLost, kCommitUnknown).
    int endChange();
    void undoChange() noexcept; // nothing of the change stays; safe when none is open
    // Writes one journal row, stamped with the journal's clock (with its own time when
    // keepTime is set and it has one); the SQLite result.
    int insertJournal(const JournalEntry& entry, bool keepTime = false);

    bool inBulk = false;
    std::uint64_t bulkSession = 0; // on a server: the session the batch's transaction is open in
    // On a server: its tables send notices of change and carry row versions. Else (an event of
    // an earlier version opened for reading only) the count of changes is asked instead.
    bool toldOfChanges = false;
    int lastFailure = SQLITE_OK; // result code of the latest fail()
    // An event file open for writing: its log is kept short beside the writer.
    std::unique_ptr<Checkpointer> checkpointer;
    // The cursors on this connection, so that an undone batch can reload them all.
    std::vector<CursorData*> cursors;
    // Reloads every cursor from the file; a cursor that cannot reload now reloads later.
    void reloadAll() noexcept;

private:
    int serverStep(const QString& sql);

    sqlite3* db_;
    std::unique_ptr<ServerLink> server_;
    QString path_;
    std::optional<OpenFileMark> mark_; // an event file counts as open in the process
    Statement dataVersion_;
    Statement savepoint_, release_, rollbackTo_, journalInsert_;
    bool changeOpen_ = false;
    // On a server: the count of changes last seen (when it is asked), and the changes by others
    // seen so far (what dataVersion() gives).
    std::int64_t serverSeen_ = -1, othersChanges_ = 0;
    std::int64_t serverChanges();
    void noticeServerChanges();
    std::uint64_t versionCommand_ = 0; // the command the cached version was read in
    std::int64_t cachedVersion_ = 0;
};

// The command running now: 0 outside any, else a number that is new for each outermost one.
std::uint64_t currentCommand();

} // namespace store::detail
