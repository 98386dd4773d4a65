#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace results {
class PrinterDevice;
}

namespace tools {

// Prints one document through `print` on the default printer (a PDF in VANTOR_PDF_DIR where
// there is none) or, with `pdf` given, into that PDF file. Returns where it went: the PDF's
// path, or an empty text for the default printer. Throws ToolError when the printer fails or
// the PDF cannot be written.
QString printToDestination(const QString& pdf,
                           const std::function<QStringList(results::PrinterDevice&)>& print);

} // namespace tools
