#pragma once

#include <QString>
#include <QStringList>

namespace store {
class Recordset;
}

namespace timing {

// The text the log printer gets. Each line is sent on its own and ends in a line feed alone;
// the lines here carry no line end.

// What the run block shows of the car that has just received a time: the texts of the
// current-car boxes, the time input boxes and the standing box, as they stand after the run
// was filed.
struct RunBlockText
{
    QString carNumb;
    QString cls;
    QString driver;
    QString car;
    QString time;  // the time input box, printed unchanged
    QString cones; // the cone box
    QString best;
    QString bestPax;
    QString position; // the standing box (" 2 of  7")
};

// The fifteen lines printed for an accepted run: car and class in ten columns with the driver,
// the car below it, "Run 3= 45.123  +2", the best times, the class place, the note that
// times are unofficial, a rule of 38 "=" and six blank lines to tear the paper off.
QStringList runBlockLines(const RunBlockText& run, int runNumber);

// The lines printed for a time as it arrives while fun runs are on: "  Time in:  " and the time
// text, then three lines of one blank.
QStringList timeInLines(const QString& time);

// The two top-ten lists by raw and by PAX time, read through the Entries cursor in the
// BestTime and BestPax orders: a place (the row number in that order, so equal times take
// consecutive places), the car number, the class and the time, 23 columns. With fewer than
// ten timed cars the list goes on with cars that have no time (999.999). Empty when the event
// has no entries. Leaves the cursor wherever the walk ends.
QStringList topTenLines(store::Recordset& entries);

} // namespace timing
