// The registration screen through the test kit: its controls, the form as the operator types
// it, and the maintenance of entries and permanent numbers.
#include "registration/frmEntry.h"

#include "store/event_handles.h"
#include "store/recordset.h"
#include "support/screen_harness.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using registration::frmEntry;
using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;
using testkit::RecordedMessage;
using Answer = shell::Dialogs::Answer;
using Buttons = shell::Dialogs::Buttons;

// Works the registration screen with keys, clicks and queued answers, then checks the form, the
// two lists, the messages and the stored event. A test adds its rows through event(), which also
// supplies the classes, and only then calls open(), since the screen lists what it finds while
// loading. The typing helpers move the focus from box to box, because leaving a box is what pads,
// upper-cases and derives. Answers to questions have to be queued before the click that asks them.
// Some tests close the event database and read the entry back from the file to check what was
// stored.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Builds the expected text of a list line by filling it with blanks to the list's width. The
// caller supplies the columns: the car right-aligned in four places, a blank, the class
// left-aligned in four, a blank, the driver. Car 5 in ES is therefore "   5 ES   JONES", with
// three blanks after the class.
QString line(const char* text)
{
    return QString::fromLatin1(text).leftJustified(registration::kListLineWidth);
}

// Takes the first line with this beginning. Pass the car with its leading blanks: "   5" does not
// match "  55", whereas a bare "5" would match neither. If no line fits, the failure is recorded
// but the test runs on with the old selection.
void select(QListWidget* list, const QString& startsWith)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().startsWith(startsWith)) {
            list->setCurrentRow(i);
            return;
        }
    }
    ADD_FAILURE() << "no line " << startsWith.toStdString();
}

void doubleClick(QListWidget* list, const QString& startsWith)
{
    select(list, startsWith);
    testkit::ScreenHarness::doubleClick(list, list->currentRow());
}

// Counts the files in the "backups" folder beside the event file. A folder that does not exist yet
// counts as 0, so tests compare against a count taken earlier instead of a fixed number.
int backupCount(const QString& eventPath)
{
    QDir backups(QFileInfo(eventPath).dir().filePath(QStringLiteral("backups")));
    return int(backups.entryList(QDir::Files).size());
}

// GoogleTest makes a new fixture for every test, so the harness, its event and the flag for the
// classes start afresh each time.
class EntryScreen : public ::testing::Test
{
protected:
    // Classes STS (group E), ES (D) and NOV (N); the entries and permanent numbers a test adds.
    testkit::EventFixture& event()
    {
        // A test usually calls event() itself and open() calls it again; the flag keeps the
        // classes from being added twice.
        if (!classes_) {
            h.event().pax(
                {PaxRow("STS", "0.8", "E"), PaxRow("ES", "0.8", "D"), PaxRow("NOV", "1", "N")});
            classes_ = true;
        }
        return h.event();
    }

    // Calls event() for the sake of tests that add no rows, which still need the classes. Messages
    // from loading are dropped, so onlyMessage() counts just what the test causes. The check is an
    // EXPECT because a GoogleTest ASSERT cannot be used in a function that returns a value.
    frmEntry& open()
    {
        event();
        frmEntry& s = h.open<frmEntry>();
        EXPECT_TRUE(h.loaded());
        h.dialogs().clear();
        return s;
    }

    // Types into a box as the operator does: the focus moves into it (leaving the field that
    // had it), then the keys.
    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClicks(box, text);
    }

    // The four usual fields, each left with Tab.
    static void typeEntry(frmEntry& s, const char* car, const char* cls, const char* driver,
                          const char* carDesc)
    {
        // The order matters: leaving the class box fills the bump, PAX class and group. The Tab
        // after the car description puts the focus on the Add button, where a test finds it
        // afterwards.
        for (auto [box, text] : {std::pair{s.txtInpCar, car},
                                 {s.txtInpClass, cls},
                                 {s.txtInpDriver, driver},
                                 {s.txtInpCarDesc, carDesc}}) {
            type(box, QString::fromLatin1(text));
            QTest::keyClick(box, Qt::Key_Tab);
        }
    }

    // The texts come in the order of kEntryFields: car, class, driver, car description, bump, PAX
    // class, group. Expected lists in the tests follow this order.
    static QStringList form(const frmEntry& s)
    {
        QStringList out;
        for (registration::EntryField f : registration::kEntryFields)
            out << s.box(f)->text();
        return out;
    }

    // Fails the test unless exactly one message has been recorded since the last clear(). With
    // none it returns a static empty message, so the caller's comparisons fail normally instead of
    // reading from an empty list.
    const RecordedMessage& onlyMessage()
    {
        static const RecordedMessage none;
        EXPECT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join('|').toStdString();
        return h.dialogs().messages().isEmpty() ? none : h.dialogs().messages().last();
    }

    testkit::ScreenHarness h;

