#pragma once

#include <QStringList>
#include <QTextStream>

namespace tools {

// The `vantor` command line: `args` without the program name. Prints results on `out`,
// errors on `err`. Returns the exit status: 0 done, 1 failed, 2 wrong command line.
int runVantor(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace tools
