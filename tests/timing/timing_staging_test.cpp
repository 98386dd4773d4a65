// The stage box, the staged list and the driver list of the timing screen.
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;
using timing::frmTiming;

// Title expected on the screen's own messages. The error guard's messages are told apart by
// another title, "Error", which anyErrorMessage looks for.
const QString kAppTitle = QStringLiteral("Vantor Timing");

// Four entries; in car number/class order: 5 ES, 9 ES, 9 STS, 12 SM (added out of that order,
// so the index, not the order of adding, decides).
void standardEvent(testkit::ScreenHarness& h)
{
    // Sorted by the index, the rows are 0 = 5 ES, 1 = 9 ES, 2 = 9 STS and 3 = 12 SM, and the tests
    // below select driver lines by these positions, so an added entry can shift them. Only 5 ES
    // has a run: 45.123 with no cones, whose best PAX time is 45.123 * 0.8 = 36.098.
    h.event()
        .pax({PaxRow("ES", "0.8", "D"), PaxRow("STS", "0.85", "E"), PaxRow("SM", "0.9", "E")})
        .entries({EntryRow("12", "SM", "LEE", "M3"), EntryRow("9", "STS", "BROWN", "CIVIC"),
                  EntryRow("5", "ES", "SMITH", "MIATA")
                      .inGroup("D")
                      .best("45.123", "36.098")
                      .run("45.123", 0),
                  EntryRow("9", "ES", "JONES", "RX7").inGroup("D")});
}

// The texts come back in row order with their blanks kept, so one comparison checks the count, the
// order and the padding.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The four boxes in the order number, class, driver, car. box4 builds the expected value in the
// same order, so a whole stage box is compared at once.
std::array<QString, 4> stageBox(const frmTiming& t)
{
    return {t.txtStagedCarnumb->text(), t.txtStagedClass->text(), t.txtStagedDriver->text(),
            t.txtStagedCar->text()};
}

// The texts are taken exactly as given, so a number in its stored form has to be written with its
// leading blanks, as in "   5".
std::array<QString, 4> box4(const char* n, const char* c, const char* d, const char* car)
{
    return {QString::fromLatin1(n), QString::fromLatin1(c), QString::fromLatin1(d),
            QString::fromLatin1(car)};
}

// Fills the boxes by program, which is neither pressing Enter nor leaving a box; the tests start
// those steps themselves. Driver and car default to empty so that nothing found by an earlier case
// is left to satisfy the next one.
void setStageBox(frmTiming& t, const char* n, const char* c, const char* d = "",
                 const char* car = "")
{
    t.txtStagedCarnumb->setText(QString::fromLatin1(n));
    t.txtStagedClass->setText(QString::fromLatin1(c));
    t.txtStagedDriver->setText(QString::fromLatin1(d));
    t.txtStagedCar->setText(QString::fromLatin1(car));
}

void selectLine(QListWidget* list, int row)
{
    // Making a row current also selects it, and the check below confirms it, because the commands
    // go by the selection and not by the current row. The row must exist, as its item is
    // dereferenced.
    list->setCurrentRow(row);
    ASSERT_TRUE(list->item(row)->isSelected());
}

// First row that begins with the text, or -1. The number fills the first four columns of a driver
// line, so callers pass it padded: "  12" finds car 12, while "12" would find no line of the
// standard event.
int rowOf(const QListWidget* list, const QString& startsWith)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().startsWith(startsWith))
            return i;
    }
    return -1;
}

// No command of this screen may end in the error guard's message.
bool anyErrorMessage(testkit::ScreenHarness& h)
{
    // Only the title is compared, so ordinary refusals such as "Car number not found." do not
    // count. Messages cleared earlier in a test are no longer seen here.
    for (const testkit::RecordedMessage& m : h.dialogs().messages()) {
        if (m.title == QStringLiteral("Error"))
            return true;
    }
    return false;
}

// Googletest builds a new fixture object for each test, so the harness, its event and its screen
// are not shared between tests. A test either calls open() for the standard entries or fills
// h.event() itself and then opens the screen.
class Staging : public ::testing::Test
{
protected:
    // The entries must be in the event before the screen opens, because the driver list is filled
    // on opening and stays as it is until Refresh. The load is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    frmTiming& open()
    {
        standardEvent(h);
        frmTiming& t = h.open<frmTiming>();
        EXPECT_TRUE(h.loaded());
        return t;
    }

    testkit::ScreenHarness h;
};

// ---- driver list --------------------------------------------------------------------------

TEST_F(Staging, DriverListHasOneFixedWidthLinePerEntryInCarNumberAndClassOrder)
{
    frmTiming& t = open();
    // Line layout: number right-aligned in four columns, a blank, class left-aligned in four, a
    // blank, then driver and car joined by " - ". That makes 4 + 1 + 4 + 1 = 10 columns before the
    // text, which leaves 45 of the 55 for it.
    const QStringList expected = {
        QStringLiteral("   5 ES   SMITH - MIATA").leftJustified(55),
        QStringLiteral("   9 ES   JONES - RX7").leftJustified(55),
        QStringLiteral("   9 STS  BROWN - CIVIC").leftJustified(55),
        QStringLiteral("  12 SM   LEE - M3").leftJustified(55),
    };
    EXPECT_EQ(items(t.lstDrivers), expected);
}

