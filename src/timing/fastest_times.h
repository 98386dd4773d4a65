#pragma once

#include "store/run_time.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace timing {

// What the fastest-times window shows, read over the shared Entries cursor (store::rsEntries):
// the cars of one bump class in BumpPax order (best PAX time first) and the fastest raw and
// PAX times of the day.

// One car of the class list, as read from its row.
struct ClassListRow
{
    store::RunTime bestTime;
    QString driver;
    QString car;
};

// The column widths of a class list line: the place in 2 characters and the best time in 7
// ("##0.000"), the usual case. A list with a place above 99 or a time of 1000 s or more gets
// wider columns for all its lines, so they still line up.
struct ClassListWidths
{
    int place = 2;
    int time = 7;
};

// One line of the class list: the place right-aligned in `widths.place`, a blank, the best
// time "##0.000" right-aligned in `widths.time`, two blanks, "driver - car" (both trimmed) cut
// at 45 characters and filled with blanks to 45, then 13 blanks. 70 characters at the usual
// widths.
QString classListLine(int place, store::RunTime bestTime, const QString& driver, const QString& car,
                      ClassListWidths widths = {});

// The lines of a class list in the order given, places counted from 1, with the columns
// widened for the whole list where a place or a time needs it.
QStringList classListLines(const std::vector<ClassListRow>& rows);

// The cars whose Bump is exactly `bumpClass` (as stored against the text given: untrimmed,
// letter case significant), in BumpPax order. A class without entries, or one that sorts after
// every class, gives none. A failing read ends the list with the rows read so far.
std::vector<ClassListRow> readClassList(const QString& bumpClass);

// The text of the FTD and FPD boxes: the time "##0.000" right-aligned in 7 characters (a time
// of 1000 s or more takes the room it needs), a blank, then driver " - " car as stored.
QString fastestOfDayText(store::RunTime time, const QString& driver, const QString& car);

// Everything the window shows at one refresh.
struct FastestTimesView
{
    // False when Entries has no rows (or no event file is open): the boxes keep their texts.
    bool hasRows = false;
    QStringList classLines;
    // The first rows of the BestTime and BestPax orders; empty when that read failed.
    std::optional<QString> ftd;
    std::optional<QString> fpd;
};

FastestTimesView readFastestTimes(const QString& bumpClass);

} // namespace timing
