#include "results/reports.h"

#include "results/print_rules.h"
#include "scoring/standings.h"
#include "store/event_handles.h"
#include "store/schema.h"
#include "store/text_rules.h"

#include <QLocale>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace results {

namespace {

using store::Field;
using store::Recordset;
using store::RunTime;
using store::trimBlanks;

// Collects the printed lines; every physical line of a PrintLine becomes its own line.
class Lines
{
public:
    void add(const PrintLine& line, bool bold)
    {
        for (const QString& text : line.lines())
            lines_.append(ReportLine{text, bold});
    }
    void text(const QString& text, bool bold) { add(PrintLine(text), bold); }
    void blank(bool bold) { add(PrintLine::blank(), bold); }
    QList<ReportLine> take() { return std::move(lines_); }

private:
    QList<ReportLine> lines_;
};

// "##0.000", right-aligned in `width`; throws when it does not fit.
QString timeIn(RunTime time, int width)
{
    return rightAligned(time.format3(), width);
}

// The columns of one Entries row, bound once per walk.
struct EntryFields
{
    explicit EntryFields(Recordset& rs)
        : carNumb(rs.Fields("CarNumb")), cls(rs.Fields("Class")), bump(rs.Fields("Bump")),
          driver(rs.Fields("Driver")), carDesc(rs.Fields("CarDesc")),
          bestTime(rs.Fields("BestTime")), bestPax(rs.Fields("BestPax"))
    {
    }
    Field carNumb, cls, bump, driver, carDesc, bestTime, bestPax;
};

const QString kTitle = QStringLiteral("Tamberlin Region Vantor");
const QString kHyphens = QString(45, QLatin1Char('-'));

void PrintReportHeader(Lines& out, const ReportHeader& header)
{
    out.blank(true);
    out.blank(true);
    out.text(kTitle, true);
    out.text(header.eventName, true);
    out.text(header.eventLocation, true);
    out.text(longDate(header.printedAt) + QStringLiteral("    ") + longTime(header.printedAt),
             true);
    out.blank(true);
}

// A heading line: each word at its column.
using Heading = std::vector<std::pair<int, const char*>>;

PrintLine heading(const Heading& words)
{
    PrintLine line;
    for (const auto& [column, word] : words)
        line.tab(column).text(QString::fromLatin1(word));
    return line;
}

// The two top-ten lists, raw time first. A failure (a row that cannot be built, a cursor
// that cannot move) ends the lists at that point; the lines already made stay.
void PrintTop10(Recordset& rs, Lines& out)
{
    struct List
    {
        const char* index;
        const char* title;
        Heading heading;
        bool byPax;
    };
    const List lists[] = {
        {"BestTime",
         "Top 10 Drivers by Raw Time",
         {{1, "Pos"},
          {6, "Car/Class"},
          {19, "Driver"},
          {38, "Car"},
          {58, "Best"},
          {68, "Delta"},
          {78, "Pax"}},
         false},
        {"BestPax",
         "Top 10 Drivers by Pax Time",
         {{1, "Pos"},
          {6, "Car/Class"},
          {19, "Driver"},
          {38, "Car"},
          {58, "Best"},
          {68, "Pax"},
          {78, "Delta"}},
         true},
    };
    try {
        for (const List& list : lists) {
            rs.Index(QString::fromLatin1(list.index));
            rs.MoveFirst();
            if (rs.Eof())
                return;
            out.blank(true);
            out.blank(true);
            out.text(QString::fromLatin1(list.title), true);
            out.blank(true);
            out.add(heading(list.heading), true);

            const EntryFields f(rs);
            RunTime reference = list.byPax ? f.bestPax.time() : f.bestTime.time();
            for (int position = 1; position <= 10 && !rs.Eof(); ++position) {
                const RunTime best = f.bestTime.time();
                const RunTime pax = f.bestPax.time();
                PrintLine line;
                line.number(position)
                    .tab(6)
                    .text(f.carNumb.text())
                    .tab(11)
                    .text(f.cls.text())
                    .tab(16)
                    .text(trimBlanks(f.driver.text()))
                    .tab(35)
                    .text(trimBlanks(f.carDesc.text()))
                    .tab(55)
                    .text(timeIn(best, 8))
                    .tab(65)
                    .text(list.byPax ? timeIn(pax, 8) : timeIn(best - reference, 8))
                    .tab(75)
                    .text(list.byPax ? timeIn(pax - reference, 8) : timeIn(pax, 8));
                out.add(line, false);
                reference = list.byPax ? pax : best;
                rs.MoveNext();
            }
        }
    } catch (const std::exception&) {
        // The lists end here; the calling report goes on to end its document.
    }
}

// The layout of one of the four listings.
struct Listing
{
    const char* index = "ClassPax";
    QStringList titles; // the title lines after the page header
    PrintLine heading;
    bool groups = false; // By Class and Raw Times: groups of equal Bump, hyphen lines, place from 1
    bool withTop10 = false;
    // The row line; throws when a value does not fit its column or cannot be read.
    std::function<PrintLine(const EntryFields&, int place, RunTime reference)> row;
    // The reference time a row leaves for the next one.
    std::function<RunTime(const EntryFields&)> reference;
};

QString carCountMark(Recordset* pax, const QString& bump, int place)
{
    int cars = 0;
    try {
        if (pax) {
            pax->Seek(QStringLiteral("="), trimBlanks(bump));
            if (!pax->NoMatch())
                cars = pax->Fields("CarCount").toInt();
        }
    } catch (const std::exception&) {
        cars = 0; // no car count: a blank mark
    }
    return scoring::GotTrophies(place, cars);
}

// The columns By Class and Overall share after the car number: class, bump, driver, car,
// best time, its delta to `reference`, best PAX time.
PrintLine& bestTimeColumns(PrintLine& line, const EntryFields& f, RunTime reference)
{
    const RunTime best = f.bestTime.time();
    return line.tab(11)
        .text(f.cls.text())
        .tab(18)
        .text(f.bump.text())
        .tab(25)
        .text(trimBlanks(f.driver.text()))
        .tab(50)
        .text(trimBlanks(f.carDesc.text()))
        .tab(81)
        .text(timeIn(best, 8))
        .tab(90)
        .text(timeIn(best - reference, 8))
        .tab(99)
        .text(timeIn(f.bestPax.time(), 8));
}

Listing byClassListing()
{
    Listing l;
    l.index = "ClassPax";
    l.titles = {QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("Results sorted by Class"),
                QStringLiteral(" ")};
    l.heading = heading({{1, "Pos"},
                         {6, "Car/Class"},
                         {18, "Bump"},
                         {25, "Driver"},
                         {50, "Car"},
                         {81, "Best"},
                         {90, "Delta"},
                         {99, "Pax"}});
    l.groups = true;
    l.withTop10 = true;
    l.row = [](const EntryFields& f, int place, RunTime reference) {
        PrintLine line;
        line.number(place)
            .text(carCountMark(store::rsPax, f.bump.text(), place))
            .tab(5)
            .text(f.carNumb.text());
        return bestTimeColumns(line, f, reference);
    };
    l.reference = [](const EntryFields& f) { return f.bestTime.time(); };
    return l;
}

Listing overallListing()
{
    Listing l;
    l.index = "BestTime";
    l.titles = {QStringLiteral("Results sorted by best time"), QStringLiteral(" ")};
    l.heading = byClassListing().heading;
    l.groups = false;
    l.withTop10 = true;
    l.row = [](const EntryFields& f, int place, RunTime reference) {
        PrintLine line;
        line.text(QString::number(place)).tab(6).text(f.carNumb.text());
        return bestTimeColumns(line, f, reference);
    };
    l.reference = [](const EntryFields& f) { return f.bestTime.time(); };
    return l;
}

Listing paxListing()
{
    Listing l;
    l.index = "BestPax";
    l.titles = {QStringLiteral("Results sorted by Pax time"), QStringLiteral(" ")};
    l.heading = heading({{1, "Pos"},
                         {6, "Car/Class"},
                         {17, "Bump"},
                         {25, "Driver"},
                         {47, "Car"},
                         {72, "Best"},
                         {83, "Pax"},
                         {91, "Delta"}});
    l.groups = false;
    l.withTop10 = false;
    l.row = [](const EntryFields& f, int place, RunTime reference) {
        const RunTime pax = f.bestPax.time();
        PrintLine line;
        line.number(place)
            .tab(6)
            .text(f.carNumb.text())
            .tab(11)
            .text(f.cls.text())
            .tab(17)
            .text(f.bump.text())
            .tab(23)
            .text(trimBlanks(f.driver.text()))
            .tab(44)
            .text(trimBlanks(f.carDesc.text()))
            .tab(69)
            .text(timeIn(f.bestTime.time(), 8))
            .tab(79)
            .text(timeIn(pax, 8))
            .tab(89)
            .text(timeIn(pax - reference, 8));
        return line;
    };
    l.reference = [](const EntryFields& f) { return f.bestPax.time(); };
    return l;
}

Listing rawTimesListing(Recordset& rs)
{
    Listing l;
    l.index = "ClassPax";
    l.titles = {QStringLiteral("Results sorted by Class and Best time within class"),
                QStringLiteral(" ")};
    l.heading = heading({{1, "Pos"},
                         {5, "Car/Class"},
                         {18, "Bump"},
                         {24, "Driver"},
                         {42, "Car"},
                         {68, "Run 1"},
                         {80, "Run 2"},
                         {92, "Run 3"},
                         {104, "Run 4"},
                         {116, "Run 5"},
                         {128, "Run 6"}});
    l.groups = true;
    l.withTop10 = false;
    // The run columns, bound once.
    struct Run
    {
        Field time, cones;
        int timeColumn, conesColumn;
    };
    auto runs = std::make_shared<std::vector<Run>>();
    const int timeColumns[] = {66, 77, 89, 101, 113, 125};
    for (std::size_t i = 0; i < store::kRunCount; ++i) {
        runs->push_back(Run{rs.Fields(store::kTimeColumns[i]), rs.Fields(store::kConeColumns[i]),
                            timeColumns[i], timeColumns[i] + 7});
    }
    l.row = [runs](const EntryFields& f, int place, RunTime) {
        PrintLine line;
        line.number(place)
            .tab(5)
            .text(f.carNumb.text())
            .tab(10)
            .text(f.cls.text())
            .tab(16)
            .text(f.bump.text())
            .tab(22)
            .text(trimBlanks(f.driver.text().left(20)))
            .tab(44)
            .text(trimBlanks(f.carDesc.text()));
        for (const Run& run : *runs) {
            line.tab(run.timeColumn)
                .text(timeIn(run.time.time(), 7))
                .tab(run.conesColumn)
                .text(leftAligned(QStringLiteral("(%1)").arg(run.cones.toInt()), 4));
        }
        return line;
    };
    l.reference = [](const EntryFields& f) { return f.bestTime.time(); };
    return l;
}

// The walk shared by the four listings. A step that fails is passed over. A row whose line
// cannot be built is left out as if it were not there: it takes no place, and the next row's
// delta is taken from the car printed above it.
void listRows(Recordset& rs, const Listing& listing, Lines& out)
{
    const EntryFields f(rs);
    QString group;
    RunTime reference;
    int place = 1;
    bool groupStart = true; // the next printed row is the first of its group
    try {
        group = f.bump.text();
    } catch (const std::exception&) {
    }
    for (; !rs.Eof(); rs.MoveNext()) {
        try {
            if (listing.groups) {
                const QString bump = f.bump.text();
                if (bump != group) {
                    out.add(PrintLine(kHyphens), false);
                    group = bump;
                    place = 1;
                    groupStart = true;
                }
            }
            if (groupStart)
                reference = listing.reference(f);
            out.add(listing.row(f, place, reference), false);
            reference = listing.reference(f);
            ++place;
            groupStart = false;
        } catch (const std::exception&) {
            // Left out; the walk goes on with the next row.
        }
    }
}

} // namespace

