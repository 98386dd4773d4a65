// The journal of the timing screen: what the timer line delivers and each command on a car,
// in order, with the values before and after, stamped by the program's clock.
#include "scoring/journal_replay.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "support/pty_pair.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

using testkit::EntryRow;
using testkit::PaxRow;

namespace {

// The byte 128 that opens a timer message, held as one character of a string so that digits can be
// joined to it; the journal gives it back as the single byte \x80.
const QString M = QString(QChar(0x80));

// Every value goes in as a JSON string, so a comparison fails if the journal holds a number 1
// where "1" is expected, or carries a field too many. The order of the fields does not matter.
QJsonObject object(std::initializer_list<std::pair<QString, QString>> values)
{
    QJsonObject o;
    for (const auto& [k, v] : values)
        o.insert(k, v);
    return o;
}

class TimingJournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.event()
            .pax({PaxRow("STS", "0.9", "E", "Street Touring")})
            .entry(EntryRow("33", "STS", "BROWN", "CIVIC").inGroup("E"));
        // Set before the screen opens, so that every row written later can be compared with kNow
        // exactly.
        h.setNow(kNow);
    }

    // Makes car 33 current without going through the staged list. The checks here are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    timing::frmTiming& openWithCar33()
    {
        timing::frmTiming& t = h.open<timing::frmTiming>();
        EXPECT_TRUE(h.loaded());
        t.LoadCurrentDriver(QStringLiteral("33"), QStringLiteral("STS"));
        return t;
    }

    // The journal's rows after those the file starts with.
    std::vector<store::JournalEntry> journalSinceOpen()
    {
        std::vector<store::JournalEntry> rows;
        for (store::JournalEntry& e : store::dbEvent->journalRows())
            if (e.id > firstId_)
                rows.push_back(std::move(e));
        return rows;
    }

    // Call it after the screen is open and before the first action under test: journalSinceOpen
    // keeps just the rows with an id above the one noted here, which relies on ids rising with
    // each row. An empty journal gives 0.
    void markStart()
    {
        const auto rows = store::dbEvent->journalRows();
        firstId_ = rows.empty() ? 0 : rows.back().id;
    }

    // The half second matters: a stamp cut to whole seconds on its way through the file would not
    // equal this.
    const QDateTime kNow{QDate(2026, 12, 22), QTime(14, 15, 3, 500)};
    testkit::ScreenHarness h;
    std::int64_t firstId_ = 0;
};

TEST_F(TimingJournalTest, AWholeRunOfACarIsJournaledInOrder)
{
    timing::frmTiming& t = openWithCar33();
    markStart();
    // The digits come least significant first: 321540 read backwards is 045123, which is 45.123.
    ASSERT_TRUE(h.port1()->feed(M + "321540\r\n"));
    t.txtInputPylons->setText(QStringLiteral("1"));
    t.cmdAcceptTime_Click();
    t.cmdAddCone_Click(); // the cone called late
    // Brings the filed car back as the current one, which the driver change below needs.
    t.cmdRollBack_Click();
    t.txtCurrentDriver->setText(QStringLiteral("BROWNE"));
    t.cmdUpdateCurrent_Click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

    const auto rows = journalSinceOpen();
    QStringList actions;
    for (const auto& e : rows)
        actions << e.action;
    // ASSERT, since the checks below index rows 0 to 4.
    ASSERT_EQ(actions, (QStringList{"Timer", "Accept", "Add Cone", "Back", "Save Chgs"}));
    for (const auto& e : rows)
        EXPECT_EQ(e.at, kNow) << e.action.toStdString();

    // The literal is split because a hex escape takes in all hex digits after it; unsplit, the
    // 321540 would become part of \x80. The stored message ends with its CR, without the LF.
    EXPECT_EQ(rows[0].raw, QByteArray("\x80"
                                      "321540\r"));
    EXPECT_EQ(*rows[0].after, object({{"Time", "45.123"}}));
    EXPECT_TRUE(rows[0].table.isEmpty());

    EXPECT_EQ(rows[1].table, "Entries");
    EXPECT_EQ(rows[1].carNumb, "  33");
    EXPECT_EQ(rows[1].cls, "STS");
    // A car without a run has "0" as its time and 999.999 as both bests.
    EXPECT_EQ(*rows[1].before,
              object({{"R1", "0"}, {"P1", "0"}, {"BestTime", "999.999"}, {"BestPax", "999.999"}}));
    // A cone costs two seconds: 45.123 + 2 = 47.123, and times the STS factor 0.9 that is 42.411.
    EXPECT_EQ(
        *rows[1].after,
        object({{"R1", "45.123"}, {"P1", "1"}, {"BestTime", "47.123"}, {"BestPax", "42.411"}}));

    EXPECT_EQ(
        *rows[2].before,
        object({{"P1", "1"}, {"BestTime", "47.123"}, {"BestPax", "42.411"}, {"ModifiedTag", "0"}}));
    // The second cone gives 49.123, and 49.123 x 0.9 = 44.211. A late cone also sets ModifiedTag,
    // stored as -1; the Accept row above has no such field.
    EXPECT_EQ(
        *rows[2].after,
        object(
            {{"P1", "2"}, {"BestTime", "49.123"}, {"BestPax", "44.211"}, {"ModifiedTag", "-1"}}));

    EXPECT_FALSE(rows[3].before);
    EXPECT_EQ(*rows[4].before, object({{"Driver", "BROWN"}}));
    EXPECT_EQ(*rows[4].after, object({{"Driver", "BROWNE"}}));

    // What the journal and the scoring rules make of the car is what is stored.
    EXPECT_TRUE(scoring::verifyEntries(*store::dbEvent).empty());
}

