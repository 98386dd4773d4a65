#pragma once

#include <QStringList>
#include <QTextStream>

namespace tools {

// The rehearsal tools: `vantor timer-sim` plays the finish timer on a serial device and shows
// what the program sends back on the same line; `vantor log-printer` shows what the log
// printer gets. Both run until interrupted (Ctrl-C) or the line goes away.

// Whether the command is one of them ("timer-sim", "log-printer").
bool isLineTool(const QString& command);

// Runs one: `args` from the command name on. Returns 0 when stopped by an interrupt, 1 when
// the device failed or went away, 2 for a wrong command line (with `usage` on `err`). --help
// prints `usage` and `more`.
int runLineTool(const QStringList& args, QTextStream& out, QTextStream& err, const char* usage,
                const char* more = "");

// The times of a --times file: seconds above 0 and below 1000, separated by blanks, commas or
// line ends; a "#" starts a comment to the end of its line. Throws ToolError naming the line
// of a word that is no such time.
QStringList readTimesFile(const QString& path);

// N finish times from the seed: thousandths from 35.000 to 75.000 s, the same for a seed on
// every machine.
QStringList randomTimes(int count, quint64 seed);

} // namespace tools
