#pragma once

#include "store/event_database.h"

#include <QTextStream>

namespace tools {

// Before a command that only reads the event file: where its disk is full, says that the file
// is read as it stands and nothing is written to it.
inline void tellFullDisk(const QString& db, QTextStream& err)
{
    if (const QString note = store::fullDiskNote(db); !note.isEmpty()) {
        err << "vantor: " << note << ".\n";
        err.flush();
    }
}

} // namespace tools
