// The results audit as the crew reaches it: "Audit Results" on the timing screen.
#include "audit/frmAudit.h"
#include "results/printer.h"
#include "results/printer_qt.h"
#include "shell/status_line.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "support/audit_event.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

// Each test gets a harness and an event file of its own, so deletions in one do not reach the
// next. The tests click the form's buttons and compare the grid as plain text through cells(),
// headers() and keys(). The event has seven entries: five with runs and two no-shows, car 8 in STR
// and car 30 in SS; the expected lists below all rest on these.
class AuditScreen : public ::testing::Test
{
protected:
    void SetUp() override { testkit::writeAuditEvent(h.event()); }

    // The audit beside the timing screen, which holds the shared cursors while it is open.
    audit::frmAudit& openAudit()
    {
        // Opened first and kept in the fixture, because some tests also check the timing screen
        // itself.
        timing = &h.open<timing::frmTiming>();
        EXPECT_TRUE(h.loaded());
        return h.open<audit::frmAudit>();
    }
    // The grid's cells, row by row (headers apart).
    static Rows cells(const audit::frmAudit& form)
    {
        const QTableWidget* g = form.gridSelectedCars;
        Rows rows;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList row;
            // A cell without an item reads as an empty text, so a cell never filled and a cell
            // blanked later compare equal.
            for (int c = 0; c < g->columnCount(); ++c)
                row << (g->item(r, c) ? g->item(r, c)->text() : QString());
            rows << row;
        }
        return rows;
    }
    static QStringList headers(const audit::frmAudit& form)
    {
        const QTableWidget* g = form.gridSelectedCars;
        QStringList h;
        for (int c = 0; c < g->columnCount(); ++c)
            h << (g->horizontalHeaderItem(c) ? g->horizontalHeaderItem(c)->text() : QString());
        return h;
    }
    // The rows a listing shows: first cells only (count, car, class).
    static Rows keys(const audit::frmAudit& form)
    {
        // Car number and class together tell the entries apart: car 12 runs in both ES and STR.
        Rows out;
        for (const QStringList& row : cells(form))
            out << row.mid(0, 3);
        return out;
    }
    static const QStringList& emptyRow()
    {
        // Eleven cells: count, car, class, driver, description and six runs. A grid with nothing
        // to list shows one such row.
        static const QStringList row(11, QString());
        return row;
    }

    testkit::ScreenHarness h;
    // Null until openAudit() has run.
    timing::frmTiming* timing = nullptr;
};

// Checks the way in, the fixed texts of the controls and the way out. Captions and tips are
// compared character for character, with the "&" of the shortcut keys and any trailing blank, so a
// change to a text on the form needs the same change here.
TEST_F(AuditScreen, OpensBesideTheTimingScreenWithItsControls)
{
    audit::frmAudit& form = openAudit();
    // The timing screen's button asks the main menu for the audit (tested with the menu).
    EXPECT_EQ(timing->cmdAuditResults->text(), QStringLiteral("Audit Results"));
    EXPECT_TRUE(timing->cmdAuditResults->toolTip().isEmpty());
    EXPECT_EQ(timing->cmdAuditResults->parentWidget(), static_cast<QWidget*>(timing->fraReports));
    int requests = 0;
    QObject::connect(timing, &timing::frmTiming::auditResultsRequested, [&] { ++requests; });
    // The click must give exactly one request; the audit form used here was opened by openAudit(),
    // not by this click.
    timing->cmdAuditResults->click();
    EXPECT_EQ(requests, 1);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));

    const struct
    {
        QWidget* control;
        const char* name;
        const char* caption;
        const char* tip;
    } controls[] = {
        {form.cmdPrintTable, "cmdPrintTable", "&Print Table", "Print the current list of entries."},
        {form.cmdShowRunsDiffs, "cmdShowRunsDiffs", "Run &Disrepancies",
         "Show all entries that have a different number of runs than shown in the box to the "
         "right."},
        {form.Label1, "Label1", "Runs", ""},
        {form.txtRunCount, "txtRunCount", "4",
         "Number of runs made.  Used to find drivers that had too many or too few runs."},
        {form.cmdShowModified, "cmdShowModified", "&Manual Changes",
         "Display all entries that have had manual changes made to the entry via the Save "
         "Changes buton on the timing form."},
        {form.cmdNoShows, "cmdNoShows", "Display &No Shows",
         "Display all entries that have no runs."},
        {form.cmdDeleteNoShows, "cmdDeleteNoShows", "Delete No Shows",
         "Delete all entries that have no runs registered.  This clears out no-shows that were "
         "missed."},
        {form.cmdExit, "cmdExit", "E&xit", "Exit this form and return to the timing form. "},
    };
    for (const auto& c : controls) {
        // Stops the test here, since the checks below use the pointer.
        ASSERT_NE(c.control, nullptr) << c.name;
        // The object name must lead to the same widget as the member does.
        EXPECT_EQ(form.findChild<QWidget*>(QLatin1String(c.name)), c.control);
        QString caption;
        // The caption comes from whichever kind of control it is; for the run count box it is the
        // text it opens with, "4".
        if (auto* b = qobject_cast<QPushButton*>(c.control))
            caption = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c.control))
            caption = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(c.control))
            caption = e->text();
        EXPECT_EQ(caption, QLatin1String(c.caption)) << c.name;
        EXPECT_EQ(c.control->toolTip(), QLatin1String(c.tip)) << c.name;
    }

    form.cmdExit->click();
    // Exit closes the audit alone; the timing screen stays in use.
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(timing->isVisible());
}

