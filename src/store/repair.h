#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace store {

// What `vantor repair` did, for the crew.
struct RepairOutcome
{
    bool whole = false;    // the event file opens again and holds every row it held
    QString backupPath;    // the copy of the file as it was found
    QString recoveredPath; // when rows were lost: a new event file with every row that was read
    QStringList lines;     // what was done, what was kept and what was lost
};

// Repairs the event file at `path`. First a backup (backupEventFile at `when`); then the indexes
// are rebuilt (REINDEX) and the integrity check runs. When the file still has faults (REINDEX
// cannot rebuild an index whose pages are overwritten: it has to walk the old tree to free it),
// every row SQLite can still read is copied, table by table in rowid order around the damaged
// pages, into a new event file with the full schema. When no row was lost, that copy takes the
// place of the file's content (through the online backup, so the file keeps its name); else the
// file stays as it is and the copy is left beside it as "<name>-recovered.db".
// Throws DbError, with nothing changed, when the file is missing, is not an SQLite event file
// or cannot be backed up.
RepairOutcome repairEventFile(const QString& path, const QDateTime& when);

} // namespace store