TEST_F(Staging, DriverListLineColumnsAndCut)
{
    // The two long cases sit on either side of the limit. The first has 30 characters of driver, 3
    // of join and 12 of car, exactly 45. The second has the same 30 and 3, so just 12 characters
    // of its car are left: "VOLKSWAGEN G".
    struct Case
    {
        const char* number;
        const char* cls;
        const char* driver;
        const char* car;
        const char* line; // before filling to 55
    };
    const Case cases[] = {
        // A four-character class fills columns 6-9; the blank in column 10 stays.
        {"1234", "STSL", "ANN", "GOLF", "1234 STSL ANN - GOLF"},
        // Blanks around the stored driver and car are trimmed before the join.
        {"7", "ES", "  PAT  ", " 240Z ", "   7 ES   PAT - 240Z"},
        // No driver, no car: the join still stands.
        {"8", "ES", "", "", "   8 ES    - "},
        // Exactly 45 characters of name and car: nothing is cut.
        {"21", "ES", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "123456789012",
         "  21 ES   ABCDEFGHIJKLMNOPQRSTUVWXYZABCD - 123456789012"},
        // Longer than 45 together: cut at 45, the line stays 55.
        {"22", "ES", "BARTHOLOMEW JONATHAN ALEXANDER", "VOLKSWAGEN GOLF GTI MK2 16V",
         "  22 ES   BARTHOLOMEW JONATHAN ALEXANDER - VOLKSWAGEN G"},
    };
    // All cases go into one event, so their lines are built together in one list.
    auto& ev = h.event().pax({PaxRow("ES"), PaxRow("STS")});
    for (const Case& c : cases)
        ev.entry(EntryRow(c.number, c.cls, c.driver, c.car));
    frmTiming& t = h.open<frmTiming>();
    ASSERT_EQ(t.lstDrivers->count(), int(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString expected = QString::fromLatin1(c.line).leftJustified(55);
        // The list is in index order and not in the order of the cases: 1234 is added first but
        // comes last. The row is therefore searched by its first nine columns, the number, a blank
        // and the class, which differ from case to case.
        const int row = rowOf(t.lstDrivers, QString::fromLatin1(c.line).left(9));
        ASSERT_GE(row, 0);
        const QString line = t.lstDrivers->item(row)->text();
        EXPECT_EQ(line.size(), 55);
        EXPECT_EQ(line, expected);
    }
}

TEST_F(Staging, EmptyEntriesGiveAnEmptyDriverListAndRefreshKeepsItEmpty)
{
    // A class without entries is enough to open the screen. Both the first fill and the refill
    // have to cope with an entries table that has no first record.
    h.event().pax({PaxRow("ES")});
    frmTiming& t = h.open<frmTiming>();
    ASSERT_TRUE(h.loaded());
    EXPECT_EQ(t.lstDrivers->count(), 0);
    t.cmdReloadDriverList->click();
    EXPECT_EQ(t.lstDrivers->count(), 0);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

TEST_F(Staging, DriverListIsASnapshotUntilRefresh)
{
    frmTiming& t = open();
    store::Recordset& rs = *store::rsEntries;
    rs.AddNew();
    rs.Fields("CarNumb") = QStringLiteral("   3");
    rs.Fields("Class") = QStringLiteral("ES");
    rs.Fields("Driver") = QStringLiteral("NEW");
    rs.Fields("CarDesc") = QStringLiteral("KART");
    rs.Fields("Bump") = QStringLiteral("ES");
    rs.Fields("PaxClass") = QStringLiteral("ES");
    rs.Update();
    // The stored entry is already there, but the list still shows the four lines read on opening.
    EXPECT_EQ(t.lstDrivers->count(), 4);

    t.cmdReloadDriverList->click();
    ASSERT_EQ(t.lstDrivers->count(), 5);
    EXPECT_EQ(t.lstDrivers->item(0)->text(),
              QStringLiteral("   3 ES   NEW - KART").leftJustified(55));
}

TEST_F(Staging, RefreshRecountsTheClasses)
{
    // Each class starts with a count of 7, so a recount can be told from a value left alone. Cars
    // are counted under their bump class and not their own: cars 1 and 2 give ES 2, while car 3
    // and the bumped car 4 give SM 2.
    h.event()
        .pax({PaxRow("ES", "0.8", "D", "E Street", 7), PaxRow("SM", "0.9", "E", "", 7),
              PaxRow("FS", "0.8", "D", "", 7)})
        .entries({EntryRow("1", "ES"), EntryRow("2", "ES"), EntryRow("3", "SM"),
                  EntryRow("4", "ES").bumpTo("SM")});
    frmTiming& t = h.open<frmTiming>();
    t.cmdReloadDriverList->click();
    EXPECT_EQ(EventFixture::carCount(h.eventPath(), "ES"), 2);
    EXPECT_EQ(EventFixture::carCount(h.eventPath(), "SM"), 2);
    EXPECT_EQ(EventFixture::carCount(h.eventPath(), "FS"), 7); // no entries: count kept
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

TEST_F(Staging, RefreshTellsOfABumpClassWithoutPaxRowAndCountsTheOthers)
{
    // Two entries are bumped to XP, which has no PAX row, yet one message is expected: it is given
    // once and not per entry. ES still gets its count of 1, and the list is still refilled with
    // all three cars.
    h.event()
        .pax({PaxRow("ES", "0.8", "D", "", 0)})
        .entries({EntryRow("1", "ES"), EntryRow("2", "ES").bumpTo("XP"),
                  EntryRow("3", "ES").bumpTo("XP")});
    frmTiming& t = h.open<frmTiming>();
    t.cmdReloadDriverList->click();
    ASSERT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Class not found")});
    EXPECT_EQ(h.dialogs().messages().first().title, kAppTitle);
    EXPECT_EQ(EventFixture::carCount(h.eventPath(), "ES"), 1);
    EXPECT_EQ(t.lstDrivers->count(), 3);
}

// ---- number and class entered -------------------------------------------------------------

TEST_F(Staging, EnterInNumberBoxShowsTheFirstEntryAtOrAboveTheNumber)
{
    // The number is padded to four characters and the lookup takes the first entry at or after it.
    // For 7 the key is "   7", which sorts after "   5" and before "   9", so car 9 is shown, with
    // ES because that class comes first in the index.
    struct Case
    {
        const char* typed;
        std::array<QString, 4> shown;
    };
    const Case cases[] = {
        {"5", box4("   5", "ES", "SMITH", "MIATA")},
        {"7", box4("   9", "ES", "JONES", "RX7")},   // not registered: next higher
        {"9", box4("   9", "ES", "JONES", "RX7")},   // two classes: first in index order
        {" 12 ", box4("  12", "SM", "LEE", "M3")},   // blanks around the number
        {"  12", box4("  12", "SM", "LEE", "M3")},   // already in its stored form
        {"1", box4("   5", "ES", "SMITH", "MIATA")}, // below every number: the first
    };
    frmTiming& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The class is emptied so that the number alone decides; the lookup fills it from the
        // entry it finds.
        setStageBox(t, c.typed, "");
        t.txtStagedCarnumb_Enter();
        EXPECT_EQ(stageBox(t), c.shown);
        EXPECT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, EnterWithANumberAboveEveryEntryTellsAndEmptiesTheBox)
{
    frmTiming& t = open();
    // Each of these sorts after the last number, "  12": 13 and 99 by their digits, and ABCD
    // because a letter sorts after a blank. There is no next entry to fall back on, unlike 7 in
    // the test above.
    for (const char* typed : {"13", "99", "ABCD"}) {
        SCOPED_TRACE(typed);
        h.dialogs().clear();
        setStageBox(t, typed, "");
        // The focus is first put elsewhere, so that finding it on the number box afterwards shows
        // that the command moved it there. The tests below do the same wherever they check the
        // focus.
        t.cmdNextCar->setFocus();
        t.txtStagedCarnumb_Enter();
        ASSERT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Car number not found.")});
        EXPECT_EQ(h.dialogs().messages().first().title, kAppTitle);
        EXPECT_EQ(t.txtStagedCarnumb->text(), QString());
        EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    }
}

TEST_F(Staging, EnterInNumberBoxOfAnEmptyEventTells)
{
    // With no entry at all the lookup ends in the same message and the same emptied box as a
    // number above every entry.
    h.event().pax({PaxRow("ES")});
    frmTiming& t = h.open<frmTiming>();
    t.txtStagedCarnumb->setText(QStringLiteral("5"));
    t.txtStagedCarnumb_Enter();
    EXPECT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Car number not found.")});
    EXPECT_EQ(t.txtStagedCarnumb->text(), QString());
}

TEST_F(Staging, EnterInClassBoxShowsThatClassOfTheCar)
{
    // The key is now number plus class, and again the next entry is taken when there is no exact
    // one. For 9 and T the key lies after 9 STS, the car's last class, so the search runs on to 12
    // SM and the number box changes as well.
    struct Case
    {
        const char* number;
        const char* cls;
        std::array<QString, 4> shown;
    };
    const Case cases[] = {
        {"9", "STS", box4("   9", "STS", "BROWN", "CIVIC")},
        {"9", "sts", box4("   9", "STS", "BROWN", "CIVIC")}, // keys ignore letter case
        {"9", "STS ", box4("   9", "STS", "BROWN", "CIVIC")},
        {"   9", "ES", box4("   9", "ES", "JONES", "RX7")},
        {"9", "F", box4("   9", "STS", "BROWN", "CIVIC")}, // between ES and STS: the next one
        {"9", "T", box4("  12", "SM", "LEE", "M3")},       // past the car's classes: next car
    };
    frmTiming& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + "/" + c.cls);
        setStageBox(t, c.number, c.cls);
        t.txtStagedClass_Enter();
        EXPECT_EQ(stageBox(t), c.shown);
        EXPECT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, NumberThenOtherClassFindsTheSecondEntryOfACar)
{
    frmTiming& t = open();
    // Goes through real key presses, so the key handling and the focus changes between the boxes
    // are covered along with the lookups.
    t.txtStagedCarnumb->setFocus();
    QTest::keyClicks(t.txtStagedCarnumb, "9");
    QTest::keyClick(t.txtStagedCarnumb, Qt::Key_Return);
    ASSERT_EQ(stageBox(t), box4("   9", "ES", "JONES", "RX7"));

    t.txtStagedClass->setFocus();
    // The found class is still in the box. Without selecting it, the typed letters would be added
    // to it instead of replacing it.
    t.txtStagedClass->selectAll();
    QTest::keyClicks(t.txtStagedClass, "sts");
    // Letters stay as typed while the box has the focus; the upper case comes only when the box is
    // left.
    EXPECT_EQ(t.txtStagedClass->text(), QStringLiteral("sts"));
    QTest::keyClick(t.txtStagedClass, Qt::Key_Return);
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("   9"));
    // The class box was left for the button: it shows the found class in its padded form.
    EXPECT_EQ(t.txtStagedClass->text(), QStringLiteral("STS "));
    EXPECT_EQ(t.txtStagedDriver->text(), QStringLiteral("BROWN"));
    EXPECT_EQ(t.txtStagedCar->text(), QStringLiteral("CIVIC"));
    EXPECT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
}

TEST_F(Staging, ClassNotFoundTellsAndKeepsTheNumber)
{
    frmTiming& t = open();
    // The key 12 and ZZ sorts after 12 SM, the last entry of the event, so nothing follows to fall
    // back on. With car 9 the same class would have shown 12 SM.
    setStageBox(t, "12", "ZZ", "LEE", "M3");
    t.cmdNextCar->setFocus();
    t.txtStagedClass_Enter();
    ASSERT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Car number not found.")});
    EXPECT_EQ(h.dialogs().messages().first().title, kAppTitle);
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("  12")); // re-padded, not emptied
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

TEST_F(Staging, LeavingTheClassBoxPadsAndUpperCases)
{
    struct Case
    {
        const char* typed;
        const char* left;
    };
    // The text is trimmed, upper-cased and filled on the right to four characters: " sts" becomes
    // "STS" and then "STS ". An empty box becomes four blanks and not an empty text.
    const Case cases[] = {
        {"es", "ES  "}, {" sts", "STS "}, {"STSL", "STSL"}, {"", "    "}, {"Sm ", "SM  "},
    };
    frmTiming& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The box must hold the focus before it can lose it. After each round the focus is on the
        // Next button, so without this line later rounds would leave nothing and the exit step
        // would not run.
        t.txtStagedClass->setFocus();
        t.txtStagedClass->setText(QString::fromLatin1(c.typed));
        t.cmdNextCar->setFocus(); // a real focus change runs the box's exit step
        EXPECT_EQ(t.txtStagedClass->text(), QString::fromLatin1(c.left));
    }
}

