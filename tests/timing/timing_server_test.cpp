// The timing screen on an event held by a PostgreSQL server: an Accept while the server is away,
// and a car registered by another workstation while the screen is open.
#include "serial/scripted_link.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "store/server_link.h"
#include "support/screen_harness.h"
#include "support/test_server.h"
#include "timing/frmTiming.h"
#include "timing/timer_link.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

QStringList storedTimes(const QString& event, const QString& number, const QString& cls)
{
    const auto e = EventFixture::read(event, number, cls);
    return e ? e->times : QStringList{QStringLiteral("(missing)")};
}

void stage(timing::frmTiming& t, const QString& number)
{
    t.txtStagedCarnumb->setText(number);
    t.txtStagedCarnumb_Enter();
    t.cmdMoveStagedCarToList_Click();
}

const QStringList kNoRuns = {"0", "0", "0", "0", "0", "0"};

// The server stops between staging and Accept. Accept says the run was not stored and why; the
// run stays in the current car's boxes and nothing claims it was stored: no log block, no
// display frame beyond the echo of the time, the standing shown unchanged. Once the server is
// back, Accept with no new time stores that run once and goes on as an Accept does, and the
// timer message the journal could not take then is written before it.
TEST(TimingOnServer, AnAcceptWhileTheServerIsAwayKeepsTheRunAndTheNextAcceptStoresItOnce)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    testkit::ScreenHarness h;
    const QString event = testkit::newServerEvent(server.url());
    h.useEventFile(event);
    h.event().pax({PaxRow("ES", "0.8", "D", "E Street")});
    h.event().entries({EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"),
                       EntryRow("7", "ES", "JONES", "CRX").inGroup("D"),
                       EntryRow("33", "ES", "BROWN", "CIVIC")
                           .inGroup("D")
                           .best("40.000", "32.000")
                           .run("40.000", 0)});
    h.event().close();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs())) << "no backup of a file is asked for";
    stage(t, QStringLiteral("12"));
    stage(t, QStringLiteral("7"));
    t.cmdNextCar->click();
    ASSERT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    serial::ScriptedLink& display = *h.port1();
    serial::ScriptedLink& printer = *h.port2();
    const QString position = t.txtCurrentPosition->text();

    ASSERT_TRUE(server.halt());
    display.clearWritten();
    ASSERT_TRUE(display.feed("\x80"
                             "321440\r\n"));
    t.cmdAcceptTime->click();
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    const testkit::RecordedMessage& m = h.dialogs().messages().front();
    EXPECT_EQ(m.title, QStringLiteral("Error"));
    const QString start =
        QStringLiteral("The entry was not saved: The event \"%1\" cannot take a change: the "
                       "server cannot be reached (")
            .arg(event);
    EXPECT_TRUE(m.text.startsWith(start)) << m.text.toStdString();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t.txtCurrentTime[0]->text(), QStringLiteral("44.123"));
    EXPECT_EQ(t.txtCurrentPosition->text(), position);
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    EXPECT_TRUE(printer.written().isEmpty());
    EXPECT_EQ(display.written(), QByteArray("\x80"
                                            "321440\r\n"));
    EXPECT_EQ(t.txtInputTime->text(), QString());

    // A second Accept while the server is still away is refused the same way and files nothing
    // twice.
    h.dialogs().clear();
    t.cmdAcceptTime->click();
    EXPECT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(t.txtCurrentTime[1]->text(), QStringLiteral("0"));

    ASSERT_TRUE(server.resume());
    EXPECT_EQ(storedTimes(event, "12", "ES"), kNoRuns);
    h.dialogs().clear();
    display.clearWritten();
    t.cmdAcceptTime->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    QStringList once = kNoRuns;
    once[0] = QStringLiteral("44.123");
    EXPECT_EQ(storedTimes(event, "12", "ES"), once);
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
    EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("  12"));
    EXPECT_EQ(t.txtLastTime->text(), QStringLiteral("44.123"));
    EXPECT_TRUE(printer.written().contains("Run 1= 44.123  +0")) << printer.written().constData();
    EXPECT_EQ(display.written(),
              (timing::acceptedRunFrame(QStringLiteral("44.123"), 2, QStringLiteral("44.123")) +
               QStringLiteral("\r\n"))
                  .toLatin1());
    // The timer message that came while the server was away is in the journal once, before
    // the run it brought.
    QStringList journaled;
    for (const store::JournalEntry& e : store::dbEvent->journalRows()) {
        if (e.action == QStringLiteral("Accept") && e.carNumb == QStringLiteral("  12"))
            journaled << e.action;
        else if (e.action == store::journal::kTimer)
            journaled << e.action + QLatin1Char(' ') + QString::fromLatin1(e.raw.toHex());
    }
    EXPECT_EQ(journaled,
              (QStringList{QStringLiteral("Timer 803332313434300d"), QStringLiteral("Accept")}));

    // The run is used up: the next Accept without a time is the usual refusal.
    h.dialogs().clear();
    t.cmdAcceptTime->click();
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_EQ(h.dialogs().messages().front().text, QStringLiteral("Time is invalid."));
    EXPECT_EQ(storedTimes(event, "7", "ES"), kNoRuns);
}

