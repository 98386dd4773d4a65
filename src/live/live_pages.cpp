#include "live/live_pages.h"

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

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

namespace {

QString keyOf(const ResultRow& r)
{
    return r.carNumb + QLatin1Char('|') + r.cls;
}

QString runText(const ResultRow& r, std::size_t i)
{
    if (r.runs[i] == RunTime() && r.cones[i] == 0)
        return QString();
    return r.runs[i].format3() + QStringLiteral(" (%1)").arg(r.cones[i]);
}

QString carLink(const ResultRow& r)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("number"), store::trimBlanks(r.carNumb));
    q.addQueryItem(QStringLiteral("class"), store::trimBlanks(r.cls));
    return QStringLiteral("/car?") + q.toString(QUrl::FullyEncoded);
}

// One announcer panel as a table: the boxes of the announcer window, in its order.
void panelHtml(QString& html, const QString& caption, const results::AnnouncerPanel& p)
{
    html += QStringLiteral("<section class=\"panel\"><h2>%1</h2>\n").arg(escaped(caption));
    html += QStringLiteral("<p class=\"car\"><b>%1 %2</b> %3 &mdash; %4</p>\n")
                .arg(escaped(p.carNumb), escaped(p.carClass), escaped(p.driver), escaped(p.car));
    html += QStringLiteral("<table><tr><th>Run</th><th>Time</th><th>Pylons</th></tr>\n");
    for (std::size_t i = 0; i < p.runs.size(); ++i)
        html += QStringLiteral("<tr><td>%1</td><td class=\"t\">%2</td><td>%3</td></tr>\n")
                    .arg(i + 1)
                    .arg(escaped(p.runs[i]), escaped(p.pylons[i]));
    html += QStringLiteral("</table>\n<table>");
    const auto row = [&](const char* label, const QString& value) {
        html += QStringLiteral("<tr><th>%1</th><td class=\"t\">%2</td></tr>")
                    .arg(QLatin1String(label), escaped(value));
    };
    row("Best", p.best);
    row("Pax", p.pax);
    row("Pax Pos", p.paxPos);
    row("Ovr Pos", p.ovrPos);
    row("Class Pos", p.classPos);
    row("Delta 1st", p.delta1st);
    row("Delta Pax", p.deltaPax);
    row("Delta FTD", p.deltaFTD);
    html += QStringLiteral("</table></section>\n");
}

void fastestHtml(QString& html, const char* caption, const results::AnnouncerFastest& f)
{
    html += QStringLiteral("<p class=\"fastest\"><b>%1:</b> <span class=\"t\">%2</span> %3 %4 "
                           "%5 &mdash; %6</p>\n")
                .arg(QLatin1String(caption), escaped(f.time), escaped(f.numb), escaped(f.cls),
                     escaped(f.driver), escaped(f.car));
}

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
    html += QStringLiteral("</div>\n");
    static const char* const captions[] = {"Last Car", "Car Before", "Two Cars Before"};
    std::size_t shown = 0;
    for (const CarKey& key : lastCars) {
        if (shown == std::size(captions))
            break;
        // A car deleted since it ran is left out rather than shown as the next one.
        if (!results::seekAnnouncedCar(*rs, key.number, key.cls) ||
            !store::sameKey(rs->Fields("CarNumb").text(), key.number) ||
            !store::sameKey(rs->Fields("Class").text(), key.cls))
            continue;
        results::AnnouncerPanel p;
        results::panelFromEntry(*rs, p, ftd, fpd);
        panelHtml(html, QLatin1String(captions[shown]), p);
        ++shown;
    }
    if (shown == 0)
        html += QStringLiteral("<p>No run has come in since the live results started.</p>\n");
    return html.toUtf8();
}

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

QByteArray standingsJson(const Snapshot& s)
{
    const std::vector<ResultRow>& classPax = s.rows;
    const std::vector<ResultRow>& bestPax = s.bestPax;
    const std::vector<ResultRow>& bestTime = s.bestTime;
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
    std::optional<QString> current;
    int place = 0;
    int cars = 0;
    const auto close = [&] {
        if (!current)
            return;
        klass.insert(QStringLiteral("entries"), entries);
        classes.append(klass);
        entries = QJsonArray();
    };
    for (const ResultRow& r : classPax) {
        if (r.bump != current) {
            close();
            const results::ClassInfo ci = s.classes.value(r.bump);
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
    close();
    const QJsonObject top{{QStringLiteral("version"), s.version},
                          {QStringLiteral("eventName"), s.info.eventName},
                          {QStringLiteral("eventLocation"), s.info.eventLocation},
                          {QStringLiteral("fastestTime"), fastestJson(s.ftd)},
                          {QStringLiteral("fastestPax"), fastestJson(s.fpd)},
                          {QStringLiteral("classes"), classes}};
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

} // namespace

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
    if (!carsPage_)
        carsPage_ = page(QStringLiteral("Live results: cars"), cars(), QStringLiteral("/cars.part"),
                         "utf-8", version);
    return *carsPage_;
}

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
    for (const ResultRow& r : s.rows)
        if (!s.classes.contains(r.bump))
            s.classes.insert(r.bump, results::classInfo(r.bump));
    if (s.rows.empty()) {
        s.standings = "<p>No entries yet.</p>";
    } else {
        s.standings = results::webPage(info, s.rows, s.bestPax, s.bestTime, &s.counts);
    }
    if (store::rsEntries) {
        s.ftd = results::fastestTimeOfDay(*store::rsEntries);
        s.fpd = results::fastestPaxOfDay(*store::rsEntries);
    }
    s.announcer = announcerPart(lastCars, s.ftd, s.fpd);
    s.standingsPage = page(QStringLiteral("Live results: standings"), s.standings,
                           QStringLiteral("/standings.part"), "iso-8859-1", version);
    s.announcerPage = page(QStringLiteral("Live results: announcer"), s.announcer,
                           QStringLiteral("/announcer.part"), "utf-8", version);
    return s;
}