// ---- Move Car to Staged List, Stage ------------------------------------------------------

TEST_F(Staging, MoveCarToStagedListAppendsTheItemAndEmptiesTheBox)
{
    frmTiming& t = open();
    // A line already in the list shows that the new one goes to the end.
    t.lstStagedCars->addItem(QStringLiteral("5 ES SMITH MIATA"));
    setStageBox(t, "9", "");
    t.txtStagedCarnumb_Enter();
    t.cmdMoveStagedCarToList->click();
    // The item is the four box texts, each trimmed, with single blanks between them. The looked-up
    // "   9" therefore appears in the list as plain 9.
    EXPECT_EQ(items(t.lstStagedCars),
              (QStringList{QStringLiteral("5 ES SMITH MIATA"), QStringLiteral("9 ES JONES RX7")}));
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

TEST_F(Staging, MoveCarToStagedListTakesTheBoxesAsTheyStand)
{
    frmTiming& t = open();
    // Not registered and hand-typed: nothing is looked up; each part is trimmed.
    setStageBox(t, "  77", "xp  ", " BOB  SMITH ", "CAR ");
    // Just the ends of each part are trimmed: the two blanks inside the driver's name stay, and xp
    // keeps its lower case.
    t.cmdMoveStagedCarToList_Click();
    EXPECT_EQ(items(t.lstStagedCars), QStringList{QStringLiteral("77 xp BOB  SMITH CAR")});
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
}

TEST_F(Staging, MoveCarToStagedListWithAnEmptyNumberAddsNothing)
{
    frmTiming& t = open();
    // Tried on an empty list, one line and two lines, so that an unwanted line added or removed
    // would show up in each of them.
    for (const int already : {0, 1, 2}) {
        t.lstStagedCars->clear();
        for (int i = 0; i < already; ++i)
            t.lstStagedCars->addItem(QStringLiteral("5 ES SMITH MIATA"));
        // A blank counts as empty, since the number is judged after trimming.
        for (const char* number : {"", " "}) {
            SCOPED_TRACE(std::to_string(already) + " [" + number + "]");
            setStageBox(t, number, "ES", "SMITH", "MIATA");
            t.cmdMoveStagedCarToList->click();
            EXPECT_EQ(t.lstStagedCars->count(), already);
            // Nothing was added, so nothing is emptied either.
            EXPECT_EQ(t.txtStagedClass->text(), QStringLiteral("ES"));
            EXPECT_EQ(t.txtStagedDriver->text(), QStringLiteral("SMITH"));
            EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
        }
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, TheSameCarStagedTwiceIsListedTwice)
{
    // Staging does not look for a car that is already listed. Two lines come from the stage box
    // and the third from the driver list, and all three must read the same, because Next takes the
    // number and class back out of the text.
    frmTiming& t = open();
    for (int i = 0; i < 2; ++i) {
        setStageBox(t, "12", "");
        t.txtStagedCarnumb_Enter();
        t.cmdMoveStagedCarToList->click();
    }
    selectLine(t.lstDrivers, rowOf(t.lstDrivers, QStringLiteral("  12")));
    t.cmdStageFromList->click();
    EXPECT_EQ(items(t.lstStagedCars), QStringList(3, QStringLiteral("12 SM LEE M3")));
}

TEST_F(Staging, NumberEnterEnterStagesTheCar)
{
    // The operator's way: type the number, Enter shows the car, Enter presses the button.
    frmTiming& t = open();
    t.txtStagedCarnumb->setFocus();
    QTest::keyClicks(t.txtStagedCarnumb, "12");
    // The number is not padded while it is typed. Enter makes it "  12" for the lookup and moves
    // the focus to the button, which is what lets a second Enter stage the car.
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("12"));
    QTest::keyClick(t.txtStagedCarnumb, Qt::Key_Return);
    ASSERT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
    QTest::keyClick(t.cmdMoveStagedCarToList, Qt::Key_Return);
    EXPECT_EQ(items(t.lstStagedCars), QStringList{QStringLiteral("12 SM LEE M3")});
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

TEST_F(Staging, StageEmptiesTheBoxAndReadiesTheNumber)
{
    // The stage box is emptied without the car going anywhere; this command just readies the box
    // for the next number.
    frmTiming& t = open();
    setStageBox(t, "   9", "ES", "JONES", "RX7");
    t.cmdNextCar->setFocus();
    t.cmdStageCar->click();
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

// ---- Move Next / Move Prev ---------------------------------------------------------------

TEST_F(Staging, MoveNextAndPrevStepThroughTheIndexAndWrap)
{
    // The buttons look up exactly the number and class in the boxes and then step one entry along
    // the index. From 9 ES, next is 9 STS and not car 12, because a car's classes are separate
    // entries.
    struct Case
    {
        bool next;
        const char* number;
        const char* cls;
        std::array<QString, 4> shown;
    };
    const Case cases[] = {
        {true, "   5", "ES", box4("   9", "ES", "JONES", "RX7")},
        {true, "   9", "ES", box4("   9", "STS", "BROWN", "CIVIC")},
        {true, "9", "sts ", box4("  12", "SM", "LEE", "M3")},       // typed forms are padded
        {true, "  12", "SM", box4("   5", "ES", "SMITH", "MIATA")}, // last: wraps to first
        {false, "   5", "ES", box4("  12", "SM", "LEE", "M3")},     // first: wraps to last
        {false, "   9", "STS ", box4("   9", "ES", "JONES", "RX7")},
        {false, "12", "SM", box4("   9", "STS", "BROWN", "CIVIC")},
    };
    frmTiming& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.next ? "next " : "prev ") + c.number + "/" + c.cls);
        setStageBox(t, c.number, c.cls);
        t.cmdNextCar->setFocus();
        (c.next ? t.cmdNextStaged : t.cmdMovePrevious)->click();
        EXPECT_EQ(stageBox(t), c.shown);
        EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, MoveNextAndPrevWithASingleEntryStayOnIt)
{
    // With one entry every step runs off an end and wraps back to the same entry. The number
    // changes from "44" to "  44", which shows that the boxes were filled again and not just left
    // alone.
    h.event().pax({PaxRow("ES")}).entry(EntryRow("44", "ES", "ONLY", "ONE"));
    frmTiming& t = h.open<frmTiming>();
    for (QPushButton* b : {t.cmdNextStaged, t.cmdMovePrevious}) {
        setStageBox(t, "44", "ES");
        b->click();
        EXPECT_EQ(stageBox(t), box4("  44", "ES", "ONLY", "ONE"));
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, MoveNextAndPrevTellWhenTheStagedCarIsNotFound)
{
    struct Case
    {
        const char* number;
        const char* cls;
    };
    // Empty boxes, a number alone, an unregistered car, a registered number in another class.
    const Case cases[] = {{"", ""}, {"9", ""}, {"77", "ES"}, {"12", "ES"}};
    // Here the nearest entry is not good enough, unlike with Enter in the boxes. A lone 9 would
    // show 9 ES there, but these buttons need an entry to step from and refuse when there is no
    // exact match.
    frmTiming& t = open();
    for (QPushButton* b : {t.cmdNextStaged, t.cmdMovePrevious}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(b->objectName().toStdString() + " " + c.number + "/" + c.cls);
            h.dialogs().clear();
            setStageBox(t, c.number, c.cls, "D", "C");
            t.cmdNextCar->setFocus();
            b->click();
            ASSERT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("Staged car not found.")});
            EXPECT_EQ(h.dialogs().messages().first().title, kAppTitle);
            // A refusal leaves the boxes as they were, down to the unpadded number and the made-up
            // driver and car, so the operator can correct what was typed.
            EXPECT_EQ(stageBox(t), box4(c.number, c.cls, "D", "C"));
            EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
        }
    }
}

