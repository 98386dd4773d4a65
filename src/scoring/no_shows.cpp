/*
 * Removes the entries that have neither a best time nor a recorded run. The operator's callbacks
 * frame the walk: confirm comes before any change, beforeFirstDelete just ahead of the first
 * delete, and tell after the last. Only beforeFirstDelete may be left empty.
 */
#include "scoring/no_shows.h"

#include "store/journal.h"
#include "store/recordset.h"
#include "store/schema.h"

namespace scoring {

bool isNoShow(store::Recordset& rsEntries)
{
    const store::RunTime none = store::RunTime::noTime();
    if (rsEntries.Fields("BestTime").time() != none || rsEntries.Fields("BestPax").time() != none)
        return false;
    for (const char* run : store::kTimeColumns) {
        if (rsEntries.Fields(run).time() != store::RunTime())
            return false;
    }
    return true;
}

std::optional<int> DeleteNoShows(store::Recordset& rsEntries, const NoShowsOperator& op)
{
    if (rsEntries.RecordCount() == 0)
        return std::nullopt;
    if (!op.confirm(QStringLiteral("This will delete all drivers with no times") +
                        QStringLiteral(" Are you sure?"),
                    QStringLiteral("Verify Delete")))
        return std::nullopt;
    const store::JournalAction journal(QStringLiteral("Delete No Shows"));
    int count = 0;
    rsEntries.Index(QStringLiteral("CarClass"));
    for (rsEntries.MoveFirst(); !rsEntries.Eof(); rsEntries.MoveNext()) {
        if (!isNoShow(rsEntries))
            continue;
        // The count is still 0 only until the first delete, so this runs at most once; if it
        // throws, no entry has been removed yet.
        if (count == 0 && op.beforeFirstDelete)
            op.beforeFirstDelete();
        rsEntries.Delete();
        ++count;
    }
    // The count is told even when it is 0, so a Yes gets an answer unless something throws.
    op.tell(QString::number(count) + QStringLiteral(" entries removed for no runs."),
            QStringLiteral("Delete Count"));
    return count;
}

} // namespace scoring
