// The timing screen's runs and best times, the current car and the run order: the six run
// boxes, loading and saving the current car, the rolls forward and back, the staged-item
// readers and the late cone correction of the last car.
#include "shell/field_box.h"
#include "store/event_database.h"
#include "store/recordset.h"
#include "store/text_rules.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <utility>
#include <vector>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;
using testkit::StoredEntry;
using timing::frmTiming;

// Title expected on the program's plain notices, such as the missing PAX class and the row that is
// gone. Refused saves use "Error" instead and a key clash uses "Duplicate", so a test that checks
// a title has to pick the one for its path.
const QString kAppTitle = QStringLiteral("Vantor Timing");

// A run as typed into the boxes: time text and cone text.
using RunBoxes = std::vector<std::pair<QString, QString>>;

// Fixture that keeps one event file and one timing screen per test. Tests drive the screen through
// its boxes and click handlers, then check two separate places: the boxes through currentPanel(),
// slot() and staged(), and the file through stored(). The split matters because several rules are
// about the two differing, for instance a best time that stays old in the file after a run was
// edited.
class RunOrder : public ::testing::Test
{
protected:
    // Three classes with their factors; every test adds the entries it needs.
    void open(std::initializer_list<EntryRow> rows)
    {
        // The rows go into the event before the screen is opened, so the screen finds them at its
        // load. The factors are picked to give easy products: 0.8, 0.85 and 0.9. STSL has no row
        // of its own on purpose, and neither have NOV and LAD.
        h.event()
            .pax({PaxRow(QStringLiteral("ES"), QStringLiteral("0.8"), QStringLiteral("D")),
                  PaxRow(QStringLiteral("STS"), QStringLiteral("0.85"), QStringLiteral("E")),
                  PaxRow(QStringLiteral("SM"), QStringLiteral("0.9"), QStringLiteral("E"))})
            .entries(rows);
        t = &h.open<frmTiming>();
        // ASSERT macros return from the function they stand in, which is why this helper has to
        // return void.
        ASSERT_TRUE(h.loaded());
        // Drops whatever was shown while loading, so that a test counts just the messages its own
        // actions raise.
        h.dialogs().clear();
    }

    // The three cars most tests roll through.
    void openThreeCars()
    {
        // Car 12 holds the best time, 45.123 * 0.8 = 36.098. Car 33 has a second run that is
        // faster on the clock but not in score: 47 plus one cone is 49, so its best stays 47.5 and
        // its PAX time 38. Car 7 has no runs and sits in STSL while being scored as STS, which
        // covers a class without a pax row.
        open({EntryRow(QStringLiteral("12"), QStringLiteral("ES"), QStringLiteral("SMITH"),
                       QStringLiteral("MIATA"))
                  .inGroup(QStringLiteral("D"))
                  .best(QStringLiteral("45.123"), QStringLiteral("36.098"))
                  .run(QStringLiteral("45.123"), 0),
              EntryRow(QStringLiteral("33"), QStringLiteral("ES"), QStringLiteral("BROWN"),
                       QStringLiteral("RX7"))
                  .inGroup(QStringLiteral("D"))
                  .best(QStringLiteral("47.5"), QStringLiteral("38"))
                  .run(QStringLiteral("47.5"), 0)
                  .run(QStringLiteral("47"), 1),
              EntryRow(QStringLiteral("7"), QStringLiteral("STSL"), QStringLiteral("JONES"),
                       QStringLiteral("CIVIC"))
                  .bumpTo(QStringLiteral("STSL"))
                  .paxAs(QStringLiteral("STS"))
                  .inGroup(QStringLiteral("E"))});
    }

    // Reads the row from the event file and not from the screen, so it shows what was really
    // written. The result is empty when no row has that key, and tests use this to prove a
    // deletion or a changed key. The number may be given without its leading blanks.
    std::optional<StoredEntry> stored(const char* number, const char* cls) const
    {
        return EventFixture::read(h.eventPath(), QLatin1String(number), QLatin1String(cls));
    }

    // Types the runs into the boxes and blanks the ones beyond the list, so nothing is left over
    // from an earlier case in a table. It does not score: the best-time boxes keep their old texts
    // until CalcBestTime or Save Chgs runs.
    void setRuns(const RunBoxes& runs)
    {
        for (std::size_t i = 0; i < 6; ++i) {
            t->txtCurrentTime[i]->setText(i < runs.size() ? runs[i].first : QString());
            t->txtCurrentPylon[i]->setText(i < runs.size() ? runs[i].second : QString());
        }
    }
    QStringList times() const
    {
        QStringList out;
        for (auto* b : t->txtCurrentTime)
            out << b->text();
        return out;
    }
    QStringList cones() const
    {
        QStringList out;
        for (auto* b : t->txtCurrentPylon)
            out << b->text();
        return out;
    }

    // Every box of the current panel, in a fixed order.
    QStringList currentPanel() const
    {
        // Nine header texts come first, then six times, then six cone counts. The literal list in
        // the load test relies on this order, so a box added here must be added there at the same
        // place.
        QStringList out = {t->txtCurrentNumber->text(),     t->txtCurrentClass->text(),
                           t->txtCurrentDriver->text(),     t->txtCurrentCar->text(),
                           t->txtCurrentBump->text(),       t->txtCurrentPaxClass->text(),
                           t->txtCurrentClassGroup->text(), t->txtCurrentBest->text(),
                           t->txtCurrentBestPax->text()};
        return out + times() + cones();
    }
    // The six texts of one last-car slot (0 = the car that ran last).
    QStringList slot(int s) const
    {
        // The order here is number, class, time, cones, driver, car. Tests index into it, [0] for
        // the number, [2] for the time and [3] for the cones, and compare whole lists with
        // kEmptySlot.
        const auto& l = t->lastSlots[std::size_t(s)];
        return {l.number->text(), l.cls->text(),    l.time->text(),
                l.pylons->text(), l.driver->text(), l.car->text()};
    }
    QStringList staged() const
    {
        QStringList out;
        for (int i = 0; i < t->lstStagedCars->count(); ++i)
            out << t->lstStagedCars->item(i)->text();
        return out;
    }
    // Appends item texts as they are, with no lookup and no check. The roll later takes the car's
    // key from the first two words of the item, so "12 ES SMITH MIATA" must name an entry that
    // exists if the car is to come up.
    void stage(const QStringList& items) { t->lstStagedCars->addItems(items); }

    void deleteEntry(const char* number, const char* cls)
    {
        // Removes a row through a second connection while the screen stays open, so the screen
        // still holds the key of a car that is no longer in the file.
        auto db = store::EventDatabase::open(h.eventPath());
        store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        // The index has to be chosen before Seek, as the key values are matched against its
        // fields. Both parts are padded to four characters first, the number to its stored form "
        // 12".
        rs.Index(QStringLiteral("CarClass"));
        QString n = QLatin1String(number);
        QString c = QLatin1String(cls);
        rs.Seek(QStringLiteral("="), store::PadField(n, 4, false), store::PadField(c, 4, true));
        // Delete acts on the row Seek stopped at, so a miss must end the helper before that line.
        ASSERT_FALSE(rs.NoMatch());
        rs.Delete();
    }

    // The harness opens the screens and t merely points at one of them. After closeScreens() the
    // pointer is stale and must be set again from a new open().
    testkit::ScreenHarness h;
    frmTiming* t = nullptr;
};

// Six empty texts, the same count and order as slot() returns. A slot that held just a number
// would already fail the comparison.
const QStringList kEmptySlot = {QString(), QString(), QString(), QString(), QString(), QString()};

// ---------------------------------------------------------------------------------------------
// Filling a run