// ---- To Current ---------------------------------------------------------------------------

TEST_F(Staging, ToCurrentLoadsTheStagedCarWithoutPuttingTheCurrentOneAway)
{
    frmTiming& t = open();
    t.LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("ES"));
    t.txtCurrentTime[1]->setText(QStringLiteral("50.5")); // an unsaved edit
    // A waiting line shows that this command takes the car in the stage box and leaves the staged
    // list alone.
    t.lstStagedCars->addItem(QStringLiteral("12 SM LEE M3"));
    setStageBox(t, "9", "STS");
    t.txtStagedClass_Enter();
    t.cmdStageToCurrent->click();

    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   9"));
    EXPECT_EQ(t.txtCurrentClass->text(), QStringLiteral("STS"));
    EXPECT_EQ(t.txtCurrentDriver->text(), QStringLiteral("BROWN"));
    // Index 1 is run 2. The 0 is the new car's own value, so the unsaved 50.5 of car 5 was
    // overwritten along with the rest of the boxes.
    EXPECT_EQ(t.txtCurrentTime[1]->text(), QStringLiteral("0"));
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    // The car that was current is neither saved nor moved to the last-car panel.
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    // Read from the event file itself: run 2 of car 5 is still 0, so the edit was dropped. Make
    // Current, further down, stores such an edit first.
    const auto stored = EventFixture::read(h.eventPath(), "5", "ES");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->times.value(1), QStringLiteral("0"));
    EXPECT_EQ(items(t.lstStagedCars), QStringList{QStringLiteral("12 SM LEE M3")});
}

