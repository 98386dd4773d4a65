#include "results/print_document.h"

#include "results/printer_device.h"

#include <functional>

namespace results {

QStringList printDocument(PrinterDevice& printer, const DocumentSetup& setup,
                          const QList<ReportLine>& lines)
{
    QStringList failures;
    // Each step on its own: a refused one is noted and the next one goes on.
    const auto step = [&failures](const std::function<void()>& operation) {
        try {
            operation();
        } catch (const PrinterError& error) {
            failures.append(error.message());
        }
    };
    step([&] { printer.setPrintQuality(300); });
    step([&] { printer.setColorMode(setup.colorMode); });
    step([&] { printer.setCopies(1); });
    step([&] { printer.setFontName(setup.fontName); });
    if (setup.fontSize)
        step([&] { printer.setFontSize(*setup.fontSize); });
    bool first = true;
    bool bold = false;
    for (const ReportLine& line : lines) {
        if (first || line.bold != bold) {
            first = false;
            bold = line.bold;
            step([&] { printer.setFontBold(bold); });
        }
        step([&] { printer.printLine(line.text); });
    }
    step([&] { printer.endDoc(); });
    return failures;
}

} // namespace results
