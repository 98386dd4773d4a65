#pragma once

#include "store/pax_csv.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace store {

class EventDatabase;

// One permanent number: a row of history as stored (the car number with its leading blanks).
struct HistoryRow
{
    QString carNumb;
    QString className;
    QString driver;
    QString carDesc;
};

// Makes a new event file at `path` and lets `fill` write its rows. The file is built under a
// temporary name beside `path` and moved into place only when complete, so a failed fill
// leaves nothing behind and, with `force`, keeps the file that was there. Without `force` an
// existing file is refused. On replacing, the old file's -wal and -shm files are removed
// first: SQLite would otherwise replay the old log into the new file.
// An event on a server (`postgresql://...?event=NAME`) is made in one transaction with what
// `fill` writes (EventDatabase::createOpen), so that a failed fill leaves nothing there.
// Throws FileError (or store::DbError from `fill`) with a message naming the path.
void writeEventFile(const QString& path, bool force,
                    const std::function<void(store::EventDatabase&)>& fill);

// Writes the class rows into the pax table; CarCount from `carCounts` by class, else 0.
void writePaxRows(store::EventDatabase& db, const std::vector<PaxRow>& rows,
                  const std::map<QString, int>& carCounts = {});
// Writes the permanent numbers into the history table.
void writeHistoryRows(EventDatabase& db, const std::vector<HistoryRow>& rows);

// The classes of an event file (without its car counts, which belong to its own event) and its
// permanent numbers, in the order of the file: what the next event of a season starts from.
std::vector<PaxRow> readPaxRows(EventDatabase& db);
std::vector<HistoryRow> readHistoryRows(EventDatabase& db);

// A new event without entries: the schema, the classes and the permanent numbers given. The
// one maker of event files for `vantor new-event` and the configuration screen.
void newEventFile(const QString& path, const std::vector<PaxRow>& pax, bool force,
                  const std::vector<HistoryRow>& history = {});

} // namespace store