private:
    bool classes_ = false;
};

TEST_F(EntryScreen, ControlsCarryTheirCaptionsTipsLimitsAndFocusOrder)
{
    // Two entries, so that the count box has something to show: "   2", the number right-aligned
    // in four places.
    event().entries({EntryRow("1", "ES"), EntryRow("2", "ES")});
    frmEntry& s = open();
    EXPECT_EQ(s.windowTitle(), "Entry");
    EXPECT_EQ(s.frameEntryForm->title(), "Entry Form");
    const struct
    {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {"cmdPermUpdate", "&Perm", "Adds current entry to permanent number list"},
        {"cmdAddEntry", "&Add", "Add current entry to the event database"},
        {"cmdClearEntry", "&New", "Clear all fields"},
        {"cmdUpdateEntry", "&Update", "Update the current entry with the data now displayed"},
        {"cmdWorkerByClass", "Workers by Class", "Print worker list, sorted by class"},
        {"cmdPrintAuditSheet", "Dbl Spaced List of Entries",
         "Print list of entries with extra space to use for backup"},
        {"cmdImport", "Import  Entries", "Import entries downloaded in AMB ChronX format"},
        {"cmdPrintWorkerList", "&Workers by Car #", "Print worker list, sorted by car number"},
        {"cmdDeleteEntries", "Clear Entry Database", "Danger - Clears the entry database"},
        {"cmdExit", "E&xit", "Return to the main menu"},
        {"cmdDisplayClock", "Show Clock", "Show current time on large display"},
        {"cmdEditEntry", "&Edit", "Edit the selected entry"},
        {"cmdDeleteEntry", "Delete", "Delete the selected driver out of the database"},
        {"cmdNoShows", "Delete No Shows", "Delete all entries that has no valid times"},
        {"CmdAddPast", "Copy to &Form", "Copy the selected entry to the entry form"},
        {"cmdDeletePermNumber", "Delete", "Delete the selected driver out of the database"},
    };
    for (const auto& b : buttons) {
        // Looked up by object name and not through the member, so a renamed control fails here as
        // well. The ASSERT keeps the lines below from using a null pointer.
        const auto* button = s.findChild<QPushButton*>(QLatin1String(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QLatin1String(b.caption)) << b.name;
        EXPECT_EQ(button->toolTip(), QLatin1String(b.tip)) << b.name;
    }
    const struct
    {
        const char* name;
        int maxLength;
        const char* tip;
    } boxes[] = {
        {"txtInpCar", 4, "Up to 4 digits, leading zeros are significant"},
        {"txtInpClass", 4, "Classes may be suffixed with N for Novice, L for Ladies, Z for Pax"},
        {"txtInpDriver", 30, ""},
        {"txtInpCarDesc", 30, ""},
        {"txtInpBump", 4, "Class this car is bumped into. Mainly used for special classes"},
        {"txtInpPaxClass", 4, "Class Pax factor applied to this entry"},
        {"txtInpGroup", 1,
         "Grouping for prints, A=stock, B=SP, C=Prep, D=Mod, E=ST*,SM, F=special"},
    };
    for (const auto& b : boxes) {
        const auto* box = s.findChild<QLineEdit*>(QLatin1String(b.name));
        ASSERT_NE(box, nullptr) << b.name;
        EXPECT_EQ(box->maxLength(), b.maxLength) << b.name;
        EXPECT_EQ(box->toolTip(), QLatin1String(b.tip)) << b.name;
        EXPECT_EQ(box->text(), "") << b.name;
    }
    for (auto [name, text] : {std::pair{"Label7", "Entries"},
                              {"Label8", "Perm Numbers"},
                              {"lblEntryCount", "Entries:"}})
        EXPECT_EQ(s.findChild<QLabel*>(QLatin1String(name))->text(), QLatin1String(text));
    EXPECT_NE(s.Image1, nullptr);
    EXPECT_EQ(s.txtEntryCount->toolTip(), "Current entry count");
    EXPECT_EQ(s.txtEntryCount->text(), "   2");
    // The default button is the one Enter presses from inside a box; the tests that add with the
    // Enter key depend on it.
    EXPECT_TRUE(s.cmdAddEntry->isDefault());

    // Tab goes through the usual four fields to Add, then the derived ones; Update, the group
    // and Perm come last.
    QList<QWidget*> chain;
    s.txtInpCar->setFocus();
    // Follows Tab from the car number until a widget comes round again. The limit of 40 steps ends
    // the loop if the chain never closes.
    for (int i = 0; i < 40 && !chain.contains(QApplication::focusWidget()); ++i) {
        chain << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QList<QWidget*> first = {s.txtInpCar,   s.txtInpClass, s.txtInpDriver,   s.txtInpCarDesc,
                                   s.cmdAddEntry, s.txtInpBump,  s.txtInpPaxClass, s.cmdClearEntry};
    // Only the first eight and the last three stops are fixed. Widgets between them may change
    // places without failing this test.
    EXPECT_EQ(chain.mid(0, 8), first);
    EXPECT_EQ(chain.mid(chain.size() - 3),
              (QList<QWidget*>{s.cmdUpdateEntry, s.txtInpGroup, s.cmdPermUpdate}));
}

TEST_F(EntryScreen, TypedEntryIsDerivedAndEnterAddsItAndStartsTheNext)
{
    event().entries({EntryRow("5", "ES", "JONES", "RX7")});
    frmEntry& s = open();
    type(s.txtInpCar, QStringLiteral("12"));
    QTest::keyClick(s.txtInpCar, Qt::Key_Tab);
    // Leaving the box right-aligns the number in four places, so "12" becomes "  12".
    EXPECT_EQ(s.txtInpCar->text(), "  12");
    type(s.txtInpClass, QStringLiteral("stsn"));
    QTest::keyClick(s.txtInpClass, Qt::Key_Tab);
    // The suffix N splits STSN into the bump class NOV and the PAX class STS. The group is N, as
    // in the NOV row of the fixture, and not the E of the STS row. The driver and the car
    // description are still empty.
    EXPECT_EQ(form(s).mid(1), (QStringList{"STSN", "", "", "NOV", "STS", "N"}));
    EXPECT_EQ(QApplication::focusWidget(), s.txtInpDriver);
    type(s.txtInpDriver, QStringLiteral("smith"));
    QTest::keyClick(s.txtInpDriver, Qt::Key_Tab);
    type(s.txtInpCarDesc, QStringLiteral("miata"));
    // Enter in the field presses Add without leaving the field: the check upper-cases the car.
    QTest::keyClick(s.txtInpCarDesc, Qt::Key_Return);

    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    // Car 12 was added after car 5 and is listed after it; the driver was typed in lower case and
    // appears in capitals.
    EXPECT_EQ(items(s.lstCurrentEntries),
              (QStringList{line("   5 ES   JONES"), line("  12 STSN SMITH")}));
    EXPECT_EQ(s.txtEntryCount->text(), "   2");
    EXPECT_EQ(form(s), QStringList(7, QStringLiteral(" "))) << "New after Add";
    EXPECT_EQ(QApplication::focusWidget(), s.txtInpCar);
    QTest::keyClicks(s.txtInpCar, QStringLiteral("7"));
    EXPECT_EQ(s.txtInpCar->text(), "7") << "the blank is selected and replaced";

    // Closes the screen's own database first, so that the entry is then read from the event file
    // and not from what the screen still holds. The car is looked up without its leading blanks.
    store::CloseEventDatabase();
    const auto stored = EventFixture::read(h.eventPath(), "12", "STSN");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->driver, "SMITH");
    EXPECT_EQ(stored->car, "MIATA");
    EXPECT_EQ(stored->bump, "NOV");
    EXPECT_EQ(stored->paxClass, "STS");
    EXPECT_EQ(stored->group, "N");
}

// Enter and Alt+A press Add without leaving the box typed in, so Add runs that box's exit step
// before its check: a class corrected in place derives its bump and PAX class again (not "Pax
// class is invalid" for the PAX class of the class refused), a PAX class typed in lower case is
// upper-cased, as Tab would have done.
TEST_F(EntryScreen, AddByKeyRunsTheExitStepOfTheBoxTypedInFirst)
{
    frmEntry& s = open();
    const struct
    {
        const char* car;
        Qt::Key key;
        Qt::KeyboardModifier modifier;
    } keys[] = {{"42", Qt::Key_Return, Qt::NoModifier}, {"43", Qt::Key_A, Qt::AltModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.car);
        h.dialogs().clear();
        // The count before this pass; the wait further down takes a longer list as the sign that
        // the entry was added.
        const int listed = s.lstCurrentEntries->count();
        // STXL splits into LAD and STX, and STX is not among the fixture's classes, so Add must
        // refuse it. The PAX class STX is left behind in its box, which is the stale value the
        // corrected class has to replace.
        typeEntry(s, k.car, "stxl", "smith", "miata");
        ASSERT_EQ(s.txtInpPaxClass->text(), "STX");
        // typeEntry() ended on the Add button, so the focus goes back to the class box before the
        // key is sent from there.
        s.txtInpClass->setFocus();
        // A button's Alt key presses it a moment later, as a click shows.
        QTest::keyClick(s.txtInpClass, k.key, k.modifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.dialogs().messages().isEmpty(); }));
        EXPECT_EQ(onlyMessage().text, "Class is invalid. Please enter a valid class.");
        ASSERT_EQ(QApplication::focusWidget(), s.txtInpClass);

        h.dialogs().clear();
        s.txtInpClass->selectAll();
        // Only the class is corrected, by typing over the selected text. STS is in the fixture, so
        // the entry can pass, provided that the exit step has replaced STX in the PAX box.
        QTest::keyClicks(s.txtInpClass, QStringLiteral("STSL"));
        QTest::keyClick(s.txtInpClass, k.key, k.modifier);
        // Waits for either outcome, a message or a new line in the list. A refusal therefore ends
        // the wait at once and is reported by the check below, not as a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !h.dialogs().messages().isEmpty() || s.lstCurrentEntries->count() > listed;
        }));
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    }

    typeEntry(s, "44", "es", "jones", "golf");
    // The box already holds ES from the class. The typed text replaces it, as entering the box
    // selects its contents.
    type(s.txtInpPaxClass, QStringLiteral("sts"));
    QTest::keyClick(s.txtInpPaxClass, Qt::Key_Return);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

    store::CloseEventDatabase();
    for (const auto& k : keys) {
        const auto corrected = EventFixture::read(h.eventPath(), k.car, "STSL");
        ASSERT_TRUE(corrected) << k.car;
        EXPECT_EQ(corrected->bump, "LAD");
        EXPECT_EQ(corrected->paxClass, "STS");
    }
    // The entry was derived from ES, whose row has group D. Changing the PAX class to STS, whose
    // row has group E, must leave the group alone.
    const auto paxTyped = EventFixture::read(h.eventPath(), "44", "ES");
    ASSERT_TRUE(paxTyped);
    EXPECT_EQ(paxTyped->paxClass, "STS");
    EXPECT_EQ(paxTyped->group, "D") << "the group comes from the class's derivation";
}

