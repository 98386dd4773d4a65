// The printed standings reports.
//
// Expected files: tests/fixtures/reports/<report name>.txt hold the lines of each report over
// the shared results event (testkit::writeResultsEvent), one printed line per file line:
//
//   B|text|    a bold line
//    |text|    a regular line
//
// The closing "|" marks the end of the text, so trailing blanks stay visible. Lines starting
// with "#" are comments. In the page header, {eventName}, {eventLocation}, {longDate} and
// {longTime} stand for the header's values; the test puts in what longDate()/longTime() give
// for the header's moment, so the files do not depend on the locale.
#include "results/printer_qt.h"
#include "results/recording_printer.h"
#include "results/reports.h"
#include "store/event_handles.h"
#include "support/event_fixture.h"
#include "support/results_event.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using results::Report;
using results::ReportDocument;
using results::ReportHeader;
using results::ReportLine;

namespace {

// The moment is fixed and not taken from the clock, so the built report and the expected text
// carry the same date and time on each run.
const ReportHeader kHeader{QStringLiteral("Spring Points 3"), QStringLiteral("Lot B & C"),
                           QDateTime(QDate(2024, 5, 18), QTime(14, 3, 9))};

// When error is not empty, lines holds just what was read before the fault, so the caller has to
// look at error first.
struct ExpectedFile
{
    QList<ReportLine> lines;
    QString error;
};

ExpectedFile readExpected(const QString& name, const ReportHeader& header)
{
    ExpectedFile result;
    QFile file(QStringLiteral(VANTOR_FIXTURES_DIR "/reports/%1.txt").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot read ") + file.fileName();
        return result;
    }
    int number = 0;
    // Latin-1 turns each byte into one character, so no byte sequence is invalid. Splitting at the
    // line feed leaves a carriage return behind in files with Windows line ends, which is cut off
    // below.
    for (QString line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        // Counted before blank and comment lines are skipped, so an error names the line an editor
        // shows.
        ++number;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The shortest valid line is "B||", a bold line with no text. The length is tested first
        // because at() needs existing positions, and because "B|" would otherwise pass with one
        // bar serving as both opening and closing mark.
        if (line.size() < 3 || (line.at(0) != QLatin1Char('B') && line.at(0) != QLatin1Char(' ')) ||
            line.at(1) != QLatin1Char('|') || !line.endsWith(QLatin1Char('|'))) {
            result.error = QStringLiteral("%1.txt line %2 is malformed").arg(name).arg(number);
            return result;
        }
        // Drops the weight, the opening bar and the closing bar: "B|Pos|" has 6 characters, so 3
        // are taken from position 2, which gives "Pos".
        QString text = line.mid(2, line.size() - 3);
        text.replace(QStringLiteral("{eventName}"), header.eventName)
            .replace(QStringLiteral("{eventLocation}"), header.eventLocation)
            .replace(QStringLiteral("{longDate}"), results::longDate(header.printedAt))
            .replace(QStringLiteral("{longTime}"), results::longTime(header.printedAt));
        result.lines.append(ReportLine{text, line.at(0) == QLatin1Char('B')});
    }
    return result;
}

// A line with each word starting at its 1-based column.
QString lineAt(std::initializer_list<std::pair<int, const char*>> words)
{
    QString line;
    for (const auto& [column, word] : words) {
        // Pads up to the column but does not cut: after a mark in column 4, a word for column 8
        // gets three blanks. A line already longer stays as it is, and the word is appended to it.
        line = line.leftJustified(column - 1, QLatin1Char(' '));
        line += QString::fromLatin1(word);
    }
    return line;
}

// Writes the lines in the form of the expected files, so a failed comparison can be held directly
// against the file.
std::string show(const QList<ReportLine>& lines)
{
    std::string out;
    for (const ReportLine& line : lines)
        out += (line.bold ? "B|" : " |") + line.text.toStdString() + "|\n";
    return out;
}

// The tests on an empty and on a missing event loop over this list; a report that is not entered
// here goes unchecked there.
const Report kAll[] = {Report::ByClass, Report::Overall, Report::PaxOverall, Report::RawTimes,
                       Report::QuickStats};

class ReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("results.db"));
    }
    // The open event is shared state outside the fixture. It is closed after each test so that the
    // next one starts without it, and before the temporary directory is removed.
    void TearDown() override { store::CloseEventDatabase(); }

    // The file is written completely before the store opens it. Tests that need other data write
    // their own event and call the store themselves.
    void openResultsEvent()
    {
        testkit::writeResultsEvent(path_);
        store::OpenEventDatabase(path_);
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(ReportsTest, EachReportMatchesItsExpectedFile)
{
    openResultsEvent();
    struct Case
    {
        Report report;
        QStringList classesNotFound;
        const char* lastIndex; // where the shared cursor is left
    };
    const QStringList lad{QStringLiteral("LAD")};
    const Case cases[] = {
        {Report::ByClass, lad, "BestPax"},    {Report::Overall, lad, "BestPax"},
        {Report::PaxOverall, lad, "BestPax"}, {Report::RawTimes, lad, "ClassPax"},
        {Report::QuickStats, {}, "BestPax"},
    };
    // The reports run one after another on the same open event, so each starts with the cursor
    // where the one before left it. The index checked at the end of a round is also the starting
    // state of the next.
    for (const Case& c : cases) {
        const QString name = results::reportName(c.report);
        SCOPED_TRACE(name.toStdString());
        const ExpectedFile expected = readExpected(name, kHeader);
        // Stops here on a missing or malformed file, which would otherwise show up as a confusing
        // difference between the lines.
        ASSERT_TRUE(expected.error.isEmpty()) << expected.error.toStdString();
        const ReportDocument document = results::buildReport(c.report, kHeader);
        EXPECT_TRUE(document.printable);
        EXPECT_EQ(document.classesNotFound, c.classesNotFound);
        // Compared twice: as text for a message that can be read, then as objects for the exact
        // content.
        EXPECT_EQ(show(document.lines), show(expected.lines));
        EXPECT_EQ(document.lines, expected.lines);
        // Both sides are lowered, so the letter case of an index name does not count.
        EXPECT_EQ(store::rsEntries->Index().toLower(), QString::fromLatin1(c.lastIndex).toLower());
    }
}

TEST_F(ReportsTest, CarCountsAreRefreshedBeforeEveryReportButQuickStats)
{
    // The fixture's class rows hold a car count of 0; only the refresh gives SS its 3 cars
    // (and so its trophy mark in By Class).
    openResultsEvent();
    // Goes first, while the stored count is still 0. After another report the refreshed count
    // would already be in the file, and it could not be told whether this one had refreshed it.
    results::buildReport(Report::QuickStats, kHeader);
    EXPECT_EQ(testkit::EventFixture::carCount(path_, QStringLiteral("SS")), 0);
    results::buildReport(Report::PaxOverall, kHeader);
    EXPECT_EQ(testkit::EventFixture::carCount(path_, QStringLiteral("SS")), 3);
    EXPECT_EQ(testkit::EventFixture::carCount(path_, QStringLiteral("NOV")), 2);
}

TEST_F(ReportsTest, AnEmptyEventPrintsNothing)
{
    testkit::EventFixture event(path_);
    // The event has a class but no entries, so a class list alone does not make a report
    // printable.
    event.pax(
        {testkit::PaxRow(QStringLiteral("SS"), QStringLiteral("0.822"), QStringLiteral("D"))});
    // The fixture lets go of the file before the store opens it.
    event.close();
    store::OpenEventDatabase(path_);
    // One recorder serves the whole loop, so the check after it shows that no report sent
    // anything, not even a setting.
    results::RecordingPrinter printer;
    for (Report report : kAll) {
        SCOPED_TRACE(results::reportName(report).toStdString());
        const ReportDocument document = results::buildReport(report, kHeader);
        EXPECT_FALSE(document.printable);
        EXPECT_TRUE(document.lines.isEmpty());
        EXPECT_TRUE(results::printReport(printer, document).isEmpty());
    }
    EXPECT_TRUE(printer.operations().isEmpty()) << printer.operations().join('\n').toStdString();
    EXPECT_TRUE(printer.documents().isEmpty());
}

TEST_F(ReportsTest, WithoutAnOpenEventNothingIsPrintable)
{
    // Nothing has been opened in this test; the call makes sure of the starting state and shows
    // that closing without an open event is accepted.
    store::CloseEventDatabase();
    for (Report report : kAll)
        EXPECT_FALSE(results::buildReport(report, kHeader).printable);
}

TEST_F(ReportsTest, ARowThatDoesNotFitIsLeftOutAndTheTopTenListsEndThere)
{
    // Car 1 carries a best time too wide for its column (garbled data): By Class leaves it out
    // without using up a place, and the next car's delta is taken from the car above it.
    testkit::EventFixture event(path_);
    event.pax({testkit::PaxRow(QStringLiteral("X"), QStringLiteral("1"), QStringLiteral("D"))});
    // The second value of best() orders the class list: 30, 40, 41 puts WIDE first, then TWO, then
    // THREE. The first value orders the raw list: 44, 45, 12345.678 puts THREE first and WIDE
    // last.
    event.entries({
        testkit::EntryRow(QStringLiteral("1"), QStringLiteral("X"), QStringLiteral("WIDE"))
            .inGroup(QStringLiteral("D"))
            .best(QStringLiteral("12345.678"), QStringLiteral("30")),
        testkit::EntryRow(QStringLiteral("2"), QStringLiteral("X"), QStringLiteral("TWO"))
            .inGroup(QStringLiteral("D"))
            .best(QStringLiteral("45"), QStringLiteral("40")),
        testkit::EntryRow(QStringLiteral("3"), QStringLiteral("X"), QStringLiteral("THREE"))
            .inGroup(QStringLiteral("D"))
            .best(QStringLiteral("44"), QStringLiteral("41")),
    });
    event.close();
    store::OpenEventDatabase(path_);

    const ReportDocument document = results::buildReport(Report::ByClass, kHeader);
    ASSERT_TRUE(document.printable);
    QStringList texts;
    for (const ReportLine& line : document.lines)
        texts << line.text;
    // Looks for the column heading instead of counting header lines, so the check does not depend
    // on how many lines stand above it.
    qsizetype heading = 0;
    while (heading < texts.size() &&
           !texts.at(heading).startsWith(QStringLiteral("Pos  Car/Class")))
        ++heading;
    // Reading the second row at heading + 2 needs at least heading + 3 lines. A heading that was
    // not found leaves the index at the list's size, which fails here as well.
    ASSERT_GE(texts.size(), heading + 3) << texts.join(QLatin1Char('\n')).toStdString();
    // Car 2 takes place 1 and a delta of zero, as if no car stood before it.
    EXPECT_EQ(texts.at(heading + 1), lineAt({{2, "1"},
                                             {4, "t"},
                                             {8, "2"},
                                             {11, "X"},
                                             {18, "X"},
                                             {25, "TWO"},
                                             {83, "45.000"},
                                             {93, "0.000"},
                                             {101, "40.000"}}));
    // The delta is 44.000 - 45.000 = -1.000, negative because the order follows the other time.
    // The sign takes column 92, so the digits stay under those of the row above.
    EXPECT_EQ(texts.at(heading + 2), lineAt({{2, "2"},
                                             {8, "3"},
                                             {11, "X"},
                                             {18, "X"},
                                             {25, "THREE"},
                                             {83, "44.000"},
                                             {92, "-1.000"},
                                             {101, "41.000"}}));
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("WIDE")));
    // The raw list reaches the wide car (last by best time) and ends; no PAX list follows.
    EXPECT_EQ(texts.last(), lineAt({{2, "2"},
                                    {9, "2"},
                                    {11, "X"},
                                    {16, "TWO"},
                                    {57, "45.000"},
                                    {68, "1.000"},
                                    {77, "40.000"}}));
    // Shows that the raw list was begun, so the missing second list comes from the row that did
    // not fit.
    EXPECT_TRUE(texts.contains(QStringLiteral("Top 10 Drivers by Raw Time")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Top 10 Drivers by Pax Time")));
}

TEST_F(ReportsTest, ReportNamesRoundTrip)
{
    const std::pair<Report, const char*> names[] = {{Report::ByClass, "by-class"},
                                                    {Report::Overall, "overall"},
                                                    {Report::PaxOverall, "pax"},
                                                    {Report::RawTimes, "raw-times"},
                                                    {Report::QuickStats, "quick-stats"}};
    // Both directions are checked with the same pair, so a name that is written can also be read.
    for (const auto& [report, name] : names) {
        EXPECT_EQ(results::reportName(report), QString::fromLatin1(name));
        EXPECT_EQ(results::reportFromName(QString::fromLatin1(name)), report);
    }
    // A name has to match exactly: the empty name, a missing hyphen, capitals, a shortened name
    // and a leading blank are all refused.
    for (const char* bad : {"", "byclass", "By-Class", "raw", " pax"})
        EXPECT_FALSE(results::reportFromName(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST_F(ReportsTest, PrintingSetsThePrinterAndSwitchesTheWeightWithTheLines)
{
    openResultsEvent();
    for (Report report : {Report::ByClass, Report::QuickStats}) {
        SCOPED_TRACE(results::reportName(report).toStdString());
        const ReportDocument document = results::buildReport(report, kHeader);
        results::RecordingPrinter printer;
        EXPECT_TRUE(results::printReport(printer, document).isEmpty());

        // The calls the printer sees, built from the document: settings, a weight switch
        // wherever the weight changes (and before the first line), the lines, the end.
        QStringList expected{"PrintQuality 300", "ColorMode 1", "Copies 1", "FontName Courier New",
                             "FontSize 8"};
        // Empty at first and so unequal to both true and false, which puts a weight switch before
        // the first line whatever its weight is.
        std::optional<bool> bold;
        for (const ReportLine& line : document.lines) {
            if (bold != line.bold)
                expected << (line.bold ? "FontBold on" : "FontBold off");
            bold = line.bold;
            expected << QStringLiteral("Print ") + line.text;
        }
        expected << "EndDoc";
        EXPECT_EQ(printer.operations(), expected);
        // Guards the comparison itself: a document printed in bold throughout would match without
        // testing a switch back.
        EXPECT_GE(printer.operations().count(QStringLiteral("FontBold off")), 1);

        ASSERT_EQ(printer.documents().size(), 1);
        const results::RecordedDocument& printed = printer.documents().first();
        EXPECT_TRUE(printed.ended);
        EXPECT_FALSE(printed.failed);
        // The loop reads both lists by the same index, so equal length must be certain first.
        ASSERT_EQ(printed.lines.size(), document.lines.size());
        for (qsizetype i = 0; i < printed.lines.size(); ++i) {
            EXPECT_EQ(printed.lines.at(i).text, document.lines.at(i).text);
            EXPECT_EQ(printed.lines.at(i).bold, document.lines.at(i).bold) << i;
            EXPECT_EQ(printed.lines.at(i).fontName, QStringLiteral("Courier New"));
            EXPECT_EQ(printed.lines.at(i).fontSize, 8);
        }
        EXPECT_EQ(printed.settings.printQuality, 300);
        EXPECT_EQ(printed.settings.colorMode, 1);
        EXPECT_EQ(printed.settings.copies, 1);
    }
}

TEST_F(ReportsTest, RefusedPrinterStepsAreSkippedAndTheDocumentStillEnds)
{
    openResultsEvent();
    const ReportDocument document = results::buildReport(Report::Overall, kHeader);
    ASSERT_TRUE(document.printable);
    const qsizetype lineCount = document.lines.size();
    const QString refusal = QStringLiteral("The printer is out of paper.");

    struct Case
    {
        const char* what;
        int failNext; // -1: every operation fails
        qsizetype linesPrinted;
        int failures;
        // With 5 failures the switch to bold is the sixth step and works. With 7 the switch and
        // the first line are both refused, so the line that prints first is the second one, in
        // regular weight.
        bool bold; // the weight of the first printed line
    };
    const Case cases[] = {
        // The five settings fail: the lines still print, at the weight asked for.
        {"settings", 5, lineCount, 5, true},
        // The settings, the first weight switch and the first line.
        {"first line", 7, lineCount - 1, 7, false},
        {"no printer", -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        results::RecordingPrinter printer;
        if (c.failNext < 0)
            printer.setFailAll(true, refusal);
        else
            printer.failNextOperations(c.failNext, refusal);
        // Declared outside the macro so that the result outlives the statement it checks. Refusals
        // come back as texts and are not thrown.
        QStringList failures;
        EXPECT_NO_THROW(failures = results::printReport(printer, document));
        // Only the beginning is compared, because a refused call is logged as "EndDoc [failed]".
        EXPECT_EQ(printer.operations().last().startsWith(QStringLiteral("EndDoc")), true);
        // The number of refusals depends on the length of the report here, so it is held against
        // the log and not against the table.
        if (c.failNext < 0) {
            // Every step was tried and refused, one text each.
            EXPECT_EQ(failures.size(), printer.operations().size());
            EXPECT_TRUE(printer.documents().isEmpty());
            // The device is still usable for the next document.
            printer.setFailAll(false);
            EXPECT_TRUE(results::printReport(printer, document).isEmpty());
            ASSERT_EQ(printer.documents().size(), 1);
            EXPECT_EQ(printer.documents().first().lines.size(), lineCount);
            continue;
        }
        // The list holds one copy of the text for each refused step: repeats are not merged at
        // this stage, but only when the operator is told.
        EXPECT_EQ(failures, QStringList(c.failures, refusal));
        ASSERT_EQ(printer.documents().size(), 1);
        const results::RecordedDocument& printed = printer.documents().first();
        EXPECT_TRUE(printed.ended);
        ASSERT_EQ(printed.lines.size(), c.linesPrinted);
        // The last line shows that refusals at the start did not cut the printing short.
        EXPECT_EQ(printed.lines.last().text, document.lines.last().text);
        EXPECT_EQ(printed.lines.first().bold, c.bold);
    }
}

TEST_F(ReportsTest, ByClassPrintedToPdfReadsBack)
{
    openResultsEvent();
    // This fixture does not look after the variable, so the test saves and restores it itself.
    const bool hadVariable = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
    const QByteArray saved = qgetenv("VANTOR_PDF_DIR");
    QTemporaryDir pdfDir;
    ASSERT_TRUE(pdfDir.isValid());
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(pdfDir.path()));

    // Declared outside the block, since the path is needed after the printer is gone.
    QString pdf;
    {
        results::QtPrinter printer(results::QtPrinter::Output::PdfOnly);
        const QStringList failures =
            results::printReport(printer, results::buildReport(Report::ByClass, kHeader));
        EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
        pdf = printer.lastDocumentPath();
    }
    // Restored before the assertions that follow, because a failed one leaves the test at once and
    // would carry the temporary folder into later tests.
    if (hadVariable)
        qputenv("VANTOR_PDF_DIR", saved);
    else
        qunsetenv("VANTOR_PDF_DIR");
    // An empty path would mean that no document was completed.
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(QFileInfo(pdf).absolutePath(), QDir(pdfDir.path()).absolutePath());

    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        GTEST_SKIP() << "pdftotext missing: the PDF was not read back";
    QProcess process;
    // The layout option keeps the words of a printed row on one text line, which the pattern for
    // the leader of SS relies on. The number of blanks between them is not exact, so the pattern
    // accepts one or more.
    process.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Results sorted by Class"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Top 10 Drivers by Pax Time")));
    // The leader of SS: its words in order on one line.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(
        "1 t +12 +SS +SS +JOHN SMITH +2019 MAZDA MIATA +45\\.123 +0\\.000 +37\\.091"))))
        << text.toStdString();
}

} // namespace
