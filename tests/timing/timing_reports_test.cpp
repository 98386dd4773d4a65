// The "Reports" frame of the timing screen: the printed standings and "Write to File", as the
// operator reaches them (the reports and files themselves are tested in tests/results).
#include "results/printer.h"
#include "results/printer_qt.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "shell/status_line.h"
#include "support/results_event.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Clicks the buttons of the timing screen's report frame on an event already filled with results,
// and checks what comes out: recorded print documents, recorded message boxes, the focus, the
// status line and files on disk. The recording printer and dialogs keep adding up within a test,
// so a test clears them before a step whose output it must count alone. Where a test replaces the
// folder opener, the active printer or an environment variable, a scope guard puts the old state
// back.
class ReportsFrame : public ::testing::Test
{
protected:
    // The event is written before the screen opens, so the form loads with the results already in
    // place.
    timing::frmTiming& openOnResultsEvent()
    {
        testkit::writeResultsEvent(h.eventPath());
        return h.open<timing::frmTiming>();
    }
    // GoogleTest builds a new fixture object for each test, so every test has its own harness and
    // starts with nothing recorded.
    testkit::ScreenHarness h;
};

TEST_F(ReportsFrame, ButtonsCarryTheirCaptionsAndTips)
{
    timing::frmTiming& t = openOnResultsEvent();
    const struct
    {
        QPushButton* button;
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {t.cmdPrintByClass, "cmdPrintByClass", "By Class",
         "Print results by class, then best time"},
        {t.cmdPrintOverall, "cmdPrintOverall", "Overall", "Print results by best time"},
        {t.cmdPrintPaxOverall, "cmdPrintPaxOverall", "Pax Overall",
         "Print results by best Pax time"},
        {t.cmdPrintRawTimes, "cmdPrintRawTimes", "Raw Times",
         "Print results by class, then best time with all times listed"},
        {t.cmdQuickResults, "cmdQuickResults", "Quick Stats", ""},
        {t.cmdWriteToFile, "cmdWriteToFile", "Write to File", "Write results to disk files"},
        {t.cmdViewClass, "cmdViewClass", "View Class",
         "Show class standings for current driver's class"},
    };
    for (const auto& b : buttons) {
        // A null button ends the test here, before the checks below would dereference it.
        ASSERT_NE(b.button, nullptr) << b.name;
        EXPECT_EQ(b.button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(b.button->text(), QLatin1String(b.caption));
        EXPECT_EQ(b.button->toolTip(), QLatin1String(b.tip));
        // parentWidget() gives the immediate parent, so a button moved into a nested container or
        // out of the frame fails here.
        EXPECT_EQ(b.button->parentWidget(), static_cast<QWidget*>(t.fraReports)) << b.name;
    }
}

TEST_F(ReportsFrame, EachReportIsOneDocumentAndTheFocusGoesBackToTiming)
{
    timing::frmTiming& t = openOnResultsEvent();
    const struct
    {
        QPushButton* button;
        const char* title;
        // True where the click also brings the "Class not found" message; Quick Stats is the one
        // report here that does not.
        bool countsClasses;
    } reports[] = {
        {t.cmdPrintByClass, "Results sorted by Class", true},
        {t.cmdPrintOverall, "Results sorted by best time", true},
        {t.cmdPrintPaxOverall, "Results sorted by Pax time", true},
        {t.cmdPrintRawTimes, "Results sorted by Class and Best time within class", true},
        {t.cmdQuickResults, "Top 10 Drivers by Raw Time", false},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.title);
        // Without these clears the second pass would find two documents and the messages of both
        // reports.
        h.printer().clear();
        h.dialogs().clear();
        // click() does not move the focus by itself. Parking it on Exit first means the last check
        // of the pass can hold only if the report's handler sent it to the stage box.
        t.cmdExit->setFocus();
        r.button->click();
        // Must hold before front() is called below, which needs a document to be there.
        ASSERT_EQ(h.printer().documents().size(), 1);
        QStringList printed;
        for (const results::RecordedLine& line : h.printer().documents().front().lines)
            printed << line.text;
        EXPECT_TRUE(printed.contains(QLatin1String(r.title)));
        // A report has to end its document, not just print its lines.
        EXPECT_FALSE(h.printer().hasOpenDocument());
        // The fixture's LAD class has no class row: told once by the car count refresh.
        EXPECT_EQ(h.dialogs().texts(),
                  r.countsClasses ? QStringList{QStringLiteral("Class not found")} : QStringList{});
        // Asks the window for its own focus child, which Qt remembers even while the window is not
        // active.
        EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    }
}

