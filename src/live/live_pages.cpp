/*
 * Turns one reading of the results tables into a snapshot of ready HTML and JSON bytes, and works
 * out what differs between two snapshots. buildSnapshot reads the tables, renders the parts and
 * wraps the standings and the announcer in full pages at once; the JSON and the PAX, overall and
 * cars pages are made on first request and kept in the snapshot. page() puts a part into a shell
 * whose script listens for state events and fetches replacements. The names changedParts returns
 * are the words that script compares with its watch value, so the two have to be altered together.
 * Building the announcer part moves the position of the shared entry recordset.
 */
#include "live/live_pages.h"

#include "live/live_markup.h"

#include "results/announcer_view.h"
#include "results/web_page.h"
#include "scoring/standings.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <algorithm>
#include <optional>

namespace live {

using results::ResultRow;
using store::RunTime;

namespace {

// Identifies a car across the three result orders by number and class together, since one number
// may run in two classes. The bar keeps the halves apart: without it "12" in "A" and "1" in "2A"
// would both give "12A". Blanks are not trimmed, so a match needs the same stored text on both
// sides.
QString keyOf(const ResultRow& r)
{
    return r.carNumb + QLatin1Char('|') + r.cls;
}

// Empty for a run that was not made, which takes both a zero time and zero cones; a zero time with
// cones recorded still counts as an entry. carRuns uses the result just to tell these two cases
// apart.
QString runText(const ResultRow& r, std::size_t i)
{
    if (r.runs[i] == RunTime() && r.cones[i] == 0)
        return QString();
    return r.runs[i].format3() + QStringLiteral(" (%1)").arg(r.cones[i]);
}

// The address of a car's own page, with number and class percent-encoded as query items. It still
// holds a bare "&" between the two items, so a caller that puts it in an attribute has to escape
// it, as carsPart does.
QString carLink(const ResultRow& r)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("number"), store::trimBlanks(r.carNumb));
    q.addQueryItem(QStringLiteral("class"), store::trimBlanks(r.cls));
    return QStringLiteral("/car?") + q.toString(QUrl::FullyEncoded);
}

// One announcer panel as a table: the boxes of the announcer window, in its order, each time
// as a spectator reads it.
void panelHtml(QString& html, const QString& caption, const results::AnnouncerPanel& p,
               bool current)
{
    html += QStringLiteral("<section class=\"panel%1\"><h2>%2</h2>\n")
                .arg(current ? QStringLiteral(" current") : QString(), escaped(caption));
    // The texts go in through one arg() call with several arguments. Chained calls would search
    // the text already filled in, so a driver or car name holding "%4" would be taken for a place
    // marker.
    html += QStringLiteral("<p class=\"car\"><b>%1 %2</b> %3 &mdash; %4</p>\n")
                .arg(escaped(p.carNumb), escaped(p.carClass), escaped(p.driver), escaped(p.car));
    html +=
        QStringLiteral("<table><tr><th>Run</th><th class=\"r\">Time</th><th>Pylons</th></tr>\n");
    // The pylons are read by the same index as the runs, so the panel must hold at least as many
    // pylon entries as run entries.
    for (std::size_t i = 0; i < p.runs.size(); ++i) {
        const RunTime run = RunTime::fromText(p.runs[i]);
        html += QStringLiteral("<tr><td>%1</td><td class=\"t\">%2</td><td>%3</td></tr>\n")
                    .arg(i + 1)
                    .arg(timeText(run), conesText(run, p.pylons[i].toInt()));
    }
    html += QStringLiteral("</table>\n<table>");
    // Adds one line to the second table. The value goes in as it is, so a caller passes either a
    // formatted time or text it has already escaped.
    const auto row = [&](const char* label, const QString& value, const char* cls = "t") {
        html += QStringLiteral("<tr><th>%1</th><td class=\"%2\">%3</td></tr>")
                    .arg(QLatin1String(label), QLatin1String(cls), value);
    };
    // A car without a best time has no gap to anyone.
    const bool ran = timeText(p.best) != timeText(RunTime());
    // A gap is formatted directly and not through timeText, because a gap of 0 is a real value
    // (the leader's own) that timeText would turn into a dash. The dash is kept for a car whose
    // best is itself shown as a dash, be it stored as 0 or as 999.999.
    const auto gap = [&](const QString& text) {
        return ran ? RunTime::fromText(text).format3() : timeText(RunTime());
    };
    row("Best", timeText(p.best));
    row("Pax", timeText(p.pax));
    row("Pax Pos", escaped(p.paxPos), "n");
    row("Ovr Pos", escaped(p.ovrPos), "n");
    row("Class Pos", escaped(p.classPos), "n");
    row("Delta 1st", gap(p.delta1st));
    row("Delta Pax", gap(p.deltaPax));
    row("Delta FTD", gap(p.deltaFTD));
    html += QStringLiteral("</table></section>\n");
}