// A garbled or overlong message is recorded with a note and never reaches the time box.
TEST_F(TimingJournalTest, ADroppedMessageIsOnlyNotedInTheJournal)
{
    timing::frmTiming& t = openWithCar33();
    markStart();
    t.txtInputTime->setText(QStringLiteral("50.000"));
    // The first message has a letter among its digits. The second runs to 40 digits without a CR,
    // so it is dropped for its length.
    ASSERT_TRUE(h.port1()->feed(M + "32x540\r" + M + QString(40, QLatin1Char('1')) + "\n"));
    EXPECT_EQ(t.txtInputTime->text(), "50.000");
    // A good message is echoed to the port; a dropped one is not.
    EXPECT_TRUE(h.port1()->written().isEmpty());
    t.cmdRejectTime_Click();

    const auto rows = journalSinceOpen();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].note, "dropped: garbled message");
    EXPECT_EQ(rows[0].raw, QByteArray("\x80"
                                      "32x540\r"));
    EXPECT_EQ(rows[1].note, "dropped: overlong message");
    EXPECT_EQ(rows[2].action, "Reject");
    EXPECT_EQ(rows[2].carNumb, "  33");
    EXPECT_EQ(*rows[2].before, object({{"Time", "50.000"}, {"Cones", ""}}));
}

// Each line that goes away, and its return, is a row of its own with the time it happened.
TEST_F(TimingJournalTest, ALostLineAndItsReturnAreJournaledWithTheirTimes)
{
    openWithCar33();
    markStart();
    h.port1()->unplug();
    h.setNow(kNow.addSecs(90));
    h.port1()->setPortMissing(false);
    ASSERT_TRUE(testkit::waitUntil([&] { return h.port1()->portOpen(); }));
    h.setNow(kNow.addSecs(95));
    h.port2()->unplug();

    const auto rows = journalSinceOpen();
    ASSERT_EQ(rows.size(), 3u);
    const struct
    {
        const char* action;
        QDateTime at;
        const char* note;
    } expected[] = {
        {"Line lost", kNow, "timer, port 1, scripted1: the device went away"},
        {"Line back", kNow.addSecs(90), "timer, port 1, scripted1"},
        {"Line lost", kNow.addSecs(95), "log printer, port 2, scripted2: the device went away"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].action, QLatin1String(expected[i].action));
        EXPECT_EQ(rows[i].at, expected[i].at);
        EXPECT_EQ(rows[i].note, QLatin1String(expected[i].note));
        EXPECT_TRUE(rows[i].table.isEmpty());
        EXPECT_TRUE(rows[i].raw.isNull());
    }
    // Rows of no table: the entries rebuilt from the journal are as stored.
    EXPECT_TRUE(scoring::verifyEntries(*store::dbEvent).empty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// An Accept whose journal row the file refuses stores nothing: the run stays off the car in
// the file, and the operator is told.
TEST_F(TimingJournalTest, AnAcceptWhoseJournalRowIsRefusedStoresNothing)
{
    timing::frmTiming& t = openWithCar33();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(h.eventPath().toUtf8().constData(), &raw), SQLITE_OK);
    // The trigger belongs to the file, so it also binds the screen's own connection. It refuses
    // Accept rows alone; other actions can still be journaled.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse BEFORE INSERT ON journal WHEN NEW.Action = "
                           "'Accept' BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    markStart();
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.cmdAcceptTime_Click();
    ASSERT_FALSE(h.dialogs().messages().isEmpty());
    EXPECT_TRUE(h.dialogs().messages().front().text.startsWith("The entry was not saved"));
    // Read from the file by its path, not from the screen, to show that the entry's change was
    // undone together with the refused row.
    const auto stored = testkit::EventFixture::read(h.eventPath(), "33", "STS");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->times.value(0), "0");
    EXPECT_TRUE(journalSinceOpen().empty());
}

} // namespace