TEST_F(RunOrder, AddNewTimeFillsTheFirstFreeRun)
{
    // No entries are needed: AddNewTime works on the boxes alone, and the tests set those by hand.
    open({});
    struct Case
    {
        const char* name;
        std::array<const char*, 6> before;
        // The run number AddNewTime should return, counted from 1, which is one more than the
        // index of the box. 0 is kept for the case where no run is free.
        int expected;
    };
    // A run counts as free when its time rounds to 0, with halves going to the even number. So 0.4
    // and 0.5 are free while 0.6 rounds to 1 and is taken. Text that is no number is free too. The
    // search stops at the first free run, so with runs 1 and 3 filled the time lands in the gap,
    // run 2, and not behind the last one.
    const Case cases[] = {
        {"empty panel", {"", "", "", "", "", ""}, 1},
        {"0.4 counts as free and is overwritten", {"0.4", "", "", "", "", ""}, 1},
        {"0.5 rounds to an even 0", {"0.5", "", "", "", "", ""}, 1},
        {"0.6 is a run", {"0.6", "", "", "", "", ""}, 2},
        {"garbled text is free", {"abc", "", "", "", "", ""}, 1},
        {"runs 1 and 3 filled", {"45.123", "", "46.000", "", "", ""}, 2},
        {"unrun runs read 0 after a load", {"45.1", "46", "0", "0", "0", "0"}, 3},
        {"five runs", {"45", "46", "47", "48", "49", ""}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < 6; ++i) {
            t->txtCurrentTime[i]->setText(QLatin1String(c.before[i]));
            // Each cone box starts at "1", even beside an empty time. This shows that the cone
            // text plays no part in finding a free run, and that the old count is replaced in the
            // chosen run and kept in the other five.
            t->txtCurrentPylon[i]->setText(QStringLiteral("1"));
        }
        // The blanks around both arguments must be gone in the boxes, so " 44.321 " is compared
        // with "44.321" below.
        EXPECT_EQ(t->AddNewTime(QStringLiteral(" 44.321 "), QStringLiteral(" 2 ")), c.expected);
        for (std::size_t i = 0; i < 6; ++i) {
            const bool filled = int(i) + 1 == c.expected;
            EXPECT_EQ(t->txtCurrentTime[i]->text(),
                      filled ? QStringLiteral("44.321") : QLatin1String(c.before[i]))
                << "run " << i + 1;
            EXPECT_EQ(t->txtCurrentPylon[i]->text(),
                      filled ? QStringLiteral("2") : QStringLiteral("1"))
                << "run " << i + 1;
        }
    }
}

TEST_F(RunOrder, AddNewTimeWithAllSixRunsTakenChangesNothing)
{
    open({});
    // Six real times leave no free run. The 99 in the last cone box makes no difference: a DNF
    // still occupies its run.
    setRuns({{"45", "0"}, {"46", "1"}, {"47", "2"}, {"48", "3"}, {"49", "4"}, {"50", "99"}});
    const QStringList before = times() + cones();
    // 0 tells the caller that the time was not placed. The new 44.000 would have been the fastest,
    // yet it must not push out a slower run.
    EXPECT_EQ(t->AddNewTime(QStringLiteral("44.000"), QStringLiteral("0")), 0);
    EXPECT_EQ(times() + cones(), before);
}

// ---------------------------------------------------------------------------------------------
// Best times