// A printer that fails neither stops the screen nor passes unseen: each report whose printing
// failed is told once, at the end, by its button's name.
TEST_F(ReportsFrame, PrinterFailureIsToldOnceNamingTheReport)
{
    timing::frmTiming& t = openOnResultsEvent();
    const struct
    {
        QPushButton* button;
        const char* caption;
        bool countsClasses;
    } reports[] = {
        {t.cmdPrintByClass, "By Class", true},       {t.cmdPrintOverall, "Overall", true},
        {t.cmdPrintPaxOverall, "Pax Overall", true}, {t.cmdPrintRawTimes, "Raw Times", true},
        {t.cmdQuickResults, "Quick Stats", false},
    };
    h.printer().setFailAll(true);
    for (const auto& r : reports) {
        SCOPED_TRACE(r.caption);
        h.dialogs().clear();
        r.button->click();
        // The whole list is compared, so both count and order matter: the class message first,
        // then a single failure line however many print steps were refused.
        QStringList expected;
        if (r.countsClasses)
            expected << QStringLiteral("Class not found");
        expected << QStringLiteral("Printing \"%1\" failed: No printer is available.")
                        .arg(QLatin1String(r.caption));
        EXPECT_EQ(h.dialogs().texts(), expected);
        EXPECT_EQ(h.dialogs().messages().last().title, QLatin1String(r.caption));
        EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    }
    // A step refused midway: the rest of the report still prints, and it is told.
    h.printer().setFailAll(false);
    h.dialogs().clear();
    // One operation is refused and the following ones work again. The recorder was not cleared, so
    // the count of 1 below also shows that the five failed reports left no document; the clean run
    // afterwards makes it 2.
    h.printer().failNextOperations(1, QStringLiteral("The printer is out of paper."));
    t.cmdPrintOverall->click();
    EXPECT_EQ(h.printer().documents().size(), 1);
    EXPECT_EQ(h.dialogs().texts().last(),
              QStringLiteral("Printing \"Overall\" failed: The printer is out of paper."));
    // A report that prints tells nothing but what it always told.
    h.dialogs().clear();
    t.cmdPrintOverall->click();
    EXPECT_EQ(h.printer().documents().size(), 2);
    EXPECT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Class not found")});
}

