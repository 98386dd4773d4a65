/*
 * Sends a document to the printer as a fixed sequence of settings, output and end. Each call goes
 * through step, which turns a PrinterError into an entry of the returned list; an exception of
 * another type is not caught and ends the sequence.
 */
#include "results/print_document.h"

#include "results/printer_device.h"

#include <functional>

namespace results {

namespace {

// Runs one printer operation; a refused one is noted in `failures` and the command goes on.
void step(QStringList& failures, const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const PrinterError& error) {
        failures.append(error.message());
    }
}

} // namespace

QStringList printDocument(PrinterDevice& printer, const DocumentSetup& setup,
                          const QList<ReportLine>& lines)
{
    QStringList failures;
    step(failures, [&] { printer.setPrintQuality(300); });
    step(failures, [&] { printer.setColorMode(setup.colorMode); });
    step(failures, [&] { printer.setCopies(1); });
    step(failures, [&] { printer.setFontName(setup.fontName); });
    if (setup.fontSize)
        step(failures, [&] { printer.setFontSize(*setup.fontSize); });
    bool first = true;
    bool bold = false;
    for (const ReportLine& line : lines) {
        // The printer keeps its weight between documents, so the first line sets it in any case.
        // After that only a change does: bold, regular, regular makes two calls.
        if (first || line.bold != bold) {
            first = false;
            bold = line.bold;
            step(failures, [&] { printer.setFontBold(bold); });
        }
        step(failures, [&] { printer.printLine(line.text); });
    }
    step(failures, [&] { printer.endDoc(); });
    return failures;
}

QStringList printPicture(PrinterDevice& printer, const QImage& picture)
{
    QStringList failures;
    step(failures, [&] { printer.printImage(picture); });
    step(failures, [&] { printer.endDoc(); });
    return failures;
}

} // namespace results
