/*
 * Turns computed results into HTML for the live pages, along with their style sheet and icon.
 * standingsParts() walks the class rows once, building the class index and one section per class
 * side by side, then has orderHtml() render the two event-wide lists. Both put their cars through
 * rowHtml(), whose figures come from bestFigure() and gapText(). Text from the event data is
 * escaped where it enters the markup, while times, gaps and figures travel as finished HTML and
 * must not be escaped again. Nothing is kept between calls except the constant style sheet and
 * icon.
 */
#include "live/live_markup.h"

#include "results/reports.h"
#include "scoring/standings.h"
#include "store/text_rules.h"

#include <QUrl>
#include <optional>

namespace live {

using results::ResultRow;
using store::RunTime;

// Covers the characters <, >, & and the double quote, but not the single quote, so an attribute
// that takes an escaped value must be written in double quotes.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

namespace {

// A cone count with this value marks a run as DNF and is not a number of cones; conesText() makes
// the distinction.
constexpr int kDnfCones = 99;

// Two values mean "no time": the default RunTime and noTime(). The second compares as an upper
// bound, so anything at or above it is rejected too.
bool hasTime(RunTime t)
{
    return t != RunTime() && t < RunTime::noTime();
}

// Encoding keeps a number with a slash or a blank inside one path segment: "12/A" becomes
// "/car/12%2FA".
QString carHref(const ResultRow& r)
{
    return QStringLiteral("/car/") +
           QString::fromLatin1(QUrl::toPercentEncoding(store::trimBlanks(r.carNumb)));
}

// The prefix keeps a class from sharing an id with the "pax" and "overall" sections, and it means
// the result is never empty, which standingsParts() relies on to tell whether a section is open.
QString anchorOf(const QString& bump)
{
    return QStringLiteral("c-") +
           QString::fromLatin1(QUrl::toPercentEncoding(store::trimBlanks(bump)));
}

// A figure with its label; the label small beside it, never larger than the figure.
QString figure(const char* label, const QString& value, const char* cls = "t")
{
    // The value goes in unescaped because callers pass finished markup, such as the dash entity
    // from timeText().
    return QStringLiteral("<span class=\"f\"><i>%1</i> <b class=\"%2\">%3</b></span>")
        .arg(QLatin1String(label), QLatin1String(cls), value);
}

// One car of a list: place, number, driver and car on the first line; its times on the next.
void rowHtml(QString& html, const QString& place, bool trophy, const ResultRow& r, bool showClass,
             const QString& figures)
{
    html +=
        trophy ? QStringLiteral("<li class=\"row trophy\">") : QStringLiteral("<li class=\"row\">");
    // All seven values go in with a single arg() call. Chained calls would search the inserted
    // text again and take the "%2" of an encoded "%2F" in the link for a placeholder. The place
    // and the figures must arrive as finished HTML.
    html += QStringLiteral("<div class=\"l1\"><span class=\"pl\">%1</span> <a class=\"no\" "
                           "href=\"%2\">%3%4</a> <span class=\"dr\">%5</span> <span "
                           "class=\"cd\">%6</span></div>\n<div class=\"l2\">%7</div></li>\n")
                .arg(place, escaped(carHref(r)), escaped(store::trimBlanks(r.carNumb)),
                     showClass ? QLatin1Char(' ') + escaped(store::trimBlanks(r.cls)) : QString(),
                     escaped(r.driver), escaped(r.carDesc), figures);
}

// The dash appears when either side has no time, so the sentinel values never enter the
// subtraction. A time of 31.5 against 30.0 gives a gap of 1.5.
QString gapText(RunTime time, RunTime to)
{
    return hasTime(time) && hasTime(to) ? (time - to).format3() : QStringLiteral("&ndash;");
}

// The best time, marked as the results page marks the day's fastest.
QString bestFigure(const char* label, RunTime time, RunTime fastest, const char* mark)
{
    // The hasTime() test matters when nobody has a time yet: the fastest is then noTime() itself,
    // and every car without a time would equal it and be marked. Cars tied for the fastest all get
    // the mark.
    if (hasTime(time) && time == fastest)
        return figure(label, QLatin1String(mark) + QLatin1Char(' ') + time.format3(), "t ftd");
    return figure(label, timeText(time));
}

// Rows are shown in the order given and places simply count up, so tied cars get successive
// places. The caller sorts the rows and passes the fastest time of the same kind that the pax flag
// selects.
void orderHtml(QString& html, const char* id, const char* caption,
               const std::vector<ResultRow>& rows, bool pax, RunTime fastest)
{
    html += QStringLiteral("<section class=\"order\" id=\"%1\"><h2>%2</h2>\n<ol class=\"rows\">\n")
                .arg(QLatin1String(id), QLatin1String(caption));
    int place = 0;
    for (const ResultRow& r : rows) {
        const RunTime t = pax ? r.bestPax : r.bestTime;
        const QString figures = bestFigure(pax ? "PAX" : "Best", t, fastest, pax ? "FTP" : "FTD") +
                                figure("Gap", gapText(t, fastest));
        // The class is shown here because the list mixes classes, and no row is styled as a
        // trophy.
        rowHtml(html, QString::number(++place), false, r, true, figures);
    }
    html += QStringLiteral("</ol></section>\n");
}

} // namespace

// The result is HTML, not plain text: a missing time becomes an entity, which escaping would
// spoil.
QString timeText(RunTime time)
{
    return hasTime(time) ? time.format3() : QStringLiteral("&ndash;");
}

QString timeText(const QString& stored)
{
    return timeText(RunTime::fromText(stored));
}

// Empty only for a run with neither a time nor cones. A run holding noTime() with no cones still
// shows "0"; 2 gives "2" and 99 gives "DNF".
QString conesText(RunTime run, int cones)
{
    if (run == RunTime() && cones == 0)
        return QString();
    return cones == kDnfCones ? QStringLiteral("DNF") : QString::number(cones);
}

QByteArray pageHead(const results::ResultPageInfo& info)
{
    // The separating dot depends on the location, so an event without one ends its line at the
    // date.
    QString html = QStringLiteral("<header><h1>%1</h1><p>%2%3%4</p></header>\n")
                       .arg(escaped(info.eventName), escaped(results::longDate(info.writtenAt)),
                            info.eventLocation.isEmpty() ? QString() : QStringLiteral(" &middot; "),
                            escaped(info.eventLocation));
    // The form sends the number as a query, for example /car?number=12, unlike the links of
    // carHref(), which carry it in the path.
    html += QStringLiteral(
        "<nav class=\"pages\"><a href=\"/\">Standings</a> <a href=\"/pax\">PAX</a> "
        "<a href=\"/overall\">Overall</a> <a href=\"/announcer\">Announcer</a> "
        "<a href=\"/cars\">Cars</a></nav>\n"
        "<form class=\"find\" action=\"/car\" method=\"get\"><label>My car <input name=\"number\" "
        "inputmode=\"numeric\" size=\"5\" maxlength=\"8\"></label> <button>Show</button></form>\n");
    return html.toUtf8();
}

// Joins the index and the class sections in standings order. The PAX and overall lists are not
// included; the index links to their pages instead.
QByteArray StandingsParts::whole() const
{
    QByteArray html = index;
    for (const auto& [id, section] : classes)
        html += section;
    return html;
}

// The rows of a class must be adjacent in classPax, since a change of class starts a new section,
// and the leader must come first. The other two lists must have their fastest car in front,
// because the marks are taken from there.
StandingsParts standingsParts(const std::vector<ResultRow>& classPax,
                              const std::vector<ResultRow>& bestPax,
                              const std::vector<ResultRow>& bestTime,
                              const QHash<QString, results::ClassInfo>& classes,
                              const std::vector<std::pair<QString, int>>& counts)
{
    StandingsParts parts;
    if (classPax.empty()) {
        // With no classes added, whole() yields just this message.
        parts.index = parts.pax = parts.overall = "<p>No entries yet.</p>";
        return parts;
    }
    QHash<QString, int> count;
    for (const auto& [bump, n] : counts)
        count.insert(bump, n);
    const RunTime ftp = bestPax.empty() ? RunTime::noTime() : bestPax.front().bestPax;
    const RunTime ftd = bestTime.empty() ? RunTime::noTime() : bestTime.front().bestTime;

    QString index = QStringLiteral("<nav class=\"index\">");
    QString html;
    QString id;
    // Ends the open section, stores it and empties the buffer for the next one. The id is not
    // cleared, so a call must be followed by a new section or be the last.
    const auto close = [&] {
        if (id.isEmpty())
            return;
        html += QStringLiteral("</ol></section>\n");
        parts.classes.emplace_back(id, html.toUtf8());
        html.clear();
    };
    // Starts without a value so that the first row opens a section even if its class is empty; a
    // plain empty string would compare equal to it.
    std::optional<QString> current;
    RunTime leader;
    int place = 0;
    int cars = 0;
    for (const ResultRow& r : classPax) {
        if (r.bump != current) {
            close();
            const results::ClassInfo ci = classes.value(r.bump);
            // A class without a row in the class table counts as one of 0 cars: no trophies.
            cars = ci.found ? count.value(r.bump) : 0;
            const QString bump = store::trimBlanks(r.bump);
            id = anchorOf(r.bump);
            index += QStringLiteral("<a href=\"#%1\">%2</a> ").arg(escaped(id), escaped(bump));
            html +=
                QStringLiteral("<section class=\"class\" id=\"%1\"><h2>%2 <small>%3</small></h2>"
                               "<p class=\"ci\">PAX %4 &middot; %5</p>\n<ol class=\"rows\">\n")
                    .arg(escaped(id), escaped(bump), escaped(ci.description), ci.factor.format3(),
                         cars == 1 ? QStringLiteral("1 car") : QStringLiteral("%1 cars").arg(cars));
            current = r.bump;
            // Gaps within a class are measured from the best time of its first row, not from its
            // PAX time.
            leader = r.bestTime;
            place = 0;
        }
        ++place;
        // The mark follows the place number directly, and a non-empty one also gives the row its
        // trophy style.
        const QString mark = scoring::GotTrophies(place, cars);
        const QString figures =
            bestFigure("Best", r.bestTime, ftd, "FTD") + bestFigure("PAX", r.bestPax, ftp, "FTP") +
            (place == 1 ? QString() : figure("Gap", gapText(r.bestTime, leader)));
        rowHtml(html, QString::number(place) + escaped(mark), !mark.isEmpty(), r, false, figures);
    }
    // No later row closes the last class. This also leaves the buffer empty, so the PAX list below
    // starts clean.
    close();
    index += QStringLiteral("<a href=\"/pax\">PAX</a> <a href=\"/overall\">Overall</a></nav>\n");
    parts.index = index.toUtf8();
    orderHtml(html, "pax", "Results by PAX time", bestPax, true, ftp);
    parts.pax = html.toUtf8();
    html.clear();
    orderHtml(html, "overall", "Results by best time", bestTime, false, ftd);
    parts.overall = html.toUtf8();
    return parts;
}

// The address must end with a slash, since "car/" is appended to it directly.
QByteArray posterPage(const results::ResultPageInfo& info, const QString& address)
{
    const QString name =
        info.eventName.isEmpty() ? QStringLiteral("Live results") : escaped(info.eventName);
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>%1: live results</title>\n"
                       "<link rel=\"stylesheet\" href=\"/live.css\">\n"
                       "<link rel=\"icon\" href=\"/favicon.svg\" type=\"image/svg+xml\">\n"
                       "</head><body class=\"poster\">\n<h1>%1</h1>\n")
            .arg(name);
    if (!info.eventLocation.isEmpty())
        html += QStringLiteral("<p>%1</p>\n").arg(escaped(info.eventLocation));
    html += QStringLiteral("<p class=\"call\">Live results on your phone: scan the code</p>\n"
                           "<img src=\"/qr.svg\" alt=\"QR code of %1\">\n"
                           "<p class=\"address\">%1</p>\n"
                           "<p>Your own car: %1car/<i>number</i></p>\n</body></html>\n")
                .arg(escaped(address));
    return html.toUtf8();
}

