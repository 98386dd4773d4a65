#pragma once

#include "store/schema.h"

#include <QString>
#include <array>

namespace store {
class Recordset;
}

namespace results {

// What the announcer is shown of the standings, worked out from the entries without any
// window: the announcer window of the timing screen and the announcer page of the live results
// server both show these texts. Every routine reads over the Entries cursor it is given (the
// shared one, store::rsEntries) and leaves it wherever it ends.

// One car's panel: its runs, best times, places in PAX, overall and class order, and its gaps.
struct AnnouncerPanel
{
    QString carNumb;
    QString carClass;
    QString driver;
    QString car;
    std::array<QString, store::kRunCount> runs;   // as stored ("0" for a run not made)
    std::array<QString, store::kRunCount> pylons; // cones of each run
    QString best;
    QString pax;
    QString paxPos;   // " 3"
    QString ovrPos;   // " 5"
    QString classPos; // " 1"
    QString delta1st; // to the first of the class (best time)
    QString deltaPax; // to the fastest PAX time of the day
    QString deltaFTD; // to the fastest time of the day
};

// The fastest time or PAX time of the day: the first row of the BestTime or BestPax order.
// Before any time the driver text is the "none" text and the other texts blanks.
struct AnnouncerFastest
{
    QString numb;
    QString cls;
    QString driver;
    QString car;
    QString time;
};

AnnouncerFastest fastestTimeOfDay(store::Recordset& rs); // none: "No FTD Yet"
AnnouncerFastest fastestPaxOfDay(store::Recordset& rs);  // none: "No Fastest Pax Yet"

// The gaps of the panel's best and PAX texts to the fastest of the day (always positive).
void gapsToTheFastest(AnnouncerPanel& p, const AnnouncerFastest& ftd, const AnnouncerFastest& fpd);

// The gap of the panel's best text to the first row at or after class group and bump class in
// ClassPax order. False, with the gap left as it was, when no row sorts there.
bool gapToTheClassLeader(store::Recordset& rs, AnnouncerPanel& p, const QString& group,
                         const QString& bump);

// The panel's places: in the bump class, and in PAX and overall order by its number and class.
void placesOf(AnnouncerPanel& p, const QString& bump);

// Puts the cursor on the car in CarClass order (">=": a car no longer registered gives the one
// that sorts next). False when none sorts there.
bool seekAnnouncedCar(store::Recordset& rs, const QString& number, const QString& cls);

// Why a panel filled from an entry is not complete.
enum class PanelFault {
    None,
    CarLost,       // the car of the panel was not found again: no places, no class gap
    NoClassLeader, // no row is first of its class: no class gap
};

// Fills the panel from the entry the cursor is on, then its gaps and places. A fault leaves the
// texts worked out until then.
PanelFault panelFromEntry(store::Recordset& rs, AnnouncerPanel& p, const AnnouncerFastest& ftd,
                          const AnnouncerFastest& fpd);

} // namespace results