TEST_F(RunOrder, CalcBestTimeScoresPenalisedRunsAndThePaxFactor)
{
    open({});
    struct Case
    {
        const char* name;
        RunBoxes runs;
        const char* paxClass;
        const char* best;
        const char* bestPax;
    };
    // A run scores as time plus two seconds per cone, and the lowest score wins: 44.500 with 2
    // cones is 48.500 and loses to a clean 45.123. A 99 goes through the same sum, 52.301 + 198 =
    // 250.301. The PAX time is the best score times the factor, rounded to three places, so 50.25
    // * 0.85 = 42.7125 shows as 42.713. Without a counting run both boxes read 999.999, and the
    // factor is not applied to that value.
    const Case cases[] = {
        {"a cone costs two seconds", {{"45.123", "0"}, {"44.500", "2"}}, "ES", "45.123", "36.098"},
        {"a DNF with a time scores time plus 198", {{"52.301", "99"}}, "ES", "250.301", "200.241"},
        {"a DNF without a time never counts", {{"999.999", "99"}}, "ES", "999.999", "999.999"},
        {"a DNF without a time beside a run",
         {{"999.999", "99"}, {"60", "1"}},
         "ES",
         "62.000",
         "49.600"},
        {"equal penalised times", {{"47.000", "0"}, {"45.000", "1"}}, "SM", "47.000", "42.300"},
        {"no runs at all", {}, "ES", "999.999", "999.999"},
        {"unrun runs read 0", {{"0", "0"}, {"0", "0"}}, "ES", "999.999", "999.999"},
        {"garbled time scores as an empty run",
         {{"abc", "0"}, {"50.25", "0"}},
         "STS",
         "50.250",
         "42.713"},
        {"the PAX class is looked up trimmed", {{"40", "0"}}, " ES ", "40.000", "32.000"},
        {"the lowest run wins wherever it is",
         {{"50", "0"}, {"49", "0"}, {"", ""}, {"48.1", "0"}},
         "ES",
         "48.100",
         "38.480"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRuns(c.runs);
        t->txtCurrentPaxClass->setText(QLatin1String(c.paxClass));
        // 1.000 is lower than any score in the table, so a calculation that started from the old
        // box text instead of from scratch would keep it and fail.
        t->txtCurrentBest->setText(QStringLiteral("1.000"));
        t->txtCurrentBestPax->setText(QStringLiteral("1.000"));
        t->CalcBestTime();
        EXPECT_EQ(t->txtCurrentBest->text(), QLatin1String(c.best));
        EXPECT_EQ(t->txtCurrentBestPax->text(), QLatin1String(c.bestPax));
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, CalcBestTimeWithAMissingPaxClassTellsOncePerCallAndUsesFactorOne)
{
    open({});
    // XP has no pax row, so the factor falls back to 1 and both boxes show the same score, 45.123
    // + 2 = 47.123. The message informs but does not stop the calculation.
    setRuns({{"45.123", "1"}});
    t->txtCurrentPaxClass->setText(QStringLiteral("XP"));
    t->CalcBestTime();
    EXPECT_EQ(t->txtCurrentBest->text(), QStringLiteral("47.123"));
    EXPECT_EQ(t->txtCurrentBestPax->text(), QStringLiteral("47.123"));
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(h.dialogs().messages()[0].text, QStringLiteral("Pax class not found in table"));
    EXPECT_EQ(h.dialogs().messages()[0].title, kAppTitle);

    // Also without any time: the lookup and its message come with every call.
    setRuns({});
    // The messages are not cleared between the two calls, so the list below has to hold the text
    // twice, once per call.
    t->CalcBestTime();
    EXPECT_EQ(t->txtCurrentBest->text(), QStringLiteral("999.999"));
    EXPECT_EQ(t->txtCurrentBestPax->text(), QStringLiteral("999.999"));
    EXPECT_EQ(h.dialogs().texts(), QStringList({QStringLiteral("Pax class not found in table"),
                                                QStringLiteral("Pax class not found in table")}));
}

// ---------------------------------------------------------------------------------------------
// Run boxes

TEST_F(RunOrder, RunBoxesSelectTheirTextOnEntryAndShowZeroWhenEmpty)
{
    open({});
    struct Case
    {
        const char* name;
        // These pointers are taken after open(), because the boxes belong to the screen that
        // open() creates.
        shell::FieldBox* box;
        const char* before;
        const char* after;
        const char* selected;
    };
    // An empty box turns into "0" on entry and the zero is selected, so the first key typed
    // replaces it. The selection in a time box covers at most 8 characters: "1234.5678" has 9, so
    // its last digit stays outside while the text itself is not cut.
    const Case cases[] = {
        {"empty time box", t->txtCurrentTime[2], "", "0", "0"},
        {"time box", t->txtCurrentTime[0], "45.123", "45.123", "45.123"},
        {"long time box: 8 characters", t->txtCurrentTime[5], "1234.5678", "1234.5678", "1234.567"},
        {"empty cone box", t->txtCurrentPylon[1], "", "0", "0"},
        {"cone box", t->txtCurrentPylon[3], "12", "12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Focus is parked on another box first. Otherwise a box that already had it would get no
        // focus-in event, and the entry handler would not run. The text is set while the focus is
        // elsewhere for the same reason.
        t->txtCurrentDriver->setFocus();
        c.box->setText(QLatin1String(c.before));
        c.box->setFocus();
        // Lets pending focus events be delivered before the box is checked.
        QApplication::processEvents();
        ASSERT_TRUE(c.box->hasFocus());
        EXPECT_EQ(c.box->text(), QLatin1String(c.after));
        EXPECT_EQ(c.box->selectionStart(), 0);
        EXPECT_EQ(c.box->selectedText(), QLatin1String(c.selected));
    }
}

// ---------------------------------------------------------------------------------------------
// Loading the current car

TEST_F(RunOrder, LoadCurrentDriverFillsThePanelInShortestFormsAndLocksTheKey)
{
    // The stored values carry their shortest form to the panel: run 45.100 shows as "45.1" and
    // runs never driven show as "0". The best PAX time fits class SM, 45.1 * 0.9 = 40.59, while
    // the car's own class is ES, so a mix-up of the class boxes would show.
    open({EntryRow(QStringLiteral("12"), QStringLiteral("ES"), QStringLiteral("SMITH"),
                   QStringLiteral("MIATA"))
              .paxAs(QStringLiteral("SM"))
              .inGroup(QStringLiteral("D"))
              .best(QStringLiteral("45.1"), QStringLiteral("40.59"))
              .run(QStringLiteral("45.100"), 0)
              .run(QStringLiteral("46.25"), 3)});
    // One car in three spellings: bare, padded to the full field width, and with stray blanks and
    // a lower-case class. The lookup has to bring all three to the key "  12" and "ES".
    const char* forms[][2] = {{"12", "ES"}, {"  12", "ES  "}, {" 12 ", "es"}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f[0]);
        t->ClearCurrentDriver();
        // Unlocks the number and class boxes before the load, so finding them disabled afterwards
        // proves that LoadCurrentDriver locks them itself.
        t->cmdChangeCarClass_Click();
        t->LoadCurrentDriver(QLatin1String(f[0]), QLatin1String(f[1]));
        EXPECT_EQ(currentPanel(),
                  QStringList({"  12", "ES",    "SMITH", "MIATA", "ES", "SM", "D",
                               "45.1", "40.59", "45.1",  "46.25", "0",  "0",  "0",
                               "0",    "0",     "3",     "0",     "0",  "0",  "0"}));
        EXPECT_FALSE(t->txtCurrentNumber->isEnabled());
        EXPECT_FALSE(t->txtCurrentClass->isEnabled());
        // The key the car was loaded under is remembered apart from the boxes. SaveCurrentDriver
        // finds the row by this remembered key, which is what lets the boxes be changed to a new
        // one.
        EXPECT_EQ(t->oldCarNumber(), QStringLiteral("  12"));
        EXPECT_EQ(t->oldCarClass(), QStringLiteral("ES"));
        EXPECT_TRUE(t->carIsCurrent());
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, LoadCurrentDriverOfAnUnknownCarChangesNothing)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    // Unlocked boxes and a typed driver name make the panel differ from the stored row. A failed
    // load that cleared, reloaded or locked the panel would therefore be noticed.
    t->cmdChangeCarClass_Click();
    t->txtCurrentDriver->setText(QStringLiteral("TYPED"));
    const QStringList before = currentPanel();
    // Near misses of existing keys: the right number in another class, and class STS where the
    // entry is in STSL, so the class has to match in full and not by its beginning. The last two
    // are an empty key and one longer than the four-character fields.
    const char* unknown[][2] = {
        {"99", "ES"}, {"12", "SM"}, {"7", "STS"}, {"", ""}, {"12345", "ESXYZ"}};
    for (const auto& u : unknown) {
        SCOPED_TRACE(u[0]);
        t->LoadCurrentDriver(QLatin1String(u[0]), QLatin1String(u[1]));
        EXPECT_EQ(currentPanel(), before);
        EXPECT_TRUE(t->txtCurrentNumber->isEnabled());
        EXPECT_EQ(t->oldCarNumber(), QStringLiteral("  12"));
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

    // An empty panel stays empty.
    t->ClearCurrentDriver();
    t->LoadCurrentDriver(QStringLiteral("99"), QStringLiteral("ES"));
    EXPECT_FALSE(t->carIsCurrent());
    EXPECT_TRUE(t->txtCurrentDriver->text().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Saving the current car

TEST_F(RunOrder, SaveCurrentDriverWritesTheBoxesAsTheyStand)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    t->txtCurrentDriver->setText(QStringLiteral("SMYTHE"));
    t->txtCurrentCar->setText(QStringLiteral("NA MIATA"));
    t->txtCurrentBump->setText(QStringLiteral("SM"));
    t->txtCurrentPaxClass->setText(QStringLiteral("SM"));
    t->txtCurrentClassGroup->setText(QStringLiteral("E"));
    // Empty time and cone boxes are stored as 0. The 0.4 in run 6 is stored as it stands, although
    // AddNewTime and the rolls would treat that run as free.
    setRuns({{"45.123", "0"}, {"44", "2"}, {"", ""}, {"", ""}, {"", ""}, {"0.4", ""}});
    // The save does not recompute: these are stored even though they do not match the runs.
    t->txtCurrentBest->setText(QStringLiteral("44.000"));
    // Scoring these runs would give other values: 44 with 2 cones is 48, so 45.123 would win, and
    // times 0.9 that is 40.611. Finding 44 and 39.6 in the file proves that the boxes were taken
    // as they were.
    t->txtCurrentBestPax->setText(QStringLiteral("39.6"));

    EXPECT_TRUE(t->SaveCurrentDriver(false));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    const auto e = stored("12", "ES");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->carNumb, QStringLiteral("  12"));
    EXPECT_EQ(e->cls, QStringLiteral("ES"));
    EXPECT_EQ(e->driver, QStringLiteral("SMYTHE"));
    EXPECT_EQ(e->car, QStringLiteral("NA MIATA"));
    EXPECT_EQ(e->bump, QStringLiteral("SM"));
    EXPECT_EQ(e->paxClass, QStringLiteral("SM"));
    EXPECT_EQ(e->group, QStringLiteral("E"));
    EXPECT_EQ(e->bestTime, QStringLiteral("44"));
    EXPECT_EQ(e->bestPax, QStringLiteral("39.6"));
    EXPECT_EQ(e->times, QStringList({"45.123", "44", "0", "0", "0", "0.4"}));
    EXPECT_EQ(e->cones, QList<int>({0, 2, 0, 0, 0, 0}));
    // The argument false means that the save is not a manual change, so the row stays unmarked.
    EXPECT_FALSE(e->modified);
    EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 3);
}

TEST_F(RunOrder, SaveCurrentDriverRefusesAnInvalidBumpOrPaxClassAndWritesNothing)
{
    openThreeCars();
    struct Case
    {
        const char* name;
        const char* bump;
        const char* pax;
        const char* message;
    };
    // The bump class is checked before the PAX class and the first failure ends the save, so two
    // wrong classes still give a single message. An empty bump class is refused as well, and the
    // message then begins with a blank where the name would stand.
    const Case cases[] = {
        {"bump class", "XP", "ES", "XP is not a valid bump class."},
        {"empty bump class", "", "ES", " is not a valid bump class."},
        {"PAX class", "ES", "QQ", "QQ is not a valid Pax class."},
        {"both: the bump class is told", "XP", "QQ", "XP is not a valid bump class."},
    };
    const auto before = stored("12", "ES");
    ASSERT_TRUE(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.dialogs().clear();
        // Loading again at the start of each case puts the panel back to the stored row, which
        // works because the refused save before it wrote nothing.
        t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
        t->txtCurrentDriver->setText(QStringLiteral("CHANGED"));
        setRuns({{"45.123", "0"}, {"40", "0"}});
        t->txtCurrentBump->setText(QLatin1String(c.bump));
        t->txtCurrentPaxClass->setText(QLatin1String(c.pax));
        // Called with true, so the check of the modified mark below also shows that a refused save
        // does not mark the row.
        EXPECT_FALSE(t->SaveCurrentDriver(true));
        ASSERT_EQ(h.dialogs().messages().size(), 1);
        EXPECT_EQ(h.dialogs().messages()[0].text, QLatin1String(c.message));
        EXPECT_EQ(h.dialogs().messages()[0].title, QStringLiteral("Error"));
        const auto after = stored("12", "ES");
        ASSERT_TRUE(after);
        EXPECT_EQ(after->driver, before->driver);
        EXPECT_EQ(after->bump, before->bump);
        EXPECT_EQ(after->paxClass, before->paxClass);
        EXPECT_EQ(after->times, before->times);
        EXPECT_FALSE(after->modified);
    }
}

// An event file made by another program whose driver column holds 20 characters: its refusal
// reaches the operator in words, and the car stays as stored.
TEST_F(RunOrder, ASaveTheFileRefusesIsToldInTheOperatorsWords)
{
    h.event().entries(
        {EntryRow(QStringLiteral("12"), QStringLiteral("ES"), QStringLiteral("SMITH"))});
    // The fixture's own connection is closed before the file is changed from outside. SQLite reads
    // the table definitions when a connection first needs them, so the screen opened later works
    // with the changed limit.
    h.event().close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(h.eventPath().toUtf8().constData(), &raw), SQLITE_OK);
    // A CHECK constraint cannot be altered by an ordinary statement in SQLite, so its text is
    // replaced in the schema table itself, which needs writable_schema switched on.
    EXPECT_EQ(sqlite3_exec(raw,
                           "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                           "replace(sql, 'length(\"Driver\") <= 30', 'length(\"Driver\") <= 20') "
                           "WHERE name = 'Entries'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // The entry is already in the file, so just the pax rows are added here. They are needed
    // because the save checks the bump and PAX classes before it comes to the driver's length.
    open({});
    ASSERT_TRUE(t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES")));
    // 25 characters lie between the two limits: they would fit the usual 30 and break just the
    // changed limit of 20, so the refusal comes from the file.
    t->txtCurrentDriver->setText(QString(25, QLatin1Char('X')));
    t->cmdUpdateCurrent_Click();
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(h.dialogs().messages()[0].text,
              QStringLiteral("The entry was not saved: The driver of car 12 ES must be at most 20 "
                             "characters."));
    EXPECT_EQ(h.dialogs().messages()[0].title, QStringLiteral("Error"));
    EXPECT_EQ(stored("12", "ES")->driver, QStringLiteral("SMITH"));
}

// FTD and FPD come from the stored rows: at the load, with no car current, and after a change
// that hands the fastest time to another car; a reopened screen shows the same.
TEST_F(RunOrder, FastestOfTheDayFollowsEveryChangeOfARun)
{
    openThreeCars();
    const auto fastest = [&] { return QStringList{t->txtFTD->text(), t->txtFPD->text()}; };
    // The boxes show two decimals and the driver: 45.123 becomes "45.12" and 36.098 becomes
    // "36.10". No car has been loaded yet, so the values can come from nowhere but the rows.
    EXPECT_EQ(fastest(), QStringList({"45.12 SMITH", "36.10 SMITH"}));

    ASSERT_TRUE(t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES")));
    // Slowing car 12 from 45.123 to 50 gives it a PAX time of 40. Car 33 with 47.5 and 38 then
    // leads both lists, so both boxes have to change hands in one save.
    t->txtCurrentTime[0]->setText(QStringLiteral("50"));
    t->cmdUpdateCurrent_Click();
    ASSERT_EQ(stored("12", "ES")->bestTime, QStringLiteral("50"));
    EXPECT_EQ(fastest(), QStringList({"47.50 BROWN", "38.00 BROWN"}));

    h.closeScreens();
    // The old screen is gone after closeScreens(), so t must be pointed at the new one before
    // fastest() reads through it again.
    t = &h.open<frmTiming>();
    ASSERT_TRUE(h.loaded());
    EXPECT_EQ(fastest(), QStringList({"47.50 BROWN", "38.00 BROWN"}));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, SaveCurrentDriverAcceptsNovLadAndSuffixedClasses)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("7"), QStringLiteral("STSL"));
    // Of these four just STS has a pax row. STSL passes because it is a class name with a suffix,
    // and NOV and LAD pass as bump classes of their own. With a plain table lookup the first three
    // would be refused like XP.
    for (const char* bump : {"STSL", "NOV", "LAD", "STS"}) {
        SCOPED_TRACE(bump);
        t->txtCurrentBump->setText(QLatin1String(bump));
        EXPECT_TRUE(t->SaveCurrentDriver(false));
        EXPECT_EQ(stored("7", "STSL")->bump, QLatin1String(bump));
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, SaveCurrentDriverOfARowThatIsGoneTellsAndWritesNothing)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    // The row disappears between the load and the save. The save must then report it and not add
    // the car again, so the count below is 2 and car 12 stays absent.
    deleteEntry("12", "ES");
    t->txtCurrentDriver->setText(QStringLiteral("CHANGED"));
    EXPECT_FALSE(t->SaveCurrentDriver(true));
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(h.dialogs().messages()[0].text,
              QStringLiteral("Car/Class not found. Record not updated."));
    EXPECT_EQ(h.dialogs().messages()[0].title, kAppTitle);
    EXPECT_FALSE(stored("12", "ES"));
    EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 2);
    EXPECT_EQ(stored("33", "ES")->driver, QStringLiteral("BROWN"));

    // A panel typed by hand, never loaded, has no key to be found by either.
    h.dialogs().clear();
    frmTiming& fresh = h.open<frmTiming>();
    h.dialogs().clear();
    fresh.txtCurrentNumber->setText(QStringLiteral("  99"));
    fresh.txtCurrentClass->setText(QStringLiteral("ES"));
    // ES is valid for both classes, so the save gets past the class checks and fails for the
    // missing row alone.
    fresh.txtCurrentBump->setText(QStringLiteral("ES"));
    fresh.txtCurrentPaxClass->setText(QStringLiteral("ES"));
    fresh.txtCurrentDriver->setText(QStringLiteral("TYPED"));
    EXPECT_FALSE(fresh.SaveCurrentDriver(false));
    EXPECT_EQ(h.dialogs().texts(), QStringList({"Car/Class not found. Record not updated."}));
    EXPECT_FALSE(stored("99", "ES"));
    EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 2);
}

TEST_F(RunOrder, SaveCurrentDriverSetsTheManualChangeMarkAndNeverClearsIt)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    EXPECT_TRUE(t->SaveCurrentDriver(false));
    EXPECT_FALSE(stored("12", "ES")->modified);
    // The mark is one-way: true sets it, and the save with false that follows leaves it set.
    // Clearing it there would lose the manual change at the next roll, because rolls save with
    // false.
    EXPECT_TRUE(t->SaveCurrentDriver(true));
    EXPECT_TRUE(stored("12", "ES")->modified);
    EXPECT_TRUE(t->SaveCurrentDriver(false));
    EXPECT_TRUE(stored("12", "ES")->modified);

    // Rolling the marked car on and back keeps the mark too.
    t->cmdNextCar_Click();
    t->cmdRollBack_Click();
    t->cmdNextCar_Click();
    EXPECT_TRUE(stored("12", "ES")->modified);
    EXPECT_FALSE(stored("33", "ES")->modified);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// The save finds the row by the remembered key, writes the key from the boxes into it, remembers
// the new key and locks the boxes again. The entry is thus moved and not copied: the old key is
// gone and the number of entries stays the same.
TEST_F(RunOrder, UnlockLetsTheKeyBeCorrectedEvenToANonClass)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    t->cmdChangeCarClass_Click();
    EXPECT_TRUE(t->txtCurrentNumber->isEnabled());
    EXPECT_TRUE(t->txtCurrentClass->isEnabled());
    // No pax row for XYZ: only the bump and PAX classes are checked.
    t->txtCurrentClass->setText(QStringLiteral("XYZ"));
    EXPECT_TRUE(t->SaveCurrentDriver(false));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_FALSE(stored("12", "ES"));
    const auto e = stored("12", "XYZ");
    ASSERT_TRUE(e);
    // Changing the class leaves the bump class alone. It still reads ES, which has a pax row, and
    // that is why the save passes although XYZ has none.
    EXPECT_EQ(e->bump, QStringLiteral("ES"));
    EXPECT_EQ(e->driver, QStringLiteral("SMITH"));
    EXPECT_EQ(e->times[0], QStringLiteral("45.123"));
    EXPECT_FALSE(t->txtCurrentNumber->isEnabled());
    EXPECT_FALSE(t->txtCurrentClass->isEnabled());
    EXPECT_EQ(t->oldCarClass(), QStringLiteral("XYZ"));

    // The next save finds the row by its new key; a number typed without its blanks is stored
    // right-aligned, so it can be found again.
    t->cmdChangeCarClass_Click();
    t->txtCurrentNumber->setText(QStringLiteral("5"));
    t->txtCurrentDriver->setText(QStringLiteral("SMITH JR"));
    EXPECT_TRUE(t->SaveCurrentDriver(false));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_FALSE(stored("12", "XYZ"));
    const auto moved = stored("5", "XYZ");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->carNumb, QStringLiteral("   5"));
    EXPECT_EQ(moved->driver, QStringLiteral("SMITH JR"));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   5"));
    EXPECT_EQ(t->oldCarNumber(), QStringLiteral("   5"));
    EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 3);

    // And the car loads again by the key it was saved under.
    t->ClearCurrentDriver();
    t->LoadCurrentDriver(QStringLiteral("5"), QStringLiteral("XYZ"));
    EXPECT_EQ(t->txtCurrentDriver->text(), QStringLiteral("SMITH JR"));
}