TEST_F(AuditScreen, TheGridHasItsColumnFormatAndAFixedFirstColumn)
{
    audit::frmAudit& form = openAudit();
    // The trailing blanks count: the header texts set the column widths, so trimming one would
    // narrow its column.
    const QStringList expected{"Count",
                               "Car # ",
                               "Class    ",
                               "Driver                       ",
                               "Description                               ",
                               "  Run 1       ",
                               "  Run 2       ",
                               "  Run 3       ",
                               "  Run 4       ",
                               "  Run 5       ",
                               "  Run 6       "};
    EXPECT_EQ(headers(form), expected);
    // Before the first listing the grid already has one row, all blank.
    EXPECT_EQ(cells(form), Rows{emptyRow()});
    QTableWidget* g = form.gridSelectedCars;
    EXPECT_EQ(g->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Each column as wide as its header text: the widths grow with the characters.
    for (int c = 1; c < g->columnCount(); ++c) {
        // "Car # " is one character longer than "Count", so its column must be wider; "  Run 1
        // " is shorter than the description header, so narrower; the run headers are equally long,
        // so equally wide.
        const int longer = int(expected[c].size() - expected[c - 1].size());
        EXPECT_EQ(g->columnWidth(c) > g->columnWidth(c - 1), longer > 0) << c;
        EXPECT_EQ(g->columnWidth(c) == g->columnWidth(c - 1), longer == 0) << c;
    }
    // ... by the same width per character.
    const double perCharacter = (g->columnWidth(4) - g->columnWidth(0)) / 37.0;
    EXPECT_GT(perCharacter, 4);
    EXPECT_NEAR(g->columnWidth(3) - g->columnWidth(0), 24 * perCharacter, 1);

    // Scrolled to the far right, the count column still stands at the left edge.
    form.cmdShowRunsDiffs->click();
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    // The fixed column is a second table view inside the grid. It shares the grid's model, so it
    // needs no copy of the cells, and hides each column but the first.
    auto* fixed = g->findChild<QTableView*>(QStringLiteral("gridFixedColumn"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->geometry().left(), g->frameWidth());
    EXPECT_EQ(fixed->columnWidth(0), g->columnWidth(0));
    EXPECT_EQ(fixed->model(), g->model());
    for (int c = 1; c < g->columnCount(); ++c)
        EXPECT_TRUE(fixed->isColumnHidden(c)) << c;
}

// Runs the three listings one after another on the same form. The count starts again at 1 each
// time and no row of the listing before is left over.
TEST_F(AuditScreen, EachListingReplacesThePreviousOne)
{
    audit::frmAudit& form = openAudit();
    // Typed into the box as the operator does.
    form.txtRunCount->selectAll();
    // The words after the number do not disturb the search: car 51, which has four runs, is absent
    // just as with a plain "4".
    QTest::keyClicks(form.txtRunCount, "4 runs");
    ASSERT_EQ(form.txtRunCount->text(), QStringLiteral("4 runs"));
    form.cmdShowRunsDiffs->click();
    EXPECT_EQ(keys(form), (Rows{{"1", "   7", "ES"}, {"2", "  12", "STR"}, {"3", "  44", "SS"}}));
    // Car 7 is listed because it has three runs, not four. This listing writes times without
    // padding, "46.5(2)", and runs not made as "0(0)".
    EXPECT_EQ(cells(form).at(0).mid(3), (QStringList{"ADAMS", "MAZDA MIATA", "45.123(0)", "46.5(2)",
                                                     "47.1(0)", "0(0)", "0(0)", "0(0)"}));

    form.cmdShowModified->click();
    EXPECT_EQ(keys(form), (Rows{{"1", "   7", "ES"}, {"2", "  51", "ES"}}));
    // The manual changes listing writes the same kind of figures differently: three decimals,
    // right-aligned in eight characters, and a blank before the bracket.
    EXPECT_EQ(cells(form).at(1).mid(5),
              (QStringList{"  44.500 (0)", "  44.000 (0)", "  45.250 (1)", "  46.000 (0)",
                           "   0.000 (0)", "   0.000 (0)"}));

    form.cmdNoShows->click();
    // For a no-show the run cells stay blank instead of showing zeros.
    EXPECT_EQ(cells(form),
              (Rows{{"1", "   8", "STR", "FOX", "SUBARU BRZ", "", "", "", "", "", ""},
                    {"2", "  30", "SS", "CLARK", "CORVETTE", "", "", "", "", "", ""}}));

    form.txtRunCount->selectAll();
    // An empty box counts as zero runs: the five entries with runs all differ from it, while the
    // two no-shows match it and stay out.
    QTest::keyClick(form.txtRunCount, Qt::Key_Delete);
    ASSERT_TRUE(form.txtRunCount->text().isEmpty());
    form.cmdShowRunsDiffs->click();
    EXPECT_EQ(keys(form), (Rows{{"1", "   7", "ES"},
                                {"2", "  12", "ES"},
                                {"3", "  12", "STR"},
                                {"4", "  44", "SS"},
                                {"5", "  51", "ES"}}));
    EXPECT_EQ(headers(form).value(0), QStringLiteral("Count"));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// An empty table is not the same as a listing without a match: here the old rows stay, while a
// search that finds nothing in a filled table leaves one blank row.
TEST_F(AuditScreen, WithTheTableEmptiedEveryListingLeavesTheGridAsItWas)
{
    audit::frmAudit& form = openAudit();
    // Fills the grid first, so that there is something the later clicks could wrongly clear.
    form.cmdShowModified->click();
    const Rows before = cells(form);
    ASSERT_EQ(before.size(), 2);
    // The deletion goes through the program's shared Entries cursor, not a connection of the
    // test's own.
    store::Recordset& rs = *store::rsEntries;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        rs.Delete();
    // Delete No Shows is among them without an answer queued: with no entries it must not even
    // ask, as the check for messages at the end confirms.
    for (QPushButton* b :
         {form.cmdShowRunsDiffs, form.cmdShowModified, form.cmdNoShows, form.cmdDeleteNoShows}) {
        b->click();
        EXPECT_EQ(cells(form), before) << b->objectName().toStdString();
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// Follows the deletion through both answers: the question, the copy made first, the number
// reported, the entries left in the file and the state of the grid.
TEST_F(AuditScreen, DeleteNoShowsBacksUpDeletesAndBlanksTheGrid)
{
    audit::frmAudit& form = openAudit();
    form.cmdShowRunsDiffs->click();
    // Counted now, because the blanked grid is expected to keep this number of rows.
    const qsizetype rows = cells(form).size();

    // Answered No: nothing changes.
    h.dialogs().queueAnswer(shell::Dialogs::Answer::No);
    form.cmdDeleteNoShows->click();
    EXPECT_EQ(testkit::EventFixture::entryCount(h.eventPath()), 7);
    EXPECT_EQ(keys(form).size(), 3);

    // Drops the question already answered with No, so that the two messages counted below both
    // belong to the second click.
    h.dialogs().clear();
    // The clock is fixed because the name of the backup file carries this date and time.
    h.setNow(QDateTime(QDate(2026, 6, 14), QTime(16, 30, 0)));
    h.dialogs().queueAnswer(shell::Dialogs::Answer::Yes);
    form.cmdDeleteNoShows->click();
    // Must hold before the messages are read by position: first the question, then the result.
    ASSERT_EQ(h.dialogs().messages().size(), 2);
    const testkit::RecordedMessage& question = h.dialogs().messages().at(0);
    EXPECT_EQ(question.text,
              QStringLiteral("This will delete all drivers with no times Are you sure?"));
    EXPECT_EQ(question.title, QStringLiteral("Verify Delete"));
    EXPECT_EQ(question.buttons, shell::Dialogs::Buttons::YesNo);
    const testkit::RecordedMessage& result = h.dialogs().messages().at(1);
    EXPECT_EQ(result.text, QStringLiteral("2 entries removed for no runs."));
    EXPECT_EQ(result.title, QStringLiteral("Delete Count"));

    // The copy made before the deletion holds every entry.
    const QString backup = h.folder() + QStringLiteral("/backups/event-20260614-163000.db");
    EXPECT_EQ(testkit::EventFixture::entryCount(backup), 7);
    // Seven entries less the two no-shows. Car 44 was in the list of differing run counts, but it
    // has runs and so must survive.
    EXPECT_EQ(testkit::EventFixture::entryCount(h.eventPath()), 5);
    EXPECT_TRUE(testkit::EventFixture::read(h.eventPath(), "44", "SS").has_value());

    // Every cell blank, the header texts too; the rows stay until the next listing.
    EXPECT_EQ(cells(form), Rows(rows, emptyRow()));
    EXPECT_EQ(headers(form), QStringList(11, QString()));

    // The next listing brings the header back; no no-show is left.
    form.cmdNoShows->click();
    EXPECT_EQ(headers(form).value(1), QStringLiteral("Car # "));
    EXPECT_EQ(cells(form), Rows{emptyRow()});
}

// The page is a picture of the form: one image of the window's size and no text lines.
TEST_F(AuditScreen, PrintTablePrintsThePictureOfTheWindowOnOnePage)
{
    audit::frmAudit& form = openAudit();
    form.cmdShowRunsDiffs->click();
    // Starts the recording afresh, so that the document counted below is the one from this click.
    h.printer().clear();
    form.cmdPrintTable->click();
    ASSERT_EQ(h.printer().documents().size(), 1);
    const results::RecordedDocument& doc = h.printer().documents().front();
    EXPECT_TRUE(doc.ended);
    EXPECT_TRUE(doc.lines.isEmpty());
    ASSERT_EQ(doc.images.size(), 1);
    EXPECT_EQ(doc.images.front().size, form.grab().size());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(form.statusLine->text(), QStringLiteral("Printed on document 1"));

    // Without a printer: told once, naming the document, and the screen goes on.
    h.printer().clear();
    // Only one operation fails, so the last click of this test prints again without anything being
    // reset.
    h.printer().failNextOperations(1);
    form.cmdPrintTable->click();
    EXPECT_EQ(
        h.dialogs().texts(),
        QStringList{QStringLiteral("Printing \"Print Table\" failed: No printer is available.")});
    EXPECT_EQ(h.dialogs().messages().front().title, QStringLiteral("Print Table"));
    // The failed attempt must not leave a begun document behind.
    EXPECT_TRUE(h.printer().documents().isEmpty());
    form.cmdPrintTable->click();
    EXPECT_EQ(h.printer().documents().size(), 1);
}

// Prints the same table through the real PDF printer instead of the recording one, to see that the
// picture fits on one page.
TEST_F(AuditScreen, PrintTableOnThePdfPrinterIsOnePage)
{
    audit::frmAudit& form = openAudit();
    form.cmdShowModified->click();
    const QString folder = h.folder() + QStringLiteral("/pdf");
    const QByteArray saved = qgetenv("VANTOR_PDF_DIR");
    qputenv("VANTOR_PDF_DIR", QFile::encodeName(folder));
    results::QtPrinter pdf(results::QtPrinter::Output::PdfOnly);
    // setPrinter() hands back the printer in use until now, which has to be set again while `pdf`,
    // a local object, still exists.
    results::PrinterDevice* previous = results::setPrinter(&pdf);
    form.cmdPrintTable->click();
    // Put back before the first check that can leave the test early; otherwise later tests would
    // print to a destroyed object.
    results::setPrinter(previous);
    qputenv("VANTOR_PDF_DIR", saved);

    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(pdf.lastDocumentPageCount(), 1);
    ASSERT_FALSE(pdf.lastDocumentPath().isEmpty());
    EXPECT_TRUE(pdf.lastDocumentPath().startsWith(folder));
    // Without the tool only the outside count of the pages is skipped; the printer's own count and
    // the file's place have been checked by then.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf.lastDocumentPath()});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // The line break in the pattern keeps a count such as 10 or 12 from passing as 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(out).hasMatch())
        << out.toStdString();
}

} // namespace