TEST_F(Staging, ToCurrentForAnUnregisteredCarEmptiesTheBoxAndKeepsTheCurrentCar)
{
    frmTiming& t = open();
    t.LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("ES"));
    t.txtCurrentTime[1]->setText(QStringLiteral("50.5"));
    setStageBox(t, "77", "ES", "SOMEONE", "SOMETHING");
    t.cmdStageToCurrent->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   5"));
    EXPECT_EQ(t.txtCurrentDriver->text(), QStringLiteral("SMITH"));
    // The unsaved time is still there, so the lookup failed before any of the current car's boxes
    // were touched. The stage box is emptied all the same, and no message tells of it.
    EXPECT_EQ(t.txtCurrentTime[1]->text(), QStringLiteral("50.5"));
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// ---- Delete Car, Clear List, the staging focus rule --------------------------------------

TEST_F(Staging, DeleteCarRemovesOnlyTheSelectedItem)
{
    frmTiming& t = open();
    t.lstStagedCars->addItems({QStringLiteral("5 ES SMITH MIATA"), QStringLiteral("9 ES JONES RX7"),
                               QStringLiteral("12 SM LEE M3")});
    // The middle line is chosen so that removing the first or the last one by mistake would be
    // noticed.
    selectLine(t.lstStagedCars, 1);
    t.cmdDeleteStaged->click();
    EXPECT_EQ(items(t.lstStagedCars),
              (QStringList{QStringLiteral("5 ES SMITH MIATA"), QStringLiteral("12 SM LEE M3")}));
}

TEST_F(Staging, DeleteCarWithoutASelectionRemovesNothing)
{
    frmTiming& t = open();
    const QStringList staged = {QStringLiteral("5 ES SMITH MIATA"),
                                QStringLiteral("9 ES JONES RX7")};
    t.lstStagedCars->addItems(staged);
    t.cmdDeleteStaged->click();
    EXPECT_EQ(items(t.lstStagedCars), staged);

    // A current row that is not selected (a list that had the focus once) is no selection.
    t.lstStagedCars->setCurrentRow(0);
    // In Qt a row can be current without being selected. After this call row 0 is still current,
    // so a command that went by the current row would delete it.
    t.lstStagedCars->clearSelection();
    t.cmdDeleteStaged->click();
    EXPECT_EQ(items(t.lstStagedCars), staged);

    // Neither is an empty list.
    t.lstStagedCars->clear();
    t.cmdDeleteStaged->click();
    EXPECT_EQ(t.lstStagedCars->count(), 0);
    EXPECT_FALSE(anyErrorMessage(h));
}

TEST_F(Staging, ClearListRemovesEveryItem)
{
    frmTiming& t = open();
    t.lstStagedCars->addItems(
        {QStringLiteral("5 ES SMITH MIATA"), QStringLiteral("9 ES JONES RX7")});
    // A selected line does not narrow the command down: the other one goes too.
    selectLine(t.lstStagedCars, 0);
    t.cmdClearStagedList->click();
    EXPECT_EQ(t.lstStagedCars->count(), 0);
}

