/*
 * Copies the entries into plain structs in the order of a chosen index, so that callers can go
 * over them repeatedly without the database cursor. It selects the index, binds the columns, then
 * walks the shared cursor from the first row to the end, which changes that cursor for whoever
 * uses it next.
 */
#include "results/result_row.h"

#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

namespace results {

std::vector<ResultRow> readResultRows(const QString& index)
{
    std::vector<ResultRow> rows;
    store::Recordset* rs = store::rsEntries;
    // Without a cursor the result is the same as for an empty table, and buildResultFiles then
    // writes nothing.
    if (!rs)
        return rows;
    rs->Index(index);
    // Fields are bound once: looking a column up by name for every row and column would cost
    // more than the rest of the walk.
    const store::Field carNumb = rs->Fields("CarNumb");
    const store::Field cls = rs->Fields("Class");
    const store::Field bump = rs->Fields("Bump");
    const store::Field paxClass = rs->Fields("PaxClass");
    const store::Field driver = rs->Fields("Driver");
    const store::Field carDesc = rs->Fields("CarDesc");
    const store::Field bestTime = rs->Fields("BestTime");
    const store::Field bestPax = rs->Fields("BestPax");
    std::vector<store::Field> runs;
    std::vector<store::Field> cones;
    // Both lists are filled in step, so position i is the same run in each; the row loop relies on
    // it.
    for (std::size_t i = 0; i < store::kRunCount; ++i) {
        runs.push_back(rs->Fields(store::kTimeColumns[i]));
        cones.push_back(rs->Fields(store::kConeColumns[i]));
    }
    rows.reserve(std::size_t(rs->RecordCount()));
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        ResultRow r;
        r.carNumb = carNumb.text();
        r.cls = cls.text();
        r.bump = bump.text();
        r.paxClass = paxClass.text();
        // The bump above keeps its stored text, which is why classInfo trims it before searching.
        r.driver = store::trimBlanks(driver.text());
        r.carDesc = store::trimBlanks(carDesc.text());
        r.bestTime = bestTime.time();
        r.bestPax = bestPax.time();
        for (std::size_t i = 0; i < store::kRunCount; ++i) {
            r.runs[i] = runs[i].time();
            r.cones[i] = cones[i].toInt();
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace results
