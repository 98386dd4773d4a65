#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace store {
class Recordset;
}

namespace scoring {

// Whether the current entry of `rsEntries` is a no-show: a car that was entered and never ran.
// It has no valid time (both best times still the no-time mark 999.999) and no recorded run
// (R1 to R6 all 0). The best times alone are not enough: a car that ran and only ever got DNFs
// without a timer time keeps 999.999 too, and deleting it would lose its runs.
bool isNoShow(store::Recordset& rsEntries);

// What the screen running Delete No Shows gives it: the question, the result message and the
// backup of the event file.
struct NoShowsOperator
{
    // Asks a Yes/No question; true for Yes.
    std::function<bool(const QString& text, const QString& title)> confirm;
    // Shows a message with an OK button.
    std::function<void(const QString& text, const QString& title)> tell;
    // Runs once, before the first entry is deleted (none when there is nothing to delete).
    std::function<void()> beforeFirstDelete;
};

// Delete No Shows, the one command of the registration screen and of the results audit: with
// entries in the table, asks "Verify Delete", walks Entries in "CarClass" order deleting every
// no-show, and tells the count ("Delete Count"). Returns the number removed, or nullopt when
// the table is empty or the answer was No (the screen's own last step is then skipped).
// A refused delete throws store::DbError; the entries deleted before it stay deleted.
std::optional<int> DeleteNoShows(store::Recordset& rsEntries, const NoShowsOperator& op);

} // namespace scoring
