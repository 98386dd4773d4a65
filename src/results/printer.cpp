#include "results/printer.h"

#include "results/printer_qt.h"

namespace results {

namespace {

PrinterDevice*& installedPrinter()
{
    static PrinterDevice* device = nullptr;
    return device;
}

} // namespace

PrinterDevice& printer()
{
    if (PrinterDevice* d = installedPrinter())
        return *d;
    // Printer state (font, copies) carries over between documents, so the run keeps one.
    static QtPrinter defaultDevice;
    return defaultDevice;
}

PrinterDevice* setPrinter(PrinterDevice* device)
{
    PrinterDevice* previous = installedPrinter();
    installedPrinter() = device;
    return previous;
}

} // namespace results
