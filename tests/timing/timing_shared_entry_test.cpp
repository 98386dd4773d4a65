// The timing screen's current car on an event another workstation changes too (the gate
// correcting a name, a second timing desk): in an event file, and on the run's PostgreSQL server
// (skipped, with the reason, when there is none).
#include "serial/scripted_link.h"
#include "shell/field_box.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/refusals.h"
#include "store/run_time.h"
#include "support/both_stores.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testkit::Backend;
using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;
using timing::frmTiming;

class SharedCurrentCar : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        QString server, why;
        if (!testkit::serverEventFor(GetParam(), &server, &why))
            GTEST_SKIP() << why.toStdString();
        if (!server.isEmpty())
            h.useEventFile(server);
        h.event().pax({PaxRow("ES", "0.8", "D"), PaxRow("STS", "0.9", "E")});
        h.event().entries({EntryRow("12", "ES", "ANN", "MIATA")
                               .inGroup("D")
                               .best("50.000", "40.000")
                               .run("50.000", 0),
                           EntryRow("7", "ES", "JO", "CRX").inGroup("D")});
        h.event().close();
        t = &h.open<frmTiming>();
        ASSERT_TRUE(h.loaded());
        // Car 12 is current, car 7 waits in the staged list.
        for (const char* number : {"12", "7"}) {
            t->txtStagedCarnumb->setText(QLatin1String(number));
            t->txtStagedCarnumb_Enter();
            t->cmdMoveStagedCarToList_Click();
        }
        t->cmdNextCar->click();
        ASSERT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
        h.dialogs().clear();
    }

    // Another workstation changes car 12 ES through a connection of its own.
    void elsewhere(const std::function<void(store::Recordset&)>& change)
    {
        const auto theirs = store::EventDatabase::open(h.eventPath());
        store::Recordset& rs = theirs->OpenRecordset(QStringLiteral("Entries"));
        rs.Index(QStringLiteral("CarClass"));
        rs.Seek(QStringLiteral("="), QStringLiteral("  12"), QStringLiteral("ES"));
        ASSERT_FALSE(rs.NoMatch());
        rs.Edit();
        change(rs);
        rs.Update();
    }
    void elsewhereDriver(const char* driver)
    {
        elsewhere([driver](store::Recordset& rs) { rs.Fields("Driver") = driver; });
    }
    // Another timing desk files run 2 of car 12.
    void elsewhereRun2(const char* time)
    {
        elsewhere([time](store::Recordset& rs) {
            rs.Fields("R2") = store::RunTime::fromText(QString::fromLatin1(time));
            rs.Fields("BestTime") = store::RunTime::fromText(QString::fromLatin1(time));
        });
    }

    void accept(const char* time)
    {
        t->txtInputTime->setText(QLatin1String(time));
        t->txtInputPylons->setText(QStringLiteral("0"));
        t->cmdAcceptTime->click();
    }

    testkit::StoredEntry stored() const
    {
        return EventFixture::read(h.eventPath(), QStringLiteral("12"), QStringLiteral("ES"))
            .value_or(testkit::StoredEntry{});
    }
    QStringList runBoxes() const
    {
        QStringList out;
        for (const shell::FieldBox* b : t->txtCurrentTime)
            out << b->text();
        return out;
    }
    QString onlyMessage()
    {
        const auto& m = h.dialogs().messages();
        return m.size() == 1 ? m.front().text : h.dialogs().texts().join(QStringLiteral(" | "));
    }

    testkit::ScreenHarness h;
    frmTiming* t = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Stores, SharedCurrentCar, testkit::kBothStores, testkit::backendName);

// The gate corrects the driver and the PAX class while the car is current. "Save Chgs" of a
// change made here keeps the gate's driver and shows it; an Accept stores the run beside the
// gate's next correction, its best PAX time worked out with the PAX class as stored, and the car
// rolls on with the gate's name.
TEST_P(SharedCurrentCar, ChangesMadeElsewhereToBoxesLeftAsReadAreKeptAndShown)
{
    elsewhereDriver("BOB");
    t->txtCurrentCar->setText(QStringLiteral("CIVIC"));
    t->cmdUpdateCurrent->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(t->txtCurrentDriver->text(), QStringLiteral("BOB"));
    testkit::StoredEntry e = stored();
    EXPECT_EQ(e.driver, QStringLiteral("BOB"));
    EXPECT_EQ(e.car, QStringLiteral("CIVIC"));

    elsewhere([](store::Recordset& rs) {
        rs.Fields("Driver") = "CARL";
        rs.Fields("PaxClass") = "STS";
    });
    accept("45.000");
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    e = stored();
    EXPECT_EQ(e.times, (QStringList{"50", "45", "0", "0", "0", "0"}));
    EXPECT_EQ(e.driver, QStringLiteral("CARL"));
    EXPECT_EQ(e.car, QStringLiteral("CIVIC"));
    EXPECT_EQ(e.paxClass, QStringLiteral("STS"));
    EXPECT_EQ(e.bestTime, QStringLiteral("45"));
    EXPECT_EQ(e.bestPax, QStringLiteral("40.5")) << "45 at the STS factor 0.9";
    EXPECT_EQ(t->txtLastCarnumb->text(), QStringLiteral("  12"));
    EXPECT_EQ(t->txtLastDriver->text(), QStringLiteral("CARL"));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   7"));
}

