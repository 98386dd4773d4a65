#pragma once

#include "store/event_database.h"

#include <QString>
#include <memory>

namespace store {

// The handles every screen shares: the open event file and its one cursor per table. They are
// empty until the first OpenEventDatabase and replaced by each later one.
extern std::unique_ptr<EventDatabase> dbEvent;
extern Recordset* rsEntries;
extern Recordset* rsHistory;
extern Recordset* rsPax;

// Opens the event file at `path` and its cursors on "Entries", "history" and "pax", replacing
// and releasing the handles held before. On failure throws OpenError and keeps the old ones.
// The event open already (the same file under any name, or the same event on a server) stays
// open as it is, with its cursors: one opened event per process, whichever screen or command
// asks for it.
void OpenEventDatabase(const QString& path);

// The same over EventDatabase::openReadOnly, for a reader beside the program that writes.
void OpenEventDatabaseReadOnly(const QString& path);
// For a command that only reads: as OpenEventDatabase, or read-only where the file's disk is
// full (store::fullDiskNote).
void OpenEventDatabaseToRead(const QString& path);

// Releases the handles (tests, end of run).
void CloseEventDatabase();

} // namespace store
