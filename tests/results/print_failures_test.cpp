// How a print command tells the operator that its printer failed: once, naming the document.
#include "results/print_failures.h"

#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintFailures, ToldOnceNamingTheDocumentWithEachReasonOnce)
{
    struct Case
    {
        const char* what;
        const char* document;
        QStringList failures;
        // Kept apart from the title because the text quotes the document inside a sentence, while
        // the title is the bare name.
        QString text; // empty: nothing is shown
        const char* title;
    };
    const QString none = QStringLiteral("No printer is available.");
    const QString paper = QStringLiteral("The printer is out of paper.");
    // Equal reasons collapse to one and stay on the sentence's own line. Different ones get a line
    // each, in order of first appearance: none, paper, none gives the missing printer first and
    // the paper second.
    const Case cases[] = {
        {"no failure", "By Class", {}, {}, ""},
        {"every step refused alike",
         "By Class",
         {none, none, none},
         QStringLiteral("Printing \"By Class\" failed: No printer is available."),
         "By Class"},
        {"two reasons",
         "Dbl Spaced List of Entries",
         {none, paper, none},
         QStringLiteral("Printing \"Dbl Spaced List of Entries\" failed:\nNo printer is "
                        "available.\nThe printer is out of paper."),
         "Dbl Spaced List of Entries"},
        {"a caption with its shortcut mark",
         "&Workers by Car #",
         {paper},
         QStringLiteral("Printing \"Workers by Car #\" failed: The printer is out of paper."),
         "Workers by Car #"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the count of one below covers this case alone.
        testkit::ScopedScriptedDialogs dialogs;
        results::tellPrintFailures(QString::fromUtf8(c.document), c.failures);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(testkit::noMessageShown(*dialogs));
            continue;
        }
        // Must stop the test when it fails: first() on an empty list is not allowed.
        ASSERT_EQ(dialogs->messages().size(), 1);
        const testkit::RecordedMessage& m = dialogs->messages().first();
        EXPECT_EQ(m.text, c.text);
        // The ampersand is gone from the title as well as from the text.
        EXPECT_EQ(m.title, QString::fromUtf8(c.title));
        EXPECT_EQ(m.buttons, shell::Dialogs::Buttons::Ok);
        EXPECT_EQ(m.icon, shell::Dialogs::Icon::Warning);
    }
}

} // namespace