void fastestHtml(QString& html, const char* caption, const results::AnnouncerFastest& f)
{
    html += QStringLiteral("<p class=\"fastest\"><b>%1:</b> <b class=\"t\">%2</b> %3 %4 "
                           "%5 &mdash; %6</p>\n")
                .arg(QLatin1String(caption), timeText(f.time), escaped(f.numb), escaped(f.cls),
                     escaped(f.driver), escaped(f.car));
}

// Renders the two fastest lines and up to three car panels, in the order of lastCars. Each car is
// looked up again in the entry recordset, so the panels show the entry as it stands now and not as
// it was when the car ran. Gives an empty part while no entry recordset is open.
QByteArray announcerPart(const std::vector<CarKey>& lastCars, const results::AnnouncerFastest& ftd,
                         const results::AnnouncerFastest& fpd)
{
    QString html;
    store::Recordset* rs = store::rsEntries;
    if (!rs)
        return {};
    html += QStringLiteral("<div id=\"overall\">\n");
    fastestHtml(html, "Fastest Time of Day", ftd);
    fastestHtml(html, "Fastest Pax of Day", fpd);
    html += QStringLiteral("</div>\n<div class=\"panels\">\n");
    static const char* const captions[] = {"Last Car", "Car Before", "Two Cars Before"};
    std::size_t shown = 0;
    // The caption follows the number of panels shown, not the position in the list. With A, a
    // deleted B and C in lastCars, A is "Last Car" and C becomes "Car Before"; the loop then goes
    // on until three panels are filled or the list ends.
    for (const CarKey& key : lastCars) {
        if (shown == std::size(captions))
            break;
        // A car deleted since it ran is left out rather than shown as the next one.
        if (!results::seekAnnouncedCar(*rs, key.number, key.cls) ||
            !store::sameKey(rs->Fields("CarNumb").text(), key.number) ||
            !store::sameKey(rs->Fields("Class").text(), key.cls))
            continue;
        // The seek above left the recordset on this car's entry, and panelFromEntry reads from
        // there, so nothing may move the recordset in between.
        results::AnnouncerPanel p;
        results::panelFromEntry(*rs, p, ftd, fpd);
        panelHtml(html, QLatin1String(captions[shown]), p, shown == 0);
        ++shown;
    }
    html += QStringLiteral("</div>\n");
    // Covers both an empty list and one whose cars have all been deleted since.
    if (shown == 0)
        html += QStringLiteral("<p>No run has come in since the live results started.</p>\n");
    return html.toUtf8();
}

// Lists the cars by number and then class, each linked to its own page. What gets sorted is a list
// of pointers, which leaves the rows themselves in class order; they stay valid because rows is
// not altered here.
QByteArray carsPart(const std::vector<ResultRow>& rows)
{
    std::vector<const ResultRow*> byCar;
    byCar.reserve(rows.size());
    for (const ResultRow& r : rows)
        byCar.push_back(&r);
    std::sort(byCar.begin(), byCar.end(), [](const ResultRow* a, const ResultRow* b) {
        return std::pair(a->carNumb, a->cls) < std::pair(b->carNumb, b->cls);
    });
    QString html = QStringLiteral("<ul class=\"cars\">\n");
    for (const ResultRow* r : byCar)
        html += QStringLiteral("<li><a href=\"%1\">%2 %3</a> %4 &mdash; %5</li>\n")
                    .arg(escaped(carLink(*r)), escaped(r->carNumb), escaped(r->cls),
                         escaped(r->driver), escaped(r->carDesc));
    html += QStringLiteral("</ul>\n");
    return html.toUtf8();
}

