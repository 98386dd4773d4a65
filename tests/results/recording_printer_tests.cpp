/*
 * Checks the printer that keeps its output in memory, the value rules of the printer settings, and
 * the exchange of the printer in use. The recorder offers two views of the same calls: a flat log
 * of operations in order, with refused ones marked, and a list of documents holding lines and
 * pictures with the settings in force. A document begins with the first output that succeeds and
 * closes with endDoc, so settings alone leave none behind. Injected failures throw, and the tests
 * then look at both views to see what remained.
 */
#include "results/recording_printer.h"

#include "results/printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

using results::PrinterError;
using results::PrinterSettings;
using results::RecordedLine;
using results::RecordingPrinter;
using ::testing::ElementsAre;

namespace {

// The way a report starts: settings, a bold heading, regular rows.
void printSmallReport(RecordingPrinter& printer)
{
    // Settings come first because each recorded line keeps the font that is in force at the moment
    // it is printed.
    printer.setPrintQuality(300);
    printer.setColorMode(1);
    printer.setCopies(1);
    printer.setFontName(QStringLiteral("Courier New"));
    printer.setFontSize(8);
    printer.setFontBold(true);
    printer.printLine(QStringLiteral("Pos  Car/Class"));
    printer.setFontBold(false);
    printer.printLine(QStringLiteral(" 1 t  12 STS"));
    printer.endDoc();
}

} // namespace

TEST(RecordingPrinter, KeepsDocumentsLinesAndFontStates)
{
    RecordingPrinter printer;
    QStringList printed;
    QObject::connect(&printer, &RecordingPrinter::documentPrinted,
                     [&](const QString& where) { printed.append(where); });
    printSmallReport(printer);
    // Settings belong to the printer: the second document inherits them.
    printer.setFontName(QStringLiteral("Courier 16.67 Pitch"));
    // No weight is set before this line: it is regular because the first report switched bold off
    // before its last row.
    printer.printLine(QStringLiteral("Worked"));
    EXPECT_TRUE(printer.hasOpenDocument());
    printer.endDoc();

    ASSERT_EQ(printer.documents().size(), 2);
    const auto& first = printer.documents().at(0);
    EXPECT_TRUE(first.ended);
    EXPECT_FALSE(first.failed);
    // Weight belongs to the line and not to the document, so one document holds a bold heading and
    // a regular row.
    EXPECT_THAT(first.lines, ElementsAre(RecordedLine{"Pos  Car/Class", "Courier New", 8, true},
                                         RecordedLine{" 1 t  12 STS", "Courier New", 8, false}));
    EXPECT_EQ(first.settings.printQuality, 300);
    EXPECT_EQ(first.settings.colorMode, 1);
    EXPECT_EQ(first.settings.copies, 1);

    const auto& second = printer.documents().at(1);
    EXPECT_THAT(second.lines, ElementsAre(RecordedLine{"Worked", "Courier 16.67 Pitch", 8, false}));
    EXPECT_EQ(second.settings.printQuality, 300);
    EXPECT_EQ(printed.count(), 2);
    EXPECT_FALSE(printer.hasOpenDocument());

    EXPECT_THAT(printer.operations(),
                ElementsAre("PrintQuality 300", "ColorMode 1", "Copies 1", "FontName Courier New",
                            "FontSize 8", "FontBold on", "Print Pos  Car/Class", "FontBold off",
                            "Print  1 t  12 STS", "EndDoc", "FontName Courier 16.67 Pitch",
                            "Print Worked", "EndDoc"));
}

TEST(RecordingPrinter, SettingsAndEndDocAloneBeginNoDocument)
{
    RecordingPrinter printer;
    printer.setFontBold(true);
    printer.endDoc();
    // The repeated call shows that ending nothing leaves no trace for the next endDoc to trip
    // over.
    printer.endDoc();
    EXPECT_TRUE(printer.documents().isEmpty());
    EXPECT_FALSE(printer.hasOpenDocument());
}

TEST(RecordingPrinter, ImagesAreRecordedWhereTheyFall)
{
    RecordingPrinter printer;
    printer.printLine(QStringLiteral("before"));
    printer.printImage(QImage(64, 48, QImage::Format_RGB32));
    printer.endDoc();
    ASSERT_EQ(printer.documents().size(), 1);
    ASSERT_EQ(printer.documents().at(0).images.size(), 1);
    EXPECT_EQ(printer.documents().at(0).images.at(0).size, QSize(64, 48));
    // The value counts the lines printed ahead of the picture, here the single "before".
    EXPECT_EQ(printer.documents().at(0).images.at(0).atLine, 1);

    EXPECT_THROW(printer.printImage(QImage()), PrinterError);
    EXPECT_FALSE(printer.hasOpenDocument());
}