QByteArray carRuns(const Snapshot& s, const QString& number, const QString& cls)
{
    const QString n = store::trimBlanks(number);
    const QString c = store::trimBlanks(cls);
    for (const ResultRow& r : s.rows) {
        if (store::trimBlanks(r.carNumb) != n || !store::sameKey(store::trimBlanks(r.cls), c))
            continue;
        QString html =
            QStringLiteral("<h2>%1 %2</h2>\n<p>%3 &mdash; %4</p>\n")
                .arg(escaped(r.carNumb), escaped(r.cls), escaped(r.driver), escaped(r.carDesc));
        html += QStringLiteral("<table id=\"runs\"><tr><th>Run</th><th>Time</th><th>Cones</th>"
                               "</tr>\n");
        for (std::size_t i = 0; i < r.runs.size(); ++i) {
            const bool made = !runText(r, i).isEmpty();
            html += QStringLiteral("<tr><td>%1</td><td class=\"t\">%2</td><td>%3</td></tr>\n")
                        .arg(i + 1)
                        .arg(made ? r.runs[i].format3() : QString(),
                             made ? QString::number(r.cones[i]) : QString());
        }
        html += QStringLiteral("</table>\n<p>Best <span class=\"t\">%1</span>, Pax <span "
                               "class=\"t\">%2</span></p>\n")
                    .arg(r.bestTime.format3(), r.bestPax.format3());
        return html.toUtf8();
    }
    return {};
}

QByteArray page(const QString& title, const QByteArray& part, const QString& partPath,
                const QByteArray& charset, qint64 version)
{
    QByteArray html;
    html += "<!DOCTYPE html>\n<html><head><meta charset=\"" + charset + "\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<title>" + escaped(title).toUtf8() + "</title>\n";
    html += "<style>body{font-family:sans-serif} .t{text-align:right;font-family:monospace}"
            " section.panel{display:inline-block;vertical-align:top;margin:0 1em}"
            " nav a{margin-right:1em}</style>\n</head><body>\n";
    html += "<nav><a href=\"/\">Standings</a><a href=\"/announcer\">Announcer</a>"
            "<a href=\"/cars\">Cars</a><a href=\"/standings.json\">JSON</a></nav>\n";
    html += "<div id=\"live\" data-version=\"" + QByteArray::number(version) + "\">\n";
    html += part;
    html += "\n</div>\n";
    // The part is fetched again on each new state and put in place; its bytes are read in the
    // charset the server names, as the page's own were.
    html += "<script>\n(function () {\n"
            "  var part = " +
            QJsonDocument(QJsonArray{partPath})
                .toJson(QJsonDocument::Compact)
                .mid(1)
                .chopped(1)
                .replace("<", "\\u003c") +
            ";\n"
            "  var box = document.getElementById('live');\n"
            "  var seen = Number(box.dataset.version);\n"
            "  var busy = false, again = false;\n"
            "  function take() {\n"
            "    if (busy) { again = true; return; }\n"
            "    busy = true;\n"
            "    fetch(part, {cache: 'no-store'}).then(function (r) {\n"
            "      var type = r.headers.get('Content-Type') || '';\n"
            "      var m = /charset=([^;]+)/.exec(type);\n"
            "      var v = Number(r.headers.get('X-Live-Version'));\n"
            "      return r.arrayBuffer().then(function (b) {\n"
            "        if (v > Number(box.dataset.version)) {\n"
            "          box.innerHTML = new TextDecoder(m ? m[1] : 'utf-8').decode(b);\n"
            "          box.dataset.version = String(v);\n"
            "          window.liveUpdatedAt = Date.now();\n"
            "        }\n"
            "      });\n"
            "    }).catch(function () {}).then(function () {\n"
            "      busy = false;\n"
            "      if (again) { again = false; take(); }\n"
            "    });\n"
            "  }\n"
            "  var events = new EventSource('/events');\n"
            "  events.addEventListener('state', function (e) {\n"
            "    var v = JSON.parse(e.data).version;\n"
            "    if (v > seen) { seen = v; take(); }\n"
            "  });\n"
            "})();\n</script>\n</body></html>\n";
    return html;
}

} // namespace live