TEST_F(Staging, DeleteAndClearEndWithTheStagingFocusRule)
{
    // The cases agree with comparing the whole text with a single blank: at or below it the box
    // counts as empty. A tab sorts before a blank, so "\t9" is emptied in spite of its digit,
    // while "   9" is longer than one blank and "!" sorts after it, so both are kept.
    struct Case
    {
        const char* number;
        bool staged; // Stage was pressed: box emptied, focus on the number box
    };
    // Empty, a single blank, a control character: Stage is pressed. Anything else keeps the box.
    const Case cases[] = {{"", true}, {" ", true}, {"\t9", true}, {"   9", false}, {"!", false}};
    frmTiming& t = open();
    for (QPushButton* b : {t.cmdDeleteStaged, t.cmdClearStagedList}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(b->objectName().toStdString() + " [" + c.number + "]");
            // The new line is not selected, so Delete has nothing to remove here. The focus rule
            // must run even then.
            t.lstStagedCars->addItem(QStringLiteral("5 ES SMITH MIATA"));
            setStageBox(t, c.number, "ES", "JONES", "RX7");
            t.cmdNextCar->setFocus();
            b->click();
            if (c.staged) {
                EXPECT_EQ(stageBox(t), box4("", "", "", ""));
                EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
            } else {
                EXPECT_EQ(stageBox(t), box4(c.number, "ES", "JONES", "RX7"));
                EXPECT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
            }
            // Removes the line that Delete left, so that each case starts with an empty list.
            t.lstStagedCars->clear();
        }
    }
}

// ---- Stage Car and Make Current from the driver list --------------------------------------

TEST_F(Staging, StageCarAppendsTheSelectedEntry)
{
    frmTiming& t = open();
    t.lstStagedCars->addItem(QStringLiteral("5 ES SMITH MIATA"));
    // Another entry of the same number stands in the stage box. The line added must come from the
    // driver list, 9 STS, and not from here, 9 ES.
    setStageBox(t, "   9", "ES", "JONES", "RX7");
    selectLine(t.lstDrivers, 2); // 9 STS
    t.cmdNextCar->setFocus();
    t.cmdStageFromList->click();
    EXPECT_EQ(items(t.lstStagedCars), (QStringList{QStringLiteral("5 ES SMITH MIATA"),
                                                   QStringLiteral("9 STS BROWN CIVIC")}));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    // The stage box is not this command's business.
    EXPECT_EQ(stageBox(t), box4("   9", "ES", "JONES", "RX7"));
}

TEST_F(Staging, StageCarWithAnUnpaddedStoredNumberOrTrimmedTexts)
{
    // A row written by hand without the four-character number, and with blanks around its
    // texts: the line reads back, the seek still finds it, the item is trimmed.
    h.event().pax({PaxRow("ES")}).entry(EntryRow("8", "ES", " AL ", " VAN "));
    {
        frmTiming& t = h.open<frmTiming>();
        store::Recordset& rs = *store::rsEntries;
        // The index has to be chosen before moving, as it decides which record is first. With a
        // single entry that is car 8, whose number is then overwritten without its padding.
        rs.Index(QStringLiteral("CarClass"));
        rs.MoveFirst();
        rs.Edit();
        rs.Fields("CarNumb") = QStringLiteral("8");
        rs.Update();
        t.cmdReloadDriverList->click();
        ASSERT_EQ(t.lstDrivers->count(), 1);
        // The stored 8 is filled up on the right, so it stands in the first column, where a padded
        // number would read "   8". Driver and car are trimmed in the line, though not in the
        // stored row.
        EXPECT_EQ(t.lstDrivers->item(0)->text(),
                  QStringLiteral("8    ES   AL - VAN").leftJustified(55));
        selectLine(t.lstDrivers, 0);
        t.cmdStageFromList->click();
        EXPECT_EQ(items(t.lstStagedCars), QStringList{QStringLiteral("8 ES AL VAN")});
    }
}

TEST_F(Staging, DoubleClickOnTheDriverListStagesTheCar)
{
    frmTiming& t = open();
    const int row = rowOf(t.lstDrivers, QStringLiteral("  12"));
    ASSERT_GE(row, 0);
    // A double click goes the same way as selecting the line and pressing Stage Car, including the
    // return of the focus to the number box.
    testkit::ScreenHarness::doubleClick(t.lstDrivers, row);
    EXPECT_EQ(items(t.lstStagedCars), QStringList{QStringLiteral("12 SM LEE M3")});
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

TEST_F(Staging, StageCarWithoutASelectionDoesNothing)
{
    frmTiming& t = open();
    t.cmdNextCar->setFocus();
    t.cmdStageFromList->click();
    EXPECT_EQ(t.lstStagedCars->count(), 0);
    // When nothing is staged the focus stays where it was; it goes to the number box just after a
    // car was added.
    EXPECT_EQ(t.focusWidget(), t.cmdNextCar);

    // A current line that is not selected counts as none.
    t.lstDrivers->setCurrentRow(1);
    t.lstDrivers->clearSelection();
    t.cmdStageFromList->click();
    EXPECT_EQ(t.lstStagedCars->count(), 0);
    EXPECT_EQ(t.focusWidget(), t.cmdNextCar);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, MakeCurrentPutsTheCurrentCarAwayAndLoadsTheSelectedOne)
{
    frmTiming& t = open();
    // Next would take this waiting car. Make Current has to take the selected driver line and
    // leave the staged list as it is.
    const QStringList staged = {QStringLiteral("12 SM LEE M3")};
    t.lstStagedCars->addItems(staged);
    t.LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("ES"));
    // Run 2 is typed with one cone and not saved. Putting the car away must store both, and the
    // last-car panel must then show this run and not run 1 with 45.123.
    t.txtCurrentTime[1]->setText(QStringLiteral("50.5"));
    t.txtCurrentPylon[1]->setText(QStringLiteral("1"));
    selectLine(t.lstDrivers, 2); // 9 STS
    t.cmdCurrentFromList->click();

    // Saved (not as a manual change) ...
    const auto stored = EventFixture::read(h.eventPath(), "5", "ES");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->times.value(1), QStringLiteral("50.5"));
    EXPECT_EQ(stored->cones.value(1), 1);
    EXPECT_FALSE(stored->modified);
    // ... and into slot 1 with its last run.
    EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("   5"));
    EXPECT_EQ(t.txtLastClass->text(), QStringLiteral("ES"));
    EXPECT_EQ(t.txtLastDriver->text(), QStringLiteral("SMITH"));
    EXPECT_EQ(t.txtLastCar->text(), QStringLiteral("MIATA"));
    EXPECT_EQ(t.txtLastTime->text(), QStringLiteral("50.5"));
    EXPECT_EQ(t.txtLastPylons->text(), QStringLiteral("1"));

    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   9"));
    EXPECT_EQ(t.txtCurrentClass->text(), QStringLiteral("STS"));
    EXPECT_EQ(t.txtCurrentDriver->text(), QStringLiteral("BROWN"));
    EXPECT_EQ(items(t.lstStagedCars), staged);
    // Stage box empty: Stage is pressed and the focus is on the number box.
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, MakeCurrentShiftsTheLastCarPanel)
{
    frmTiming& t = open();
    t.LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("ES"));
    // Each Make Current moves the panel down by one: car 5 goes into the first slot when 9 ES is
    // loaded, and into the second when 9 ES in turn makes way for car 12.
    selectLine(t.lstDrivers, 1); // 9 ES
    t.cmdCurrentFromList->click();
    selectLine(t.lstDrivers, 3); // 12 SM
    t.cmdCurrentFromList->click();
    EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("   9"));
    // 9 ES has no run: its slot shows no time and no cones.
    EXPECT_EQ(t.txtLastTime->text(), QString());
    EXPECT_EQ(t.txtLastPylons->text(), QString());
    // The second slot has index 1. Car 5 kept its 45.123 on the way down, so the whole slot is
    // moved and not just the number.
    EXPECT_EQ(t.lastSlots[1].number->text(), QStringLiteral("   5"));
    EXPECT_EQ(t.lastSlots[1].time->text(), QStringLiteral("45.123"));
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
}