TEST(RecordingPrinter, InjectedFailuresHaveNoEffectAndLeaveThePrinterUsable)
{
    RecordingPrinter printer;
    printer.setFontSize(8);
    // The count covers operations of different kinds: the font size takes the first failure and
    // the lost line the second, so the line after that prints.
    printer.failNextOperations(2, QStringLiteral("Printer jammed."));
    try {
        printer.setFontSize(12);
        FAIL() << "no failure";
    } catch (const PrinterError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Printer jammed."));
    }
    // A failing first line begins no document.
    EXPECT_THROW(printer.printLine(QStringLiteral("lost")), PrinterError);
    EXPECT_FALSE(printer.hasOpenDocument());
    // The refused 12 has not replaced the 8 set earlier.
    EXPECT_EQ(printer.settings().fontSize, 8);

    printer.printLine(QStringLiteral("kept"));
    printer.failNextOperations(1);
    EXPECT_THROW(printer.endDoc(), PrinterError);
    // The failed hand-over ends the document; the next line begins a fresh one.
    EXPECT_FALSE(printer.hasOpenDocument());
    printer.printLine(QStringLiteral("next"));
    printer.endDoc();

    // The lost line opened no document, so there are two and not three. The one whose hand-over
    // failed is kept with its line and marked as failed.
    ASSERT_EQ(printer.documents().size(), 2);
    EXPECT_TRUE(printer.documents().at(0).failed);
    EXPECT_THAT(printer.documents().at(0).texts(), ElementsAre("kept"));
    EXPECT_FALSE(printer.documents().at(1).failed);
    EXPECT_THAT(printer.documents().at(1).texts(), ElementsAre("next"));
    // Refused calls stay in the log with a mark, so a test can tell a step that was tried from one
    // that was left out.
    EXPECT_THAT(printer.operations(),
                ElementsAre("FontSize 8", "FontSize 12 [failed]", "Print lost [failed]",
                            "Print kept", "EndDoc [failed]", "Print next", "EndDoc"));
}

TEST(RecordingPrinter, FailAllIsAPrinterThatIsNotThere)
{
    RecordingPrinter printer;
    printer.setFailAll(true);
    EXPECT_THROW(printer.setPrintQuality(300), PrinterError);
    EXPECT_THROW(printer.printLine(QStringLiteral("x")), PrinterError);
    EXPECT_THROW(printer.printLine(QStringLiteral("y")), PrinterError);
    // Throws even though no document is open, unlike the plain endDoc of a working printer, which
    // does nothing in that state.
    EXPECT_THROW(printer.endDoc(), PrinterError);
    EXPECT_TRUE(printer.documents().isEmpty());
    printer.setFailAll(false);
    printer.printLine(QStringLiteral("z"));
    printer.endDoc();
    EXPECT_EQ(printer.documents().size(), 1);
}

// The value rules are shared by every device; a refused value is a failure the caller sees.
TEST(PrinterSettings, RefusedValuesThrowAndKeepTheSetting)
{
    PrinterSettings settings;
    settings.setPrintQuality(300);
    settings.setCopies(2);
    settings.setFontSize(8);
    settings.setColorMode(1);
    // Taken after the valid values, so the comparison at the end shows that no refused call
    // changed a field.
    const PrinterSettings before = settings;

    EXPECT_THROW(settings.setPrintQuality(0), PrinterError);
    EXPECT_THROW(settings.setPrintQuality(-4), PrinterError);
    EXPECT_THROW(settings.setCopies(0), PrinterError);
    EXPECT_THROW(settings.setFontSize(0), PrinterError);
    EXPECT_THROW(settings.setFontSize(-8), PrinterError);
    // Needs a case of its own: comparisons such as "not above zero" written as size <= 0 are false
    // for NaN and would let it through.
    EXPECT_THROW(settings.setFontSize(std::numeric_limits<double>::quiet_NaN()), PrinterError);
    EXPECT_EQ(settings, before);
}

TEST(PrinterSettings, ColourModeTakesOnlyMonochromeOrColour)
{
    struct Case
    {
        int from;
        int set;
        int expected;
    };
    // Only 1 and 2 are accepted. Other values are ignored without an exception, unlike the
    // refusals above, and the mode stays: 2 followed by -1 is still 2.
    const Case cases[] = {{0, 1, 1}, {0, 2, 2}, {1, 0, 1}, {2, 0, 2}, {1, 3, 1}, {2, -1, 2}};
    for (const Case& c : cases) {
        PrinterSettings settings;
        // Written to the field directly, since the setter would not take the 0 that some cases
        // start from.
        settings.colorMode = c.from;
        settings.setColorMode(c.set);
        EXPECT_EQ(settings.colorMode, c.expected) << c.from << " then " << c.set;
    }
}

TEST(PrinterInUse, InstalledDeviceServesEveryCommandUntilRemoved)
{
    results::RecordingPrinter recorder;
    // The former device is kept so that it can be put back. The recorder lives on the stack and
    // must not stay installed after the test.
    results::PrinterDevice* before = results::setPrinter(&recorder);
    results::printer().printLine(QStringLiteral("Top 10"));
    results::printer().endDoc();
    ASSERT_EQ(recorder.documents().size(), 1u);
    EXPECT_EQ(results::setPrinter(before), &recorder);
    // The cast gives both sides the same pointer type. With the recorder taken out, printer() must
    // refer to some other device.
    EXPECT_NE(&results::printer(), static_cast<results::PrinterDevice*>(&recorder));
    EXPECT_EQ(&results::printer(), &results::printer()) << "the run keeps one printer";
}