TEST_F(RunOrder, UnlockToTheKeyOfAnotherEntryIsRefusedAsADuplicate)
{
    openThreeCars();
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    t->cmdChangeCarClass_Click();
    struct Case
    {
        const char* number;
        const char* cls;
    };
    // Keys of two other entries, one of them spelled with blanks and a lower-case class. The
    // comparison has to use the padded, upper-case form, or "  33" with "es" would slip past as a
    // new key.
    const Case cases[] = {{"33", "ES"}, {"  33", "es"}, {"7", "STSL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        h.dialogs().clear();
        t->txtCurrentNumber->setText(QLatin1String(c.number));
        t->txtCurrentClass->setText(QLatin1String(c.cls));
        t->txtCurrentDriver->setText(QStringLiteral("CHANGED"));
        EXPECT_FALSE(t->SaveCurrentDriver(true));
        ASSERT_EQ(h.dialogs().messages().size(), 1);
        EXPECT_EQ(h.dialogs().messages()[0].text,
                  QStringLiteral("Car/Class already in entry list. Please correct."));
        EXPECT_EQ(h.dialogs().messages()[0].title, QStringLiteral("Duplicate"));
        EXPECT_EQ(stored("12", "ES")->driver, QStringLiteral("SMITH"));
        EXPECT_FALSE(stored("12", "ES")->modified);
        EXPECT_EQ(stored("33", "ES")->driver, QStringLiteral("BROWN"));
        EXPECT_EQ(stored("7", "STSL")->driver, QStringLiteral("JONES"));
        // The remembered key must stay on car 12 after a refusal. Otherwise the next save would
        // look for its row under the other car's key and overwrite that entry.
        EXPECT_EQ(t->oldCarNumber(), QStringLiteral("  12"));
        EXPECT_EQ(EventFixture::entryCount(h.eventPath()), 3);
    }
    // Its own key in another spelling is no duplicate.
    h.dialogs().clear();
    // Typed without its blanks, "12" becomes the key the car already has. The duplicate check must
    // leave out the car's own row, or an unlocked car could not be saved unchanged.
    t->txtCurrentNumber->setText(QStringLiteral("12"));
    t->txtCurrentClass->setText(QStringLiteral("ES"));
    EXPECT_TRUE(t->SaveCurrentDriver(false));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(stored("12", "ES")->driver, QStringLiteral("CHANGED"));
}

// ---------------------------------------------------------------------------------------------
// Rolling the run order

TEST_F(RunOrder, NextWithNoCurrentCarBringsUpTheTopStagedCar)
{
    openThreeCars();
    // Two cars are staged so that taking the top one can be told from emptying the list. With no
    // current car there is nothing to file, and the last-car slots stay empty.
    stage({"12 ES SMITH MIATA", "33 ES BROWN RX7"});
    t->cmdNextCar_Click();
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t->txtCurrentDriver->text(), QStringLiteral("SMITH"));
    EXPECT_EQ(staged(), QStringList({"33 ES BROWN RX7"}));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(slot(s), kEmptySlot) << "slot " << s + 1;
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, NextWithNothingAnywhereChangesNothing)
{
    openThreeCars();
    const QStringList before = currentPanel();
    t->cmdNextCar_Click();
    // Both buttons are tried with nothing current and nothing staged. The three entries in the
    // file do not matter: a car comes up from the staged list or the stage box, not straight from
    // the event.
    t->cmdTopCarToCurrent_Click();
    EXPECT_FALSE(t->carIsCurrent());
    EXPECT_EQ(currentPanel(), before);
    EXPECT_TRUE(staged().isEmpty());
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(slot(s), kEmptySlot) << "slot " << s + 1;
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, NextTakesALookedUpCarFromTheStageBoxWhenTheListIsEmpty)
{
    openThreeCars();
    t->txtStagedCarnumb->setText(QStringLiteral("  33"));
    t->txtStagedClass->setText(QStringLiteral("ES"));
    t->txtStagedDriver->setText(QStringLiteral("BROWN"));
    // The car description marks the number as looked up. With it filled, Next takes the car from
    // the stage box and empties the four boxes.
    t->txtStagedCar->setText(QStringLiteral("RX7"));
    t->cmdNextCar_Click();
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  33"));
    for (auto* b : {t->txtStagedCarnumb, t->txtStagedClass, t->txtStagedDriver, t->txtStagedCar})
        EXPECT_TRUE(b->text().isEmpty()) << b->objectName().toStdString();

    // A number typed but not looked up (no car description) is not taken.
    t->txtStagedCarnumb->setText(QStringLiteral("  12"));
    t->txtStagedClass->setText(QStringLiteral("ES"));
    // Car 33 is current at this point, so this Next still files it into slot 1. No car follows it,
    // because the number 12 has no description, and the typed text stays in its box.
    t->cmdNextCar_Click();
    EXPECT_FALSE(t->carIsCurrent());
    EXPECT_EQ(slot(0)[0], QStringLiteral("  33"));
    EXPECT_EQ(t->txtStagedCarnumb->text(), QStringLiteral("  12"));
}

