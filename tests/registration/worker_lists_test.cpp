// The two worker lists and the double-spaced list of entries, built over the shared Entries
// cursor and printed on the recording printer and, once, into a real PDF.
#include "registration/worker_lists.h"

#include "results/printer_qt.h"
#include "results/recording_printer.h"
#include "store/event_handles.h"
#include "support/event_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

using registration::EntryList;
using results::ReportLine;
using testkit::EntryRow;

namespace {

// A line with each item starting at its 1-based column.
QString lineAt(std::initializer_list<std::pair<int, const char*>> items)
{
    QString line;
    for (const auto& [column, item] : items) {
        line = line.leftJustified(column - 1, QLatin1Char(' '));
        line += QString::fromLatin1(item);
    }
    return line;
}

ReportLine bold(const QString& text)
{
    return ReportLine{text, true};
}
ReportLine regular(const QString& text)
{
    return ReportLine{text, false};
}

std::string show(const QList<ReportLine>& lines)
{
    std::string out;
    for (const ReportLine& line : lines)
        out += (line.bold ? "B|" : " |") + line.text.toStdString() + "|\n";
    return out;
}

const QString kDashes = QString(30, QLatin1Char('-'));

class WorkerListsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void TearDown() override { store::CloseEventDatabase(); }

    // Five cars, added in this order:
    // - 12 (STS) and 7 (STSL, PAX class STS): by car number 7 comes first, by class both are
    //   filed under STS, in the order they were added;
    // - 101: a driver of 25 characters, past the column of "Car" in every list;
    // - 5: a driver of exactly 22 characters, which ends where the car begins;
    // - 33: a no-show (no runs) with blanks around its name and a car description of 30
    //   characters, the widest the list holds (to column 77); car 12 has blanks around its car.
    void openEvent()
    {
        const QString path = dir_.filePath(QStringLiteral("lists.db"));
        testkit::EventFixture(path)
            .pax({{"ES", "0.8"}, {"SM", "0.85"}, {"STS", "0.81"}, {"STSL", "0.81"}})
            .entries(
                {EntryRow("12", "STS", "Ann Lee", " Mazda Miata ").run("51.200", 0),
                 EntryRow("7", "STSL", "Jo Smith", "Honda Civic Si").paxAs("STS").run("55.000", 1),
                 EntryRow("101", "ES", "Christopher Montgomery-Wy", "Mazda MX-5 Miata")
                     .run("50.000", 0),
                 EntryRow("5", "SM", "Abcdefghij Klmnopqrstu", "BMW M3").run("48.0", 0),
                 EntryRow("33", "ES", "  Pat Ray ", "Chevrolet Corvette Z06 Coupe X")})
            .close();
        store::OpenEventDatabase(path);
    }

    QTemporaryDir dir_;
};