TEST_F(EntryScreen, RefusedFormIsToldAndTheFocusGoesToTheField)
{
    event().entries({EntryRow("12", "STS", "JONES", "RX7")});
    frmEntry& s = open();
    // The box accepts "12a", so the number is only refused at Add. A lone N is refused as a class.
    // The last case types "sts" against the stored STS and shows that the comparison is made after
    // upper-casing.
    const struct
    {
        const char* car;
        const char* cls;
        const char* text;
        const char* title;
        // A pointer to a member, so a row names a box without needing the screen. Null means that
        // the message must leave the focus where it was.
        QLineEdit* frmEntry::*focus;
    } cases[] = {
        {"12a", "STS", "Car number must be a valid number", "Number Check", &frmEntry::txtInpCar},
        {"3", "N", "Class is invalid. Please enter a valid class.", "Class Check",
         &frmEntry::txtInpClass},
        {"12", "sts", "Car/Class already in entry list. Please correct.", "Duplicate", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.car);
        h.dialogs().clear();
        s.cmdClearEntry->click();
        typeEntry(s, c.car, c.cls, "A", "B");
        // This is the Add button, reached by the last Tab of typeEntry(). click() does not move
        // the focus, so any change seen below comes from the refusal itself.
        QWidget* before = QApplication::focusWidget();
        s.cmdAddEntry->click();
        const RecordedMessage& m = onlyMessage();
        EXPECT_EQ(m.text, QLatin1String(c.text));
        EXPECT_EQ(m.title, QLatin1String(c.title));
        EXPECT_EQ(m.buttons, Buttons::Ok);
        EXPECT_EQ(QApplication::focusWidget(), c.focus ? s.*c.focus : before);
        EXPECT_EQ(s.txtInpDriver->text(), "A") << "the form keeps its contents";
        EXPECT_EQ(s.lstCurrentEntries->count(), 1);
    }
}

