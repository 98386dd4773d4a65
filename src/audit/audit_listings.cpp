#include "audit/audit_listings.h"

#include "audit/no_shows.h"
#include "store/recordset.h"
#include "store/text_rules.h"

namespace audit {

namespace {

constexpr const char* kRunColumns[] = {"R1", "R2", "R3", "R4", "R5", "R6"};
constexpr const char* kConeColumns[] = {"P1", "P2", "P3", "P4", "P5", "P6"};

// "45.123(2)": the time in its shortest form, the cones, no blank between.
QString plainRun(store::Recordset& rs, int run)
{
    return rs.Fields(kRunColumns[run]).time().shortest() + QLatin1Char('(') +
           QString::number(rs.Fields(kConeColumns[run]).toInt()) + QLatin1Char(')');
}

QString formattedRun(store::Recordset& rs, int run)
{
    return FormatTime(rs.Fields(kRunColumns[run]).time(), rs.Fields(kConeColumns[run]).toInt());
}

} // namespace

int RunCount(store::Recordset& rsEntries)
{
    int count = 0;
    for (const char* run : kRunColumns) {
        if (rsEntries.Fields(run).time() > store::RunTime())
            ++count;
    }
    return count;
}

QString FormatTime(store::RunTime time, int cones)
{
    QString text =
        time.format3() + QStringLiteral(" (") + QString::number(cones) + QLatin1Char(')');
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
        QString (*runCell)(store::Recordset&, int) = nullptr;
        switch (listing) {
        case Listing::RunDiscrepancies: {
            const int runs = RunCount(rsEntries);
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
            if (!isNoShow(rsEntries))
                continue;
            break;
        }
        QStringList cells{QString::number(rows.size() + 1), rsEntries.Fields("CarNumb").text(),
                          rsEntries.Fields("Class").text(), rsEntries.Fields("Driver").text(),
                          rsEntries.Fields("CarDesc").text()};
        if (runCell) {
            for (int run = 0; run < 6; ++run)
                cells << runCell(rsEntries, run);
        }
        rows.append(cells);
    }
    return rows;
}

} // namespace audit