TEST_F(WorkerListsTest, EachListLinesUpItsEntries)
{
    openEvent();
    // The entry lines of the two worker lists.
    const QString car5 = lineAt(
        {{1, "______"}, {10, "   5"}, {16, "SM"}, {26, "Abcdefghij Klmnopqrstu"}, {48, "BMW M3"}});
    const QString car7 = lineAt(
        {{1, "______"}, {10, "   7"}, {16, "STSL"}, {26, "Jo Smith"}, {48, "Honda Civic Si"}});
    const QString car12 =
        lineAt({{1, "______"}, {10, "  12"}, {16, "STS"}, {26, "Ann Lee"}, {48, "Mazda Miata"}});
    const QString car33 = lineAt({{1, "______"},
                                  {10, "  33"},
                                  {16, "ES"},
                                  {26, "Pat Ray"},
                                  {48, "Chevrolet Corvette Z06 Coupe X"}});
    const QString car101 =
        lineAt({{1, "______"}, {10, " 101"}, {16, "ES"}, {26, "Christopher Montgomery-Wy"}});
    const QString car101Car = lineAt({{48, "Mazda MX-5 Miata"}});
    const QString closing = QStringLiteral("Entries =  5 ");

    struct Case
    {
        EntryList list;
        QList<ReportLine> lines;
    };
    const Case cases[] = {
        {EntryList::WorkersByCar,
         {bold(lineAt({{1, "Worked"}, {10, "Car/Class"}, {27, "Driver"}, {48, "Car"}})),
          regular(car5), regular(car7), regular(car12), regular(car33), regular(car101),
          regular(car101Car), regular(kDashes), regular(closing)}},
        // Filed by PAX class: ES, SM, then STS with 12 and 7 in the order they were added. The
        // heading stands left of the entry lines, which are those of the list by car number.
        {EntryList::WorkersByClass,
         {bold(lineAt({{1, "Worked"}, {10, "Car/Class"}, {24, "Driver"}, {45, "Car"}})),
          regular(car101), regular(car101Car), regular(car33), regular(car5), regular(car12),
          regular(car7), regular(kDashes), regular(closing)}},
        {EntryList::DoubleSpaced,
         {bold(lineAt({{1, "Car/Class"}, {17, "Driver"}, {38, "Car"}})),
          regular(lineAt({{1, "   5"}, {6, "SM"}, {16, "Abcdefghij Klmnopqrstu"}, {38, "BMW M3"}})),
          regular(" "),
          regular(lineAt({{1, "   7"}, {6, "STSL"}, {16, "Jo Smith"}, {38, "Honda Civic Si"}})),
          regular(" "),
          regular(lineAt({{1, "  12"}, {6, "STS"}, {16, "Ann Lee"}, {38, "Mazda Miata"}})),
          regular(" "),
          regular(lineAt(
              {{1, "  33"}, {6, "ES"}, {16, "Pat Ray"}, {38, "Chevrolet Corvette Z06 Coupe X"}})),
          regular(" "),
          regular(lineAt({{1, " 101"}, {6, "ES"}, {16, "Christopher Montgomery-Wy"}})),
          regular(lineAt({{38, "Mazda MX-5 Miata"}})), regular(" "), regular(kDashes),
          regular(closing)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.list));
        const registration::EntryListDocument document = registration::buildEntryList(c.list);
        EXPECT_TRUE(document.printable);
        EXPECT_EQ(document.count, 5);
        EXPECT_EQ(document.lines, c.lines) << show(document.lines);
    }
    // The widest line ends at column 77.
    EXPECT_EQ(car33.size(), 77);
}

TEST_F(WorkerListsTest, EachListIsOneDocumentInTheSixteenPitchFace)
{
    openEvent();
    for (EntryList list :
         {EntryList::WorkersByCar, EntryList::WorkersByClass, EntryList::DoubleSpaced}) {
        SCOPED_TRACE(int(list));
        results::RecordingPrinter printer;
        const registration::EntryListDocument document = registration::buildEntryList(list);
        EXPECT_TRUE(registration::printEntryList(printer, document).isEmpty());
        ASSERT_EQ(printer.documents().size(), 1);
        const results::RecordedDocument& printed = printer.documents().first();
        EXPECT_TRUE(printed.ended);
        EXPECT_EQ(printed.texts().size(), document.lines.size());
        const QStringList setup = printer.operations().mid(0, 6);
        EXPECT_EQ(setup,
                  (QStringList{"PrintQuality 300", "ColorMode 1", "Copies 1",
                               "FontName Courier 16.67 Pitch", "FontSize 8", "FontBold on"}));
        EXPECT_EQ(printer.operations().at(7), QStringLiteral("FontBold off"));
        EXPECT_EQ(printer.operations().last(), QStringLiteral("EndDoc"));
        for (const results::RecordedLine& line : printed.lines) {
            EXPECT_EQ(line.fontName, QStringLiteral("Courier 16.67 Pitch"));
            EXPECT_DOUBLE_EQ(line.fontSize, 8);
        }
    }
}