TEST_F(Staging, MakeCurrentWithoutASelectionLeavesNoCarCurrent)
{
    frmTiming& t = open();
    t.lstStagedCars->addItem(QStringLiteral("12 SM LEE M3"));
    t.LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("ES"));
    // The unsaved name shows that the car is saved as it is put away, even though no other car
    // takes its place.
    t.txtCurrentDriver->setText(QStringLiteral("SMYTHE"));
    t.cmdCurrentFromList->click();
    // The waiting car 12 is not used as a substitute, so no car is current until the operator
    // picks one.
    EXPECT_FALSE(t.carIsCurrent());
    EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("   5"));
    EXPECT_EQ(t.txtLastDriver->text(), QStringLiteral("SMYTHE"));
    EXPECT_EQ(EventFixture::read(h.eventPath(), "5", "ES")->driver, QStringLiteral("SMYTHE"));
    EXPECT_EQ(items(t.lstStagedCars), QStringList{QStringLiteral("12 SM LEE M3")});
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(Staging, MakeCurrentWithoutACurrentCarOnlyLoads)
{
    frmTiming& t = open();
    // A different car in the stage box shows two things: it is not the one loaded, and its number
    // makes the focus rule keep the box.
    setStageBox(t, "   9", "ES", "JONES", "RX7");
    selectLine(t.lstDrivers, 3); // 12 SM
    t.cmdCurrentFromList->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    // There was no car to put away, so the last-car panel must not gain an empty slot.
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    // Stage box holds a car: the focus rule moves to the button and keeps the box.
    EXPECT_EQ(stageBox(t), box4("   9", "ES", "JONES", "RX7"));
    EXPECT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
}

TEST_F(Staging, MakeCurrentWhoseSaveIsRefusedKeepsTheCarCurrent)
{
    frmTiming& t = open();
    t.LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("ES"));
    // QQ is not among the event's PAX classes, so the save is refused. The rest of the command
    // depends on that save: going on would replace the boxes and lose the typed run.
    t.txtCurrentBump->setText(QStringLiteral("QQ"));
    t.txtCurrentTime[1]->setText(QStringLiteral("50.5"));
    selectLine(t.lstDrivers, 3); // 12 SM
    t.cmdCurrentFromList->click();
    EXPECT_EQ(h.dialogs().texts(), QStringList{QStringLiteral("QQ is not a valid bump class.")});
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   5"));
    EXPECT_EQ(t.txtCurrentTime[1]->text(), QStringLiteral("50.5"));
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    // The valid time was not stored on its own either: a refused save writes nothing of the car.
    EXPECT_EQ(EventFixture::read(h.eventPath(), "5", "ES")->times.value(1), QStringLiteral("0"));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
}

// ---- long texts ---------------------------------------------------------------------------

TEST_F(Staging, TextsLongerThanFourCharactersNeverBreakTheLookups)
{
    frmTiming& t = open();
    // The boxes hold at most four characters; what is put in by the program is cut.
    t.txtStagedCarnumb->setText(QStringLiteral("000012"));
    t.txtStagedClass->setText(QStringLiteral("STSXYZ"));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("0000"));
    EXPECT_EQ(t.txtStagedClass->text(), QStringLiteral("STSX"));

    // Every command that turns the stage box into a lookup key or a list item. They are kept as
    // functions so that each can be run at both box widths.
    const std::function<void()> commands[] = {
        [&] { t.txtStagedCarnumb_Enter(); },        [&] { t.txtStagedClass_Enter(); },
        [&] { t.txtStagedClass_LostFocus(); },      [&] { t.cmdNextStaged->click(); },
        [&] { t.cmdMovePrevious->click(); },        [&] { t.cmdStageToCurrent->click(); },
        [&] { t.cmdMoveStagedCarToList->click(); },
    };
    // Once with the boxes as built, once with room for longer texts: the commands themselves
    // must cut what they pad.
    for (const int room : {4, 12}) {
        SCOPED_TRACE(room);
        t.txtStagedCarnumb->setMaxLength(room);
        t.txtStagedClass->setMaxLength(room);
        for (const auto& command : commands) {
            // Filled anew for each command, as the one before may have emptied the boxes or shown
            // an entry. The number cuts to "  12", which is registered in SM alone, and the class
            // cuts to no class of that car, so no command can make a car current.
            setStageBox(t, "  123456", " STSXYZ ", "D", "C");
            command();
        }
        EXPECT_FALSE(anyErrorMessage(h));
        EXPECT_FALSE(t.carIsCurrent());
    }
    // The box still has room for twelve characters from the last round, so the cut to four seen
    // here is the work of the exit step and not of the box.
    t.txtStagedClass->setText(QStringLiteral("stsxyz"));
    t.txtStagedClass_LostFocus();
    EXPECT_EQ(t.txtStagedClass->text(), QStringLiteral("STSX"));

    // A long number with the right first four characters finds that car.
    t.txtStagedCarnumb->setText(QStringLiteral("  12  99"));
    t.txtStagedCarnumb_Enter();
    EXPECT_EQ(stageBox(t), box4("  12", "SM", "LEE", "M3"));
    setStageBox(t, "  12  99", "SM");
    t.cmdMovePrevious->click();
    EXPECT_EQ(stageBox(t), box4("   9", "STS", "BROWN", "CIVIC"));
    // STSX differs from the registered STS, so the class must be cut at four characters and not
    // shortened until something matches.
    setStageBox(t, "9", "STSXYZ");
    t.cmdStageToCurrent->click();
    EXPECT_FALSE(t.carIsCurrent()); // cut to STSX: no such entry
    setStageBox(t, "  12  99", "SM");
    t.cmdStageToCurrent->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_FALSE(anyErrorMessage(h));
}

