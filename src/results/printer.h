#pragma once

#include "results/printer_device.h"

namespace results {

// The one printer every printing command of the run uses. Until one is installed it is a
// QtPrinter on the system's default printer (PDF files where there is none), made on first use.
PrinterDevice& printer();
// Installs `device` (not owned; nullptr goes back to the default one). Returns the previous one.
PrinterDevice* setPrinter(PrinterDevice* device);

} // namespace results
