#pragma once

#include "store/pax_csv.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace store {
class EventDatabase;
}

namespace tools {

using store::PaxRow;

struct DemoOptions
{
    int entries = 60;       // registered entrants
    int runs = 0;           // runs each entrant has made, 0 to 6
    std::uint64_t seed = 1; // the same seed gives the same event
};

inline constexpr int kMaxDemoEntries = 50000;

// Fills an empty event file with a plausible event: the classes (CarCount = entrants per bump
// class), the entrants spread over the classes (some novices, ladies and PAX-scored cars),
// their runs with best and best PAX times, and permanent numbers in history. One transaction.
// Throws ToolError for options out of range or a class list without ordinary classes.
void fillDemoEvent(store::EventDatabase& db, const std::vector<PaxRow>& pax,
                   const DemoOptions& options);

// writeEventFile + fillDemoEvent.
void demoEventFile(const QString& path, const std::vector<PaxRow>& pax, const DemoOptions& options,
                   bool force);

} // namespace tools
