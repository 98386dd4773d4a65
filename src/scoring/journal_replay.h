#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace store {
class EventDatabase;
}

namespace scoring {

// An entry whose stored row is not what its journal and the scoring rules make of it.
struct EntryDifference
{
    QString carNumb; // as stored (or as the journal last knew it)
    QString cls;
    QStringList faults; // "R3 is 46.123 in the file, 45.123 by the journal"
};

// Rebuilds every entry's runs and cones from the journal (its first row, every change after
// it) and its best and best PAX times by the scoring rules, with the PAX factors the journal
// shows at the time of each change, and lists each entry whose stored row differs: a change
// made outside the program, or a fault. In car number and class order; empty when every row
// agrees.
std::vector<EntryDifference> verifyEntries(store::EventDatabase& db);

} // namespace scoring