QJsonObject fastestJson(const results::AnnouncerFastest& f)
{
    return {{QStringLiteral("time"), f.time},
            {QStringLiteral("number"), f.numb},
            {QStringLiteral("class"), f.cls},
            {QStringLiteral("driver"), f.driver},
            {QStringLiteral("car"), f.car}};
}

// Writes the snapshot as compact JSON: the two fastest cars, then the classes with their entries
// and runs. Texts go in without HTML escaping, as QJsonDocument does the quoting JSON needs. Times
// are written with format3, so a missing time appears as its number and not as the dash the pages
// show.
QByteArray standingsJson(const Snapshot& s)
{
    const std::vector<ResultRow>& classPax = s.rows;
    const std::vector<ResultRow>& bestPax = s.bestPax;
    const std::vector<ResultRow>& bestTime = s.bestTime;
    // Places are looked up by car, so the two orders are turned into tables once instead of being
    // searched again for each row. The index starts at 0 and the place at 1: the car at index 4 is
    // placed 5th.
    QHash<QString, int> paxPlace;
    QHash<QString, int> overallPlace;
    for (std::size_t i = 0; i < bestPax.size(); ++i)
        paxPlace.insert(keyOf(bestPax[i]), int(i) + 1);
    for (std::size_t i = 0; i < bestTime.size(); ++i)
        overallPlace.insert(keyOf(bestTime[i]), int(i) + 1);
    QHash<QString, int> count;
    for (const auto& [bump, n] : s.counts)
        count.insert(bump, n);

    QJsonArray classes;
    QJsonObject klass;
    QJsonArray entries;
    // Holds no value before the first row, so that even a class with an empty name differs from it
    // and opens a group.
    std::optional<QString> current;
    int place = 0;
    int cars = 0;
    // Stores the class collected so far and empties the entry list for the next one. It does
    // nothing before the first class is open, which keeps an empty object out of the result.
    const auto close = [&] {
        if (!current)
            return;
        klass.insert(QStringLiteral("entries"), entries);
        classes.append(klass);
        entries = QJsonArray();
    };
    // Relies on the rows of a class standing together: a class that came back later in the list
    // would get a second object. Each change of class closes the group before it and starts the
    // places again at 1.
    for (const ResultRow& r : classPax) {
        if (r.bump != current) {
            close();
            const results::ClassInfo ci = s.classes.value(r.bump);
            // A class without a definition counts as 0 cars, whatever the counts say, and that
            // number also goes into the trophy decision below.
            cars = ci.found ? count.value(r.bump) : 0;
            klass = {{QStringLiteral("bump"), store::trimBlanks(r.bump)},
                     {QStringLiteral("description"), ci.description},
                     {QStringLiteral("pax"), ci.factor.format3()},
                     {QStringLiteral("cars"), cars}};
            current = r.bump;
            place = 0;
        }
        ++place;
        QJsonArray runs;
        for (std::size_t i = 0; i < r.runs.size(); ++i)
            runs.append(QJsonObject{{QStringLiteral("time"), r.runs[i].format3()},
                                    {QStringLiteral("cones"), r.cones[i]}});
        // A car missing from the PAX or best-time order gets place 0 there, the default
        // QHash::value returns for an unknown key. Readers of the JSON can take 0 as no place,
        // since real places start at 1.
        entries.append(
            QJsonObject{{QStringLiteral("place"), place},
                        {QStringLiteral("trophy"), scoring::GotTrophies(place, cars) == u"t"},
                        {QStringLiteral("number"), store::trimBlanks(r.carNumb)},
                        {QStringLiteral("class"), store::trimBlanks(r.cls)},
                        {QStringLiteral("paxClass"), store::trimBlanks(r.paxClass)},
                        {QStringLiteral("driver"), r.driver},
                        {QStringLiteral("car"), r.carDesc},
                        {QStringLiteral("best"), r.bestTime.format3()},
                        {QStringLiteral("bestPax"), r.bestPax.format3()},
                        {QStringLiteral("paxPlace"), paxPlace.value(keyOf(r))},
                        {QStringLiteral("overallPlace"), overallPlace.value(keyOf(r))},
                        {QStringLiteral("runs"), runs}});
    }
    // The loop closes a class only when the next one begins, so the last one is closed here.
    // Without rows this does nothing and the class list stays empty.
    close();
    const QJsonObject top{{QStringLiteral("version"), s.version},
                          {QStringLiteral("eventName"), s.info.eventName},
                          {QStringLiteral("eventLocation"), s.info.eventLocation},
                          {QStringLiteral("fastestTime"), fastestJson(s.ftd)},
                          {QStringLiteral("fastestPax"), fastestJson(s.fpd)},
                          {QStringLiteral("classes"), classes}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

// Where a car stands: its places in its class, by PAX and overall, and how far it is from the
// car ahead of it in its class and from the class leader (by best time, as the announcer's
// "Delta 1st"). A car without a time has no place and no gap.
QString carPlaces(const Snapshot& s, const ResultRow& r, int classPlace, const ResultRow* ahead,
                  const ResultRow& leader)
{
    // Compares the shown texts and not the times, so that both 0 and 999.999 count as having no
    // time.
    const bool timed = timeText(r.bestTime) != timeText(RunTime());
    // Searches an order for this car and gives its place counted from 1, or an empty text if it is
    // not listed, which placeText then shows as a dash.
    const auto placeIn = [&](const std::vector<ResultRow>& order) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (keyOf(order[i]) == keyOf(r))
                return QString::number(i + 1);
        return QString();
    };
    const auto placeText = [&](const QString& p, std::size_t of) {
        return timed && !p.isEmpty() ? QStringLiteral("%1 <i>of %2</i>").arg(p).arg(of)
                                     : timeText(RunTime());
    };
    // The class size in "2 of 7" is the number of result rows sharing the class, cars without a
    // time included.
    std::size_t inClass = 0;
    for (const ResultRow& other : s.rows)
        inClass += other.bump == r.bump ? 1 : 0;
    // Gives a dash when either car has no time, when there is no car ahead, and for the leader
    // measured against itself. That last test compares addresses, so r and the leader must both be
    // references into s.rows, not copies. A best of 45.210 against 43.700 gives 1.510.
    const auto gapTo = [&](const ResultRow* other) {
        if (!timed || !other || other == &r || timeText(other->bestTime) == timeText(RunTime()))
            return timeText(RunTime());
        return (r.bestTime - other->bestTime).format3();
    };
    return QStringLiteral(
               "<table class=\"places\"><tr><th>Place in class</th><td class=\"n\">%1</td>"
               "</tr>\n<tr><th>Place by PAX</th><td class=\"n\">%2</td></tr>\n"
               "<tr><th>Place overall</th><td class=\"n\">%3</td></tr>\n"
               "<tr><th>Gap to the car ahead</th><td class=\"t\">%4</td></tr>\n"
               "<tr><th>Gap to the class leader</th><td class=\"t\">%5</td></tr>"
               "</table>\n")
        .arg(placeText(QString::number(classPlace), inClass),
             placeText(placeIn(s.bestPax), s.bestPax.size()),
             placeText(placeIn(s.bestTime), s.bestTime.size()), gapTo(ahead), gapTo(&leader));
}

} // namespace