// The driver changed here and, to something else, at the gate: "Save Chgs" is refused with the
// message and the boxes show the entry as stored; "Next" then rolls on without undoing the gate's
// change. An Accept with such a clash stores its run, takes the gate's driver and says so.
TEST_P(SharedCurrentCar, ABoxChangedHereAndElsewhereIsRefusedAndShowsTheStoredEntry)
{
    elsewhereDriver("BOB");
    t->txtCurrentDriver->setText(QStringLiteral("ANNE"));
    t->txtCurrentCar->setText(QStringLiteral("CIVIC"));
    t->cmdUpdateCurrent->click();
    EXPECT_EQ(onlyMessage(), store::changedByAnotherWorkstation());
    EXPECT_EQ(t->txtCurrentDriver->text(), QStringLiteral("BOB"));
    EXPECT_EQ(t->txtCurrentCar->text(), QStringLiteral("MIATA"));
    testkit::StoredEntry e = stored();
    EXPECT_EQ(e.driver, QStringLiteral("BOB"));
    EXPECT_EQ(e.car, QStringLiteral("MIATA"));
    EXPECT_FALSE(e.modified);

    h.dialogs().clear();
    t->txtCurrentDriver->setText(QStringLiteral("ANNE"));
    elsewhereDriver("CARL");
    accept("45.000");
    EXPECT_EQ(onlyMessage(),
              QStringLiteral("The run was stored, but %1: the change made here to the driver was "
                             "not kept.")
                  .arg(store::changedByAnotherWorkstation()));
    e = stored();
    EXPECT_EQ(e.times, (QStringList{"50", "45", "0", "0", "0", "0"}));
    EXPECT_EQ(e.driver, QStringLiteral("CARL"));
    EXPECT_EQ(t->txtLastDriver->text(), QStringLiteral("CARL"));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   7"));
}

// Another timing desk filed run 2 of the car meanwhile. The Accept here is refused, says so, and
// shows the entry as stored with its run kept as run 3 in the boxes; nothing is printed or sent
// and the car stays current. Accept then stores it once beside the other desk's run.
TEST_P(SharedCurrentCar, ARunFiledElsewhereInTheSamePlaceRefusesTheAcceptAndKeepsTheRun)
{
    serial::ScriptedLink& display = *h.port1();
    display.clearWritten();
    elsewhereRun2("48.000");
    accept("45.000");
    EXPECT_EQ(onlyMessage(),
              store::changedByAnotherWorkstation() +
                  QStringLiteral(". The run was not stored: it is kept as run 3, and Accept "
                                 "stores it."));
    EXPECT_EQ(runBoxes(), (QStringList{"50", "48", "45.000", "0", "0", "0"}));
    EXPECT_EQ(t->txtCurrentBest->text(), QStringLiteral("45.000"));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t->txtInputTime->text(), QString());
    EXPECT_TRUE(display.written().isEmpty());
    EXPECT_EQ(stored().times, (QStringList{"50", "48", "0", "0", "0", "0"}));

    h.dialogs().clear();
    t->cmdAcceptTime->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    const testkit::StoredEntry e = stored();
    EXPECT_EQ(e.times, (QStringList{"50", "48", "45", "0", "0", "0"}));
    EXPECT_EQ(e.bestTime, QStringLiteral("45"));
    EXPECT_EQ(t->txtLastTime->text(), QStringLiteral("45.000"));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   7"));
    EXPECT_FALSE(display.written().isEmpty());

    // The run is used up: Accept without a time is the usual refusal.
    h.dialogs().clear();
    t->cmdAcceptTime->click();
    EXPECT_EQ(onlyMessage(), QStringLiteral("Time is invalid."));
}

// Both desks filed the same run from the same timer: it is stored once, with no message.
TEST_P(SharedCurrentCar, TheSameRunFiledOnBothDesksIsStoredOnce)
{
    elsewhereRun2("45.000");
    accept("45.000");
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(stored().times, (QStringList{"50", "45", "0", "0", "0", "0"}));
    EXPECT_EQ(t->txtCurrentNumber->text(), QStringLiteral("   7"));
}

// On a server the other's change may not have been noticed yet when the save looks the entry up
// (held back here by one command around it all, as within one command the event is asked only
// once): the write finds the row changed, and the screen comes to the same end as above.
TEST_P(SharedCurrentCar, AChangeFoundOnlyByTheWriteEndsTheSameWay)
{
    if (GetParam() == Backend::File)
        GTEST_SKIP() << "an event file has no row versions: the look-up sees the change";
    const store::CommandScope oneCommand;
    t->txtCurrentBump->setText(QStringLiteral("ES")); // a positioning call opens the command
    t->cmdUpdateCurrent->click();
    elsewhereDriver("BOB");
    accept("45.000");
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    testkit::StoredEntry e = stored();
    EXPECT_EQ(e.times, (QStringList{"50", "45", "0", "0", "0", "0"}));
    EXPECT_EQ(e.driver, QStringLiteral("BOB"));
    EXPECT_EQ(t->txtLastDriver->text(), QStringLiteral("BOB"));

    // Car 7 is current now; another desk files its run 1 unseen.
    h.dialogs().clear();
    const auto theirs = store::EventDatabase::open(h.eventPath());
    store::Recordset& rs = theirs->OpenRecordset(QStringLiteral("Entries"));
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), QStringLiteral("   7"), QStringLiteral("ES"));
    ASSERT_FALSE(rs.NoMatch());
    rs.Edit();
    rs.Fields("R1") = store::RunTime::fromText(u"49.000");
    rs.Update();
    accept("46.000");
    EXPECT_EQ(onlyMessage(),
              store::changedByAnotherWorkstation() +
                  QStringLiteral(". The run was not stored: it is kept as run 2, and Accept "
                                 "stores it."));
    EXPECT_EQ(runBoxes(), (QStringList{"49", "46.000", "0", "0", "0", "0"}));
}

} // namespace
