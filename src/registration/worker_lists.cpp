#include "registration/worker_lists.h"

#include "results/print_rules.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <exception>

namespace registration {

namespace {

using results::PrintLine;
using results::ReportLine;

struct Layout
{
    const char* index;
    // Heading: the columns of "Car/Class" (after "Worked" at 1; the double-spaced list starts
    // with it), "Driver" and "Car".
    int carClassHeading, driverHeading, carHeading;
    bool worked;     // the lines start with the rule to tick
    bool blankAfter; // a blank line under each car
};

Layout layoutOf(EntryList list)
{
    switch (list) {
    case EntryList::WorkersByCar:
        return {"carclass", 10, 27, 48, true, false};
    case EntryList::WorkersByClass:
        // Its lines are those of the list by car number, so the heading of "Driver" and "Car"
        // stands two or three columns left of the names below it.
        return {"PaxClass", 10, 24, 45, true, false};
    case EntryList::DoubleSpaced:
        break;
    }
    return {"carclass", 1, 17, 38, false, true};
}

void add(QList<ReportLine>& out, const PrintLine& line, bool bold)
{
    for (const QString& text : line.lines())
        out.append(ReportLine{text, bold});
}

} // namespace

EntryListDocument buildEntryList(EntryList list)
{
    EntryListDocument document;
    // A 16.67-pitch face at 8 points: the car description from column 48 ends at column 77.
    document.setup = {1, QStringLiteral("Courier 16.67 Pitch"), 8};
    store::Recordset* rs = store::rsEntries;
    if (!rs)
        return document;
    const Layout layout = layoutOf(list);
    try {
        rs->Index(QString::fromLatin1(layout.index));
        rs->MoveFirst();
        if (rs->Eof())
            return document;
    } catch (const std::exception&) {
        return document; // the entries cannot be read: nothing to print
    }
    document.printable = true;

    PrintLine heading;
    if (layout.worked)
        heading.text(QStringLiteral("Worked")).tab(layout.carClassHeading);
    heading.text(QStringLiteral("Car/Class"))
        .tab(layout.driverHeading)
        .text(QStringLiteral("Driver"))
        .tab(layout.carHeading)
        .text(QStringLiteral("Car"));
    add(document.lines, heading, true);

    // The entry lines put the class, driver and car at the same columns under both worker
    // headings.
    const int carNumbColumn = layout.worked ? 10 : 1;
    const int classColumn = layout.worked ? 16 : 6;
    const int driverColumn = layout.worked ? 26 : 16;
    const int carColumn = layout.worked ? 48 : 38;
    try {
        store::Field carNumb = rs->Fields("CarNumb");
        store::Field cls = rs->Fields("Class");
        store::Field driver = rs->Fields("Driver");
        store::Field car = rs->Fields("CarDesc");
        for (; !rs->Eof(); rs->MoveNext()) {
            try {
                PrintLine line;
                if (layout.worked)
                    line.text(QStringLiteral("______"));
                line.tab(carNumbColumn)
                    .text(carNumb.text())
                    .tab(classColumn)
                    .text(cls.text())
                    .tab(driverColumn)
                    .text(store::trimBlanks(driver.text()))
                    .tab(carColumn)
                    .text(store::trimBlanks(car.text()));
                add(document.lines, line, false);
                if (layout.blankAfter)
                    add(document.lines, PrintLine::blank(), false);
                ++document.count;
            } catch (const std::exception&) {
                // Left out; the list goes on with the next row.
            }
        }
    } catch (const std::exception&) {
        // A cursor that cannot move on ends the entries; the closing lines still follow.
    }
    add(document.lines, PrintLine(QString(30, QLatin1Char('-'))), false);
    add(document.lines, PrintLine(QStringLiteral("Entries = ")).number(document.count), false);
    return document;
}

QStringList printEntryList(results::PrinterDevice& printer, const EntryListDocument& document)
{
    if (!document.printable)
        return {};
    return results::printDocument(printer, document.setup, document.lines);
}

} // namespace registration
