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

// Calls `visit` with the cursor on each entry whose car number and registered class, both
// trimmed, equal `numb` and `cls`, found through the index CarClass without a walk. The index
// keeps leading blanks in its keys, so a number is sought once for each count of leading
// blanks that some stored number has (the screens store numbers right-aligned to four); rows
// whose keys differ only in letter case or trailing blanks lie together and are each compared.
// `visit` may select another index; it leaves the cursor on the same row.
template <class Visit>
void forEachEntryOf(Recordset& rs, QStringView numb, QStringView cls, const Visit& visit)
{
    const QString carClass = QStringLiteral("CarClass");
    rs.Index(carClass);
    const Field carNumb = rs.Fields("CarNumb");
    const Field carCls = rs.Fields("Class");
    const auto visitIfOne = [&] {
        if (equalTrimmed(carNumb, numb) && equalTrimmed(carCls, cls)) {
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
        // Keys with more leading blanks lie together from that many blanks on.
        const QString more(lead + 1, QLatin1Char(' '));
        rs.Seek(QStringLiteral(">="), more);
        if (rs.NoMatch() || rs.Eof() || !carNumb.text().startsWith(more))
            return;
    }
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
    const QStringView numb = store::trimmedBlanks(CarNumb);
    const QStringView cls = store::trimmedBlanks(CarClass);
    int result = 0;
    try {
        rs->Index(QStringLiteral("BumpPax"));
        rs->MoveFirst();
        rs->Seek(QStringLiteral(">="), CarClass);
        if (rs->NoMatch() || rs->Eof())
            return 0;
        const Field carNumb = rs->Fields("CarNumb");
        const Field bump = rs->Fields("Bump");
        // The seek row counts as place 1 without looking at its number: the leader and a car
        // that is not in the class both get 1.
        result = 1;
        if (!equalTrimmed(bump, cls))
            return result;
        for (int place = 2;; ++place) {
            rs->MoveNext();
            if (rs->Eof() || !equalTrimmed(bump, cls))
                break;
            if (equalTrimmed(carNumb, numb))
                result = place;
        }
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
        rs->Index(QStringLiteral("ClassPax"));
        rs->MoveFirst();
        rs->Seek(QStringLiteral(">="), classGroup, bump);
        if (rs->NoMatch() || rs->Eof())
            return s;

        const Field rowNumb = rs->Fields("CarNumb");
        const Field rowBump = rs->Fields("Bump");
        // p stays 1 when the car is not among the rows, like the place in class.
        int p = 1;
        int n = 0;
        for (; !rs->Eof() && equalTrimmed(rowBump, cls); rs->MoveNext()) {
            ++n;
            if (equalTrimmed(rowNumb, numb))
                p = n;
        }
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
