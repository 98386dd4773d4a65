/*
 * Replays the journal in memory and compares the outcome with the stored entries. verifyEntries
 * feeds the journal rows in order to two TableReplay maps, one for the entries and one for the PAX
 * classes, and rescore works out an entry's best times from its runs and the factor known at that
 * point. Because the factor is read at the moment of scoring, the two tables must be replayed
 * interleaved, not one after the other. A walk of the stored table then reports differing and
 * unknown rows, and a last pass reports the entries that the walk never met.
 */
#include "scoring/journal_replay.h"

#include "scoring/run_scoring.h"
#include "store/event_database.h"
#include "store/journal.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <array>
#include <map>
#include <optional>

namespace scoring {

namespace {

using store::RunTime;

// A key as the cursors compare it: trailing blanks and the case of a-z do not count.
QString fold(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    QString out = text.left(n);
    // Only a-z is folded; toUpper would also merge accented letters that the cursors keep apart.
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

QString entryKey(const QString& carNumb, const QString& cls)
{
    // The zero character keeps the two parts apart: without it car "1" in class "2A" and car "12"
    // in class "A" would both get the key "12A".
    return fold(carNumb) + QChar(0) + fold(cls);
}

struct Replayed
{
    QJsonObject values; // the row as the journal leaves it
    RunTime best = RunTime::noTime();
    RunTime bestPax = RunTime::noTime();
    bool scored = false; // a change of runs or best times has been seen
};

QString value(const QJsonObject& o, const char* column)
{
    // A missing column or a null gives an empty text, which runsOf turns into 0 cones.
    return o.value(QLatin1String(column)).toString();
}

std::array<RunValue, store::kRunCount> runsOf(const QJsonObject& o)
{
    std::array<RunValue, store::kRunCount> runs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].time = RunTime::fromText(value(o, store::kTimeColumns[i]));
        runs[i].cones = value(o, store::kConeColumns[i]).toInt();
    }
    return runs;
}

bool touchesScoring(const QJsonObject& changed)
{
    for (std::size_t i = 0; i < store::kRunCount; ++i)
        if (changed.contains(QLatin1String(store::kTimeColumns[i])) ||
            changed.contains(QLatin1String(store::kConeColumns[i])))
            return true;
    // These call for a rescore even when the runs are unchanged, since another PAX class, or a
    // factor changed in the meantime, gives another best PAX time.
    return changed.contains(QLatin1String("BestTime")) ||
           changed.contains(QLatin1String("BestPax")) ||
           changed.contains(QLatin1String("PaxClass"));
}

// Follows the journal's changes to the rows of one table, by key.
class TableReplay
{
public:
    explicit TableReplay(bool byCar) : byCar_(byCar) {}

    // Applies one change; returns the row it leaves (none when it deleted one).
    Replayed* apply(const store::JournalEntry& e)
    {
        if (!e.after) {
            rows_.erase(keyOf(e.carNumb, e.cls));
            return nullptr;
        }
        Replayed* row = nullptr;
        if (!e.before) {
            // Replaces whatever was held under this key, so an entry deleted and entered anew
            // starts without its old runs or scores.
            row = &rows_[keyOf(value(*e.after, "CarNumb"), value(*e.after, "Class"))];
            *row = Replayed{*e.after};
            return row;
        }
        // The journal entry names the row by its key before the change. The row is taken out here
        // and put back under its new key below, so a car moved from one class to another keeps its
        // runs.
        const QString key = keyOf(e.carNumb, e.cls);
        auto it = rows_.find(key);
        // A change to a row not met before starts from an empty one, so columns that no change
        // mentions read as empty.
        Replayed r = it != rows_.end() ? it->second : Replayed{};
        if (it != rows_.end())
            rows_.erase(it);
        for (auto v = e.after->begin(); v != e.after->end(); ++v)
            r.values.insert(v.key(), v.value());
        const QString carNumb =
            e.after->contains(QLatin1String("CarNumb")) ? value(*e.after, "CarNumb") : e.carNumb;
        const QString cls =
            e.after->contains(QLatin1String("Class")) ? value(*e.after, "Class") : e.cls;
        row = &rows_[keyOf(carNumb, cls)];
        *row = std::move(r);
        return row;
    }

