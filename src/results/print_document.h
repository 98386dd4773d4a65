#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace results {

class PrinterDevice;

// One printed line and the weight it is printed in.
struct ReportLine
{
    QString text;
    bool bold = false;
    bool operator==(const ReportLine&) const = default;
};

// How a document sets the printer before its first line. Quality (300 dots per inch) and copies
// (one) are the same for every document of the program.
struct DocumentSetup
{
    int colorMode = 1; // 1 monochrome; 0 leaves the printer's mode as it is
    QString fontName;
    std::optional<double> fontSize; // none: the size the printer has
};

// Prints `lines` as one document: the setup, the lines with their weights, the end of the
// document. A step the printer refuses is skipped and the rest goes on; the document is always
// ended. Returns the printer's refusals, one text per refused step, for the command to tell.
QStringList printDocument(PrinterDevice& printer, const DocumentSetup& setup,
                          const QList<ReportLine>& lines);

// Prints a picture (of a window) as one document, a page of its own, the same way: the end of
// the document is tried even when the picture was refused. Returns the printer's refusals.
QStringList printPicture(PrinterDevice& printer, const QImage& picture);

} // namespace results
