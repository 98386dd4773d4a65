/*
 * Builds the results page as one run of bytes from three orderings of the same entries. webPage
 * takes the day's fastest raw and PAX times from the heads of the sorted lists and gives them to
 * Page, which appends each fragment to one FileText buffer until take() hands it over. A table row
 * is made of calls in a fixed order: rowOpening, the class and place cells, driverCarBest, a gap
 * cell, then paxAndClosing, which ends the row. Only the class table reads the event's tables,
 * through classInfo, at each change of bump class.
 */
#include "results/web_page.h"

#include "results/file_text.h"
#include "results/reports.h"
#include "scoring/standings.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <optional>

namespace results {

using store::RunTime;

QByteArray encodeFile(const QString& file)
{
    return file.toLatin1();
}

// Moves the shared rsPax cursor and selects its index, so a caller cannot count on its earlier
// position. A closed table (null) and an unknown class both come back with found false and a car
// count of 0.
ClassInfo classInfo(const QString& bump)
{
    ClassInfo info;
    store::Recordset* pax = store::rsPax;
    if (!pax)
        return info;
    pax->Index(QStringLiteral("class"));
    pax->Seek(QStringLiteral("="), store::trimBlanks(bump));
    if (pax->NoMatch())
        return info;
    info.description = pax->Fields("Description").text();
    info.factor = pax->Fields("pax").time();
    info.carCount = pax->Fields("CarCount").toInt();
    info.found = true;
    return info;
}

namespace {

// Text from the event file or the settings, so that a browser shows it as typed.
struct Markup
{
    // A view, not a copy: the QString given to markup() must outlive the line() call that writes
    // it.
    QStringView text;
};
Markup markup(const QString& text)
{
    return Markup{text};
}

// A time as the page shows it: "##0.000", right-aligned in `width` when one is given.
struct Time
{
    RunTime time;
    int width = 0;
};

// The page as its bytes: every fragment is its own line, its parts joined without separators.
class Page
{
public:
    Page(RunTime ftd, RunTime ftp, qsizetype rows)
        // About 650 characters a car in each of the three tables.
        : ftd_(ftd), ftp_(ftp), text_(rows * 2000 + 4000)
    {
    }

    // The comma fold runs put() on the parts from left to right, and the type of each part picks
    // its overload. A plain QString goes out through text(), only a Markup through html(), so
    // names, cars and other entered text must be wrapped in markup().
    template <typename... Parts> void line(const Parts&... parts)
    {
        (put(parts), ...);
        text_.endLine();
    }
    QByteArray take() { return text_.take(); }