// A control character pasted into a box (from a web page, a spreadsheet) is refused like any
// other fault of the form: told with the field, the cursor in it, nothing stored.
TEST_F(EntryScreen, APastedControlCharacterIsRefused)
{
    frmEntry& s = open();
    const struct
    {
        QLineEdit* frmEntry::*box;
        QString pasted;
        const char* text;
        const char* title;
    } cases[] = {
        {&frmEntry::txtInpDriver, QStringLiteral("SMITH\x1b[2J"),
         "The driver holds a control character (ESC), which cannot be stored. Please correct.",
         "Driver Check"},
        {&frmEntry::txtInpCarDesc, QStringLiteral("MIA") + QChar(0) + QStringLiteral("TA"),
         "The car description holds a NUL byte, which cannot be stored. Please correct.",
         "Car Check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Add and Perm must both refuse the text, since one stores into the event and the other
        // into the permanent numbers. The form is typed anew for each, so only the pasted box is
        // at fault.
        for (QPushButton* command : {s.cmdAddEntry, s.cmdPermUpdate}) {
            h.dialogs().clear();
            s.cmdClearEntry->click();
            typeEntry(s, "12", "sts", "smith", "miata");
            // The text goes through the clipboard because paste() is the way such characters reach
            // a box.
            QApplication::clipboard()->setText(c.pasted);
            (s.*c.box)->setFocus();
            (s.*c.box)->selectAll();
            (s.*c.box)->paste();
            ASSERT_EQ((s.*c.box)->text(), c.pasted) << "the box takes what is pasted";
            command->click();
            const RecordedMessage& m = onlyMessage();
            EXPECT_EQ(m.text, QLatin1String(c.text));
            EXPECT_EQ(m.title, QLatin1String(c.title));
            EXPECT_EQ(QApplication::focusWidget(), s.*c.box);
        }
    }
    // Checked after all four attempts, two texts with two buttons each: neither list may have
    // gained a line.
    EXPECT_EQ(s.lstCurrentEntries->count(), 0);
    EXPECT_EQ(s.lstPastEntries->count(), 0);
}

TEST_F(EntryScreen, DeleteAsksAndDeletesOnlyOnYes)
{
    event().entries({EntryRow("12", "STS", "SMITH", "MIATA"), EntryRow("5", "ES", "JONES", "RX7")});
    frmEntry& s = open();
    // The table has entries but no line is selected, so the button answers with a message and no
    // question. With an empty table, at the end of this test, it says nothing at all.
    s.cmdDeleteEntry->click();
    EXPECT_EQ(onlyMessage().text, "Entry not found in entrant database") << "nothing selected";
    EXPECT_EQ(onlyMessage().title, "Entry Check");

    h.dialogs().clear();
    select(s.lstCurrentEntries, QStringLiteral("  12"));
    h.dialogs().queueAnswer(Answer::No);
    s.cmdDeleteEntry->click();
    const RecordedMessage& q = onlyMessage();
    EXPECT_EQ(q.text, "Do you want to delete SMITH from the event?");
    EXPECT_EQ(q.title, "Verify Delete");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    // Yes is the default for a single entry, whereas both questions about clearing the whole
    // database default to No.
    EXPECT_EQ(q.defaultAnswer, Answer::Yes);
    EXPECT_EQ(s.lstCurrentEntries->count(), 2);
    // Looks at the recordset the screen works on, so a line that stayed in the list while its
    // record was gone would be noticed.
    EXPECT_EQ(store::rsEntries->RecordCount(), 2);

    for (const char* car : {"  12", "   5"}) {
        select(s.lstCurrentEntries, QLatin1String(car));
        h.dialogs().queueAnswer(Answer::Yes);
        s.cmdDeleteEntry->click();
    }
    EXPECT_EQ(s.lstCurrentEntries->count(), 0);
    EXPECT_EQ(s.txtEntryCount->text(), "   0");
    // Counted in the event file, in addition to the list and the count box.
    EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 0);
    h.dialogs().clear();
    s.cmdDeleteEntry->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs())) << "an empty table asks nothing";
}