// Builds the JSON on the first call and returns the kept bytes afterwards, so a snapshot nobody
// asks for JSON never pays for it. The snapshot's data must not change after that call, or the
// kept bytes would no longer match. The reference is good for as long as the snapshot lives. No
// lock guards the filling, so first calls from several threads must not overlap. The getters below
// work the same way.
const QByteArray& Snapshot::json() const
{
    if (!json_)
        json_ = standingsJson(*this);
    return *json_;
}

const QByteArray& Snapshot::cars() const
{
    if (!cars_)
        cars_ = carsPart(rows);
    return *cars_;
}

const QByteArray& Snapshot::carsPage() const
{
    // The watch value is empty because changedParts has no name for the cars list; the script then
    // takes the whole part again at each new state.
    if (!carsPage_)
        carsPage_ = page(info, QStringLiteral("Live results: cars"), cars(),
                         QStringLiteral("/cars.part"), "", version);
    return *carsPage_;
}

const QByteArray& Snapshot::paxPage() const
{
    // "pax" must stay the same word changedParts reports for this part, or an open page would not
    // take its changes. The same holds for "overall" below.
    if (!paxPage_)
        paxPage_ = page(info, QStringLiteral("Live results: PAX"), parts.pax,
                        QStringLiteral("/pax.part"), "pax", version);
    return *paxPage_;
}

