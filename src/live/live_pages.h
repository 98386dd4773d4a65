#pragma once

#include "live/live_markup.h"
#include "results/announcer_view.h"
#include "results/result_files.h"
#include "results/result_row.h"
#include "results/web_page.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace live {

// A car as the event file keys it: number and registered class as stored.
struct CarKey
{
    QString number;
    QString cls;
    bool operator==(const CarKey&) const = default;
};

// Everything the server serves of one state of the event file, read once per change over the
// shared cursors (store::rsEntries, store::rsPax) and then only read. What the pages need at
// once is built with it; the JSON feed and the list of cars are made from its rows when first
// asked for, so they never delay the pages.
struct Snapshot
{
    qint64 version = 0; // counts the states the server has seen
    // The standings from the rows the results web page is made of, with the car counts as the
    // entries stand (the stored ones are refreshed only when the crew writes the result files).
    QByteArray standings; // UTF-8, as every part: parts.whole()
    StandingsParts parts;
    QByteArray announcer;
    // What changed since the state `from` (changedParts()), told with this one.
    qint64 from = 0;
    QStringList changed{QStringLiteral("*")};
    // The whole pages around them, made once: every client is sent the same bytes, never a
    // copy of its own.
    QByteArray standingsPage;
    QByteArray announcerPage;

    results::ResultPageInfo info;
    std::vector<results::ResultRow> rows; // in ClassPax order
    std::vector<results::ResultRow> bestPax;
    std::vector<results::ResultRow> bestTime;
    std::vector<std::pair<QString, int>> counts; // scoring::BumpCounts
    QHash<QString, results::ClassInfo> classes;  // by bump class as stored
    results::AnnouncerFastest ftd;
    results::AnnouncerFastest fpd;

    const QByteArray& json() const; // UTF-8: the standings as data
    const QByteArray& cars() const; // UTF-8: every car, each a link to its runs
    const QByteArray& carsPage() const;
    const QByteArray& paxPage() const;
    const QByteArray& overallPage() const;
    // The class sections of the standings by their ids, in class order.
    QByteArray sections(const QStringList& ids) const;
    // `part` (one of this snapshot's own, which stay put while it lives) compressed for
    // "Content-Encoding: deflate", made when first asked for; empty for a small one.
    const QByteArray& deflated(const QByteArray& part) const;

private:
    mutable std::optional<QByteArray> json_;
    mutable std::optional<QByteArray> cars_;
    mutable std::optional<QByteArray> carsPage_;
    mutable std::optional<QByteArray> paxPage_;
    mutable std::optional<QByteArray> overallPage_;
    mutable QHash<const char*, QByteArray> deflated_; // by the part's bytes
};

// `lastCars`: the cars that ran last, newest first (at most three are shown).
Snapshot buildSnapshot(const results::ResultPageInfo& info, const std::vector<CarKey>& lastCars,
                       qint64 version);

// The runs, places and gaps of one car (number and class as typed: blanks and letter case do
// not matter; with no class, of each car of that number); empty when the event has no such car.
QByteArray carRuns(const Snapshot& s, const QString& number, const QString& cls);

// What changed from one state to the next: the ids of the standings' class sections that
// changed ("*" for all of them, when a class came or went or the index changed), and "pax",
// "overall", "announcer" for those parts.
QStringList changedParts(const Snapshot& was, const Snapshot& now);

// A whole page around a part: the part as it stands and a script of the page's own that takes
// each new state of `partPath` (told by the event stream /events) without a reload: at every
// state when `watch` is empty, else only when the state event names `watch` as changed
// ("sections": the standings, which take only the class sections that changed).
// The page opens with the event's name, date and place (`info`) and the links between pages.
QByteArray page(const results::ResultPageInfo& info, const QString& title, const QByteArray& part,
                const QString& partPath, const QByteArray& watch, qint64 version);

} // namespace live