TEST_F(EntryScreen, ClearEntryDatabaseNeedsYesToBothQuestions)
{
    const struct
    {
        QList<Answer> answers;
        int questions;
        bool cleared;
    } cases[] = {
        {{Answer::No}, 1, false},
        {{Answer::Yes, Answer::No}, 2, false},
        {{Answer::Yes, Answer::Yes}, 2, true},
    };
    for (const auto& c : cases) {
        // Gives the cases the numbers 10, 20 and 21: ten for each queued answer, plus one when the
        // table ends up cleared.
        SCOPED_TRACE(c.answers.size() * 10 + int(c.cleared));
        // Every case has a harness of its own instead of the fixture's, because the last one
        // empties the table and the backups are counted from the opening of the screen.
        testkit::ScreenHarness each;
        each.event().entries({EntryRow("1", "ES"), EntryRow("2", "ES")}).history("9", "ES", "PERM");
        auto& s = each.open<frmEntry>();
        const int backups = backupCount(each.eventPath());
        EXPECT_EQ(backups, 1) << "the screen's own backup as it opens the file";
        each.dialogs().clear();
        for (Answer a : c.answers)
            each.dialogs().queueAnswer(a);
        s.cmdDeleteEntries->click();

        const QList<RecordedMessage>& asked = each.dialogs().messages();
        // A No to the first question ends the matter, so the second is never asked in the first
        // case. The ASSERT also protects the indexed reads that follow.
        ASSERT_EQ(asked.size(), c.questions);
        EXPECT_EQ(asked[0].text, "Delete the Entrant Database?");
        EXPECT_EQ(asked[0].title, "Clear Entries");
        EXPECT_EQ(asked[0].defaultAnswer, Answer::No);
        if (c.questions == 2) {
            EXPECT_EQ(asked[1].text, "This can't be undone.  Are you damn sure?");
            EXPECT_EQ(asked[1].title, "Double Check");
            EXPECT_EQ(asked[1].defaultAnswer, Answer::No);
        }
        EXPECT_EQ(store::rsEntries->RecordCount(), c.cleared ? 0 : 2);
        EXPECT_EQ(s.lstCurrentEntries->count(), c.cleared ? 0 : 2);
        EXPECT_EQ(s.txtEntryCount->text(), c.cleared ? "   0" : "   2");
        EXPECT_EQ(store::rsHistory->RecordCount(), 1) << "permanent numbers stay";
        // A backup is made only when the table is really cleared: the count goes from 1 to 2 in
        // the last case and stays at 1 in the others.
        EXPECT_EQ(backupCount(each.eventPath()), backups + (c.cleared ? 1 : 0));

        each.dialogs().clear();
        // No answer is queued for this click. Where entries remain, the first question must appear
        // and no second one may follow it.
        s.cmdDeleteEntries->click();
        EXPECT_EQ(each.dialogs().messages().size(), c.cleared ? 0 : 1)
            << "an empty table asks nothing";
    }
}

