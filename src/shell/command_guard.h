#pragma once

#include <functional>

namespace shell {

// Runs one command of the operator (a button, a key, an arrival on a line) as one command of
// the store (store::CommandScope). A failure of the event file, a line or anything else is
// told in a box titled "Error" and ends the command, never the program.
void runCommand(const std::function<void()>& command);

} // namespace shell