TEST_F(ReportsFrame, WriteToFileWritesTheSixFilesUnderTheExternalDrive)
{
    timing::frmTiming& t = openOnResultsEvent();
    t.cmdWriteToFile->click();
    for (const char* name :
         {"byclass.txt", "allruns.txt", "pax.txt", "overall.txt", "points.csv", "byclass.htm"})
        EXPECT_TRUE(QFile::exists(h.folder() + QLatin1Char('/') + QLatin1String(name))) << name;
    // Six files are written, yet the missing class is told once for the whole command.
    EXPECT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Class not found")});
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

// Where the files went is told on the screen's status line, not in a box, with a button that
// opens their folder: the result files, and a report printed to PDF where there is no printer.
TEST_F(ReportsFrame, WhereThingsWentIsToldOnTheStatusLine)
{
    timing::frmTiming& t = openOnResultsEvent();
    QStringList opened;
    // The opener holds a reference to the local list, so it must not outlive this test. The guard
    // is declared after the list and therefore runs before the list is destroyed.
    const shell::FolderOpener previous =
        shell::setFolderOpener([&](const QString& folder) { opened << folder; });
    const auto restore = qScopeGuard([&] { shell::setFolderOpener(previous); });
    // isVisibleTo() tells whether the line would show if its window did, so the check does not
    // depend on the window being on screen.
    EXPECT_FALSE(t.statusLine->isVisibleTo(&t));

    // The folder lies under the harness's home, and the status text below leaves that part out:
    // home + "/Documents/..." is shown as "Documents/...".
    shell::ExtDrive = h.home() + QStringLiteral("/Documents/Vantor Scoring/results/");
    t.cmdWriteToFile->click();
    EXPECT_EQ(t.statusLine->text(),
              QDir::toNativeSeparators(QStringLiteral("6 files written to Documents/Vantor "
                                                      "Scoring/results/")));
    EXPECT_TRUE(t.statusLine->isVisibleTo(&t));
    t.statusLine->cmdOpenFolder->click();
    // The button hands over the full path, trailing slash included, not the shortened text on the
    // line.
    EXPECT_EQ(opened, QStringList{shell::ExtDrive});

    const QString pdfs = h.home() + QStringLiteral("/Documents/Vantor Scoring");
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(pdfs));
    const auto noPdfDir = qScopeGuard([] { qunsetenv("VANTOR_PDF_DIR"); });
    results::QtPrinter pdf(results::QtPrinter::Output::PdfOnly);
    results::PrinterDevice* recording = results::setPrinter(&pdf);
    // Declared after the PDF printer, so at scope end the recording printer is active again before
    // the PDF printer is destroyed.
    const auto putBack = qScopeGuard([&] { results::setPrinter(recording); });
    t.cmdPrintOverall->click();
    ASSERT_FALSE(pdf.lastDocumentPath().isEmpty());
    EXPECT_TRUE(QFile::exists(pdf.lastDocumentPath()));
    // The test does not fix the PDF's file name, so the expected text takes it from the path the
    // printer reports.
    EXPECT_EQ(t.statusLine->text(),
              QStringLiteral("Printed to ") +
                  QDir::toNativeSeparators(QStringLiteral("Documents/Vantor Scoring/") +
                                           QFileInfo(pdf.lastDocumentPath()).fileName()));
    t.statusLine->cmdOpenFolder->click();
    // absolutePath() gives the folder without a trailing slash, unlike the results folder opened
    // earlier.
    EXPECT_EQ(opened.last(), QFileInfo(pdf.lastDocumentPath()).absolutePath());
    // Nothing but what the commands always told came in a box.
    EXPECT_EQ(h.dialogs().texts(),
              QStringList({QStringLiteral("Class not found"), QStringLiteral("Class not found")}));
}

TEST_F(ReportsFrame, TheDefaultResultsFolderIsMadeOnFirstUse)
{
    timing::frmTiming& t = openOnResultsEvent();
    shell::ExtDrive = h.home() + QStringLiteral("/Documents/Vantor Scoring/results/");
    t.cmdWriteToFile->click();
    // The test creates no folder itself, and the file name is appended directly because the
    // setting ends in a slash.
    EXPECT_TRUE(QFile::exists(shell::ExtDrive + QStringLiteral("byclass.htm")));
    EXPECT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Class not found")});
}

TEST_F(ReportsFrame, AFileThatCannotBeWrittenIsToldOnceAndTheRunGoesOn)
{
    timing::frmTiming& t = openOnResultsEvent();
    shell::ExtDrive = h.folder() + QStringLiteral("/no-such-drive/");
    t.cmdWriteToFile->click();
    // One message for the missing class, then one for the failure. The failure names byclass.txt
    // and the other files add no boxes of their own.
    ASSERT_EQ(h.dialogs().messages().size(), 2);
    const testkit::RecordedMessage& m = h.dialogs().messages().back();
    EXPECT_TRUE(m.text.contains(QStringLiteral("byclass.txt"))) << m.text.toStdString();
    EXPECT_EQ(m.title, QStringLiteral("Write to File"));
    // No text file may land in the parent folder in place of the missing one.
    EXPECT_TRUE(QDir(h.folder()).entryList({QStringLiteral("*.txt")}).isEmpty());
    // A folder the operator named (an unplugged stick) is never made.
    EXPECT_FALSE(QFileInfo::exists(h.folder() + QStringLiteral("/no-such-drive")));
    // The screen goes on: a time is still accepted.
    h.dialogs().clear();
    // The car goes straight from the stage boxes to current, without the staged list, and the time
    // is typed in as no timer is involved. Accept then moves 44.000 to the last-car panel.
    t.txtStagedCarnumb->setText(QStringLiteral("12"));
    t.txtStagedClass->setText(QStringLiteral("SS"));
    t.cmdStageToCurrent_Click();
    t.txtInputTime->setText(QStringLiteral("44.000"));
    t.cmdAcceptTime_Click();
    EXPECT_EQ(t.txtLastTime->text(), QStringLiteral("44.000"));
}

} // namespace
