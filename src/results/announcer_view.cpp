/*
 * Works out the announcer's texts by moving one Entries cursor through several index orders and
 * copying fields as text. The two fastest rows have to be fetched first, because panelFromEntry
 * takes both to work out the gaps to them. It then reads the current row, finds the car again by
 * number and class, and goes on to the class leader and the places.
 */
#include "results/announcer_view.h"

#include "scoring/standings.h"
#include "store/recordset.h"
#include "store/run_time.h"

namespace results {

using store::RunTime;

namespace {

QString placeText(int place)
{
    return QLatin1Char(' ') + QString::number(place);
}

// The numeric value of a text: its leading number, 0 for an empty text.
RunTime valueOf(const QString& text)
{
    return RunTime::fromText(text);
}

QString absoluteGap(RunTime a, RunTime b)
{
    // For 60.1 and 61.4 the difference is -1.3 and is negated to 1.3, so the order of the
    // arguments does not matter.
    const RunTime d = a - b;
    return (d < RunTime() ? -d : d).format3();
}

// The first row of the index: its car when it has a time, and the time in any case.
AnnouncerFastest fastest(store::Recordset& rs, const char* column, const QString& none)
{
    AnnouncerFastest row;
    rs.Index(QLatin1String(column));
    rs.MoveFirst();
    row.cls = QStringLiteral(" ");
    row.car = QStringLiteral(" ");
    row.driver = none;
    if (rs.Eof())
        return row; // no entries: no time to show
    // When even the first row holds noTime, nobody has a time yet, so the "none" text and the
    // blanks set above stay.
    if (rs.Fields(column).time() != RunTime::noTime()) {
        row.numb = rs.Fields("CarNumb").text();
        row.cls = rs.Fields("Class").text();
        row.driver = rs.Fields("Driver").text();
        row.car = rs.Fields("CarDesc").text();
    }
    row.time = rs.Fields(column).text();
    return row;
}

} // namespace

AnnouncerFastest fastestTimeOfDay(store::Recordset& rs)
{
    return fastest(rs, "BestTime", QStringLiteral("No FTD Yet"));
}

AnnouncerFastest fastestPaxOfDay(store::Recordset& rs)
{
    return fastest(rs, "BestPax", QStringLiteral("No Fastest Pax Yet"));
}

void gapsToTheFastest(AnnouncerPanel& p, const AnnouncerFastest& ftd, const AnnouncerFastest& fpd)
{
    p.deltaFTD = absoluteGap(valueOf(ftd.time), valueOf(p.best));
    p.deltaPax = absoluteGap(valueOf(fpd.time), valueOf(p.pax));
}

bool gapToTheClassLeader(store::Recordset& rs, AnnouncerPanel& p, const QString& group,
                         const QString& bump)
{
    rs.Index(QStringLiteral("ClassPax"));
    rs.Seek(QStringLiteral(">="), group, bump);
    if (rs.NoMatch() || rs.Eof())
        return false;
    // Unlike the gaps to the day's fastest, this one keeps its sign: a best of 45.5 against 44.2
    // gives 1.3, the reverse gives -1.3.
    p.delta1st = (valueOf(p.best) - rs.Fields("BestTime").time()).format3();
    return true;
}

void placesOf(AnnouncerPanel& p, const QString& bump)
{
    p.classPos = placeText(scoring::GetClassPosition(p.carNumb, bump));
    p.paxPos = placeText(scoring::GetPaxPosition(p.carNumb, p.carClass));
    p.ovrPos = placeText(scoring::GetOvlPosition(p.carNumb, p.carClass));
}

bool seekAnnouncedCar(store::Recordset& rs, const QString& number, const QString& cls)
{
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral(">="), number, cls);
    return !rs.NoMatch() && !rs.Eof();
}

PanelFault panelFromEntry(store::Recordset& rs, AnnouncerPanel& p, const AnnouncerFastest& ftd,
                          const AnnouncerFastest& fpd)
{
    p.carNumb = rs.Fields("CarNumb").text();
    p.carClass = rs.Fields("Class").text();
    p.driver = rs.Fields("Driver").text();
    p.car = rs.Fields("CarDesc").text();
    p.best = rs.Fields("BestTime").text();
    p.pax = rs.Fields("BestPax").text();
    for (std::size_t i = 0; i < std::size_t(store::kRunCount); ++i) {
        p.pylons[i] = rs.Fields(store::kConeColumns[i]).text();
        p.runs[i] = rs.Fields(store::kTimeColumns[i]).text();
    }
    gapsToTheFastest(p, ftd, fpd);

    if (!seekAnnouncedCar(rs, p.carNumb, p.carClass))
        return PanelFault::CarLost;
    // Both texts are copied out before the next call, which switches the index and seeks, so the
    // cursor may no longer be on this car.
    const QString bump = rs.Fields("Bump").text();
    const QString group = rs.Fields("ClassGroup").text();
    const bool leader = gapToTheClassLeader(rs, p, group, bump);
    placesOf(p, bump);
    // The places are filled even without a class leader; only the return value and the untouched
    // delta1st tell of it.
    return leader ? PanelFault::None : PanelFault::NoClassLeader;
}

} // namespace results