TEST_F(WorkerListsTest, NoEntriesPrintNothingAndOneEntryIsCountedInNumberForm)
{
    const QString path = dir_.filePath(QStringLiteral("small.db"));
    testkit::EventFixture(path).pax({{"ES", "0.8"}}).close();
    store::OpenEventDatabase(path);
    for (EntryList list :
         {EntryList::WorkersByCar, EntryList::WorkersByClass, EntryList::DoubleSpaced}) {
        SCOPED_TRACE(int(list));
        const registration::EntryListDocument document = registration::buildEntryList(list);
        EXPECT_FALSE(document.printable);
        EXPECT_TRUE(document.lines.isEmpty());
        results::RecordingPrinter printer;
        EXPECT_TRUE(registration::printEntryList(printer, document).isEmpty());
        EXPECT_TRUE(printer.operations().isEmpty())
            << printer.operations().join('\n').toStdString();
    }
    store::CloseEventDatabase();

    testkit::EventFixture(dir_.filePath(QStringLiteral("one.db")))
        .pax({{"ES", "0.8"}})
        .entry(EntryRow("9", "ES", "Lu Wu", "Fiat 500"))
        .close();
    store::OpenEventDatabase(dir_.filePath(QStringLiteral("one.db")));
    const registration::EntryListDocument document =
        registration::buildEntryList(EntryList::WorkersByCar);
    ASSERT_GE(document.lines.size(), 2);
    EXPECT_EQ(document.count, 1);
    EXPECT_EQ(document.lines.mid(document.lines.size() - 2),
              (QList<ReportLine>{regular(kDashes), regular(QStringLiteral("Entries =  1 "))}));
}

TEST_F(WorkerListsTest, PrinterThatRefusesStepsStillEndsTheDocument)
{
    openEvent();
    const registration::EntryListDocument document =
        registration::buildEntryList(EntryList::DoubleSpaced);
    results::RecordingPrinter printer;
    printer.setFailAll(true, QStringLiteral("No printer is available."));
    const QStringList failures = registration::printEntryList(printer, document);
    // Every step was tried, the end of the document too.
    EXPECT_EQ(failures.size(), printer.operations().size());
    EXPECT_EQ(printer.operations().last(), QStringLiteral("EndDoc [failed]"));
    printer.setFailAll(false);
    EXPECT_TRUE(registration::printEntryList(printer, document).isEmpty());
    ASSERT_EQ(printer.documents().size(), 1);
    EXPECT_EQ(printer.documents().first().lines.size(), document.lines.size());
}

// The worker list by car number as the printer lays it out: the 16.67-pitch cells put every
// item at its column, and the 77 columns fit the page.
TEST_F(WorkerListsTest, WorkerListPrintedToPdfReadsBackColumnForColumn)
{
    openEvent();
    const registration::EntryListDocument document =
        registration::buildEntryList(EntryList::WorkersByCar);
    const bool hadVariable = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
    const QByteArray saved = qgetenv("VANTOR_PDF_DIR");
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(dir_.filePath(QStringLiteral("pdf"))));
    QString pdf;
    {
        results::QtPrinter printer(results::QtPrinter::Output::PdfOnly);
        const QStringList failures = registration::printEntryList(printer, document);
        EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
        pdf = printer.lastDocumentPath();
    }
    if (hadVariable)
        qputenv("VANTOR_PDF_DIR", saved);
    else
        qunsetenv("VANTOR_PDF_DIR");
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext missing: the PDF was not read back";
    QProcess process;
    // One cell of 16.67 characters per inch, in points.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-fixed"),
                   QString::number(72 / 16.67, 'f', 4), pdf, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0);
    QStringList read;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('\f')))
            read.append(line);
        else if (line.startsWith(QLatin1Char('\f')) && !line.trimmed().isEmpty())
            read.append(line.mid(1));
    }
    ASSERT_FALSE(read.isEmpty());
    // The page margin comes before every line alike.
    const qsizetype margin = read.first().indexOf(QStringLiteral("Worked"));
    ASSERT_GE(margin, 0);
    QStringList expected;
    for (const ReportLine& line : document.lines)
        expected.append(QString(margin, QLatin1Char(' ')) + line.text);
    for (QString& line : expected)
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    for (QString& line : read)
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    EXPECT_EQ(read, expected) << read.join('\n').toStdString();
}

} // namespace
