/*
 * Prints through the PDF output of the Qt printer and reads the files back with the poppler
 * command line tools to check pages, columns and text. The fixture points an environment variable
 * at a folder inside a temporary directory, the first output opens a document there, and endDoc
 * writes it and makes its path and page count available. Lists of column and word pairs build the
 * printed lines, and the same pairs then serve to check what was read back. Where the tools are
 * not installed, the reading back is left out or the test is skipped.
 */
#include "results/printer_qt.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using results::PrinterError;
using results::QtPrinter;

namespace {

// A line with each word starting at its 1-based column, the way the reports lay them out.
QString lineAt(const std::vector<std::pair<int, QString>>& words)
{
    QString line;
    for (const auto& [column, word] : words) {
        // A word at column 6 needs 5 characters before it, so after "Pos" two blanks are added. A
        // word whose column is already passed is appended directly, without a blank and without an
        // error.
        if (line.size() < column - 1)
            line += QString(column - 1 - line.size(), QLatin1Char(' '));
        line += word;
    }
    return line;
}

// Gives the tool's standard output, or nothing when the tool is not installed, takes longer than
// 30 seconds, crashes or exits with a code other than 0. An empty text is therefore a different
// answer: the tool ran well and printed nothing.
std::optional<QString> runTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started. The exit code has
    // a meaning only after a normal exit, so the status is tested before it.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The helpers below turn a missing tool into -1 or an empty result, which would look like a bad
// print. Tests ask here first, so that they can skip instead of fail.
bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The result -1 covers a failed run as well as output without a page count, and cannot be mistaken
// for the count of a real file.
int pdfPageCount(const QString& path)
{
    const auto info = runTool(QStringLiteral("pdfinfo"), {path});
    if (!info)
        return -1;
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(*info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// One printed word with the edges of its box in points. Pages count from 0, and yMin grows
// downwards from the top of the page.
struct Word
{
    QString text;
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0;
};

// The words stand in the order pdftotext gives them. The page width is that of the page read last,
// so it speaks for the whole document only while its pages are equally wide.
struct PdfLayout
{
    double pageWidth = 0;
    std::vector<Word> words;

    // Compares whole words, so "Car" does not find "Car/Class". The pointer leads into the vector
    // and is valid only while the layout lives unchanged; it is null when there are too few
    // matches.
    const Word* find(const QString& text, int occurrence = 0) const
    {
        for (const Word& word : words) {
            // The text is tested first, so the count goes down on matching words only: occurrence
            // 1 passes over one match and returns the next.
            if (word.text == text && occurrence-- == 0)
                return &word;
        }
        return nullptr;
    }
};

// Word boxes in points, from pdftotext -bbox.
PdfLayout pdfLayout(const QString& path)
{
    PdfLayout layout;
    const auto html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!html)
        return layout;
    // One pattern reads two kinds of tag: group 1 is filled only by a page, groups 2 to 5 only by
    // a word. Matches come in file order, so a word belongs to the page tag seen last.
    static const QRegularExpression token(
        QStringLiteral("<page width=\"([\\d.]+)\"|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                       "xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    // The first page tag raises this to 0 before a word is stored.
    int page = -1;
    for (auto it = token.globalMatch(*html); it.hasNext();) {
        const auto match = it.next();
        if (!match.captured(1).isEmpty()) {
            ++page;
            layout.pageWidth = match.captured(1).toDouble();
            continue;
        }
        QString text = match.captured(5);
        // The output escapes these characters. The ampersand has to come last: undone first, a
        // printed text that itself looks like an escape would be undone a second time by the other
        // replacements.
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        layout.words.push_back(Word{text, page, match.captured(2).toDouble(),
                                    match.captured(3).toDouble(), match.captured(4).toDouble()});
    }
    return layout;
}

// Text as a fixed-pitch listing: -fixed tells pdftotext the width of one cell in points.
QString pdfFixedText(const QString& path, double cellPoints)
{
    // Four decimals keep the rounding error at 0.00005 points a cell at most, which is less than
    // 0.01 points over 134 columns. A failed run gives an empty text, so the caller's search fails
    // normally.
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-fixed"),
                    QString::number(cellPoints, 'f', 4), path, QStringLiteral("-")})
        .value_or(QString());
}

// Without the layout options the column spacing is not kept, which is enough for asking whether a
// phrase was printed.
QString pdfPlainText(const QString& path)
{
    return runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).value_or(QString());
}

// A folder that does not exist gives an empty list, the same as an empty folder.
QStringList pdfFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
}

class QtPrinterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        // An unset variable and an empty one both read as an empty array, so whether it was set is
        // remembered separately.
        hadVariable_ = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
        saved_ = qgetenv("VANTOR_PDF_DIR");
        // Not there yet: the device must create it.
        folder_ = temp_.filePath(QStringLiteral("Vantor Scoring"));
        usePdfFolder(folder_);
    }
    // Runs after a failed assertion in the test body too, so the next test finds the environment
    // as it was.
    void TearDown() override
    {
        if (hadVariable_)
            qputenv("VANTOR_PDF_DIR", saved_);
        else
            qunsetenv("VANTOR_PDF_DIR");
    }
    static void usePdfFolder(const QString& folder)
    {
        // The environment carries bytes, so the path is encoded the way file names are on the
        // platform.
        qputenv("VANTOR_PDF_DIR", QFile::encodeName(folder));
    }
    // Leaves the weight out, because the tests switch it between heading and rows.
    static void reportSettings(QtPrinter& printer, const QString& font)
    {
        printer.setPrintQuality(300);
        printer.setColorMode(1);
        printer.setCopies(1);
        printer.setFontName(font);
        printer.setFontSize(8);
    }

    QTemporaryDir temp_;
    QString folder_;
    bool hadVariable_ = false;
    QByteArray saved_;
};

const std::vector<std::pair<int, QString>> kHeading = {
    {1, "Pos"},  {6, "Car/Class"}, {18, "Bump"},  {25, "Driver"},
    {50, "Car"}, {81, "Best"},     {90, "Delta"}, {99, "Pax"}};

// Only the place differs between rows, which makes each row's text unique. A place of three digits
// ends in column 3 and still leaves a blank before the mark in column 5.
std::vector<std::pair<int, QString>> rowWords(int place)
{
    return {{1, QString::number(place)},
            {5, "t"},
            {7, "12"},
            {11, "STS"},
            {18, "STS"},
            {25, "Jones"},
            {50, "Miata"},
            {83, "45.123"},
            {92, "0.000"},
            {101, "39.876"}};
}

TEST_F(QtPrinterTest, TwoDocumentsBecomeTwoPdfFilesAndLongOnesBreakOntoNewPages)
{
    QtPrinter printer(QtPrinter::Output::PdfOnly);
    QStringList printed;
    QObject::connect(&printer, &QtPrinter::documentPrinted,
                     [&](const QString& where) { printed.append(where); });
    reportSettings(printer, QStringLiteral("Courier New"));
    printer.setFontBold(true);
    printer.printLine(lineAt(kHeading));
    printer.setFontBold(false);
    const int rows = 200;
    for (int place = 1; place <= rows; ++place)
        printer.printLine(lineAt(rowWords(place)));
    printer.endDoc();
    // The printer remembers its last document only, so path and page count are taken before the
    // second one replaces them.
    const QString first = printer.lastDocumentPath();
    const int firstPages = printer.lastDocumentPageCount();

    printer.printLine(QStringLiteral("Results sorted by best time"));
    printer.endDoc();
    const QString second = printer.lastDocumentPath();

    const QStringList files = pdfFilesIn(folder_);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // The digit groups have a fixed length, so sorting the names as text gives the same order as
    // sorting the numbers.
    const QRegularExpression name(QStringLiteral("^vantor-\\d{8}-\\d{6}-\\d{3}\\.pdf$"));
    EXPECT_TRUE(name.match(files.at(0)).hasMatch()) << files.at(0).toStdString();
    // Names sort in printing order.
    EXPECT_EQ(QDir(folder_).filePath(files.at(0)), first);
    EXPECT_EQ(QDir(folder_).filePath(files.at(1)), second);
    EXPECT_EQ(printed.count(), 2);
    EXPECT_EQ(printed.at(0), first);
    // 201 lines of 8 points do not fit one page of any paper size.
    EXPECT_GE(firstPages, 2);
    EXPECT_EQ(printer.lastDocumentPageCount(), 1);

    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing: the PDF files were not read back";
    EXPECT_EQ(pdfPageCount(first), firstPages);
    EXPECT_EQ(pdfPageCount(second), 1);

    // The cell width as printed, from the heading's first and last word.
    const PdfLayout layout = pdfLayout(first);
    const Word* pos = layout.find("Pos");
    const Word* pax = layout.find("Pax");
    ASSERT_TRUE(pos && pax);
    // "Pos" starts in column 1 and "Pax" in column 99, which is 98 cells further. Measuring over a
    // long span keeps the rounding of the coordinates out of the cell width.
    const double cell = (pax->xMin - pos->xMin) / 98;
    EXPECT_NEAR(cell, 0.6 * 8, 0.1); // Courier metrics: 0.6 em

    // Read back as a listing: the heading and every row, in order, with their spacing.
    const QString text = pdfFixedText(first, cell);
    EXPECT_TRUE(text.contains(lineAt(kHeading))) << text.left(600).toStdString();
    // Each search goes on from the last hit, which proves the order: a row that stands further up
    // is not found. The blanks matter too, since "1   t" of row 1 does not occur in "11  t" of row
    // 11.
    qsizetype from = 0;
    for (int place = 1; place <= rows; ++place) {
        const qsizetype at = text.indexOf(lineAt(rowWords(place)), from);
        ASSERT_GE(at, 0) << "row " << place << " missing or out of order";
        from = at;
    }
    EXPECT_TRUE(pdfFixedText(second, cell).contains("Results sorted by best time"));
}

