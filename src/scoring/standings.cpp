#include "scoring/standings.h"

#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/text_rules.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace scoring {

using store::Field;
using store::Recordset;
using store::RunTime;

namespace {

bool equalTrimmed(const Field& field, QStringView trimmedWanted)
{
    const QString value = field.text();
    return store::trimmedBlanks(value) == trimmedWanted;
}

// Calls `visit` with the cursor on each entry whose car number, trimmed, equals `numb`, found
// through the index CarClass without a walk. The index keeps leading blanks in its keys, so a
// number is sought once for each count of leading blanks that some stored number has (the
// screens store numbers right-aligned to four); rows whose keys differ only in letter case or
// trailing blanks lie together and are each compared. `visit` may select another index; it
// leaves the cursor on the same row.
template <class Visit>
void forEachEntryNumbered(Recordset& rs, QStringView numb, const Visit& visit)
{
    const QString carClass = QStringLiteral("CarClass");
    rs.Index(carClass);
    const Field carNumb = rs.Fields("CarNumb");
    const auto visitIfOne = [&] {
        if (equalTrimmed(carNumb, numb)) {
            visit();
            rs.Index(carClass);
        }
    };
    if (numb.isEmpty()) {
        // A missing number sorts first; blank numbers follow with the empty key.
        for (rs.MoveFirst(); !rs.Eof() && carNumb.isNull(); rs.MoveNext())
            visitIfOne();
        rs.Seek(QStringLiteral("="), QString());
        if (!rs.NoMatch())
            for (; !rs.Eof() && !carNumb.isNull() && store::trimmedBlanks(carNumb.text()).isEmpty();
                 rs.MoveNext())
                visitIfOne();
        return;
    }
    for (qsizetype lead = 0;; ++lead) {
        QString key(lead, QLatin1Char(' '));
        key += numb;
        rs.Seek(QStringLiteral("="), key);
        if (!rs.NoMatch())
            for (; !rs.Eof() && store::sameKey(carNumb.text(), key); rs.MoveNext())
                visitIfOne();
        // Keys with more leading blanks lie together from that many blanks on. The NUL keeps
        // the blanks in the key (trailing ones are dropped) and sorts below any other character.
        const QString more(lead + 1, QLatin1Char(' '));
        rs.Seek(QStringLiteral(">="), more + QChar(0));
        if (rs.NoMatch() || rs.Eof() || !carNumb.text().startsWith(more))
            return;
    }
}

// The same for the entries of car number `numb` in registered class `cls` (trimmed, compared
// exactly).
template <class Visit>
void forEachEntryOf(Recordset& rs, QStringView numb, QStringView cls, const Visit& visit)
{
    const Field carCls = rs.Fields("Class");
    forEachEntryNumbered(rs, numb, [&] {
        if (equalTrimmed(carCls, cls))
            visit();
    });
}

// A class in the order of `index`: the rows from the one a seek found on, as many as RunLength
// gives of bump class `cls` (trimmed). The place in it of the last entry of car number `numb`
// that lies in it, counted from 1, found from the entries' positions; 0 when none does. Only an
// entry of that bump class can lie in it: the others are passed over without asking where they
// lie (each position is a search of the whole index).
int placeInRun(Recordset& rs, const QString& index, QStringView numb, QStringView cls, int first,
               int size)
{
    int place = 0;
    if (size <= 0)
        return place;
    const Field bump = rs.Fields("Bump");
    forEachEntryNumbered(rs, numb, [&] {
        if (!equalTrimmed(bump, cls))
            return;
        rs.Index(index);
        const int at = rs.AbsolutePosition();
        if (at >= first && at < first + size)
            place = std::max(place, at - first + 1);
    });
    return place;
}

// The place in the PAX or overall order: the last row of the index with that car number and
// registered class, as a walk of the whole index would find it. The place comes from the
// row's position in the index, and the cursor is left past the last row, where the walk ends.
int positionIn(const char* index, const QString& CarNumb, const QString& CarClass)
{
    Recordset* rs = store::rsEntries;
    if (!rs)
        return 0;
    const QString order = QLatin1String(index);
    int found = 0;
    try {
        forEachEntryOf(*rs, store::trimmedBlanks(CarNumb), store::trimmedBlanks(CarClass), [&] {
            rs->Index(order);
            found = std::max(found, rs->AbsolutePosition() + 1);
        });
        rs->Index(order);
        rs->MoveLast();
        rs->MoveNext();
    } catch (const std::exception&) {
        // A failing read gives what was found so far.
    }
    return found;
}

// "#0.00", padded on the left to five characters. A time that needs more (100.00, or 99.995
// rounded up) is shown as it is: cutting or refusing it would hide the fastest time.
QString fastestText(RunTime time, const QString& driver)
{
    QString text = time.toFixed(2);
    if (text.size() < 5)
        text.prepend(QString(5 - text.size(), QLatin1Char(' ')));
    return text + QLatin1Char(' ') + store::trimmedBlanks(driver).toString();
}

const RunTime kFastestLimit = RunTime::fromTicks(100 * RunTime::kScale);

} // namespace

