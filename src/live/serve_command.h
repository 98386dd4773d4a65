#pragma once

#include <QStringList>
#include <QTextStream>

namespace live {

// `vantor serve --db FILE [--listen ADDR:PORT] [--event-name TEXT] [--event-location TEXT]`:
// `args` after the command word. Serves until the process is ended; returns the exit status
// (1 when the file cannot be opened or the address not listened on, 2 for a wrong command line).
int runServe(const QStringList& args, QTextStream& out, QTextStream& err);

// The usage lines of the command, for the tool's help.
extern const char* const kServeUsage;

} // namespace live
