#include "results/printer_font.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using results::resolvePrinterFont;

TEST(PrinterFont, EveryRequestedFamilyPrintsFixedPitch)
{
    struct Case
    {
        const char* family;
        bool substituted;
        double charactersPerInch;
    };
    // "Courier New" is an alias of Liberation Mono; the other two exist only on old printers.
    const Case cases[] = {
        {"Courier New", false, 0},
        {"Courier 16.67 Pitch", true, 16.67},
        {"MS Serif", true, 0},
    };
    for (const Case& c : cases) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::string(c.family) + (bold ? " bold" : ""));
            const auto resolved = resolvePrinterFont(QString::fromUtf8(c.family), 8, bold);
            const QFontInfo info(resolved.font);
            EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
            EXPECT_EQ(info.bold(), bold);
            EXPECT_DOUBLE_EQ(resolved.font.pointSizeF(), 8);
            EXPECT_EQ(resolved.substituted, c.substituted);
            EXPECT_DOUBLE_EQ(resolved.charactersPerInch, c.charactersPerInch);
            // Fixed pitch in fact, not only in name: wide and narrow letters take one cell.
            const QFontMetricsF metrics(resolved.font);
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char('i')),
                             metrics.horizontalAdvance(QLatin1Char('W')));
        }
    }
}

TEST(PrinterFont, CourierNewIsLiberationMono)
{
    const QFontInfo info(resolvePrinterFont(QStringLiteral("Courier New"), 8, false).font);
    EXPECT_EQ(info.family(), QStringLiteral("Liberation Mono"));
}