std::vector<std::pair<QString, int>> BumpCounts()
{
    std::vector<std::pair<QString, int>> runs;
    Recordset* entries = store::rsEntries;
    if (!entries)
        return runs;
    try {
        entries->Index(QStringLiteral("Bump"));
        const Field bump = entries->Fields("Bump");
        for (entries->MoveFirst(); !entries->Eof(); entries->MoveNext()) {
            try {
                QString value = bump.text();
                if (!runs.empty() && runs.back().first == value)
                    ++runs.back().second;
                else
                    runs.emplace_back(std::move(value), 1);
            } catch (const store::DbError&) {
                // An unreadable row is passed over; the walk goes on.
            }
        }
    } catch (const std::exception&) {
        // Without the walk there is nothing to count; the runs found so far are still given.
    }
    return runs;
}

QStringList ClassCount()
{
    QStringList missing;
    Recordset* entries = store::rsEntries;
    Recordset* pax = store::rsPax;
    if (!entries || !pax)
        return missing;

    // First the runs of equal bump texts, then the writes: each write commits, and the walk
    // should see one unchanging table.
    const std::vector<std::pair<QString, int>> runs = BumpCounts();
    for (const auto& [value, count] : runs) {
        try {
            pax->Index(QStringLiteral("class"));
            pax->Seek(QStringLiteral("="), value);
            if (pax->NoMatch()) {
                missing << value;
                continue;
            }
            pax->Edit();
            pax->Fields("CarCount") = count;
            pax->Update();
        } catch (const std::exception&) {
            // A refused write (a count beyond 16 bits, a full disk) keeps the stored count.
            try {
                pax->CancelUpdate();
            } catch (const std::exception&) {
            }
        }
    }
    return missing;
}

int trophyCount(int Cars)
{
    if (Cars <= 0)
        return 0;
    if (Cars <= 3)
        return 1;
    if (Cars <= 6)
        return 2;
    return 3 + (Cars - 7) / 4;
}

QString GotTrophies(int Place, int Cars)
{
    return Place <= trophyCount(Cars) ? QStringLiteral("t") : QStringLiteral(" ");
}

int GetClassPosition(const QString& CarNumb, const QString& CarClass)
{
    Recordset* rs = store::rsEntries;
    if (!rs)
        return 0;
    const QString order = QStringLiteral("BumpPax");
    int result = 0;
    try {
        rs->Index(order);
        rs->Seek(QStringLiteral(">="), CarClass);
        if (rs->NoMatch() || rs->Eof())
            return 0;
        // The seek row counts as place 1 without looking at its number: the leader and a car
        // that is not in the class both get 1.
        result = 1;
        const int first = rs->AbsolutePosition();
        const int size = rs->RunLength("Bump", CarClass);
        result = std::max(result, placeInRun(*rs, order, store::trimmedBlanks(CarNumb),
                                             store::trimmedBlanks(CarClass), first, size));
    } catch (const std::exception&) {
        // A failing read gives the place found so far.
    }
    return result;
}

int GetPaxPosition(const QString& CarNumb, const QString& CarClass)
{
    return positionIn("BestPax", CarNumb, CarClass);
}

int GetOvlPosition(const QString& CarNumb, const QString& CarClass)
{
    return positionIn("BestTime", CarNumb, CarClass);
}

CurrentStanding currentStanding(const QString& carNumb, const QString& bump,
                                const QString& classGroup)
{
    CurrentStanding s;
    const QStringView numb = store::trimmedBlanks(carNumb);
    const QStringView cls = store::trimmedBlanks(bump);
    Recordset* rs = store::rsEntries;
    if (numb.isEmpty() || cls.isEmpty() || !rs)
        return s;

    try {
        const QString order = QStringLiteral("ClassPax");
        rs->Index(order);
        rs->Seek(QStringLiteral(">="), classGroup, bump);
        if (rs->NoMatch() || rs->Eof())
            return s;
        // The class runs from the seek row on for as long as the rows hold its bump class.
        const int first = rs->AbsolutePosition();
        const int n = rs->RunLength("Bump", cls);
        // p stays 1 when the car is not among the rows, like the place in class.
        const int p = std::max(1, placeInRun(*rs, order, numb, cls, first, n));
        s.place = p;
        s.position = QLatin1Char(' ') + QString::number(p) + QLatin1String(" of ") +
                     QLatin1Char(' ') + QString::number(n);

    } catch (const std::exception&) {
        // A failing read leaves the rest of the standing blank.
    }
    return s;
}

FastestOfDay fastestOfDay()
{
    FastestOfDay f;
    Recordset* rs = store::rsEntries;
    if (!rs)
        return f;
    try {
        rs->Index(QStringLiteral("BestTime"));
        rs->MoveFirst();
        if (rs->Eof())
            return f;
        const RunTime best = rs->Fields("BestTime").time();
        if (best > kFastestLimit)
            return f;
        f.ftd = fastestText(best, rs->Fields("Driver").text());

        rs->Index(QStringLiteral("BestPax"));
        rs->MoveFirst();
        if (rs->Eof())
            return f;
        const RunTime bestPax = rs->Fields("BestPax").time();
        if (bestPax <= kFastestLimit)
            f.fpd = fastestText(bestPax, rs->Fields("Driver").text());
    } catch (const std::exception&) {
        // A failing read leaves the rest blank.
    }
    return f;
}

} // namespace scoring