const QByteArray& Snapshot::overallPage() const
{
    if (!overallPage_)
        overallPage_ = page(info, QStringLiteral("Live results: overall"), parts.overall,
                            QStringLiteral("/overall.part"), "overall", version);
    return *overallPage_;
}

// The order of the steps matters: the class details are looked up from the rows, the parts need
// rows, details and counts, the announcer needs the fastest cars, and the pages wrap parts that
// are already finished. The version is written into each page, so that its script can tell newer
// states from the one it shows.
Snapshot buildSnapshot(const results::ResultPageInfo& info, const std::vector<CarKey>& lastCars,
                       qint64 version)
{
    Snapshot s;
    s.version = version;
    s.info = info;
    s.counts = scoring::BumpCounts();
    s.rows = results::readResultRows(QStringLiteral("ClassPax"));
    s.bestPax = results::readResultRows(QStringLiteral("BestPax"));
    s.bestTime = results::readResultRows(QStringLiteral("BestTime"));
    // Looks up each class once, at its first row, instead of once per car.
    for (const ResultRow& r : s.rows)
        if (!s.classes.contains(r.bump))
            s.classes.insert(r.bump, results::classInfo(r.bump));
    s.parts = standingsParts(s.rows, s.bestPax, s.bestTime, s.classes, s.counts);
    s.standings = s.parts.whole();
    // Without an open entry recordset the fastest cars keep their default values, and
    // announcerPart returns an empty part.
    if (store::rsEntries) {
        s.ftd = results::fastestTimeOfDay(*store::rsEntries);
        s.fpd = results::fastestPaxOfDay(*store::rsEntries);
    }
    s.announcer = announcerPart(lastCars, s.ftd, s.fpd);
    // The watch value "sections" has its own branch in the script: it asks for just the classes
    // that changed instead of the whole standings.
    s.standingsPage = page(info, QStringLiteral("Live results: standings"), s.standings,
                           QStringLiteral("/standings.part"), "sections", version);
    s.announcerPage = page(info, QStringLiteral("Live results: announcer"), s.announcer,
                           QStringLiteral("/announcer.part"), "announcer", version);
    return s;
}

