#pragma once

#include "store/run_time.h"
#include "store/schema.h"

#include <QString>
#include <array>
#include <vector>

namespace results {

// One row of Entries as the result files and the web page use it.
struct ResultRow
{
    QString carNumb; // as stored: right-aligned in four characters
    QString cls;
    QString bump;
    QString paxClass;
    QString driver;  // trimmed
    QString carDesc; // trimmed
    store::RunTime bestTime;
    store::RunTime bestPax;
    std::array<store::RunTime, store::kRunCount> runs{};
    std::array<int, store::kRunCount> cones{};
    bool operator==(const ResultRow&) const = default;
};

// The rows of Entries (store::rsEntries) in the order of `index`; leaves the cursor at the end.
std::vector<ResultRow> readResultRows(const QString& index);

} // namespace results
