// The registration screen's three printed lists as the operator reaches them (their lines are
// tested in worker_lists_test.cpp).
#include "registration/frmEntry.h"
#include "shell/status_line.h"
#include "support/screen_harness.h"

#include <QPushButton>
#include <gtest/gtest.h>

using testkit::EntryRow;

namespace {

// Presses the three list buttons of the registration screen and compares what reaches the
// recording printer, the recorded dialogs and the status line with a table of expected texts. Rows
// are put into the event before the screen is opened, and the buttons are then taken from the open
// screen. One harness serves a whole test, so the loops that expect output clear its recordings
// before a click. The three tests cover a working printer, a failing printer that comes back, and
// an event without entries.
class EntryListsOnScreen : public ::testing::Test
{
protected:
    // The rows must be in the event before open(), as the screen reads them while loading. The two
    // entries are what the closing line of a printed list counts.
    registration::frmEntry& openWithEntries()
    {
        h.event()
            .pax({{"ES", "0.8"}, {"STS", "0.81"}})
            .entries({EntryRow("12", "STS", "Ann Lee", "Mazda Miata"),
                      EntryRow("7", "ES", "Jo Smith", "Honda Civic Si")});
        return h.open<registration::frmEntry>();
    }

    struct Button
    {
        QPushButton* button;
        const char* name;
        // Carries the ampersand that marks the Alt key letter, which the document name leaves out:
        // "&Workers by Car #" against "Workers by Car #".
        const char* caption;
        const char* tip;
        const char* document; // how the failure message names it
        const char* heading;  // the first printed line starts so
    };
    // The pointers belong to the screen passed in, so the table is built again for every opened
    // screen. The two worker lists differ in the gap before "Driver", eight blanks by car number
    // and five by class, so these blanks tell a swapped list.
    static std::vector<Button> buttons(registration::frmEntry& e)
    {
        return {
            {e.cmdPrintWorkerList, "cmdPrintWorkerList", "&Workers by Car #",
             "Print worker list, sorted by car number", "Workers by Car #",
             "Worked   Car/Class        Driver"},
            {e.cmdWorkerByClass, "cmdWorkerByClass", "Workers by Class",
             "Print worker list, sorted by class", "Workers by Class",
             "Worked   Car/Class     Driver"},
            {e.cmdPrintAuditSheet, "cmdPrintAuditSheet", "Dbl Spaced List of Entries",
             "Print list of entries with extra space to use for backup",
             "Dbl Spaced List of Entries", "Car/Class       Driver"},
        };
    }

    testkit::ScreenHarness h;
};

TEST_F(EntryListsOnScreen, EachButtonPrintsItsListAsOneDocument)
{
    registration::frmEntry& e = openWithEntries();
    ASSERT_TRUE(h.loaded());
    for (const Button& b : buttons(e)) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(b.button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(b.button->text(), QLatin1String(b.caption));
        EXPECT_EQ(b.button->toolTip(), QLatin1String(b.tip));
        EXPECT_TRUE(b.button->isEnabled());
        // Without this the second button would find two documents, and the status line would not
        // be expected to say "document 1" in every pass.
        h.printer().clear();
        b.button->click();
        ASSERT_EQ(h.printer().documents().size(), 1);
        const results::RecordedDocument& printed = h.printer().documents().first();
        EXPECT_TRUE(printed.ended);
        ASSERT_FALSE(printed.lines.isEmpty());
        EXPECT_TRUE(printed.lines.first().text.startsWith(QLatin1String(b.heading)))
            << printed.lines.first().text.toStdString();
        // The blank at the end belongs to the expected line.
        EXPECT_EQ(printed.lines.last().text, QStringLiteral("Entries =  2 "));
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        // Where it went, on the status line (the recording printer names its documents).
        EXPECT_EQ(e.statusLine->text(), QStringLiteral("Printed on document 1"));
    }
}

TEST_F(EntryListsOnScreen, FailedPrintIsToldOnceNamingTheListAndTheScreenGoesOn)
{
    registration::frmEntry& e = openWithEntries();
    for (const Button& b : buttons(e)) {
        SCOPED_TRACE(b.name);
        h.dialogs().clear();
        h.printer().clear();
        h.printer().setFailAll(true);
        b.button->click();
        ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join('\n').toStdString();
        const testkit::RecordedMessage& m = h.dialogs().messages().first();
        EXPECT_EQ(m.text, QStringLiteral("Printing \"%1\" failed: No printer is available.")
                              .arg(QLatin1String(b.document)));
        EXPECT_EQ(m.title, QLatin1String(b.document));
        EXPECT_TRUE(h.printer().documents().isEmpty());

        // The printer back: the same button prints, and says nothing.
        h.dialogs().clear();
        // Also leaves a working printer behind; the next pass sets the failure again for itself.
        h.printer().setFailAll(false);
        b.button->click();
        EXPECT_EQ(h.printer().documents().size(), 1);
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    }
}

TEST_F(EntryListsOnScreen, WithoutEntriesNothingIsPrintedAndNothingIsTold)
{
    // A class but no entry, so openWithEntries() is not used here.
    h.event().pax({{"ES", "0.8"}});
    registration::frmEntry& e = h.open<registration::frmEntry>();
    // Even a missing printer goes unnoticed: there is nothing to print.
    h.printer().setFailAll(true);
    for (const Button& b : buttons(e)) {
        SCOPED_TRACE(b.name);
        b.button->click();
    }
    // The operations are checked because a failed print leaves no document either, so an empty
    // document list would prove nothing with this printer.
    EXPECT_TRUE(h.printer().operations().isEmpty())
        << h.printer().operations().join('\n').toStdString();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

} // namespace
