/*
 * Walks the shared Entries recordset in index order and turns each entry that fits the chosen
 * listing into a row of texts. The test for the listing also chooses the function that formats the
 * runs. The helpers here read the record the cursor stands on and do not move it, so listEntries
 * alone decides which entry they see.
 */
#include "audit/audit_listings.h"

#include "scoring/no_shows.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/text_rules.h"

namespace audit {

namespace {

// "45.123(2)": the time in its shortest form, the cones, no blank between.
QString plainRun(store::Recordset& rs, int run)
{
    return rs.Fields(store::kTimeColumns[run]).time().shortest() + QLatin1Char('(') +
           QString::number(rs.Fields(store::kConeColumns[run]).toInt()) + QLatin1Char(')');
}

QString formattedRun(store::Recordset& rs, int run)
{
    return FormatTime(rs.Fields(store::kTimeColumns[run]).time(),
                      rs.Fields(store::kConeColumns[run]).toInt());
}

} // namespace

int RunCount(store::Recordset& rsEntries)
{
    int count = 0;
    for (const char* run : store::kTimeColumns) {
        if (rsEntries.Fields(run).time() > store::RunTime())
            ++count;
    }
    return count;
}

QString FormatTime(store::RunTime time, int cones)
{
    QString text =
        time.format3() + QStringLiteral(" (") + QString::number(cones) + QLatin1Char(')');
    // 1000.000 (10) has 13 characters and is returned as it is; 45.123 (2) has 10 and gets two
    // blanks in front.
    if (text.size() > 12)
        return text;
    return store::PadField(text, 12, false);
}

std::optional<QList<QStringList>> listEntries(store::Recordset& rsEntries, Listing listing,
                                              QStringView runCountText)
{
    if (rsEntries.RecordCount() == 0)
        return std::nullopt;
    const double expectedRuns = store::numericValue(runCountText);
    QList<QStringList> rows;
    rsEntries.Index(QStringLiteral("CarClass"));
    for (rsEntries.MoveFirst(); !rsEntries.Eof(); rsEntries.MoveNext()) {
        // Stays null for no-shows, whose rows end after the five entry cells. A continue inside
        // the switch acts on the for loop, so MoveNext still runs for a skipped entry.
        QString (*runCell)(store::Recordset&, int) = nullptr;
        switch (listing) {
        case Listing::RunDiscrepancies: {
            const int runs = RunCount(rsEntries);
            // With 4 in the box, an entry with 5 runs is listed, while one with 4 or with none is
            // skipped. The comparison is between doubles, so 3.5 equals no count and every entry
            // with a run is listed.
            if (runs == 0 || double(runs) == expectedRuns)
                continue;
            runCell = plainRun;
            break;
        }
        case Listing::ManualChanges:
            if (!rsEntries.Fields("ModifiedTag").toBool())
                continue;
            runCell = formattedRun;
            break;
        case Listing::NoShows:
            if (!scoring::isNoShow(rsEntries))
                continue;
            break;
        }
        // Count numbers the rows listed, not the records passed: the third match gets 3 wherever
        // it stands in the table.
        QStringList cells{QString::number(rows.size() + 1), rsEntries.Fields("CarNumb").text(),
                          rsEntries.Fields("Class").text(), rsEntries.Fields("Driver").text(),
                          rsEntries.Fields("CarDesc").text()};
        if (runCell) {
            for (int run = 0; run < store::kRunCount; ++run)
                cells << runCell(rsEntries, run);
        }
        rows.append(cells);
    }
    return rows;
}

} // namespace audit
