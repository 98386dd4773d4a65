#pragma once

#include "results/print_document.h"

#include <QList>
#include <QString>

namespace results {
class PrinterDevice;
}

namespace registration {

// The three lists of the event's entries that registration prints: the two worker lists, each
// line starting with a rule to tick by hand when the driver has worked, and the list with a
// blank line under each car, room to write in by hand as a backup.
enum class EntryList {
    WorkersByCar,   // by car number, then class
    WorkersByClass, // by PAX class
    DoubleSpaced,   // by car number, then class; a blank line after each car
};

// A list as it will be printed.
struct EntryListDocument
{
    // Every list is set in "Courier 16.67 Pitch" (the printer puts in a fixed-pitch face of
    // that pitch where it has none), monochrome, at 8 points.
    results::DocumentSetup setup;
    QList<results::ReportLine> lines; // the heading bold, the rest regular
    int count = 0;                    // the entry lines, as the closing line gives it
    // False when the event has no entries: nothing is printed, not even the heading.
    bool printable = false;
};

// The lines of a list over the shared Entries cursor (store::rsEntries), the rows as they stand,
// no-shows included: a heading; one line per entry (car number as stored, class as stored,
// driver and car trimmed); a rule of 30 dashes and "Entries = " with the count. A name longer
// than its column pushes the car onto the next line at the car's column. A row that cannot be
// read is left out and not counted. The cursor is left at the end of the list's index.
EntryListDocument buildEntryList(EntryList list);

// Prints a built list on `printer` as one document. A step the printer refuses is skipped and
// the rest goes on; returns the printer's refusals. Nothing is printed for a list that is not
// printable.
QStringList printEntryList(results::PrinterDevice& printer, const EntryListDocument& document);

} // namespace registration
