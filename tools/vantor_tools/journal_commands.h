#pragma once

#include <QStringList>
#include <QTextStream>
#include <optional>

namespace tools {

// `vantor journal --db FILE [--car N] [--since HH:MM]` lists the run journal of an event file;
// `vantor verify --db FILE` lists each entry whose stored row differs from what its journal
// and the scoring rules make of it. None when `args` is not one of the two; else the exit
// status (0 done and, for verify, every entry agrees; 1 failed or differing; 2 wrong
// command line).
std::optional<int> runJournalCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// Their lines of the usage text.
extern const char* const kJournalUsage;

} // namespace tools