// The sections for one car number, one for each matching row, with its runs, bests and places. It
// walks the whole class order even though few rows match, because place, leader and car ahead
// follow from the rows passed on the way. Blanks around number and class are ignored. The result
// is empty when no row matches.
QByteArray carRuns(const Snapshot& s, const QString& number, const QString& cls)
{
    const QString n = store::trimBlanks(number);
    const QString c = store::trimBlanks(cls);
    const ResultRow* leader = nullptr;
    const ResultRow* ahead = nullptr;
    int place = 0;
    QString html;
    for (std::size_t at = 0; at < s.rows.size(); ++at) {
        const ResultRow& r = s.rows[at];
        // The first row of a class is its leader and has no car ahead. The test for the first row
        // comes first, so that the row before it is not read at index -1.
        if (at == 0 || r.bump != s.rows[at - 1].bump) {
            leader = &r;
            ahead = nullptr;
            place = 0;
        }
        ++place;
        // Without a class, the number alone names the car: each class it runs in (two drivers
        // of one car, say).
        if (store::trimBlanks(r.carNumb) == n &&
            (c.isEmpty() || store::sameKey(store::trimBlanks(r.cls), c))) {
            html +=
                QStringLiteral("<section class=\"mycar\"><h2>%1 %2</h2>\n<p>%3 &mdash; %4</p>\n")
                    .arg(escaped(r.carNumb), escaped(r.cls), escaped(r.driver), escaped(r.carDesc));
            html += QStringLiteral("<table class=\"runs\"><tr><th>Run</th><th class=\"r\">Time</th>"
                                   "<th>Cones</th></tr>\n");
            // An unmade run leaves its time cell blank, while a run with cones but a zero time
            // goes through timeText and shows a dash.
            for (std::size_t i = 0; i < r.runs.size(); ++i)
                html += QStringLiteral("<tr><td>%1</td><td class=\"t\">%2</td><td>%3</td></tr>\n")
                            .arg(i + 1)
                            .arg(runText(r, i).isEmpty() ? QString() : timeText(r.runs[i]),
                                 conesText(r.runs[i], r.cones[i]));
            html += QStringLiteral("</table>\n<p>Best <b class=\"t\">%1</b>, Pax <b "
                                   "class=\"t\">%2</b></p>\n")
                        .arg(timeText(r.bestTime), timeText(r.bestPax));
            html += carPlaces(s, r, place, ahead, *leader) + QStringLiteral("</section>\n");
        }
        // Set after the section is written, so that a matching car is compared with the row before
        // it and not with itself. In a class of A, B, C, car C is measured against B and against
        // the leader A.
        ahead = &r;
    }
    return html.toUtf8();
}

// A whole page around a part. The title is escaped here, but the part goes in as it is and must
// already be finished HTML. In the script, seen is the newest state heard of, while data-version
// is the state of the content on show. One fetch runs at a time; a change arriving meanwhile leads
// to one full fetch afterwards. A page that has seen state 7 uses the change list of an event from
// 7 to 8, but takes its whole part for one from 8 to 9.
QByteArray page(const results::ResultPageInfo& info, const QString& title, const QByteArray& part,
                const QString& partPath, const QByteArray& watch, qint64 version)
{
    // Makes a script string literal by writing a one-element JSON array and cutting off its
    // brackets: ["/pax.part"] becomes "/pax.part" with its quotes. Each "<" is written as an
    // escape, since a "</script>" inside the text would otherwise end the script element.
    const auto js = [](const QString& text) {
        return QJsonDocument(QJsonArray{text})
            .toJson(QJsonDocument::Compact)
            .mid(1)
            .chopped(1)
            .replace("<", "\\u003c");
    };
    QByteArray html;
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + escaped(title).toUtf8() + "</title>\n";
    html += "<link rel=\"stylesheet\" href=\"/live.css\">\n"
            "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n</head><body>\n";
    html += pageHead(info);
    html += "<div id=\"live\" data-version=\"" + QByteArray::number(version) + "\">\n";
    html += part;
    html += "\n</div>\n";
    // Each state event names what changed since the one before it. A page that has seen that
    // one takes only what it shows of the change (the standings: the classes that changed, each
    // put in place of its section); any other page, or one that missed a state, takes its whole
    // part again.
    html += "<script>\n(function () {\n"
            "  var part = " +
            js(partPath) + ", watch = " + js(QString::fromLatin1(watch)) +
            ";\n"
            "  var box = document.getElementById('live');\n"
            "  var seen = Number(box.dataset.version);\n"
            "  var busy = false, again = false;\n"
            "  function take(ids, wanted) {\n"
            "    if (busy) { again = true; return; }\n"
            "    busy = true;\n"
            "    var url = ids ? part + (part.indexOf('?') < 0 ? '?' : '&') + 'sections=' +\n"
            "        encodeURIComponent(ids.join(',')) : part;\n"
            "    fetch(url, {cache: 'no-store'}).then(function (r) {\n"
            "      var v = Number(r.headers.get('X-Live-Version'));\n"
            "      return r.text().then(function (text) {\n"
            "        if (!r.ok || !(v > Number(box.dataset.version))) return;\n"
            "        if (ids) {\n"
            "          if (v !== wanted) { again = true; return; }\n"
            "          var t = document.createElement('template');\n"
            "          t.innerHTML = text;\n"
            "          Array.from(t.content.children).forEach(function (s) {\n"
            "            var old = document.getElementById(s.id);\n"
            "            if (old) old.replaceWith(s); else again = true;\n"
            "          });\n"
            "        } else {\n"
            "          box.innerHTML = text;\n"
            "        }\n"
            "        box.dataset.version = String(v);\n"
            "        window.liveUpdatedAt = Date.now();\n"
            "      });\n"
            "    }).catch(function () {}).then(function () {\n"
            "      busy = false;\n"
            "      if (again) { again = false; take(null); }\n"
            "    });\n"
            "  }\n"
            "  var events = new EventSource('/events');\n"
            "  events.addEventListener('state', function (e) {\n"
            "    var d = JSON.parse(e.data);\n"
            "    if (!(d.version > seen)) return;\n"
            "    var told = d.from === seen && Array.isArray(d.changed);\n"
            "    seen = d.version;\n"
            "    if (!told || !watch || d.changed.indexOf('*') >= 0) { take(null); return; }\n"
            "    if (watch === 'sections') {\n"
            "      var ids = d.changed.filter(function (id) { return id.indexOf('c-') === 0; });\n"
            "      if (ids.length) take(ids, d.version);\n"
            "    } else if (d.changed.indexOf(watch) >= 0) {\n"
            "      take(null);\n"
            "    }\n"
            "  });\n"
            "})();\n</script>\n</body></html>\n";
    return html;
}

