#include "timing/fastest_times.h"

#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <algorithm>
#include <exception>

namespace timing {

using store::Recordset;
using store::RunTime;

namespace {

constexpr int kNameWidth = 45;
constexpr int kTrailingBlanks = 13;

// The first row of `index`, as the FTD and FPD boxes show it; empty when the read fails.
std::optional<QString> firstOf(Recordset& rs, const char* index, const char* timeColumn)
{
    try {
        rs.Index(QLatin1String(index));
        rs.MoveFirst();
        if (rs.Eof())
            return std::nullopt;
        return fastestOfDayText(rs.Fields(timeColumn).time(), rs.Fields("Driver").text(),
                                rs.Fields("CarDesc").text());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QString classListLine(int place, RunTime bestTime, const QString& driver, const QString& car,
                      ClassListWidths widths)
{
    const QString name = store::trimBlanks(driver) + QLatin1String(" - ") + store::trimBlanks(car);
    // rightJustified never cuts: a wider place or time than the column pushes the line on.
    return QString::number(place).rightJustified(widths.place) + QLatin1Char(' ') +
           bestTime.format3().rightJustified(widths.time) + QLatin1String("  ") +
           name.leftJustified(kNameWidth, QLatin1Char(' '), true) +
           QString(kTrailingBlanks, QLatin1Char(' '));
}

QStringList classListLines(const std::vector<ClassListRow>& rows)
{
    ClassListWidths widths;
    widths.place = std::max<int>(widths.place, int(QString::number(rows.size()).size()));
    for (const ClassListRow& row : rows)
        widths.time = std::max<int>(widths.time, int(row.bestTime.format3().size()));

    QStringList lines;
    lines.reserve(qsizetype(rows.size()));
    int place = 0;
    for (const ClassListRow& row : rows)
        lines << classListLine(++place, row.bestTime, row.driver, row.car, widths);
    return lines;
}

std::vector<ClassListRow> readClassList(const QString& bumpClass)
{
    std::vector<ClassListRow> rows;
    Recordset* rs = store::rsEntries;
    if (!rs)
        return rows;
    try {
        rs->Index(QStringLiteral("BumpPax"));
        rs->MoveFirst();
        rs->Seek(QStringLiteral(">="), bumpClass);
        if (rs->NoMatch())
            return rows;
        const store::Field bump = rs->Fields("Bump");
        const store::Field bestTime = rs->Fields("BestTime");
        const store::Field driver = rs->Fields("Driver");
        const store::Field car = rs->Fields("CarDesc");
        // The seek ignores letter case and trailing blanks; the class itself is the rows whose
        // stored text is exactly the one asked for.
        for (; !rs->Eof() && bump.text() == bumpClass; rs->MoveNext())
            rows.push_back({bestTime.time(), driver.text(), car.text()});
    } catch (const std::exception&) {
        // A failing read ends the list with the cars read so far.
    }
    return rows;
}

QString fastestOfDayText(RunTime time, const QString& driver, const QString& car)
{
    return time.format3().rightJustified(7) + QLatin1Char(' ') + driver + QLatin1String(" - ") +
           car;
}

FastestTimesView readFastestTimes(const QString& bumpClass)
{
    FastestTimesView view;
    Recordset* rs = store::rsEntries;
    try {
        if (!rs || rs->RecordCount() == 0)
            return view;
    } catch (const std::exception&) {
        return view;
    }
    view.hasRows = true;
    view.classLines = classListLines(readClassList(bumpClass));
    view.ftd = firstOf(*rs, "BestTime", "BestTime");
    view.fpd = firstOf(*rs, "BestPax", "BestPax");
    return view;
}

} // namespace timing
