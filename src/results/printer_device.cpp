/*
 * Checks and stores the printer settings, testing each value before assigning it so that a refusal
 * changes nothing.
 */
#include "results/printer_device.h"

#include <cmath>

namespace results {

void PrinterSettings::setPrintQuality(int dpi)
{
    if (dpi <= 0)
        throw PrinterError(QStringLiteral("Invalid print quality: %1 dots per inch.").arg(dpi));
    printQuality = dpi;
}

void PrinterSettings::setColorMode(int mode)
{
    if (mode == 1 || mode == 2)
        colorMode = mode;
}

void PrinterSettings::setCopies(int count)
{
    if (count < 1)
        throw PrinterError(QStringLiteral("Invalid number of copies: %1.").arg(count));
    copies = count;
}

void PrinterSettings::setFontName(const QString& name)
{
    // An unknown family is not an error: the device substitutes a fixed-pitch face.
    fontName = name;
}

void PrinterSettings::setFontSize(double points)
{
    // NaN compares false with both bounds, so without the isfinite test it would be stored as a
    // size. Exactly 1000 is still accepted.
    if (!std::isfinite(points) || points <= 0 || points > 1000)
        throw PrinterError(QStringLiteral("Invalid font size: %1 points.").arg(points));
    fontSize = points;
}

void PrinterSettings::setFontBold(bool bold)
{
    fontBold = bold;
}

} // namespace results
