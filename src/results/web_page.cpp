/*
 * Builds the standings page as one text in memory and holds the time and encoding helpers that the
 * text files use as well. webPage takes the fastest times from the front of the two overall lists,
 * then has a Page append the class, PAX and best-time tables in turn. Each change of bump class
 * looks up its heading data through the shared class table cursor. Car times pass through a
 * TimeForms owned by the caller, and the finished text is turned into bytes once, at the end.
 */
#include "results/web_page.h"

#include "results/print_rules.h"
#include "results/reports.h"
#include "scoring/standings.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <optional>

namespace results {

using store::RunTime;

TimeForms::TimeForms(qsizetype rows)
{
    // Each car brings its runs, best times and deltas.
    forms_[0].reserve(rows * 12);
    // Width 7 serves the run lines, width 8 the class list and the page. Other widths work too,
    // but their tables start unsized. The figures are estimates, and a table grows past them if
    // needed.
    forms_[7].reserve(rows * 8);
    forms_[8].reserve(rows * 3);
}

// Equal tick counts share one text. The reference points into the table, and a later insertion may
// move its contents, so use or copy the text before asking for another time.
const QString& TimeForms::plain(RunTime time)
{
    QHash<qint64, QString>& forms = forms_[0];
    auto it = forms.constFind(time.ticks());
    if (it == forms.constEnd())
        it = forms.insert(time.ticks(), time.format3());
    return *it;
}

const QString& TimeForms::aligned(RunTime time, int width)
{
    QHash<qint64, QString>& forms = forms_[std::size_t(width)];
    auto it = forms.constFind(time.ticks());
    if (it == forms.constEnd()) {
        // The reference stays good during the insertion because that goes into the table of this
        // width, not into the plain one. "1000.000" has 8 characters: it exceeds width 7 and is
        // kept as it is, but fills width 8 exactly.
        const QString& text = plain(time);
        it = forms.insert(time.ticks(), text.size() > width ? text : rightAligned(text, width));
    }
    return *it;
}

void appendLines(QString& file, const PrintLine& line)
{
    for (const QString& physical : line.lines()) {
        file += physical;
        file += QLatin1String("\r\n");
    }
}

QByteArray encodeFile(const QString& file)
{
    return file.toLatin1();
}

ClassInfo classInfo(const QString& bump)
{
    ClassInfo info;
    store::Recordset* pax = store::rsPax;
    // Without the table, as with a class that is not in it, the caller gets the defaults: no
    // description, 0 cars, found false.
    if (!pax)
        return info;
    // The index must be chosen before the seek, which searches in the current one. Both calls move
    // the shared cursor and nothing puts it back.
    pax->Index(QStringLiteral("class"));
    pax->Seek(QStringLiteral("="), store::trimBlanks(bump));
    // After a failed seek there is no matching row to read, so the fields below must stay behind
    // this check.
    if (pax->NoMatch())
        return info;
    info.description = pax->Fields("Description").text();
    info.factor = pax->Fields("pax").time();
    info.carCount = pax->Fields("CarCount").toInt();
    info.found = true;
    return info;
}

namespace {

// Text from the event file or the settings, so that a browser shows it as typed. Most texts
// hold no mark-up character and are written as they are, without a copy.
QString markup(const QString& text)
{
    // The four characters tested are the ones toHtmlEscaped replaces. The first hit escapes the
    // whole text, so the scan needs no further state.
    for (const QChar c : text)
        if (c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char('"'))
            return text.toHtmlEscaped();
    return text;
}

// The page as one text: every fragment is its own line, its parts joined without separators.
class Page
{
public:
    // The page keeps a reference to `forms`, which must outlive it. For 100 cars the reserve is
    // 204,000 characters.
    Page(RunTime ftd, RunTime ftp, TimeForms& forms, qsizetype rows)
        : ftd_(ftd), ftp_(ftp), forms_(forms)
    {
        // About 650 characters a car in each of the three tables.
        text_.reserve(rows * 2000 + 4000);
    }

