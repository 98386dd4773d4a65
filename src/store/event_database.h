#pragma once

#include "store/db_error.h"
#include "store/journal.h"
#include "store/recordset.h"

#include <QString>
#include <memory>
#include <vector>

namespace store {

namespace detail {
class Connection;
class ServerLink;
} // namespace detail

// One open event file: an ordinary SQLite file with the tables Entries, history and pax,
// in WAL mode with full synchronisation, so a committed row survives a killed process. A name
// of the form `postgresql://USER@HOST[:PORT]/DBNAME?event=NAME` is an event on a PostgreSQL
// server instead (the same tables in a schema of its own); its cursors behave as the file's.
class EventDatabase
{
public:
    // Opens an existing event file for reading and writing. Never creates a file: a missing,
    // unreadable, read-only, locked, damaged or non-event file throws OpenError whose message
    // names the path and the reason. A file made before the journal gains it here, with one
    // row for each row it holds ("Journal started"), in one transaction.
    // A file that a connection of this process has open already passed those checks then: it
    // gets a connection of its own without them (SQLite's connections in one process share
    // their locks; the checks' own looks at the file would not).
    static std::unique_ptr<EventDatabase> open(const QString& path);

    // Opens an existing event file for reading only, beside a program that writes it: the
    // same checks as open() except the write permissions; every write through its cursors is
    // refused. Nothing of the file is changed (its journal mode stays as the writer set it).
    // A file whose disk is full and that no program has open is read as it stands (immutable):
    // no -wal or -shm is made beside it; fullDiskNote() tells.
    static std::unique_ptr<EventDatabase> openReadOnly(const QString& path);

    // For a command that only reads: open(), or openReadOnly() where the disk is full (see
    // fullDiskNote()), so that the results can still be written elsewhere.
    static std::unique_ptr<EventDatabase> openToRead(const QString& path);

    // Creates a new, empty event file with the full schema; throws DbError when the file
    // exists already or cannot be made.
    static void create(const QString& path);

    // Makes the event on a server and opens it for writing, with a batch open (beginBulk) that
    // holds its schema: nothing of it is on the server before commitBulk(), so a process killed
    // or a write failed meanwhile leaves nothing behind. With `replace` an event of that name is
    // removed in the same batch, and stays whole until then; else one is refused. Server events
    // only; throws DbError.
    static std::unique_ptr<EventDatabase> createOpen(const QString& address, bool replace);

    // Copies the event `from` (a file or an event on a server) to `to`: every row of the three
    // tables in the order they were added, and the journal with its times, in one transaction.
    // An existing `to` is refused unless `replace` is set, when it is removed first. The copy is
    // then read back and compared row by row with the original; any difference throws DbError
    // saying where. Returns the count of rows of each table and of the journal, in the order
    // of eventTables() and the journal last.
    static std::vector<std::pair<QString, int>> copy(const QString& from, const QString& to,
                                                     bool replace);

    ~EventDatabase();
    EventDatabase(const EventDatabase&) = delete;
    EventDatabase& operator=(const EventDatabase&) = delete;

    const QString& path() const;
    // Whether `name` is this event: the same file (under any of its names), or the same event
    // on a server.
    bool names(const QString& name) const;
    // Whether it was opened for reading only.
    bool readOnly() const;
    // Whether a damage found while it was open stopped every write to it.
    bool writesStopped() const;

    // Changes whenever another connection has committed to the file (PRAGMA data_version):
    // cheap enough to ask many times a second.
    std::int64_t dataVersion();

    // The table's cursor (the same object on every call): "Entries", "history", "pax", in any
    // letter case. Throws DbError for an unknown table.
    Recordset& OpenRecordset(const QString& table);

    // Writes one journal row of its own (one commit; inside a batch, part of it): what changed
    // no row, such as a message of the timer line. Throws DbError when the file refuses it. The
    // row is stamped now, or with entry.at when `keepTime` and it has one (a row written late).
    void journal(const JournalEntry& entry, bool keepTime = false);
    // The journal's rows, oldest first.
    std::vector<JournalEntry> journalRows(const JournalFilter& filter = {});

    // Runs several writes as one transaction (one disk sync), for bulk loads such as a demo
    // event. Cursors see the rows as they are written. A batch begun inside an open one is part
    // of it: only the outermost commitBulk() commits.
    void beginBulk();
    void commitBulk();

private:
    struct Impl;
    // An event on a server (`postgresql://USER@HOST[:PORT]/DBNAME?event=NAME`).
    static std::unique_ptr<EventDatabase> openServer(const QString& address, bool readOnly);
    std::vector<JournalEntry> serverJournalRows(const JournalFilter& filter);
    static std::unique_ptr<Impl> loadCursors(std::unique_ptr<detail::Connection> conn);
    // The cursors of an event on a server, not yet read.
    static std::unique_ptr<Impl> serverCursors(std::unique_ptr<detail::ServerLink> link, bool told);
    explicit EventDatabase(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// Whether a name given for an event (--db, the configuration's database name) is an event on a
// PostgreSQL server rather than an event file.
bool isServerEvent(const QString& name);

// Whether `path` names an event file that a connection of this process has open (under any of
// its names). Such a file is read only through SQLite: a file the operator names for something
// else (a file to import, a class list) is refused when it is that one.
bool isOpenEventFile(const QString& path);

// Where the disk holding the event file `path` is full and no program has the file open, what a
// command that reads it says (the file is read as it stands, and nothing is written); else empty.
QString fullDiskNote(const QString& path);

// Whether the event `name` (a file, or an event on a server) exists and is kept; with `replace`
// set an existing one is removed first (a file with its side files) and false returned. Throws
// DbError when it cannot be removed.
bool eventInTheWay(const QString& name, bool replace);

// One command of the operator (a button, a key, an arrival on a line) as the store sees it:
// while one is running, the file is asked only once whether another program has written, not
// at every positioning call. A change by another program during the command shows at the
// next one. Scopes nest; only the outermost counts.
class CommandScope
{
public:
    CommandScope();
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
};

} // namespace store