// ---- real keys in the number box ----------------------------------------------------------

TEST_F(Staging, KeysTypedInTheNumberBox)
{
    frmTiming& t = open();
    // Either Enter key looks the number up (the keypad's one is at hand for the cone keys).
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(enter);
        // Stage empties the box and gives it the focus, so the second round does not start with
        // the car found in the first.
        t.cmdStageCar->click();
        QTest::keyClicks(t.txtStagedCarnumb, "7");
        EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("7"));
        QTest::keyClick(t.txtStagedCarnumb, enter);
        // Enter on 7 shows car 9, the next one up, so the key started the lookup itself and did
        // not just move the focus.
        EXPECT_EQ(stageBox(t), box4("   9", "ES", "JONES", "RX7"));
        EXPECT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
    }
}

TEST_F(Staging, ConeKeysTypedInTheNumberBoxAreNotInserted)
{
    struct Case
    {
        char key;
        const char* cones; // the cone box after the key, from "2"
    };
    // From 2 cones, plus adds one, minus takes one off, the star sets 99 and the slash empties the
    // box.
    const Case cases[] = {{'+', "3"}, {'-', "1"}, {'*', "99"}, {'/', ""}};
    frmTiming& t = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        t.txtInputPylons->setText(QStringLiteral("2"));
        // A digit is already in the box, so a key that was wrongly inserted would show up as "1+"
        // or the like.
        t.txtStagedCarnumb->setText(QStringLiteral("1"));
        t.txtStagedCarnumb->setFocus();
        QTest::keyClick(t.txtStagedCarnumb, c.key);
        EXPECT_EQ(t.txtInputPylons->text(), QString::fromLatin1(c.cones));
        EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("1"));
    }
}

TEST_F(Staging, ConeKeyTypedInTheNumberBoxGoesToThePendingTime)
{
    frmTiming& t = open();
    // The cone box is still empty when the first key comes. It counts as zero, so one plus gives
    // 1.
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.txtStagedCarnumb->setFocus();
    QTest::keyClicks(t.txtStagedCarnumb, "1");
    QTest::keyClick(t.txtStagedCarnumb, '+');
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("1"));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("1"));
    // The cone key left the focus and the cursor where they were, so the number can be finished: 1
    // and then 2 still make 12.
    QTest::keyClicks(t.txtStagedCarnumb, "2");
    QTest::keyClick(t.txtStagedCarnumb, '+');
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("2"));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("12"));
    QTest::keyClick(t.txtStagedCarnumb, Qt::Key_Return);
    EXPECT_EQ(stageBox(t), box4("  12", "SM", "LEE", "M3"));
    // Looking up a car leaves the cones of the waiting time alone.
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("2"));
}

TEST_F(Staging, ConeKeyOnTheMoveButtonGoesToThePendingTimeAndBackToTheNumberBox)
{
    frmTiming& t = open();
    setStageBox(t, "9", "");
    t.txtStagedCarnumb_Enter();
    ASSERT_EQ(t.focusWidget(), t.cmdMoveStagedCarToList);
    // After a lookup the focus is on this button, so cone keys arrive here as well. The key must
    // count the cone without pressing the button, which is why the staged list is checked to be
    // empty.
    QTest::keyClick(t.cmdMoveStagedCarToList, '+');
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("1"));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    EXPECT_EQ(t.lstStagedCars->count(), 0);
    // The looked-up number stays in the box, so the car can still be staged after the cone was
    // counted.
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("   9"));
}

// ---- the stage box and the roll forward ---------------------------------------------------

TEST_F(Staging, NextWithAnEmptyStagedListTakesTheLookedUpStageBox)
{
    frmTiming& t = open();
    // The staged list is left empty on purpose, as the stage box is what Next falls back on when
    // no car is waiting.
    setStageBox(t, "9", "STS");
    t.txtStagedClass_Enter();
    ASSERT_EQ(t.txtStagedCar->text(), QStringLiteral("CIVIC"));
    t.cmdNextCar->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   9"));
    EXPECT_EQ(t.txtCurrentClass->text(), QStringLiteral("STS"));
    EXPECT_EQ(stageBox(t), box4("", "", "", ""));
    EXPECT_EQ(t.focusWidget(), t.txtStagedCarnumb);
    EXPECT_EQ(t.lstStagedCars->count(), 0);
}

TEST_F(Staging, StagedItemsRollInTheirOrder)
{
    // What the stage box and driver list put into the list reads back as number and class.
    frmTiming& t = open();
    // 9 STS is staged before 5 ES, the reverse of their index order, so the rolls below show that
    // the list is taken from the top and not by number.
    setStageBox(t, "9", "STS");
    t.txtStagedClass_Enter();
    t.cmdMoveStagedCarToList->click();
    selectLine(t.lstDrivers, 0); // 5 ES
    t.cmdStageFromList->click();
    t.cmdNextCar->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   9"));
    EXPECT_EQ(t.txtCurrentClass->text(), QStringLiteral("STS"));
    // The second Next puts 9 STS away and takes the line that moved up. Each roll removes its
    // line, which leaves the list empty at the end.
    t.cmdNextCar->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   5"));
    EXPECT_EQ(t.txtCurrentClass->text(), QStringLiteral("ES"));
    EXPECT_EQ(t.lstStagedCars->count(), 0);
}

} // namespace
