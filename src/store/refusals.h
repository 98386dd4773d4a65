#pragma once

// Refused values and changes told in the operator's words. Every screen that writes to the
// event file, through the cursors or through a grid of its own, says it this way; the
// technical detail goes to the log only.

#include "store/schema.h"

#include <QString>
#include <functional>

namespace store {

// The text of one column (by position) of the row as it would have been written; it names
// the row in the message ("car 12 ES", "SS").
using RowText = std::function<QString(int column)>;

// A value a column does not take: "The PAX factor of SS must be a number from 0 to 10, such
// as 0.823." `detail` says for the log what exactly was wrong.
QString refusedValue(const TableDef& table, int column, const RowText& row, const QString& detail);

// A change the event file's own rules refused (a type, a CHECK, a width, NOT NULL, a unique
// key), from SQLite's message, which goes to the log only. Empty when the message tells of no
// such rule (a full disk, a locked file), for the caller's own words.
QString refusedByFile(const TableDef& table, const QString& engineMessage, const RowText& row);

// A change to a row that another workstation changed since it was read here: nothing was
// written, and the row has been read again.
QString changedByAnotherWorkstation();

// A change to a row of an event on a server that the server may have stored or not (the
// connection was lost between its commit and the reply, and the server cannot be asked now
// because of `reason`): says so, and how to find out once the server is back.
QString outcomeUnknown(const QString& event, const TableDef& table, const RowText& row,
                       const QString& reason);

} // namespace store