ReportDocument buildReport(Report report, const ReportHeader& header)
{
    ReportDocument document;
    Recordset* rs = store::rsEntries;
    if (!rs)
        return document;

    if (report != Report::QuickStats)
        document.classesNotFound = scoring::ClassCount();

    Lines out;
    try {
        Listing listing;
        switch (report) {
        case Report::ByClass:
            listing = byClassListing();
            break;
        case Report::Overall:
            listing = overallListing();
            break;
        case Report::PaxOverall:
            listing = paxListing();
            break;
        case Report::RawTimes:
            listing = rawTimesListing(*rs);
            break;
        case Report::QuickStats:
            break; // only the order's first row is looked at
        }
        rs->Index(QString::fromLatin1(listing.index));
        rs->MoveFirst();
        if (rs->Eof())
            return document;
        document.printable = true;

        if (report == Report::QuickStats) {
            PrintTop10(*rs, out);
        } else {
            PrintReportHeader(out, header);
            for (const QString& title : std::as_const(listing.titles))
                out.text(title, true);
            out.add(listing.heading, true);
            if (report == Report::ByClass && store::rsPax) {
                try {
                    store::rsPax->Index(QStringLiteral("class"));
                } catch (const std::exception&) {
                }
            }
            try {
                listRows(*rs, listing, out);
            } catch (const std::exception&) {
                // A cursor that cannot move on ends the listing; the rest still follows.
            }
            if (listing.withTop10)
                PrintTop10(*rs, out);
        }
    } catch (const std::exception&) {
        // The order cannot be read at all: nothing to print, unless lines were made already.
        if (!document.printable)
            return document;
    }
    document.lines = out.take();
    return document;
}

QStringList printReport(PrinterDevice& printer, const ReportDocument& document)
{
    if (!document.printable)
        return {};
    return printDocument(printer, DocumentSetup{1, QStringLiteral("Courier New"), 8},
                         document.lines);
}

std::optional<Report> reportFromName(const QString& name)
{
    for (Report r : {Report::ByClass, Report::Overall, Report::PaxOverall, Report::RawTimes,
                     Report::QuickStats}) {
        if (reportName(r) == name)
            return r;
    }
    return std::nullopt;
}

QString reportName(Report report)
{
    switch (report) {
    case Report::ByClass:
        return QStringLiteral("by-class");
    case Report::Overall:
        return QStringLiteral("overall");
    case Report::PaxOverall:
        return QStringLiteral("pax");
    case Report::RawTimes:
        return QStringLiteral("raw-times");
    case Report::QuickStats:
        return QStringLiteral("quick-stats");
    }
    return {};
}

QString longDate(const QDateTime& moment)
{
    return QLocale::system().toString(moment.date(), QLocale::LongFormat);
}

QString longTime(const QDateTime& moment)
{
    return QLocale::system().toString(moment.time(), QLocale::LongFormat);
}

} // namespace results