// The reply to the commit of an accepted run is lost. Where the server committed it the Accept
// goes on as any does, with no message; where the server stopped before it could be asked, the
// screen says that it is not known whether the run was saved, never that it was not, and keeps
// the run in the car's boxes: the Accept once the server is back stores it once.
TEST(TimingOnServer, AnAcceptWhoseCommitReplyIsLostIsNeverToldNotSaved)
{
    testkit::PrivateServer server;
    if (server.url().isEmpty())
        GTEST_SKIP() << server.reason().toStdString();
    for (const bool halt : {false, true}) {
        SCOPED_TRACE(halt ? "the server stopped before it could be asked" : "the server is back");
        testkit::ScreenHarness h;
        const QString event = testkit::newServerEvent(server.url());
        h.useEventFile(event);
        h.event().pax({PaxRow("ES", "0.8", "D", "E Street")});
        h.event().entries({EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"),
                           EntryRow("7", "ES", "JONES", "CRX").inGroup("D")});
        h.event().close();
        auto& t = h.open<timing::frmTiming>();
        ASSERT_TRUE(h.loaded());
        stage(t, QStringLiteral("12"));
        stage(t, QStringLiteral("7"));
        t.cmdNextCar->click();
        ASSERT_TRUE(h.port1()->feed("\x80"
                                    "321440\r\n"));
        store::detail::injectCommitFault(store::detail::CommitFault::ReplyLost, [&] {
            if (halt) {
                EXPECT_TRUE(server.halt());
            }
        });
        t.cmdAcceptTime->click();
        store::detail::injectCommitFault(store::detail::CommitFault::None);
        QStringList once = kNoRuns;
        once[0] = QStringLiteral("44.123");
        if (halt) {
            ASSERT_EQ(h.dialogs().messages().size(), 1);
            const QString text = h.dialogs().messages().front().text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("It is not known whether the entry was "
                                                       "saved. Whether the event")))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("not saved"))) << text.toStdString();
            EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
            EXPECT_EQ(t.txtCurrentTime[0]->text(), QStringLiteral("44.123"));
            ASSERT_TRUE(server.resume());
            EXPECT_EQ(storedTimes(event, "12", "ES"), once) << "the server had committed it";
            h.dialogs().clear();
            t.cmdAcceptTime->click();
        }
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()))
            << h.dialogs().texts().join(" | ").toStdString();
        EXPECT_EQ(storedTimes(event, "12", "ES"), once);
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
        EXPECT_EQ(t.txtLastTime->text(), QStringLiteral("44.123"));
        int accepts = 0;
        for (const store::JournalEntry& e : store::dbEvent->journalRows())
            accepts += e.action == QStringLiteral("Accept") && e.carNumb == QStringLiteral("  12");
        EXPECT_EQ(accepts, 1);
    }
}

// Registration at the gate is another workstation: `vantor import` in a process of its own adds
// a car to the event while the timing screen is open here. The screen finds it by number, lists
// it on "Reload", and its run is stored on the server, with no restart.
TEST(TimingOnServer, ACarRegisteredByAnotherWorkstationIsFoundByNumber)
{
    QString why;
    const QString url = testkit::testServerUrl(&why);
    if (url.isEmpty())
        GTEST_SKIP() << why.toStdString();
    testkit::ScreenHarness h;
    const QString event = testkit::newServerEvent(url);
    h.useEventFile(event);
    h.event().pax({PaxRow("ES", "0.8", "D", "E Street")});
    h.event().entries({EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D")});
    h.event().close();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(t.lstDrivers->count(), 1);

    const QString csv = h.folder() + QStringLiteral("/gate.csv");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\"Driver\",\"Car #\",\"Class\",\"Car\"\n\"LATE, LUCY\",55,ES,GOLF\n");
    }
    QProcess gate;
    gate.start(QStringLiteral(VANTOR_TOOL),
               {QStringLiteral("import"), QStringLiteral("--db"), event, csv});
    ASSERT_TRUE(gate.waitForFinished(60000));
    ASSERT_EQ(gate.exitCode(), 0) << gate.readAllStandardOutput().constData()
                                  << gate.readAllStandardError().constData();

    t.txtStagedCarnumb->setText(QStringLiteral("55"));
    t.txtStagedCarnumb_Enter();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("  55"));
    EXPECT_EQ(t.txtStagedDriver->text(), QStringLiteral("LATE, LUCY"));
    t.cmdMoveStagedCarToList_Click();
    t.cmdReloadDriverList->click();
    EXPECT_EQ(t.lstDrivers->count(), 2);

    t.cmdNextCar->click();
    ASSERT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  55"));
    ASSERT_TRUE(h.port1()->feed("\x80"
                                "103250\r\n"));
    t.cmdAcceptTime->click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(storedTimes(event, "55", "ES").first(), QStringLiteral("52.301"));
}

} // namespace
