#pragma once

#include <optional>

namespace shell {

// Delete No Shows on the shared Entries cursor, as the registration screen and the results
// audit both run it: scoring::DeleteNoShows with the program's message boxes, and the event
// file backed up (backupEventFile) before the first entry goes. Returns the number removed, or
// nullopt when nothing was asked or the answer was No; the screen then skips its own last
// step. Throws store::DbError when no event file is open or a delete is refused.
std::optional<int> DeleteNoShows();

} // namespace shell