TEST_F(RunOrder, NextFilesTheCurrentCarWithItsLastRunIntoSlotOne)
{
    openThreeCars();
    // Three staged cars and four rolls: the first roll has no car to file and the last has none to
    // bring up. That leaves the three slots full and the panel empty.
    stage({"12 ES SMITH MIATA", "33 ES BROWN RX7", "7 STSL JONES CIVIC"});
    t->cmdNextCar_Click();
    t->cmdNextCar_Click();
    EXPECT_EQ(slot(0), QStringList({"  12", "ES", "45.123", "0", "SMITH", "MIATA"}));
    t->cmdNextCar_Click();
    // The slot shows the latest run and not the best one: car 33 has 47.5 as its best, but its
    // second run was 47 with one cone.
    EXPECT_EQ(slot(0), QStringList({"  33", "ES", "47", "1", "BROWN", "RX7"}));
    EXPECT_EQ(slot(1), QStringList({"  12", "ES", "45.123", "0", "SMITH", "MIATA"}));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   7"));
    t->cmdNextCar_Click();
    // Car 7 has no runs: its slot shows no time and no cones.
    EXPECT_EQ(slot(0), QStringList({"   7", "STSL", "", "", "JONES", "CIVIC"}));
    EXPECT_EQ(slot(1), QStringList({"  33", "ES", "47", "1", "BROWN", "RX7"}));
    EXPECT_EQ(slot(2), QStringList({"  12", "ES", "45.123", "0", "SMITH", "MIATA"}));
    EXPECT_FALSE(t->carIsCurrent());
    // Clearing the panel leaves a single blank in the class group box and not an empty text, so an
    // isEmpty() test on this box would fail.
    EXPECT_EQ(t->txtCurrentClassGroup->text(), QStringLiteral(" "));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, TheLastRunOfARolledCarStopsAtTheFirstFreeRun)
{
    openThreeCars();
    struct Case
    {
        const char* name;
        RunBoxes runs;
        const char* time;
        const char* cones;
    };
    // The last run is found by walking up from run 1 to the first free run, so a run behind a gap
    // is not seen. Runs 1, 2 and 4 give run 2, 46.5 with 2 cones. If run 1 itself is free, here
    // empty or 0.4, the slot shows neither time nor cones even though run 2 is filled.
    const Case cases[] = {
        {"run 1 free, run 2 filled", {{"", ""}, {"46.5", "2"}}, "", ""},
        {"run 1 is 0.4", {{"0.4", "1"}, {"46.5", "2"}}, "", ""},
        {"runs 1, 2 and 4", {{"45", "1"}, {"46.5", "2"}, {"0", "0"}, {"44", "0"}}, "46.5", "2"},
        {"six runs",
         {{"45", "1"}, {"46", "2"}, {"47", "3"}, {"48", "4"}, {"49", "5"}, {"50.000", "99"}},
         "50.000",
         "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The roll at the end of the previous case left the panel empty, so the car is loaded
        // again. The runs saved by that roll are replaced by setRuns().
        t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
        setRuns(c.runs);
        t->cmdNextCar_Click();
        EXPECT_EQ(slot(0)[2], QLatin1String(c.time));
        EXPECT_EQ(slot(0)[3], QLatin1String(c.cones));
    }
}

TEST_F(RunOrder, BackWithAnEmptyLastCarPanelStagesTheCurrentCar)
{
    openThreeCars();
    stage({"33 ES BROWN RX7"});
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    // The changed name has to turn up twice: in the staged item, whose text is built from the
    // panel, and in the stored row.
    t->txtCurrentDriver->setText(QStringLiteral("SMITH A"));
    t->cmdRollBack_Click();
    EXPECT_FALSE(t->carIsCurrent());
    // The car goes to the top of the list, ahead of car 33, so the next roll forward brings it
    // straight back.
    EXPECT_EQ(staged(), QStringList({"12 ES SMITH A MIATA", "33 ES BROWN RX7"}));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(slot(s), kEmptySlot) << "slot " << s + 1;
    // Saved on the way out.
    EXPECT_EQ(stored("12", "ES")->driver, QStringLiteral("SMITH A"));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, BackThenNextReturnsToTheSameState)
{
    open({EntryRow(QStringLiteral("1"), QStringLiteral("ES"), QStringLiteral("A"),
                   QStringLiteral("CA"))
              .run(QStringLiteral("41.5"), 1),
          EntryRow(QStringLiteral("2"), QStringLiteral("ES"), QStringLiteral("B"),
                   QStringLiteral("CB"))
              .run(QStringLiteral("42.25"), 0)
              .run(QStringLiteral("43"), 2),
          EntryRow(QStringLiteral("3"), QStringLiteral("ES"), QStringLiteral("C"),
                   QStringLiteral("CC"))
              .run(QStringLiteral("43.125"), 99),
          EntryRow(QStringLiteral("4"), QStringLiteral("ES"), QStringLiteral("D"),
                   QStringLiteral("CD"))
              .run(QStringLiteral("44"), 0),
          EntryRow(QStringLiteral("5"), QStringLiteral("ES"), QStringLiteral("E"),
                   QStringLiteral("CE")),
          EntryRow(QStringLiteral("6"), QStringLiteral("ES"), QStringLiteral("F"),
                   QStringLiteral("CF"))});
    stage({"1 ES A CA", "2 ES B CB", "3 ES C CC", "4 ES D CD", "5 ES E CE", "6 ES F CF"});
    // Five rolls with three slots: car 5 is current, the slots hold 4, 3 and 2, and car 1 has
    // dropped off the end. Back then makes 4 current, puts 5 on top of the list and leaves 3 and 2
    // in the slots.
    for (int i = 0; i < 5; ++i)
        t->cmdNextCar_Click();
    ASSERT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   5"));
    ASSERT_EQ(slot(2)[0], QStringLiteral("   2"));
    const QStringList panel = currentPanel();
    const QStringList slotTexts = slot(0) + slot(1) + slot(2);
    const QStringList list = staged();

    t->cmdRollBack_Click();
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   4"));
    EXPECT_EQ(staged(), QStringList({"5 ES E CE", "6 ES F CF"}));
    EXPECT_EQ(slot(0)[0], QStringLiteral("   3"));
    EXPECT_EQ(slot(1)[0], QStringLiteral("   2"));
    EXPECT_EQ(slot(2), kEmptySlot);

    t->cmdNextCar_Click();
    EXPECT_EQ(currentPanel(), panel);
    EXPECT_EQ(staged(), list);
    // Back moves slot 3 up into slot 2 before emptying it, so Next puts it back as well.
    EXPECT_EQ(slot(0) + slot(1) + slot(2), slotTexts);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, AnEntryWithoutDriverOrCarRollsBackAndForward)
{
    // Car 12 has neither driver nor car text, so the item staged by Back holds little more than
    // number and class. Next has to read the key from it all the same, which ties this test to the
    // short items in the StagedItem cases.
    open({EntryRow(QStringLiteral("12"), QStringLiteral("ES")).run(QStringLiteral("45"), 0),
          EntryRow(QStringLiteral("33"), QStringLiteral("ES"), QStringLiteral("BROWN"),
                   QStringLiteral("RX7"))});
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    t->cmdRollBack_Click();
    ASSERT_EQ(staged().size(), 1);
    t->cmdNextCar_Click();
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t->txtCurrentClass->text(), QStringLiteral("ES"));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, AnEditedRunIsStoredByNextButTheBestTimesOnlyBySaveChanges)
{
    openThreeCars();
    stage({"12 ES SMITH MIATA", "33 ES BROWN RX7"});
    t->cmdNextCar_Click();
    // 40.000 without cones beats the stored best of 45.123. Next stores the run but leaves best
    // time and best PAX time at their old values, since scoring belongs to Save Chgs.
    t->txtCurrentTime[1]->setText(QStringLiteral("40.000"));
    t->txtCurrentPylon[1]->setText(QStringLiteral("0"));
    t->cmdNextCar_Click();
    auto e = stored("12", "ES");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->times, QStringList({"45.123", "40", "0", "0", "0", "0"}));
    EXPECT_EQ(e->bestTime, QStringLiteral("45.123"));
    EXPECT_EQ(e->bestPax, QStringLiteral("36.098"));
    EXPECT_FALSE(e->modified);

    // Back to the car; Save Chgs scores the edited run and marks the row.
    t->cmdRollBack_Click();
    ASSERT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
    // One cone turns the run into 40 + 2 = 42, and 42 * 0.8 = 33.6. The panel shows three
    // decimals, "42.000" and "33.600", while the row reads back in shortest form, "42" and "33.6".
    t->txtCurrentPylon[1]->setText(QStringLiteral("1"));
    t->cmdUpdateCurrent_Click();
    EXPECT_EQ(t->txtCurrentBest->text(), QStringLiteral("42.000"));
    EXPECT_EQ(t->txtCurrentBestPax->text(), QStringLiteral("33.600"));
    e = stored("12", "ES");
    EXPECT_EQ(e->cones, QList<int>({0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(e->bestTime, QStringLiteral("42"));
    EXPECT_EQ(e->bestPax, QStringLiteral("33.6"));
    EXPECT_TRUE(e->modified);
    EXPECT_TRUE(t->carIsCurrent());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(RunOrder, ARollWhoseSaveIsRefusedStopsAndLeavesTheCarCurrent)
{
    openThreeCars();
    stage({"12 ES SMITH MIATA", "33 ES BROWN RX7"});
    t->cmdNextCar_Click();
    t->cmdNextCar_Click();
    ASSERT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  33"));
    t->txtCurrentBump->setText(QStringLiteral("XP"));
    // An unsaved run is on the panel as well. It must survive each refused roll, because the panel
    // is the one place that holds it.
    t->txtCurrentTime[2]->setText(QStringLiteral("44.000"));
    const QStringList panel = currentPanel();
    const QStringList slotTexts = slot(0) + slot(1) + slot(2);
    const auto row = stored("33", "ES");

    struct Roll
    {
        const char* name;
        void (frmTiming::*click)();
    };
    // The cone buttons are in this table because they start with a roll back, which has to save
    // the current car first. When that save is refused they must stop there, before the last car
    // is touched.
    const Roll rolls[] = {{"Next", &frmTiming::cmdNextCar_Click},
                          {"Top to Current", &frmTiming::cmdTopCarToCurrent_Click},
                          {"Back", &frmTiming::cmdRollBack_Click},
                          {"Add Cone", &frmTiming::cmdAddCone_Click},
                          {"Sub Cone", &frmTiming::cmdSubCone_Click}};
    // Staged after the two rolls, which had emptied the list. A roll that took the next car in
    // spite of the refusal would be seen by its missing item.
    stage({"7 STSL JONES CIVIC"});
    for (const Roll& r : rolls) {
        SCOPED_TRACE(r.name);
        h.dialogs().clear();
        (t->*r.click)();
        ASSERT_FALSE(h.dialogs().messages().isEmpty());
        // Just the first message is compared, so the number of messages per button is left open
        // here.
        EXPECT_EQ(h.dialogs().messages()[0].text, QStringLiteral("XP is not a valid bump class."));
        EXPECT_EQ(currentPanel(), panel);
        EXPECT_EQ(slot(0) + slot(1) + slot(2), slotTexts);
        EXPECT_EQ(staged(), QStringList({"7 STSL JONES CIVIC"}));
        EXPECT_EQ(stored("33", "ES")->times, row->times);
        // The corrected last car is untouched.
        EXPECT_EQ(stored("12", "ES")->cones, QList<int>({0, 0, 0, 0, 0, 0}));
        EXPECT_FALSE(stored("12", "ES")->modified);
    }
    // The return value tells a caller that the roll did not happen. The click handlers return
    // nothing, so it is checked on the function directly.
    EXPECT_FALSE(t->RollForward());

    // Once the class is put right, the roll goes on with the edited run.
    h.dialogs().clear();
    t->txtCurrentBump->setText(QStringLiteral("ES"));
    t->cmdNextCar_Click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   7"));
    EXPECT_EQ(stored("33", "ES")->times[2], QStringLiteral("44"));
}

// ---------------------------------------------------------------------------------------------
// Reading staged items

TEST(StagedItem, CarNumberAndClassAreTheFirstTwoWords)
{
    struct Case
    {
        const char* item;
        const char* number;
        const char* cls;
    };
    // The item is trimmed and split at its blanks, and both parts stay text, so "007" keeps its
    // zeros. They come back without padding, "12" and not "  12", which the load accepts. Items
    // that end after the class have no second blank to search for, and the class must then run to
    // the end of the text.
    const Case cases[] = {
        {"12 ES SMITH MIATA", "12", "ES"},
        {"12 STSL SMITH MIATA", "12", "STSL"},
        {"7 STSL JONES CIVIC", "7", "STSL"},
        {"1234 ESN A B", "1234", "ESN"},
        {"  12 ES SMITH MIATA  ", "12", "ES"},
        {"007 SM X Y", "007", "SM"},
        // An entry without driver and car: no blank after the class once the item is trimmed.
        {"12 ES  ", "12", "ES"},
        {"12 ES", "12", "ES"},
        {"12 STSL", "12", "STSL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(frmTiming::GetCarNumber(QLatin1String(c.item)), QLatin1String(c.number));
        EXPECT_EQ(frmTiming::GetCarClass(QLatin1String(c.item)), QLatin1String(c.cls));
    }
}

// ---------------------------------------------------------------------------------------------
// The late cone call

TEST(ConeCorrection, ChangesTheLastRunOfTheLastCarAndPutsTheRunOrderBack)
{
    struct Case
    {
        const char* name;
        RunBoxes runs; // of car 12, the last car
        int cones;     // +1 or -1
        // Cone counts of all six runs after the click, so a correction that hits the wrong run or
        // more than one run shows up.
        std::array<int, 6> stored;
        const char* best; // as stored, shortest form
        const char* bestPax;
        const char* slotTime;
        const char* slotCones;
    };
    // Worked through for Add Cone: 3 cones become 4, 45.123 + 8 = 53.123, and times 0.8 that is
    // 42.498. The count stays between 0 and 99, so 98 plus one scores like a DNF, 45.123 + 198 =
    // 243.123. The corrected run need not be the best: with a gap at run 2 the cone goes to run 1,
    // while 44 in run 3 still gives the best time.
    const Case cases[] = {
        {"Add Cone", {{"45.123", "3"}}, 1, {4, 0, 0, 0, 0, 0}, "53.123", "42.498", "45.123", "4"},
        {"Sub Cone", {{"45.123", "3"}}, -1, {2, 0, 0, 0, 0, 0}, "49.123", "39.298", "45.123", "2"},
        {"Sub Cone on 0 stays 0",
         {{"45.123", "0"}},
         -1,
         {0, 0, 0, 0, 0, 0},
         "45.123",
         "36.098",
         "45.123",
         "0"},
        {"Add Cone on a DNF stays 99",
         {{"45.123", "99"}},
         1,
         {99, 0, 0, 0, 0, 0},
         "243.123",
         "194.498",
         "45.123",
         "99"},
        {"98 and one more is a DNF",
         {{"45.123", "98"}},
         1,
         {99, 0, 0, 0, 0, 0},
         "243.123",
         "194.498",
         "45.123",
         "99"},
        {"runs 1 and 3 with run 2 free: run 1",
         {{"45.123", "0"}, {"0", "0"}, {"44", "0"}},
         1,
         {1, 0, 0, 0, 0, 0},
         "44",
         "35.2",
         "45.123",
         "1"},
        {"run 2 free: run 1", {{"46", "1"}}, 1, {2, 0, 0, 0, 0, 0}, "50", "40", "46", "2"},
        {"the last of two runs",
         {{"46", "1"}, {"47.5", "0"}},
         1,
         {1, 1, 0, 0, 0, 0},
         "48",
         "38.4",
         "47.5",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, so neither the event file nor the run order carries over
        // from the one before.
        testkit::ScreenHarness h;
        EntryRow car(QStringLiteral("12"), QStringLiteral("ES"), QStringLiteral("SMITH"),
                     QStringLiteral("MIATA"));
        for (const auto& r : c.runs)
            car.run(r.first, r.second.toInt());
        h.event()
            .pax(PaxRow(QStringLiteral("ES"), QStringLiteral("0.8"), QStringLiteral("D")))
            .entries({car,
                      EntryRow(QStringLiteral("33"), QStringLiteral("ES"), QStringLiteral("BROWN"),
                               QStringLiteral("RX7"))
                          .run(QStringLiteral("47.5"), 0),
                      EntryRow(QStringLiteral("7"), QStringLiteral("ES"), QStringLiteral("JONES"),
                               QStringLiteral("CIVIC"))});
        frmTiming& s = h.open<frmTiming>();
        ASSERT_TRUE(h.loaded());
        s.lstStagedCars->addItems({"12 ES SMITH MIATA", "33 ES BROWN RX7", "7 ES JONES CIVIC"});
        // After two rolls car 12 is in the first slot, car 33 is current and car 7 is still
        // staged. The correction has to end in just this order again.
        s.cmdNextCar_Click();
        s.cmdNextCar_Click();
        ASSERT_EQ(s.txtCurrentNumber->text(), QStringLiteral("  33"));
        h.dialogs().clear();

        (c.cones > 0 ? s.cmdAddCone : s.cmdSubCone)->click();

        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        const auto e =
            EventFixture::read(h.eventPath(), QStringLiteral("12"), QStringLiteral("ES"));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->cones, QList<int>(c.stored.begin(), c.stored.end()));
        // The best time in the file has changed, which shows that the correction goes through the
        // scoring save and not just through the roll, which would leave the best time as it was.
        EXPECT_EQ(e->bestTime, QLatin1String(c.best));
        EXPECT_EQ(e->bestPax, QLatin1String(c.bestPax));
        EXPECT_TRUE(e->modified);
        // The corrected car is the last car again, showing its cones; the car that was current
        // is current again and the staged list is as it was.
        EXPECT_EQ(s.txtLastCarnumb->text(), QStringLiteral("  12"));
        EXPECT_EQ(s.txtLastDriver->text(), QStringLiteral("SMITH"));
        EXPECT_EQ(s.txtLastTime->text(), QLatin1String(c.slotTime));
        EXPECT_EQ(s.txtLastPylons->text(), QLatin1String(c.slotCones));
        EXPECT_TRUE(s.lastSlots[1].number->text().isEmpty());
        EXPECT_EQ(s.txtCurrentNumber->text(), QStringLiteral("  33"));
        // Car 33 has a run of 47.5, but its entry was made without a best time. Still reading
        // 999.999 shows that being rolled back and forward does not score a car.
        EXPECT_EQ(s.txtCurrentBest->text(), QStringLiteral("999.999"));
        ASSERT_EQ(s.lstStagedCars->count(), 1);
        EXPECT_EQ(s.lstStagedCars->item(0)->text(), QStringLiteral("7 ES JONES CIVIC"));
        // The car that was current is saved on the way, but not as a manual change.
        EXPECT_FALSE(EventFixture::read(h.eventPath(), QStringLiteral("33"), QStringLiteral("ES"))
                         ->modified);
    }
}

TEST_F(RunOrder, ConeCorrectionOfALastCarWithoutRunsChangesNoRun)
{
    openThreeCars();
    // Car 7 is staged first so that it becomes the last car. With no runs there is nothing for the
    // cone to go on, and the roll back and forward must still leave it in slot 1 and car 12
    // current.
    stage({"7 STSL JONES CIVIC", "12 ES SMITH MIATA"});
    t->cmdNextCar_Click();
    t->cmdNextCar_Click();
    t->cmdAddCone_Click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    const auto e = stored("7", "STSL");
    EXPECT_EQ(e->cones, QList<int>({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(e->bestTime, QStringLiteral("999.999"));
    EXPECT_EQ(slot(0), QStringList({"   7", "STSL", "", "", "JONES", "CIVIC"}));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
}

TEST_F(RunOrder, ConeCorrectionWithNoLastCarOnlyRollsBackAndForward)
{
    openThreeCars();
    stage({"33 ES BROWN RX7"});
    // Car 12 is loaded directly and not rolled in, so the last-car panel is empty. Back stages car
    // 12 and leaves no current car, and Next brings it up again.
    t->LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
    const QStringList panel = currentPanel();
    for (QPushButton* b : {t->cmdAddCone, t->cmdSubCone}) {
        SCOPED_TRACE(b->objectName().toStdString());
        b->click();
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        EXPECT_EQ(currentPanel(), panel);
        EXPECT_EQ(staged(), QStringList({"33 ES BROWN RX7"}));
        EXPECT_EQ(slot(0), kEmptySlot);
        for (const char* number : {"12", "33"})
            EXPECT_FALSE(stored(number, "ES")->modified) << number;
        EXPECT_EQ(stored("12", "ES")->cones, QList<int>({0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(stored("33", "ES")->cones, QList<int>({0, 1, 0, 0, 0, 0}));
    }

    // Nothing current and nothing last: nothing at all happens.
    t->ClearCurrentDriver();
    t->lstStagedCars->clear();
    // With the panel, the slots and the list all empty, both halves of the correction have nothing
    // to move, and this must pass without a message.
    t->cmdAddCone->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_FALSE(t->carIsCurrent());
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(RunOrder, ConeCorrectionOfALastCarThatCannotBeSavedLeavesItCurrent)
{
    // Car 12 carries a bump class that has no pax row (removed after it was registered).
    open({EntryRow(QStringLiteral("12"), QStringLiteral("ES"), QStringLiteral("SMITH"),
                   QStringLiteral("MIATA"))
              .bumpTo(QStringLiteral("XP"))
              .run(QStringLiteral("45.123"), 1),
          EntryRow(QStringLiteral("33"), QStringLiteral("ES"), QStringLiteral("BROWN"),
                   QStringLiteral("RX7"))});
    // The last-car boxes are filled by hand, because car 12 could not get there by a roll: Next
    // would have to save it, and its bump class XP is refused. Number and class are enough, as
    // Back loads the rest from the file.
    t->txtLastCarnumb->setText(QStringLiteral("  12"));
    t->txtLastClass->setText(QStringLiteral("ES"));
    t->LoadCurrentDriver(QStringLiteral("33"), QStringLiteral("ES"));
    t->cmdAddCone_Click();
    // Save Chgs and Next both refuse; the corrected car stays on the panel with its change.
    EXPECT_EQ(h.dialogs().texts(),
              QStringList({"XP is not a valid bump class.", "XP is not a valid bump class."}));
    // Back has succeeded, since car 33 could be saved, so car 33 is now on top of the staged list.
    // The cone count went from 1 to 2 on the panel while the file still holds 1.
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t->txtCurrentPylon[0]->text(), QStringLiteral("2"));
    EXPECT_EQ(staged(), QStringList({"33 ES BROWN RX7"}));
    EXPECT_EQ(stored("12", "ES")->cones, QList<int>({1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(stored("12", "ES")->modified);

    // Put right, the correction is saved and the order rolls on.
    h.dialogs().clear();
    t->txtCurrentBump->setText(QStringLiteral("ES"));
    // Save Chgs must come before Next here: it scores the corrected run and sets the manual mark,
    // which the save inside the roll does not do.
    t->cmdUpdateCurrent_Click();
    t->cmdNextCar_Click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(stored("12", "ES")->cones, QList<int>({2, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(stored("12", "ES")->modified);
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  33"));
    EXPECT_EQ(t->txtLastPylons->text(), QStringLiteral("2"));
}

// ---------------------------------------------------------------------------------------------
// Leaving the panel's boxes

TEST_F(RunOrder, PanelBoxesAreNormalisedWhenLeft)
{
    openThreeCars();
    // The number and class boxes are locked by default, and a disabled box cannot take the focus
    // this test depends on.
    t->cmdChangeCarClass_Click();
    struct Case
    {
        shell::FieldBox* box;
        const char* typed;
        const char* after;
    };
    // Texts are trimmed and put in upper case, and the class is cut to four characters. The number
    // is trimmed, cut to its first four characters and right-aligned: "5" becomes "   5", "12345"
    // becomes "1234", and an empty number becomes four blanks. This is the form the keys are
    // stored in, so a number left in the box matches its row.
    const Case cases[] = {
        {t->txtCurrentDriver, "  jane smith ", "JANE SMITH"},
        {t->txtCurrentCar, "mazda miata ", "MAZDA MIATA"},
        {t->txtCurrentBump, " es", "ES"},
        {t->txtCurrentPaxClass, "sts ", "STS"},
        {t->txtCurrentClassGroup, "d", "D"},
        {t->txtCurrentClass, "stsl", "STSL"},
        {t->txtCurrentClass, " es ", "ES"},
        {t->txtCurrentClass, "essss", "ESSS"},
        {t->txtCurrentNumber, "5", "   5"},
        {t->txtCurrentNumber, " 12 ", "  12"},
        {t->txtCurrentNumber, "007", " 007"},
        {t->txtCurrentNumber, "1234", "1234"},
        {t->txtCurrentNumber, "12345", "1234"},
        {t->txtCurrentNumber, "", "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.box->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(c.box->hasFocus()) << c.box->objectName().toStdString();
        c.box->setText(QLatin1String(c.typed));
        // Moving to a box outside the table makes the tested one lose the focus, which triggers
        // the clean-up.
        t->txtCurrentTime[0]->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(c.box->text(), QLatin1String(c.after)) << c.box->objectName().toStdString();
    }
    // A text longer than the box put in by the program is cut as well, and never fails.
    t->currentBox_LostFocus(t->txtCurrentNumber);
    // The handler is called directly, with no change of focus. Just the length is checked, so the
    // test does not say which four characters remain.
    t->txtCurrentNumber->setText(QStringLiteral(" 98765 "));
    t->currentBox_LostFocus(t->txtCurrentNumber);
    EXPECT_EQ(t->txtCurrentNumber->text().size(), 4);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

} // namespace
