#pragma once

#include <QDateTime>
#include <QString>

namespace store {

// How many backups of one event file its backups folder keeps.
constexpr int kBackupsKept = 20;

// The folder "backups" beside the event file at `path`.
QString backupFolder(const QString& path);

// Copies the event file at `path` with SQLite's online backup (a consistent copy, also while
// this or another program writes to it) into backupFolder(path), named after the file and
// `when`: "event-20261222-141503.db" for event.db, with "-2", "-3" after the time when that name
// is taken. Of this file's backups the newest kBackupsKept stay; older ones are removed. A file
// too damaged for SQLite to copy is copied byte for byte, so that a repair always starts from a
// copy. Returns the path of the copy; throws DbError naming the file and the reason, and then
// leaves no part of a copy behind.
//
// The program calls it through shell::backupEventFile (the program's clock; a failure told
// once) before the timing and the registration screens open an event file and before every
// command that deletes many rows: Clear Entry Database, Delete No Shows and an import. `vantor
// backup` and `vantor repair` call it directly.
QString backupEventFile(const QString& path, const QDateTime& when);

} // namespace store