TEST_F(EntryScreen, DeleteNoShowsTellsTheCountAndRelists)
{
    // Cars 1, 2 and 3 have no runs, which gives the 3 of the message. Cars 4 and 5 have timed runs
    // and must stay, car 5 with a cone on one of its two.
    event().entries({EntryRow("1", "ES"), EntryRow("2", "ES"), EntryRow("3", "STS"),
                     EntryRow("4", "ES").best("45.1", "36.08").run("45.1", 0),
                     EntryRow("5", "STS").best("50.2", "40.16").run("52.0", 1).run("50.2", 0)});
    frmEntry& s = open();
    // Taken after the screen has opened, so the backup made at loading is already included and the
    // deletion has to add exactly one.
    const int backups = backupCount(h.eventPath());
    h.dialogs().queueAnswer(Answer::Yes);
    s.cmdNoShows->click();
    const QList<RecordedMessage>& m = h.dialogs().messages();
    // The question comes first and the count second; both are recorded in the same list, which is
    // why onlyMessage() is not used here.
    ASSERT_EQ(m.size(), 2) << h.dialogs().texts().join('|').toStdString();
    EXPECT_EQ(m[0].text, "This will delete all drivers with no times Are you sure?");
    EXPECT_EQ(m[0].title, "Verify Delete");
    EXPECT_EQ(m[0].buttons, Buttons::YesNo);
    EXPECT_EQ(m[1].text, "3 entries removed for no runs.");
    EXPECT_EQ(m[1].title, "Delete Count");
    EXPECT_EQ(items(s.lstCurrentEntries), (QStringList{line("   4 ES"), line("   5 STS")}));
    EXPECT_EQ(s.txtEntryCount->text(), "   2");
    EXPECT_EQ(backupCount(h.eventPath()), backups + 1);
}