    // Parts are appended left to right, each through the put overload for its type, and one CR LF
    // follows the last. Nothing is escaped here, so typed text has to go through markup() first.
    template <typename... Parts> void line(const Parts&... parts)
    {
        (put(parts), ...);
        put(u"\r\n");
    }
    const QString& text() const { return text_; }

    // Opens a table of eight columns and leaves it open: the caller adds rows of the same eight
    // cells and then writes the closing tag.
    void tableHead()
    {
        line(
            uR"(<Table style="border-collapse: collapse;" align="center" border="0" cellpadding="5" cellspacing="0" >)");
        line(uR"(<tr height="35" bgcolor="#748998" ><font size="3" color="#ffffff">)");
        line(u"<td align=center><strong>Class: </strong></td>");
        line(u"<td align=center><strong>Place: </strong></td>");
        line(u"<td align=left><strong>Driver </strong></td>");
        line(u"<td align=left><strong>Car </strong></td>");
        line(u"<td align=center><strong>Best </strong></td>");
        line(u"<td align=center><strong>Delta </strong></td>");
        line(u"<td align=center><strong>Pax </strong></td>");
        line(u"<td align=center><strong>Delta </strong></td>");
        line(u"</font></tr>");
    }

    void rowOpening(int place)
    {
        // Odd places get the lighter grey. In the class table places restart, so each class begins
        // with the lighter row. The row and font opened here are closed by paxAndClosing, so the
        // two calls must come in pairs.
        if (place % 2 == 1)
            line(uR"(<tr height="25" bgcolor="#EFEFEF" ><font size="1" color="#000000">)");
        else
            line(uR"(<tr height="25" bgcolor="#DDDDDD" ><font size="1" color="#000000">)");
    }

    void driverCarBest(const ResultRow& r)
    {
        line(u"<td align=left>", markup(r.driver), u"</td>");
        line(u"<td align=left>", markup(r.carDesc), u"</td>");
        // Exact comparisons: every car equal to the fastest time carries the mark, ties too.
        if (r.bestTime == ftd_)
            line(uR"(<td align=right><font color="#FF0000"><strong>FTD)",
                 forms_.aligned(r.bestTime, 8), u"</strong></font></td>");
        else
            line(u"<td align=right>", forms_.aligned(r.bestTime, 8), u"</td>");
    }

    void delta(RunTime value) { line(u"<td align=right>", forms_.plain(value), u"</td>"); }

    void paxAndClosing(const ResultRow& r)
    {
        if (r.bestPax == ftp_)
            line(uR"(<td align=right><font color="#FF0000"><strong>FTP)",
                 forms_.aligned(r.bestPax, 8), u"</strong></font></td>");
        else
            line(u"<td align=right>", forms_.aligned(r.bestPax, 8), u"</td>");
        // This difference is against the best PAX time of the whole event, in the class table as
        // well, where the earlier delta cell is against the class leader. With a best of 48.000, a
        // PAX time of 50.250 shows 2.250.
        delta(r.bestPax - ftp_);
        line(u"</font></tr>");
    }

    // The PAX and best-time tables: every car, its registered class, places over the whole list.
    void overallRows(const std::vector<ResultRow>& rows)
    {
        // Places are simply positions in the list, so tied cars get successive numbers and the
        // caller's order decides who comes first.
        int place = 1;
        for (const ResultRow& r : rows) {
            rowOpening(place);
            line(u"<td align=center>", markup(r.cls), u"</td>");
            line(u"<td align=center>", place, u"</td>");
            driverCarBest(r);
            delta(r.bestTime - ftd_);
            paxAndClosing(r);
            ++place;
        }
    }

private:
    // Fixed fragments are UTF-16 literals: appended without a conversion.
    template <std::size_t N> void put(const char16_t (&part)[N])
    {
        // N counts the terminating zero of the literal, which must not enter the page, hence N -
        // 1. The cast works because QChar is a 16-bit character like char16_t.
        text_.append(reinterpret_cast<const QChar*>(part), qsizetype(N - 1));
    }
    void put(const QString& part) { text_ += part; }
    void put(int number) { text_ += QString::number(number); }

    RunTime ftd_;
    RunTime ftp_;
    TimeForms& forms_;
    QString text_;
};

} // namespace

QByteArray webPage(const ResultPageInfo& info, const std::vector<ResultRow>& classPax,
                   const std::vector<ResultRow>& bestPax, const std::vector<ResultRow>& bestTime,
                   TimeForms& forms, const std::vector<std::pair<QString, int>>* carCounts)
{
    QHash<QString, int> counts;
    if (carCounts)
        for (const auto& [bump, count] : *carCounts)
            counts.insert(bump, count);
    // The front row holds the best time only because each list is already in that order; passing
    // the lists swapped would put the marks on the wrong cars. The fallback for an empty list
    // keeps front() from being called on it.
    const RunTime ftp = bestPax.empty() ? RunTime::noTime() : bestPax.front().bestPax;
    const RunTime ftd = bestTime.empty() ? RunTime::noTime() : bestTime.front().bestTime;
    Page page(ftd, ftp, forms, qsizetype(classPax.size()));

    page.line(
        uR"(<CENTER><IMG SRC="qvx.gif" WIDTH="299" HEIGHT="170" ALIGN="Middle" BORDER="0" ALT="QVX Logo"> )");
    page.line(u"<p><b>");
    page.line(markup(info.eventName));
    page.line(u"<br>");
    page.line(longDate(info.writtenAt));
    page.line(u"<br>");
    page.line(markup(info.eventLocation));
    page.line(u"<p></b>");

    // The class table. No class is current before the first row, so the first row always
    // opens a class, whatever its bump text.
    page.tableHead();
    std::optional<QString> currentClass;
    RunTime leader;
    ClassInfo klass;
    int place = 1;
    for (const ResultRow& r : classPax) {
        if (r.bump != currentClass) {
            klass = classInfo(r.bump);
            // A given count replaces the stored one just for a class that has a row, so an unknown
            // class stays at 0. A known class absent from the given counts also becomes 0. The key
            // is the bump as the row holds it, not trimmed.
            if (carCounts && klass.found)
                klass.carCount = counts.value(r.bump);
            page.line(uR"(<tr height="30" bgcolor="#C0C0C0" ><font size="3" color="#ffffff">)");
            page.line(uR"(<td align=left colspan = "3"><strong>)", markup(r.bump), u" - ",
                      markup(klass.description), u"</strong></td>");
            page.line(u"<td align=left >Pax: ", klass.factor.format3(), u"</td>");
            // The name cell spans three columns and the factor takes one, so four blank cells
            // complete the eight of the table head.
            for (int i = 0; i < 4; ++i)
                page.line(u"<td align=center>&nbsp;</td>");
            page.line(u"</font></tr>");
            currentClass = r.bump;
            // The leader is the first row of the class in the order of `classPax`, and the rows
            // after it show their best time minus this one.
            leader = r.bestTime;
            place = 1;
        }
        page.rowOpening(place);
        page.line(u"<td align=center>&nbsp;</td>");
        // The mark depends on the place and on the size of the class, so `klass` must already
        // belong to this row's bump.
        page.line(u"<td align=center>", place, scoring::GotTrophies(place, klass.carCount),
                  u"</td>");
        page.driverCarBest(r);
        // The first row would only be compared with itself, so it gets a blank cell, which keeps
        // the column count.
        if (place == 1)
            page.line(u"<td align=right>&nbsp;</td>");
        else
            page.delta(r.bestTime - leader);
        page.paxAndClosing(r);
        ++place;
    }
    page.line(u"</table>");
    page.line(u"<br><br><br>");

    page.line(u"<p><b>");
    page.line(u"Results by Pax Time");
    page.line(u"</b><br><br>");
    page.tableHead();
    // Both overall tables use the same row builder and show the same cells; the order of the rows,
    // and the places that follow from it, is what differs.
    page.overallRows(bestPax);
    page.line(u"</table>");
    page.line(u"<br><br><br>");

    page.line(u"<br><br><br>");
    page.line(u"<p><b>");
    page.line(u"Results by Best Time");
    page.line(u"</b><br><br>");
    page.tableHead();
    page.overallRows(bestTime);
    page.line(u"</table>");

    return encodeFile(page.text());
}

} // namespace results