// Columns line up for every family the commands ask for, bold heading over regular rows.
TEST_F(QtPrinterTest, ColumnsLineUpInEveryRequestedFamily)
{
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    struct Case
    {
        const char* family;
        double cellPoints; // 0: whatever the face gives
    };
    // At 16.67 characters per inch a cell is 72 / 16.67 = 4.319 points wide.
    const Case cases[] = {
        {"Courier New", 0},
        {"Courier 16.67 Pitch", 72 / 16.67},
        {"MS Serif", 0},
    };
    // The worker list: 77 columns with a 30-character car description from column 48.
    const std::vector<std::pair<int, QString>> heading = {
        {1, "Worked"}, {10, "Car/Class"}, {27, "Driver"}, {48, "Car"}};
    // No word occurs twice in heading and row together, so find() needs no occurrence. "XX" fills
    // columns 76 and 77, the last two.
    const std::vector<std::pair<int, QString>> row = {
        {1, "______"}, {12, "12"},   {16, "STS"},   {26, "Mary"}, {31, "Ann"},   {35, "McDonald"},
        {48, "Mazda"}, {54, "MX-5"}, {59, "Miata"}, {65, "Club"}, {70, "Sport"}, {76, "XX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        QtPrinter printer(QtPrinter::Output::PdfOnly);
        reportSettings(printer, QString::fromUtf8(c.family));
        printer.setFontBold(true);
        printer.printLine(lineAt(heading));
        printer.setFontBold(false);
        printer.printLine(lineAt(row));
        printer.endDoc();

        const PdfLayout layout = pdfLayout(printer.lastDocumentPath());
        const Word* worked = layout.find("Worked");
        const Word* last = layout.find("XX");
        ASSERT_TRUE(worked && last);
        const double x0 = worked->xMin;
        // From column 1 to column 76 it is 75 cells.
        const double cell = (last->xMin - x0) / 75;
        // The right edge of "XX" closes column 77, so it has to lie 77 full cells from the left
        // edge of column 1.
        EXPECT_NEAR(last->xMax - x0, 77 * cell, 0.2);
        if (c.cellPoints > 0) {
            EXPECT_NEAR(cell, c.cellPoints, 0.02);
        }
        EXPECT_LE(last->xMax, layout.pageWidth);
        // A failed ASSERT leaves only the lambda, so a missing word ends the check of its own line
        // while the other line is still checked.
        auto checkColumns = [&](const std::vector<std::pair<int, QString>>& words) {
            for (const auto& [column, text] : words) {
                const Word* word = layout.find(text);
                ASSERT_TRUE(word) << text.toStdString();
                // The distance in cells plus 1 is the column. With a cell of 4.8 points, a word
                // 225.6 points from the start is 47 cells away and stands in column 48.
                EXPECT_NEAR((word->xMin - x0) / cell + 1, column, 0.05) << text.toStdString();
            }
        };
        checkColumns(heading);
        checkColumns(row);
    }
}

// The all-runs listing reaches column 134, more than a portrait page holds at 8 points: the
// document is condensed as a whole and nothing is cut off.
TEST_F(QtPrinterTest, ListingWiderThanThePageIsCondensedNotCut)
{
    QtPrinter printer(QtPrinter::Output::PdfOnly);
    reportSettings(printer, QStringLiteral("Courier New"));
    // "(0)" ends in column 134. At 4.8 points a cell that takes 643.2 points, while an A4 page is
    // about 595 wide and a Letter page 612.
    const std::vector<std::pair<int, QString>> wide = {
        {1, "1"},       {5, "12"},   {10, "STS"},    {66, "45.123"}, {73, "(1)"},
        {77, "44.001"}, {84, "(2)"}, {125, "0.000"}, {132, "(0)"}};
    const std::vector<std::pair<int, QString>> narrow = {{1, "Pos"}, {5, "Car/Class"}};
    printer.printLine(lineAt(narrow));
    printer.printLine(lineAt(wide));
    printer.endDoc();

    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    const PdfLayout layout = pdfLayout(printer.lastDocumentPath());
    const Word* pos = layout.find("Pos");
    const Word* end = layout.find("(0)");
    ASSERT_TRUE(pos && end);
    EXPECT_LE(end->xMax, layout.pageWidth);
    const double cell = (end->xMin - pos->xMin) / 131;
    for (const auto& [column, text] : wide) {
        const Word* word = layout.find(text);
        ASSERT_TRUE(word) << text.toStdString();
        EXPECT_NEAR((word->xMin - pos->xMin) / cell + 1, column, 0.05) << text.toStdString();
    }
    // The short line was printed before the wide one, yet it must share its smaller cell. Left at
    // full size, "Car/Class" would start 19.2 points from the edge and come out beyond column 5.
    const Word* carClass = layout.find("Car/Class");
    ASSERT_TRUE(carClass);
    EXPECT_NEAR((carClass->xMin - pos->xMin) / cell + 1, 5, 0.05);
}

TEST_F(QtPrinterTest, UnwritableFolderFailsClearlyAndTheNextDocumentWorks)
{
    // A folder cannot be made under a regular file, not even by root.
    const QString blocker = temp_.filePath(QStringLiteral("not-a-folder"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    usePdfFolder(blocker + QStringLiteral("/pdf"));

    QtPrinter printer(QtPrinter::Output::PdfOnly);
    try {
        // The folder is needed as soon as a document opens, so the first line fails and not
        // endDoc.
        printer.printLine(QStringLiteral("lost"));
        FAIL() << "no failure";
    } catch (const PrinterError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("not-a-folder/pdf")))
            << error.message().toStdString();
    }
    EXPECT_FALSE(printer.hasOpenDocument());
    EXPECT_NO_THROW(printer.endDoc());
    EXPECT_TRUE(printer.lastDocumentPath().isEmpty());

    // The same printer object takes up the new folder, so the variable must be read again for a
    // later document and not just once at construction.
    usePdfFolder(folder_);
    printer.printLine(QStringLiteral("kept"));
    printer.endDoc();
    EXPECT_EQ(pdfFilesIn(folder_).size(), 1);
    EXPECT_TRUE(printer.lastDocumentPath().startsWith(folder_));
}

TEST_F(QtPrinterTest, FileThatCannotBeWrittenAtEndDropsOnlyThatDocument)
{
    QtPrinter printer(QtPrinter::Output::PdfOnly);
    printer.printLine(QStringLiteral("first"));
    printer.endDoc();
    const QString good = printer.lastDocumentPath();

    printer.printLine(QStringLiteral("second"));
    // The folder goes away under the open document; a file takes its place.
    ASSERT_TRUE(QDir(folder_).removeRecursively());
    {
        QFile file(folder_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The file cannot be saved any more, which shows only at the end of the document. The last
    // path stays with the document that succeeded, even though its file went away with the folder.
    EXPECT_THROW(printer.endDoc(), PrinterError);
    EXPECT_FALSE(printer.hasOpenDocument());
    EXPECT_EQ(printer.lastDocumentPath(), good);

    ASSERT_TRUE(QFile::remove(folder_));
    printer.printLine(QStringLiteral("third"));
    printer.endDoc();
    // The first file was deleted together with the folder, so the third document is the only one
    // left.
    EXPECT_EQ(pdfFilesIn(folder_).size(), 1);
    if (havePoppler()) {
        EXPECT_TRUE(pdfPlainText(printer.lastDocumentPath()).contains("third"));
    }
}

TEST_F(QtPrinterTest, EndDocWithoutOutputDoesNothing)
{
    QtPrinter printer(QtPrinter::Output::PdfOnly);
    QStringList printed;
    QObject::connect(&printer, &QtPrinter::documentPrinted,
                     [&](const QString& where) { printed.append(where); });
    reportSettings(printer, QStringLiteral("Courier New"));
    printer.setFontBold(true);
    EXPECT_NO_THROW(printer.endDoc());
    EXPECT_FALSE(printer.hasOpenDocument());
    EXPECT_TRUE(printer.lastDocumentPath().isEmpty());
    EXPECT_EQ(printed.count(), 0);
    // The folder is made for real output only, not by the constructor, the settings or an endDoc
    // with nothing to end.
    EXPECT_FALSE(QFileInfo::exists(folder_));
}

TEST_F(QtPrinterTest, OpenDocumentIsHandedOverWhenThePrinterGoes)
{
    {
        // No endDoc follows: leaving the block destroys the printer, which has to write the open
        // document itself. The file is then looked up in the folder, as there is no printer left
        // to ask.
        QtPrinter printer(QtPrinter::Output::PdfOnly);
        printer.printLine(QStringLiteral("not lost"));
    }
    const QStringList files = pdfFilesIn(folder_);
    ASSERT_EQ(files.size(), 1);
    if (havePoppler()) {
        EXPECT_TRUE(pdfPlainText(QDir(folder_).filePath(files.at(0))).contains("not lost"));
    }
}

TEST_F(QtPrinterTest, PictureOfAWindowGetsAPageOfItsOwn)
{
    QImage window(800, 600, QImage::Format_RGB32);
    window.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed to the printer.
        QPainter painter(&window);
        painter.drawRect(10, 10, 780, 580);
        painter.drawText(40, 40, QStringLiteral("CarNumb"));
    }
    QtPrinter printer(QtPrinter::Output::PdfOnly);
    printer.printLine(QStringLiteral("before"));
    printer.printImage(window);
    printer.printLine(QStringLiteral("after"));
    printer.endDoc();
    // The picture starts a new page and so does the text after it: 1 + 1 + 1 = 3.
    EXPECT_EQ(printer.lastDocumentPageCount(), 3);
    if (havePoppler()) {
        EXPECT_EQ(pdfPageCount(printer.lastDocumentPath()), 3);
    }

    // A null picture is refused before a document is opened for it.
    EXPECT_THROW(printer.printImage(QImage()), PrinterError);
    EXPECT_FALSE(printer.hasOpenDocument());
}

TEST_F(QtPrinterTest, WithoutASystemPrinterDocumentsBecomePdfFiles)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this system has a default printer; not printing on it from a test";
    QtPrinter printer;
    printer.printLine(QStringLiteral("fallback"));
    printer.endDoc();
    EXPECT_EQ(pdfFilesIn(folder_).size(), 1);
    EXPECT_TRUE(printer.lastDocumentPath().startsWith(folder_));
}

// Stands outside the fixture, which would set the variable. The check does not stop the test when
// it fails, so the variable is put back either way.
TEST(QtPrinterFolder, DefaultsToVantorScoringInDocuments)
{
    const QByteArray saved = qgetenv("VANTOR_PDF_DIR");
    const bool had = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
    qunsetenv("VANTOR_PDF_DIR");
    const QString expected =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("Vantor Scoring"));
    EXPECT_EQ(QtPrinter::pdfFolder(), expected);
    if (had)
        qputenv("VANTOR_PDF_DIR", saved);
}

} // namespace