TEST_F(EntryScreen, PermAndCopyToForm)
{
    // These go into the permanent numbers only, so the list of current entries starts empty.
    event().history("5", "ESN", "NEWBIE", "FIT").history("77", "STS", "OLD", "CAR");
    frmEntry& s = open();
    EXPECT_EQ(items(s.lstPastEntries),
              (QStringList{line("   5 ESN  NEWBIE"), line("  77 STS  OLD")}));

    // STSL gives bump LAD and PAX class STS. The fixture has no LAD row, and the group comes out
    // as a single blank.
    typeEntry(s, "12", "stsl", "smith", "miata");
    s.cmdPermUpdate->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(
        items(s.lstPastEntries),
        (QStringList{line("   5 ESN  NEWBIE"), line("  12 STSL SMITH"), line("  77 STS  OLD")}));
    EXPECT_EQ(form(s), (QStringList{"  12", "STSL", "SMITH", "MIATA", "LAD", "STS", " "}))
        << "the form stays for Add";
    EXPECT_EQ(s.lstCurrentEntries->count(), 0) << "not entered in the event";
    // The form still holds the same car and class, so pressing Perm again meets the record it has
    // just stored.
    s.cmdPermUpdate->click();
    EXPECT_EQ(onlyMessage().text, "Car/Class already in perm number list. Please correct.");
    EXPECT_EQ(onlyMessage().title, "Duplicate");

    // Nothing selected: nothing happens. A double click copies and derives.
    h.dialogs().clear();
    // Qt keeps the current row when the selection is cleared, so the button has to go by the
    // selection. The form still showing SMITH proves that nothing was copied.
    s.lstPastEntries->clearSelection();
    s.CmdAddPast->click();
    EXPECT_EQ(s.txtInpDriver->text(), "SMITH");
    // A permanent number supplies only car, class, driver and car description here; the rest is
    // derived again. ESN gives NOV, ES and N.
    doubleClick(s.lstPastEntries, QStringLiteral("   5"));
    EXPECT_EQ(form(s), (QStringList{"   5", "ESN", "NEWBIE", "FIT", "NOV", "ES", "N"}));
    EXPECT_EQ(QApplication::focusWidget(), s.txtInpCar);
    s.cmdAddEntry->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(items(s.lstCurrentEntries), QStringList{line("   5 ESN  NEWBIE")});

    // Delete permanent number: No keeps it, Yes removes it; the entry stays.
    select(s.lstPastEntries, QStringLiteral("  77"));
    h.dialogs().queueAnswer(Answer::No);
    s.cmdDeletePermNumber->click();
    EXPECT_EQ(onlyMessage().text, "Do you want to delete OLD from the permanent number database?");
    EXPECT_EQ(onlyMessage().title, "Verify Delete");
    EXPECT_EQ(s.lstPastEntries->count(), 3);
    // This is the second message since the last clear(), so onlyMessage() cannot be used again
    // until the recordings are cleared further down.
    h.dialogs().queueAnswer(Answer::Yes);
    select(s.lstPastEntries, QStringLiteral("   5"));
    s.cmdDeletePermNumber->click();
    EXPECT_EQ(items(s.lstPastEntries),
              (QStringList{line("  12 STSL SMITH"), line("  77 STS  OLD")}));
    EXPECT_EQ(QApplication::focusWidget(), s.txtInpCar);
    // The entry for car 5 was made from the permanent number just deleted and must outlive it.
    EXPECT_EQ(s.lstCurrentEntries->count(), 1);
    h.dialogs().clear();
    s.lstPastEntries->clearSelection();
    s.cmdDeletePermNumber->click();
    EXPECT_EQ(onlyMessage().text, "Entry not found in permanent number database");
    EXPECT_EQ(onlyMessage().title, "Entry Check");
}