    void tableHead()
    {
        line(
            R"(<Table style="border-collapse: collapse;" align="center" border="0" cellpadding="5" cellspacing="0" >)");
        line(R"(<tr height="35" bgcolor="#748998" ><font size="3" color="#ffffff">)");
        line("<td align=center><strong>Class: </strong></td>");
        line("<td align=center><strong>Place: </strong></td>");
        line("<td align=left><strong>Driver </strong></td>");
        line("<td align=left><strong>Car </strong></td>");
        line("<td align=center><strong>Best </strong></td>");
        line("<td align=center><strong>Delta </strong></td>");
        line("<td align=center><strong>Pax </strong></td>");
        line("<td align=center><strong>Delta </strong></td>");
        line("</font></tr>");
    }

    // Shades alternate by place, not by row on the page: in the class table the place restarts, so
    // the first car of each class has the lighter shade.
    void rowOpening(int place)
    {
        if (place % 2 == 1)
            line(R"(<tr height="25" bgcolor="#EFEFEF" ><font size="1" color="#000000">)");
        else
            line(R"(<tr height="25" bgcolor="#DDDDDD" ><font size="1" color="#000000">)");
    }

    void driverCarBest(const ResultRow& r)
    {
        line("<td align=left>", markup(r.driver), "</td>");
        line("<td align=left>", markup(r.carDesc), "</td>");
        // Exact comparisons: every car equal to the fastest time carries the mark, ties too.
        if (r.bestTime == ftd_)
            line(R"(<td align=right><font color="#FF0000"><strong>FTD)", Time{r.bestTime, 8},
                 "</strong></font></td>");
        else
            line("<td align=right>", Time{r.bestTime, 8}, "</td>");
    }

    void delta(RunTime value) { line("<td align=right>", Time{value}, "</td>"); }

    void paxAndClosing(const ResultRow& r)
    {
        if (r.bestPax == ftp_)
            line(R"(<td align=right><font color="#FF0000"><strong>FTP)", Time{r.bestPax, 8},
                 "</strong></font></td>");
        else
            line("<td align=right>", Time{r.bestPax, 8}, "</td>");
        // The gap to the fastest PAX time of the whole event, in the class table too: 37.512
        // against 36.900 gives 0.612.
        delta(r.bestPax - ftp_);
        line("</font></tr>");
    }

    // The PAX and best-time tables: every car, its registered class, places over the whole list.
    void overallRows(const std::vector<ResultRow>& rows)
    {
        // Places are plain row numbers, so two cars with equal times in rows 4 and 5 get places 4
        // and 5.
        int place = 1;
        for (const ResultRow& r : rows) {
            rowOpening(place);
            line("<td align=center>", markup(r.cls), "</td>");
            line("<td align=center>", place, "</td>");
            driverCarBest(r);
            delta(r.bestTime - ftd_);
            paxAndClosing(r);
            ++place;
        }
    }

private:
    // Fixed fragments are ASCII literals: copied as they are.
    template <std::size_t N> void put(const char (&part)[N]) { text_.text(part); }
    void put(const QString& part) { text_.text(part); }
    void put(Markup part) { text_.html(part.text); }
    void put(Time part)
    {
        if (part.width > 0)
            text_.time(part.time, part.width);
        else
            text_.time(part.time);
    }
    void put(int number) { text_.digits(number); }

    RunTime ftd_;
    RunTime ftp_;
    FileText text_;
};

} // namespace

QByteArray webPage(const ResultPageInfo& info, const std::vector<ResultRow>& classPax,
                   const std::vector<ResultRow>& bestPax, const std::vector<ResultRow>& bestTime,
                   const std::vector<std::pair<QString, int>>* carCounts)
{
    QHash<QString, int> counts;
    if (carCounts)
        for (const auto& [bump, count] : *carCounts)
            counts.insert(bump, count);
    // The front row is taken as the fastest without a search, so bestPax and bestTime must arrive
    // sorted with the lowest time first.
    const RunTime ftp = bestPax.empty() ? RunTime::noTime() : bestPax.front().bestPax;
    const RunTime ftd = bestTime.empty() ? RunTime::noTime() : bestTime.front().bestTime;
    Page page(ftd, ftp, qsizetype(classPax.size()));

    page.line(
        R"(<CENTER><IMG SRC="qvx.gif" WIDTH="299" HEIGHT="170" ALIGN="Middle" BORDER="0" ALT="QVX Logo"> )");
    page.line("<p><b>");
    page.line(markup(info.eventName));
    page.line("<br>");
    page.line(longDate(info.writtenAt));
    page.line("<br>");
    page.line(markup(info.eventLocation));
    page.line("<p></b>");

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
            // Only a class with a row in the class table takes the given count; one without keeps
            // 0. A class absent from the given counts gets 0 as well, as value() returns for a
            // missing key.
            if (carCounts && klass.found)
                klass.carCount = counts.value(r.bump);
            page.line(R"(<tr height="30" bgcolor="#C0C0C0" ><font size="3" color="#ffffff">)");
            page.line(R"(<td align=left colspan = "3"><strong>)", markup(r.bump), " - ",
                      markup(klass.description), "</strong></td>");
            page.line("<td align=left >Pax: ", Time{klass.factor}, "</td>");
            // Fills the heading row to the table's eight columns: the name spans 3, the factor
            // takes 1, and 4 blanks remain.
            for (int i = 0; i < 4; ++i)
                page.line("<td align=center>&nbsp;</td>");
            page.line("</font></tr>");
            currentClass = r.bump;
            // Gaps in the class are measured from its first row in classPax order, so the rows of
            // a bump class must lie together; a class met again later would open a second heading
            // with a new leader.
            leader = r.bestTime;
            place = 1;
        }
        page.rowOpening(place);
        page.line("<td align=center>&nbsp;</td>");
        // The trophy mark follows the place within the class: with 11 cars trophyCount gives 3 +
        // (11 - 7) / 4 = 4, so places 1 to 4 get "t" and the others a blank.
        page.line("<td align=center>", place, scoring::GotTrophies(place, klass.carCount), "</td>");
        page.driverCarBest(r);
        if (place == 1)
            page.line("<td align=right>&nbsp;</td>");
        else
            page.delta(r.bestTime - leader);
        page.paxAndClosing(r);
        ++place;
    }
    page.line("</table>");
    page.line("<br><br><br>");

    page.line("<p><b>");
    page.line("Results by Pax Time");
    page.line("</b><br><br>");
    page.tableHead();
    page.overallRows(bestPax);
    page.line("</table>");
    page.line("<br><br><br>");

    page.line("<br><br><br>");
    page.line("<p><b>");
    page.line("Results by Best Time");
    page.line("</b><br><br>");
    page.tableHead();
    page.overallRows(bestTime);
    page.line("</table>");

    return page.take();
}

} // namespace results
