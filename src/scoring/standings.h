#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace scoring {

// Standings over the shared Entries cursor (store::rsEntries) and the class table
// (store::rsPax). Places are never shared: cars with equal times take consecutive places in
// the order the index delivers them; cars without a time carry 999.999 and so stand last.
// Every routine selects the index it needs and leaves the cursor wherever it ends; callers
// select their own index before they read again.

// Recounts the entries of each bump class into CarCount of its pax row. Returns the bump
// values that have no pax row, once per run of such entries in Bump order; the caller tells
// the operator ("Class not found") for each. Failing reads and writes are skipped.
QStringList ClassCount();

// The counts ClassCount stores, without storing them (for a reader of the file that may not
// write): each run of equal Bump texts in Bump order with its number of entries.
std::vector<std::pair<QString, int>> BumpCounts();

// "t" when `Place` (1 = first) earns a trophy in a class of `Cars` cars, else " ".
// 1-3 cars: 1 trophy, 4-6: 2, 7 or more: 3 + (Cars - 7) / 4.
QString GotTrophies(int Place, int Cars);
// The number of trophies of a class of `Cars` cars.
int trophyCount(int Cars);

// The car's 1-based place among the consecutive rows of its bump class (index BumpPax) from the
// row a seek of `CarClass` finds on; 1 also for a car that is not in that class; 0 when no bump
// class sorts at or after `CarClass`. Texts are compared trimmed; the last row of the car number
// in the class counts. Found from the positions of the rows in the index, not by walking the
// class, so the cost does not grow with the class.
int GetClassPosition(const QString& CarNumb, const QString& CarClass);
// The car's place in the PAX order (BestPax) and overall (BestTime) by car number and
// registered class (both trimmed, compared exactly): the last such row of the index, 0 when no
// row matches. Found from the row's position, not by walking the index; the cursor is left
// past the last row of the index, as a walk leaves it.
int GetPaxPosition(const QString& CarNumb, const QString& CarClass);
int GetOvlPosition(const QString& CarNumb, const QString& CarClass);

// The short standing of the car on the timing screen.
struct CurrentStanding
{
    int place = 999;                        // place in the bump class, 999 without a standing
    QString position = QStringLiteral(" "); // " 2 of  7"
};

// The standing of the car `carNumb` in bump class `bump` of class group `classGroup` (the
// texts of the current-car boxes): its place and the size of the class in ClassPax order, from
// the positions of the rows as GetClassPosition finds them. Without a car number or bump class:
// place 999, blank.
CurrentStanding currentStanding(const QString& carNumb, const QString& bump,
                                const QString& classGroup);

// The fastest time and the fastest PAX time of the day as the timing screen's FTD and FPD boxes
// show them, from the stored rows whether or not a car is current.
struct FastestOfDay
{
    QString ftd =
        QStringLiteral(" "); // "45.12 DRIVER", blank while the fastest time is above 100 s
    QString fpd = QStringLiteral(" "); // the same for the fastest PAX time, once there is an FTD
};
FastestOfDay fastestOfDay();

} // namespace scoring