TEST_F(EntryScreen, EditFillsTheFormAsStoredAndUpdateKeepsTheRuns)
{
    // Bump ES and group D are stored against class STS, whose own row has group E. Were the form
    // derived from the class instead of read from the record, these two boxes would show it.
    event().entry(EntryRow("12", "STS", "SMITH", "MIATA")
                      .bumpTo("ES")
                      .inGroup("D")
                      .best("45.123", "36.098")
                      .run("45.123", 1));
    frmEntry& s = open();
    s.lstCurrentEntries->clearSelection();
    s.cmdEditEntry->click();
    // Before its first use the form holds empty texts; after New, Add or Update every box holds
    // one blank.
    EXPECT_EQ(form(s), QStringList(7, QString())) << "nothing selected: nothing happens";
    doubleClick(s.lstCurrentEntries, QStringLiteral("  12"));
    EXPECT_EQ(form(s), (QStringList{"  12", "STS", "SMITH", "MIATA", "ES", "STS", "D"}))
        << "nothing derived";
    EXPECT_EQ(QApplication::focusWidget(), s.txtInpCar);

    // The typed name replaces SMITH, since entering the box selects what is in it. Update is then
    // clicked without a Tab, and the name must still be stored in capitals.
    type(s.txtInpDriver, QStringLiteral("brown"));
    s.cmdUpdateEntry->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(items(s.lstCurrentEntries), QStringList{line("  12 STS  BROWN")});
    EXPECT_EQ(form(s), QStringList(7, QStringLiteral(" ")));
    store::CloseEventDatabase();
    const auto stored = EventFixture::read(h.eventPath(), "12", "STS");
    ASSERT_TRUE(stored);
    // The best time and the cones have no box on the form, so Update has to change the existing
    // record. Writing a new one from the seven boxes would lose them.
    EXPECT_EQ(stored->driver, "BROWN");
    EXPECT_EQ(stored->bump, "ES");
    EXPECT_EQ(stored->bestTime, "45.123");
    EXPECT_EQ(stored->cones[0], 1);
}

TEST_F(EntryScreen, ShowClockOpensPortOneForOneSendAndIsSilentWhenItIsHeld)
{
    frmEntry& s = open();
    serial::ScriptedLink* display = h.link(QStringLiteral("comDisplay"));
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->portOpen()) << "closed until the button is pressed";
    s.cmdDisplayClock->click();
    // Two separate writes are expected, in this order. The literals are split after the first byte
    // because a hexadecimal escape takes in all hex digits that follow; unsplit, the 5041 would
    // become part of it.
    EXPECT_EQ(display->writes(), QList<QByteArray>({"\x92"
                                                    "5041\r\n",
                                                    "\x94"
                                                    "1405\r\n"}));
    // The port is closed first, then set up, and opened only when all four settings are in place.
    // Checking the order of the calls fixes this sequence.
    EXPECT_EQ(display->calls().mid(0, 6),
              (QStringList{"PortOpen=false", "CommPort=1", "Settings=9600,N,8,2", "InputLen=0",
                           "OutBufferSize=1024", "PortOpen=true"}));
    // The port is given back right after sending, so that another screen can open it.
    EXPECT_EQ(display->calls().last(), "PortOpen=false");
    EXPECT_FALSE(display->portOpen());

    // The timing screen holds port 1: nothing goes out and nothing is said.
    display->clearWritten();
    // The recorded bytes of the first click have just been cleared, so anything found below would
    // come from the click made while the port is held.
    display->setPortBusy(true);
    s.cmdDisplayClock->click();
    EXPECT_TRUE(display->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

} // namespace