const QByteArray& styleSheet()
{
    // Sizes in CSS px that hold from a 360 px phone to a desktop; no text under 14 px. The
    // generic "monospace" alone is avoided: browsers set it at 13 px.
    static const QByteArray css = QByteArrayLiteral(
        "*{box-sizing:border-box}\n"
        "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}\n"
        "body{font:16px/1.4 system-ui,-apple-system,'Segoe UI',Roboto,sans-serif;margin:0 auto;"
        "padding:0 10px 2em;max-width:64em;color:#111;background:#fff;overflow-wrap:anywhere}\n"
        "header h1{font-size:22px;margin:.4em 0 0}header p{margin:0}\n"
        "nav{margin:.4em 0}nav a{display:inline-block;padding:.2em .5em .2em 0;margin-right:.3em}\n"
        "form.find{margin:.4em 0}form.find input,form.find button{font-size:16px}\n"
        "h2{font-size:19px;margin:1em 0 .2em}h2 small{font-size:16px;font-weight:normal}\n"
        "p.ci{margin:0 0 .3em;color:#444}\n"
        "ol.rows{list-style:none;margin:0;padding:0}\n"
        "li.row{padding:.35em .3em;border-bottom:1px solid #ddd}\n"
        "li.row:nth-child(even){background:#f4f4f4}\n"
        ".l1,.l2{display:flex;flex-wrap:wrap;column-gap:.8em;align-items:baseline}\n"
        ".l2{padding-left:2.6em}\n"
        ".pl{min-width:1.8em;font-weight:bold}.trophy .pl{color:#9a5b00}\n"
        "a.no{font-weight:bold}.cd{color:#444}\n"
        ".f i{font-style:normal;color:#555;font-size:14px}\n"
        ".t{font-variant-numeric:tabular-nums;white-space:nowrap}\n"
        ".ftd{color:#c00}\n"
        "table{border-collapse:collapse;width:100%;max-width:36em}\n"
        "th,td{padding:.25em .4em;text-align:left;border-bottom:1px solid #ddd}\n"
        "td.t,td.n{text-align:right;font-size:18px}th.r{text-align:right}\n"
        ".panels{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,20em),1fr));"
        "gap:.8em}\n"
        "section.panel{border:2px solid #ccc;border-radius:8px;padding:.4em .6em}\n"
        "section.panel.current{border-color:#c00;background:#fff3e6}\n"
        "section.panel th{font-weight:normal;color:#444}\n"
        "section.panel td.t,section.panel td.n{font-size:20px;font-weight:bold}\n"
        ".fastest b.t{font-size:20px}\n"
        "ul.cars{list-style:none;padding:0}ul.cars li{padding:.3em 0;border-bottom:1px solid "
        "#ddd}\n"
        "body.poster{text-align:center;max-width:none}\n"
        ".poster h1{font-size:48px}.poster p{font-size:28px}.poster p.address{font-size:40px;"
        "font-weight:bold}\n"
        ".poster img{width:min(90vw,70vh);height:auto;image-rendering:pixelated}\n"
        "@media print{.poster img{width:14cm}}\n");
    return css;
}

// Squares of 4 units on a 16-unit field; every second row is shifted by 4 to form the pattern.
const QByteArray& iconSvg()
{
    // A chequered flag: what the browser asks for, so no request answers "not found".
    static const QByteArray svg = QByteArrayLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
        "<rect width=\"16\" height=\"16\" fill=\"#fff\"/>"
        "<path d=\"M0 0h4v4H0zM8 0h4v4H8zM4 4h4v4H4zM12 4h4v4h-4zM0 8h4v4H0zM8 8h4v4H8zM4 "
        "12h4v4H4zM12 12h4v4h-4z\"/></svg>\n");
    return svg;
}

} // namespace live
