#pragma once

#include <QFont>
#include <QString>

namespace results {

// The face a printed line is set in. Reports line their columns up by character cells, so the
// face is always fixed-pitch, whatever family the command asked for.
struct PrinterFont
{
    QFont font; // at the requested size and weight, kerning off
    // > 0 when the requested family names a pitch ("Courier 16.67 Pitch"): the cells are
    // condensed to this many characters per inch where the face is wider.
    double charactersPerInch = 0;
    // The requested family did not resolve to a fixed-pitch face and another was put in.
    bool substituted = false;
};

// Resolves a requested family: kept when fontconfig gives a fixed-pitch face for it ("Courier
// New" gives Liberation Mono), otherwise replaced by the first fixed-pitch face among Liberation
// Mono, DejaVu Sans Mono and the system's fixed font.
PrinterFont resolvePrinterFont(const QString& family, double pointSize, bool bold);

} // namespace results