// Names what an open page has to take again to get from one snapshot to the next: section ids of
// classes, "*", "pax", "overall" and "announcer". If just the second of two classes differs, the
// list holds that one id. Nothing changed gives an empty list.
QStringList changedParts(const Snapshot& was, const Snapshot& now)
{
    QStringList changed;
    const auto& before = was.parts.classes;
    const auto& after = now.parts.classes;
    // Replacing single sections works only while the page has the same classes in the same order,
    // so a changed index, class count or id at some position calls for the whole. The size test
    // also keeps the loop from reading past the end of before, as the loop does not start once
    // whole is set.
    bool whole = was.parts.index != now.parts.index || before.size() != after.size();
    for (std::size_t i = 0; !whole && i < after.size(); ++i) {
        whole = before[i].first != after[i].first;
        if (before[i].second != after[i].second)
            changed << after[i].first;
    }
    // Drops the ids gathered so far, since "*" covers them. The script takes "*" as a reason to
    // fetch the whole part, whichever part the page watches.
    if (whole)
        changed = QStringList{QStringLiteral("*")};
    if (was.parts.pax != now.parts.pax)
        changed << QStringLiteral("pax");
    if (was.parts.overall != now.parts.overall)
        changed << QStringLiteral("overall");
    if (was.announcer != now.announcer)
        changed << QStringLiteral("announcer");
    return changed;
}

// The part compressed for sending, or an empty array to say that it should go as it is. The limit
// is 16384 bytes: a part of 16383 is left alone, one of 16384 is compressed.
const QByteArray& Snapshot::deflated(const QByteArray& part) const
{
    // A page of a few kB goes as it is: compressing it would cost more than it saves.
    static const QByteArray none;
    constexpr qsizetype kWorthIt = 16 * 1024;
    if (part.size() < kWorthIt)
        return none;
    // The kept result is found by the address of the bytes, not by their content. The part must
    // therefore be one that stays in place unchanged as long as this snapshot, such as its own
    // pages; a temporary could leave its address to other bytes later. qCompress puts a four-byte
    // length before the zlib data, and mid(4) takes it off.
    auto at = deflated_.find(part.constData());
    if (at == deflated_.end())
        at = deflated_.insert(part.constData(), qCompress(part, 6).mid(4)); // zlib, no length
    return *at;
}

// The chosen class sections joined in class order, whatever the order of the ids. An id listed
// twice gives its section once, and an unknown id adds nothing. The script puts each returned
// section in the place of the one with the same id.
QByteArray Snapshot::sections(const QStringList& ids) const
{
    QByteArray html;
    for (const auto& [id, section] : parts.classes)
        if (ids.contains(id))
            html += section;
    return html;
}

} // namespace live
