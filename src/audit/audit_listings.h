#pragma once

#include "store/run_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace store {
class Recordset;
}

namespace audit {

// The number of runs the current entry of `rsEntries` has made: its fields R1 to R6 greater
// than 0 (an unmade run holds 0; every stored run, a DNF included, holds a time above 0).
int RunCount(store::Recordset& rsEntries);

// A run for the manual-changes listing: the time in "##0.000", " (", the cones, ")", the
// whole right-aligned in 12 characters: "  45.123 (2)", "   0.000 (0)", "999.999 (99)". A text
// longer than 12 (a time of 1000 s or more with many cones) is shown whole.
QString FormatTime(store::RunTime time, int cones);

// The three listings of the results audit.
enum class Listing {
    RunDiscrepancies, // a run count above 0 that differs from the expected number of runs
    ManualChanges,    // entries saved by hand on the timing screen, with their runs
    NoShows,          // entries that never ran (scoring::isNoShow)
};

// One listing: its rows in "CarClass" order, each the cells Count (from 1), CarNumb, Class,
// Driver, CarDesc and, except for the no-shows, the six runs. `runCountText` is the run-count
// box; its leading number is the expected number of runs ("4 runs" reads 4, "" and "x" read
// 0, and "3.5" matches no entry). nullopt when Entries holds no record: the grid is then left
// as it is. Leaves the cursor on "CarClass" past its last record.
std::optional<QList<QStringList>> listEntries(store::Recordset& rsEntries, Listing listing,
                                              QStringView runCountText = {});

} // namespace audit
