/*
 * Turns one computed SeasonStandings into fixed-column text, an HTML page and a CSV table, and
 * writes the three to a folder. The text and the page take their wording for rules, event states
 * and scores from the same helpers, so they tell the same story; the CSV keeps the points bare and
 * lists the drops in a column of their own. standingsFiles builds all three in memory from the
 * unchanged standings, and writeStandingsFiles then puts them on disk one by one. The event
 * columns line up because a line's scores have one entry per event of the season, in the season's
 * order.
 */
#include "season/season_outputs.h"

#include "results/print_rules.h"
#include "results/reports.h"
#include "results/web_page.h"
#include "results/whole_file.h"

#include <QDir>

namespace season {

using results::PrintLine;
using results::ReportLine;

namespace {

QString padLeft(const QString& text, int width)
{
    // Text as wide as the column or wider comes back whole, since a cut number would read as a
    // different one. "12" at width 6 gets four blanks in front.
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}

QString methodText(PointsMethod method, const SeasonRules& rules, bool pax)
{
    // PointsMethod::None has no wording of its own here: the callers ask only when a championship
    // has lines, and computeStandings builds none for that method.
    if (method == PointsMethod::Table) {
        QStringList table;
        for (int p : rules.table)
            table << QString::number(p);
        return QStringLiteral("place table %1").arg(table.join(QLatin1Char(' ')));
    }
    return pax ? QStringLiteral("%1 x the fastest PAX time / the driver's").arg(rules.scale)
               : QStringLiteral("%1 x the class winner's PAX time / the driver's").arg(rules.scale);
}

QString countingText(const SeasonStandings& s)
{
    const SeasonRules& r = s.rules;
    QString text;
    switch (r.counting) {
    case Counting::All:
        text = QStringLiteral("every result counts");
        break;
    case Counting::BestOf:
        // `counted` is already limited to the season's size, so a best 6 in a season of 4 events
        // reads "the best 4 of 4 count".
        text = QStringLiteral("the best %1 of %2 count").arg(s.counted).arg(s.events.size());
        break;
    case Counting::Drops:
        text = QStringLiteral("%1 of %2 count (one drop per %3 events over %4)")
                   .arg(s.counted)
                   .arg(s.events.size())
                   .arg(r.dropsPer)
                   .arg(r.dropsFrom);
        break;
    }
    if (r.qualify > 0)
        text += QStringLiteral("; qualified after %1 events").arg(r.qualify);
    return text;
}

// An empty text means the event was held, and the callers test for that before adding brackets or
// blanks. `e` indexes `states`, `problems` and `events` alike, which computeStandings fills in the
// same order.
QString stateText(const SeasonStandings& s, std::size_t e)
{
    switch (s.states[e]) {
    case EventResults::State::Held:
        return {};
    case EventResults::State::NotHeld:
        return QStringLiteral("not held yet");
    case EventResults::State::Missing:
        return QStringLiteral("missing: ") + s.problems[e];
    }
    // Reached only by a value outside the enum; the switch answers each named state.
    return {};
}

// An event's column: the points, "(points)" when dropped, "-" when not run.
QString scoreText(const Score& score, PointsMethod method)
{
    // `ran` means the car was entered, not that it set a time: an entry without a valid run shows
    // its points, perhaps 0, and not "-".
    if (!score.ran)
        return QStringLiteral("-");
    const QString points = pointsText(score.points, method);
    return score.dropped ? QLatin1Char('(') + points + QLatin1Char(')') : points;
}

QString placeText(const StandingLine& line)
{
    return QString::number(line.place) + (line.tied ? QStringLiteral("T") : QString());
}

constexpr int kFirstEvent = 38; // the column of event 1

// The widest percent score is a dropped one at scale 10000: "(10000.000)" takes exactly 11
// characters. Table points have no decimals, so 6 holds up to "(9999)".
int columnWidth(PointsMethod method)
{
    return method == PointsMethod::Percent ? 11 : 6;
}

// Its tab positions must stay the same as those in standingLine, or the headings no longer stand
// over their values. In the PAX heading "Class " is six characters, the width standingLine gives
// the class before the driver.
PrintLine headingLine(const SeasonStandings& s, PointsMethod method, bool pax)
{
    PrintLine line(QStringLiteral("Place"));
    line.tab(7)
        .text(QStringLiteral("Car"))
        .tab(12)
        .text(pax ? QStringLiteral("Class Driver") : QStringLiteral("Driver"));
    const int width = columnWidth(method);
    for (std::size_t e = 0; e < s.events.size(); ++e)
        line.tab(kFirstEvent + int(e) * width).text(padLeft(QString::number(e + 1), width));
    // The total follows the last event column: with 10 events of width 6 it starts at 38 + 60 =
    // 98. It is two characters wider than an event, as a sum can have more digits.
    line.tab(kFirstEvent + int(s.events.size()) * width)
        .text(padLeft(QStringLiteral("Total"), width + 2));
    return line;
}

PrintLine standingLine(const SeasonStandings& s, const StandingLine& l, PointsMethod method,
                       bool pax)
{
    PrintLine line(placeText(l));
    line.tab(7).text(l.carNumb).tab(12);
    // The class is filled up to six characters but not cut, so a longer one moves the driver's
    // name to the right.
    line.text(pax ? l.bump.leftJustified(6) + l.driver : l.driver);
    const int width = columnWidth(method);
    for (std::size_t e = 0; e < l.scores.size(); ++e)
        line.tab(kFirstEvent + int(e) * width).text(padLeft(scoreText(l.scores[e], method), width));
    // Placed by the number of events, as in the heading; build in season_standings.cpp gives
    // `scores` that same size.
    line.tab(kFirstEvent + int(s.events.size()) * width)
        .text(padLeft(pointsText(l.total, method), width + 2));
    if (!l.qualified)
        line.text(QStringLiteral("  not yet qualified"));
    return line;
}

void add(QList<ReportLine>& lines, const PrintLine& line, bool bold = false)
{
    // One PrintLine can come out as several physical lines; each becomes a ReportLine of its own
    // and keeps the bold flag.
    for (const QString& physical : line.lines())
        lines.push_back({physical, bold});
}

void blank(QList<ReportLine>& lines)
{
    add(lines, PrintLine::blank());
}

QString heldText(const SeasonStandings& s)
{
    // The second number is the whole listed season, so events not held yet and events whose file
    // could not be read are in it but not in `held`.
    return QStringLiteral("After %1 of %2 events").arg(s.held).arg(s.events.size());
}

} // namespace

QString lookAlikeText(const LookAlike& l)
{
    // Both names are equal when one name appears under two permanent numbers; it is then told
    // once, as in "A": the same name with car 12 and car 45. The arguments are filled in by one
    // call, so a "%2" inside a name is not taken for a placeholder.
    return l.first == l.second
               ? QStringLiteral("\"%1\": %2").arg(l.first, l.reason)
               : QStringLiteral("\"%1\" and \"%2\": %3").arg(l.first, l.second, l.reason);
}

// Builds the report from top to bottom: rules, events, classes, PAX, legend, look-alikes. A
// championship without lines leaves out its whole section, heading included.
QList<ReportLine> standingsLines(const SeasonStandings& s)
{
    QList<ReportLine> lines;
    add(lines, PrintLine(QStringLiteral("Season Standings: ") + s.name), true);
    add(lines, PrintLine(heldText(s) + QStringLiteral("; ") + countingText(s)));
    blank(lines);
    add(lines, PrintLine(QStringLiteral("Events")), true);
    for (std::size_t e = 0; e < s.events.size(); ++e) {
        PrintLine line(padLeft(QString::number(e + 1), 3));
        line.tab(7).text(s.events[e].date.toString(Qt::ISODate)).tab(19).text(s.events[e].title);
        if (const QString state = stateText(s, e); !state.isEmpty())
            line.text(QStringLiteral("  ")).text(state);
        add(lines, line);
    }
    if (!s.classes.empty()) {
        blank(lines);
        add(lines,
            PrintLine(
                QStringLiteral("Class Points: ") + methodText(s.rules.classPoints, s.rules, false) +
                (s.rules.followDriver ? QStringLiteral("; points follow the driver") : QString())),
            true);
        for (const ClassStandings& c : s.classes) {
            blank(lines);
            // A class has no description when none of the events read lists it in its class table;
            // the dash is then left out too.
            add(lines,
                PrintLine(c.description.isEmpty() ? c.bump
                                                  : c.bump + QStringLiteral(" - ") + c.description),
                true);
            add(lines, headingLine(s, s.rules.classPoints, false));
            for (const StandingLine& l : c.lines)
                add(lines, standingLine(s, l, s.rules.classPoints, false));
        }
    }
    if (!s.pax.empty()) {
        blank(lines);
        add(lines,
            PrintLine(QStringLiteral("PAX Points: ") +
                      methodText(s.rules.paxPoints, s.rules, true)),
            true);
        blank(lines);
        add(lines, headingLine(s, s.rules.paxPoints, true));
        for (const StandingLine& l : s.pax)
            add(lines, standingLine(s, l, s.rules.paxPoints, true));
    }
    blank(lines);
    add(lines, PrintLine(QStringLiteral("(points): a dropped result; T: a tie that remains")));
    if (!s.lookAlikes.empty()) {
        blank(lines);
        add(lines,
            PrintLine(QStringLiteral("Names that look alike: join them in the season file "
                                     "(same = \"A\" \"B\") or confirm them (different = \"A\" "
                                     "\"B\")")),
            true);
        for (const LookAlike& l : s.lookAlikes)
            add(lines, PrintLine(QStringLiteral("  ") + lookAlikeText(l)));
    }
    return lines;
}

namespace {

QString html(const QString& text)
{
    // Names, titles, car numbers and error reasons come from files and may hold "<" or "&", which
    // would break the markup. Text is escaped here once, just before it goes into the page.
    return text.toHtmlEscaped();
}

// Opens the table and leaves it open: the caller adds rows and then writes the closing tag. The
// cells must keep the order and number of those in rows().
void tableHead(QString& page, const SeasonStandings& s, bool pax)
{
    page +=
        uR"(<Table style="border-collapse: collapse;" align="center" border="0" cellpadding="5" cellspacing="0" >)"
        "\r\n";
    page += uR"(<tr height="35" bgcolor="#748998" ><font size="3" color="#ffffff">)"
            "\r\n";
    page += u"<td align=center><strong>Place: </strong></td>\r\n";
    page += u"<td align=center><strong>Car </strong></td>\r\n";
    if (pax)
        page += u"<td align=center><strong>Class </strong></td>\r\n";
    page += u"<td align=left><strong>Driver </strong></td>\r\n";
    for (std::size_t e = 0; e < s.events.size(); ++e)
        page += QStringLiteral("<td align=right><strong>%1 </strong></td>\r\n").arg(e + 1);
    page += u"<td align=right><strong>Total </strong></td>\r\n";
    page += u"<td align=left>&nbsp;</td>\r\n";
    page += u"</font></tr>\r\n";
}

void rows(QString& page, const std::vector<StandingLine>& lines, PointsMethod method, bool pax)
{
    // Counted afresh in each call, so a class starts with the lighter shade whatever the length of
    // the class above it.
    int row = 1;
    for (const StandingLine& l : lines) {
        page += row % 2 == 1
                    ? uR"(<tr height="25" bgcolor="#EFEFEF" ><font size="1" color="#000000">)"
                    : uR"(<tr height="25" bgcolor="#DDDDDD" ><font size="1" color="#000000">)";
        page += u"\r\n";
        page += QStringLiteral("<td align=center>%1</td>\r\n").arg(placeText(l));
        page += QStringLiteral("<td align=center>%1</td>\r\n").arg(html(l.carNumb));
        if (pax)
            page += QStringLiteral("<td align=center>%1</td>\r\n").arg(html(l.bump));
        page += QStringLiteral("<td align=left>%1</td>\r\n").arg(html(l.driver));
        for (const Score& score : l.scores) {
            // A dropped score is struck out here and also keeps the parentheses from scoreText.
            if (score.dropped)
                page += QStringLiteral("<td align=right><s>%1</s></td>\r\n")
                            .arg(scoreText(score, method));
            else
                page += QStringLiteral("<td align=right>%1</td>\r\n").arg(scoreText(score, method));
        }
        page += QStringLiteral("<td align=right><strong>%1</strong></td>\r\n")
                    .arg(pointsText(l.total, method));
        page += l.qualified ? QStringLiteral("<td align=left>&nbsp;</td>\r\n")
                            : QStringLiteral("<td align=left>not yet qualified</td>\r\n");
        page += u"</font></tr>\r\n";
        ++row;
    }
}

QString csvField(const QString& value)
{
    QString field = value;
    // Quotes inside a value are doubled, so 5"A is written as "5""A". The outer quotes keep a
    // comma, as in "last, first", from splitting the field.
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

// The order of the fields must match the header row built in standingsFiles; `championship` fills
// the first column.
void csvLines(QString& csv, const QString& championship, const std::vector<StandingLine>& lines,
              PointsMethod method)
{
    for (const StandingLine& l : lines) {
        QStringList fields{csvField(championship), csvField(l.bump), csvField(placeText(l)),
                           csvField(l.carNumb), csvField(l.driver)};
        QStringList dropped;
        for (std::size_t e = 0; e < l.scores.size(); ++e) {
            // An event not run gives an empty field, which differs from a run worth 0. Dropped
            // points are written without parentheses so that the field stays a number.
            fields << (l.scores[e].ran ? pointsText(l.scores[e].points, method) : QString());
            if (l.scores[e].dropped)
                dropped << QString::number(e + 1);
        }
        // The total leaves out the dropped events, and these are listed by number, as in "2 5".
        // Adding up a row's event columns therefore gives more than the total whenever a dropped
        // result had points.
        fields << pointsText(l.total, method) << csvField(dropped.join(QLatin1Char(' ')))
               << csvField(l.qualified ? QStringLiteral("yes") : QStringLiteral("no"));
        csv += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
}

} // namespace

QByteArray standingsPage(const SeasonStandings& s, const QDateTime& writtenAt)
{
    QString page;
    page +=
        uR"(<CENTER><IMG SRC="qvx.gif" WIDTH="299" HEIGHT="170" ALIGN="Middle" BORDER="0" ALT="QVX Logo"> )"
        "\r\n";
    page += u"<p><b>\r\n";
    page += html(s.name) + QStringLiteral("\r\n<br>\r\n");
    page += html(heldText(s)) + QStringLiteral("; ") + html(countingText(s)) +
            QStringLiteral("\r\n<br>\r\n");
    page += results::longDate(writtenAt) + QStringLiteral("\r\n<p></b>\r\n");

    page +=
        uR"(<Table style="border-collapse: collapse;" align="center" border="0" cellpadding="5" cellspacing="0" >)"
        "\r\n";
    for (std::size_t e = 0; e < s.events.size(); ++e) {
        // The number goes in first and the texts together in one call, so a title that holds "%4"
        // stays as it is and is not replaced by the state.
        page += QStringLiteral("<tr><td align=right>%1</td><td align=left>%2</td>"
                               "<td align=left>%3</td><td align=left>%4</td></tr>\r\n")
                    .arg(e + 1)
                    .arg(s.events[e].date.toString(Qt::ISODate), html(s.events[e].title),
                         html(stateText(s, e)));
    }
    page += u"</table>\r\n<br>\r\n";

    if (!s.classes.empty()) {
        page += QStringLiteral("<p><b>\r\nClass Points: %1\r\n</b><br><br>\r\n")
                    .arg(html(methodText(s.rules.classPoints, s.rules, false)));
        tableHead(page, s, false);
        // Five columns stand beside the events: place, car, driver, total and the qualification
        // note. With 8 events the class heading spans 13.
        const int span = int(s.events.size()) + 5;
        // All classes share one table and one head, so their columns line up; each adds a heading
        // row and then its lines.
        for (const ClassStandings& c : s.classes) {
            page += uR"(<tr height="30" bgcolor="#C0C0C0" ><font size="3" color="#ffffff">)"
                    "\r\n";
            page +=
                QStringLiteral("<td align=left colspan = \"%1\"><strong>%2 - %3</strong></td>\r\n")
                    .arg(span)
                    .arg(html(c.bump), html(c.description));
            page += u"</font></tr>\r\n";
            rows(page, c.lines, s.rules.classPoints, false);
        }
        page += u"</table>\r\n<br><br><br>\r\n";
    }
    if (!s.pax.empty()) {
        page += QStringLiteral("<p><b>\r\nPAX Points: %1\r\n</b><br><br>\r\n")
                    .arg(html(methodText(s.rules.paxPoints, s.rules, true)));
        tableHead(page, s, true);
        rows(page, s.pax, s.rules.paxPoints, true);
        page += u"</table>\r\n<br><br><br>\r\n";
    }
    page += u"<p>Struck out: a dropped result; T: a tie that remains</p>\r\n";
    if (!s.lookAlikes.empty()) {
        page += u"<p><b>Names that look alike</b><br>\r\n";
        for (const LookAlike& l : s.lookAlikes)
            page += html(lookAlikeText(l)) + QStringLiteral("<br>\r\n");
        page += u"</p>\r\n";
    }
    return results::encodeFile(page);
}

QList<results::ResultFile> standingsFiles(const SeasonStandings& s, const QDateTime& writtenAt)
{
    QString text;
    // Plain text has no bold, so only the text of each line is taken over.
    for (const ReportLine& line : standingsLines(s))
        text += line.text + QStringLiteral("\r\n");

    QStringList head{csvField(QStringLiteral("Championship")), csvField(QStringLiteral("Class")),
                     csvField(QStringLiteral("Place")), csvField(QStringLiteral("Car")),
                     csvField(QStringLiteral("Driver"))};
    for (std::size_t e = 0; e < s.events.size(); ++e) {
        // The column is named by date and title, followed by the state in brackets when the event
        // was not held or not read. An event without a title would leave a blank at the end, which
        // trimmed() removes.
        QString title =
            s.events[e].date.toString(Qt::ISODate) + QLatin1Char(' ') + s.events[e].title;
        if (const QString state = stateText(s, e); !state.isEmpty())
            title += QStringLiteral(" (") + state + QLatin1Char(')');
        head << csvField(title.trimmed());
    }
    head << csvField(QStringLiteral("Total")) << csvField(QStringLiteral("Dropped"))
         << csvField(QStringLiteral("Qualified"));
    QString csv = head.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    // Class and PAX rows go into one table, so a driver can appear in both; the first column tells
    // them apart. A championship that is not kept has no lines and adds nothing.
    for (const ClassStandings& c : s.classes)
        csvLines(csv, QStringLiteral("class"), c.lines, s.rules.classPoints);
    csvLines(csv, QStringLiteral("PAX"), s.pax, s.rules.paxPoints);

    return {
        {QStringLiteral("season.txt"), results::encodeFile(text)},
        {QStringLiteral("season.htm"), standingsPage(s, writtenAt)},
        {QStringLiteral("season.csv"), results::encodeFile(csv)},
    };
}

QString writeStandingsFiles(const SeasonStandings& s, const QString& folder,
                            const QDateTime& writtenAt)
{
    // Stops at the first file that fails: those before it stay written, and those after it are not
    // tried.
    for (const results::ResultFile& f : standingsFiles(s, writtenAt)) {
        const QString path = QDir(folder).filePath(f.name);
        if (const QString reason = results::writeWholeFile(path, f.bytes); !reason.isEmpty())
            return QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
    }
    return {};
}

results::DocumentSetup standingsPrintSetup()
{
    // The columns are counted in characters, so the report needs a fixed-width face to line up in
    // print.
    return results::DocumentSetup{1, QStringLiteral("Courier New"), 8};
}

} // namespace season
