#pragma once

#include <QStringList>
#include <QTextStream>

namespace tools {

// `vantor season ...` (the arguments after "season"): a new season file, an event added to
// one, or the standings of one written as files and printed. Returns the exit status (0 done,
// 1 failed, 2 wrong command line).
int runSeasonCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// Their lines of the usage text.
extern const char* const kSeasonUsage;

} // namespace tools
