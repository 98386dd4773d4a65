#pragma once

#include "results/print_document.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace results {

class PrinterDevice;

// The five printed standings of the "Reports" frame.
enum class Report { ByClass, Overall, PaxOverall, RawTimes, QuickStats };

// What the page header shows: the event's name and place and the moment of printing.
struct ReportHeader
{
    QString eventName;
    QString eventLocation;
    QDateTime printedAt;
};

// A report as it will be printed.
struct ReportDocument
{
    QList<ReportLine> lines;
    // Bump classes without a class row, found by the car count refresh (By Class, Overall,
    // Pax Overall, Raw Times); the screen tells the operator "Class not found" for each.
    QStringList classesNotFound;
    // False when the event has no entries: nothing is printed, no document begun.
    bool printable = false;
};

// The lines of a report over the shared Entries cursor (store::rsEntries), with the car counts
// refreshed first (scoring::ClassCount) for every report but Quick Stats. A row whose line
// cannot be built (a value wider than its column) is left out.
ReportDocument buildReport(Report report, const ReportHeader& header);

// Prints a built report on `printer`: the settings (quality 300, monochrome, one copy,
// "Courier New" 8 points), the lines with their weights, the end of the document. A step the
// printer refuses is skipped and the rest goes on; the document is always ended. Nothing is
// printed for a document that is not printable. Returns the printer's failures, one text
// each (the command line prints them; the screen tells them once, tellPrintFailures).
QStringList printReport(PrinterDevice& printer, const ReportDocument& document);

// The command-line names: by-class, overall, pax, raw-times, quick-stats.
std::optional<Report> reportFromName(const QString& name);
QString reportName(Report report);

// The system's long date and long time, as the report header and the web page show them.
QString longDate(const QDateTime& moment);
QString longTime(const QDateTime& moment);

} // namespace results