    const Replayed* find(const QString& carNumb, const QString& cls) const
    {
        const auto it = rows_.find(keyOf(carNumb, cls));
        return it == rows_.end() ? nullptr : &it->second;
    }
    std::map<QString, Replayed>& rows() { return rows_; }

private:
    QString keyOf(const QString& carNumb, const QString& cls) const
    {
        // PAX rows are keyed by class alone and the car number is ignored, which is why rescore
        // can pass an empty one to find.
        return byCar_ ? entryKey(carNumb, cls) : fold(cls);
    }
    bool byCar_;
    std::map<QString, Replayed> rows_;
};

void rescore(Replayed& r, const TableReplay& pax)
{
    // As the timing screen does: without the PAX class in the table the factor is 1.
    RunTime factor = RunTime::fromTicks(RunTime::kScale);
    if (const Replayed* p = pax.find(QString(), value(r.values, "PaxClass")))
        factor = RunTime::fromText(value(p->values, "pax"));
    const auto runs = runsOf(r.values);
    r.best = bestTime(runs);
    r.bestPax = bestPaxTime(r.best, factor);
    r.scored = true;
}

} // namespace

std::vector<EntryDifference> verifyEntries(store::EventDatabase& db)
{
    TableReplay entries(true);
    TableReplay pax(false);
    const QString entriesName = QStringLiteral("Entries");
    const QString paxName = QStringLiteral("pax");
    for (const store::JournalEntry& e : db.journalRows()) {
        if (e.table.compare(paxName, Qt::CaseInsensitive) == 0) {
            pax.apply(e);
        } else if (e.table.compare(entriesName, Qt::CaseInsensitive) == 0) {
            Replayed* r = entries.apply(e);
            // A change that leaves the scoring alone keeps the earlier result, even if the factor
            // has changed since. With best 50.000 and factor 0.8 the best PAX time stays 40.000
            // after the factor becomes 0.9, until a later change of this entry touches its
            // scoring. A row first met through a change is scored at once, whatever that change
            // was.
            if (r && (!e.before || !r->scored || touchesScoring(*e.after)))
                rescore(*r, pax);
        }
    }

    std::vector<EntryDifference> out;
    store::Recordset& rs = db.OpenRecordset(entriesName);
    std::map<QString, bool> seen;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        EntryDifference d{rs.Fields("CarNumb").text(), rs.Fields("Class").text(), {}};
        seen[entryKey(d.carNumb, d.cls)] = true;
        const Replayed* r = entries.find(d.carNumb, d.cls);
        if (!r) {
            d.faults << QStringLiteral("the journal has no row of this entry");
            out.push_back(d);
            continue;
        }
        // Both sides are compared in the printed form in which they are reported, so a fault names
        // two visibly different values.
        const auto differs = [&](const QString& what, const QString& stored,
                                 const QString& rebuilt) {
            if (stored != rebuilt)
                d.faults << QStringLiteral("%1 is %2 in the file, %3 by the journal")
                                .arg(what, stored, rebuilt);
        };
        const auto runs = runsOf(r->values);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            differs(QLatin1String(store::kTimeColumns[i]),
                    rs.Fields(store::kTimeColumns[i]).time().format3(), runs[i].time.format3());
            differs(QLatin1String(store::kConeColumns[i]),
                    QString::number(rs.Fields(store::kConeColumns[i]).toInt()),
                    QString::number(runs[i].cones));
        }
        differs(QStringLiteral("BestTime"), rs.Fields("BestTime").time().format3(),
                r->best.format3());
        differs(QStringLiteral("BestPax"), rs.Fields("BestPax").time().format3(),
                r->bestPax.format3());
        if (!d.faults.isEmpty())
            out.push_back(d);
    }
    // The keys in seen are folded like those of the replay, so a difference in trailing blanks or
    // letter case alone does not make an entry count as missing.
    for (const auto& [key, r] : entries.rows())
        if (!seen.count(key))
            out.push_back({value(r.values, "CarNumb"),
                           value(r.values, "Class"),
                           {QStringLiteral("the entry is in the journal but not in the file")}});
    return out;
}

} // namespace scoring
