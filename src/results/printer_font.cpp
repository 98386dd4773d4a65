/*
 * Finds a fixed-pitch face for a requested family, trying the family itself, then two named faces,
 * then the system's fixed font. The pitch is read from the requested name beforehand, so it holds
 * for a substitute too.
 */
#include "results/printer_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>

namespace results {

namespace {

QFont makeFont(const QString& family, double pointSize, bool bold)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setKerning(false);
    return font;
}

// "Courier 16.67 Pitch" was a printer-resident face; its name carries its pitch.
double pitchInName(const QString& family)
{
    // The pitch must end the name: "Courier 16.67 Pitch" gives 16.67, "Courier New" gives 0.
    static const QRegularExpression pitch(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s+pitch\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pitch.match(family);
    if (!match.hasMatch())
        return 0;
    const double cpi = match.captured(1).toDouble();
    return cpi > 0 ? cpi : 0;
}

} // namespace

PrinterFont resolvePrinterFont(const QString& family, double pointSize, bool bold)
{
    PrinterFont result;
    result.charactersPerInch = pitchInName(family);
    result.font = makeFont(family, pointSize, bold);
    // QFontInfo describes the face the system really matched, whereas QFont only repeats what was
    // asked for.
    if (QFontInfo(result.font).fixedPitch())
        return result;

    result.substituted = true;
    for (const QString& candidate :
         {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")}) {
        QFont font = makeFont(candidate, pointSize, bold);
        if (QFontInfo(font).fixedPitch()) {
            result.font = font;
            return result;
        }
    }
    // Whatever this gives, the lines are still laid out by cells, so columns stay in place.
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family is taken from the system font; size, weight and kerning are set as for the
    // other faces.
    result.font = makeFont(system.family(), pointSize, bold);
    return result;
}

} // namespace results
