// The timing screen's timer line, the acceptance of a time, the cone keys, and the screen's
// load, activation and exit; also how the main menu opens the screen.
#include "app/frmMainMenu.h"
#include "serial/serial_error.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "support/pty_pair.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;
using Icon = shell::Dialogs::Icon;

namespace {

// The byte that opens a message from the timer and also the echo of a time. It is held as a
// character here because the timer's text is fed in as a QString, while frame() below takes the
// same value as a raw byte.
const QChar kTimerMarker(0x80);
// Title expected on the refusal of a seventh run. The other refusals tested here carry titles of
// their own, such as "No Car" or "Timing error".
const QString kAppTitle = QStringLiteral("Vantor Timing");

// What the timer sends for a time: the marker, thousandths least significant digit first, CR LF.
QString timerMessage(const char* digits)
{
    // The digits read backwards: "321540" turned round is 045123, which is 45.123 s. Six digits
    // are needed, so 23.456 s is passed as "654320", with its leading zero at the end.
    return QString(kTimerMarker) + QLatin1String(digits) + QStringLiteral("\r\n");
}

// A display frame as bytes on the line: marker byte, body, CR LF.
QByteArray frame(char marker, const char* body)
{
    // The array is built from one byte so that a marker above 0x7F keeps its value and is not
    // taken as text to be converted. The body is read up to its terminating NUL, so it cannot hold
    // a zero byte.
    return QByteArray(1, marker) + QByteArray(body) + "\r\n";
}

// Returns null when no widget of the application has the keyboard focus, so callers go through
// nameOf() and do not dereference the result.
QWidget* focused()
{
    return QApplication::focusWidget();
}

// Comparing names makes a failed focus check readable. A lost focus gives "<nothing>", which
// matches no expected name, so the test fails there and does not crash.
QString nameOf(const QWidget* w)
{
    return w ? w->objectName() : QStringLiteral("<nothing>");
}

// SetUp() fills an event file but opens no screen, so a test can still add entries, swap the file
// or make the ports missing before the load. Tests then call open() or openWithCurrent().
// Table-driven tests that file runs call freshEvent() before each case, because the runs stored by
// one case would otherwise change the best times and free places seen by the next.
class TimerScreenTest : public ::testing::Test
{
protected:
    // Class ES (factor 0.8, group D) holds car 7 (best 44.000) ahead of car 12 (best 44.900);
    // STS (0.9, group E) holds car 33 alone, without a run.
    static void build(EventFixture& f)
    {
        // The best PAX times must agree with the class factors, as the tests compare them after a
        // save: 44.000 x 0.8 = 35.200 and 44.900 x 0.8 = 35.920. The second argument of run() is
        // the cone count.
        f.pax({PaxRow("ES", "0.8", "D", "E Street"), PaxRow("STS", "0.9", "E", "Street Touring")})
            .entry(EntryRow("7", "ES", "JONES", "MX5")
                       .inGroup("D")
                       .best("44.000", "35.200")
                       .run("44.0", 0))
            .entry(EntryRow("12", "ES", "SMITH", "MIATA")
                       .inGroup("D")
                       .best("44.900", "35.920")
                       .run("44.9", 0))
            .entry(EntryRow("33", "STS", "BROWN", "CIVIC").inGroup("E"));
    }

    // The screen is left closed on purpose, since several tests have to prepare the file or the
    // links before its load runs.
    void SetUp() override { build(h.event()); }

    // A new event file for the next case of a table, so that the runs one case files do not
    // meet the next one.
    void freshEvent() { h.freshEvent(build); }

    // The harness keeps the screen, and the reference is good until the screens are closed.
    timing::frmTiming& open()
    {
        timing::frmTiming& t = h.open<timing::frmTiming>();
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot
        // be used in a function that returns a reference.
        EXPECT_TRUE(h.loaded());
        return t;
    }

    // Opens the screen with `number`/`cls` current and car 7 waiting at the top of the list.
    timing::frmTiming& openWithCurrent(const char* number, const char* cls)
    {
        // The car is made current directly, without going through the stage box, so these tests do
        // not depend on staging.
        timing::frmTiming& t = open();
        t.LoadCurrentDriver(QLatin1String(number), QLatin1String(cls));
        // The screen pads the number with blanks to four places ("  12"), hence the trim before
        // comparing.
        EXPECT_EQ(t.txtCurrentNumber->text().trimmed(), QLatin1String(number));
        // Put straight into the list so that an accepted run has a car to roll on to. After a
        // successful Accept the tests expect "   7" as current and an empty list; after a refusal
        // they expect this item still there.
        t.lstStagedCars->addItem(QStringLiteral("7 ES JONES MX5"));
        // Output and messages from the opening are dropped, so that later counts such as "exactly
        // one write" or "one message" concern the step under test alone.
        h.port1()->clearWritten();
        h.port2()->clearWritten();
        h.dialogs().clear();
        return t;
    }

    // Reads the row back from the event file and not from the screen, which tells a run that was
    // saved from one that is merely shown in the boxes.
    testkit::StoredEntry stored(const char* number, const char* cls)
    {
        const auto e = EventFixture::read(h.eventPath(), QLatin1String(number), QLatin1String(cls));
        EXPECT_TRUE(e.has_value()) << number << " " << cls;
        // A missing row is already a failure by now. The empty entry lets the caller go on to its
        // own checks without reading an empty optional.
        return e.value_or(testkit::StoredEntry{});
    }

    // Checks that one message and no more was shown, whatever its icon.
    void expectOnlyMessage(const QString& text, const QString& title)
    {
        // This ASSERT leaves only this helper, which keeps at(0) from being reached on an empty
        // list. The calling test carries on with its next line.
        ASSERT_EQ(h.dialogs().messages().size(), 1)
            << h.dialogs().texts().join(" | ").toStdString();
        EXPECT_EQ(h.dialogs().messages().at(0).text, text);
        EXPECT_EQ(h.dialogs().messages().at(0).title, title);
    }

    // Shared by the helpers above and by the derived menu tests: it holds the event file, the
    // scripted lines, the open screens and the recorded messages.
    testkit::ScreenHarness h;

private:
};

// ---------------------------------------------------------------------------------------------
// Load, activation, exit, the look of the Timer frame

TEST_F(TimerScreenTest, LoadSetsUpBothPortsInOrder)
{
    open();
    ASSERT_NE(h.port1(), nullptr);
    ASSERT_NE(h.port2(), nullptr);
    // The whole list is compared, so order counts: the port is closed first, configured while
    // closed, opened, and given its receive threshold last. The two lines differ in port number
    // and stop bits, 2 for the timer and 1 for the printer.
    EXPECT_EQ(h.port1()->calls(),
              QStringList({"PortOpen=false", "CommPort=1", "Settings=9600,N,8,2", "InputLen=0",
                           "OutBufferSize=1024", "PortOpen=true", "RThreshold=1"}));
    EXPECT_EQ(h.port2()->calls(),
              QStringList({"PortOpen=false", "CommPort=2", "Settings=9600,N,8,1", "InputLen=0",
                           "OutBufferSize=1024", "PortOpen=true", "RThreshold=1"}));
    EXPECT_TRUE(h.port1()->portOpen());
    EXPECT_TRUE(h.port2()->portOpen());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(TimerScreenTest, LoadEmptiesTheBoxesAndShowsNoStanding)
{
    // The screen below is built by hand, not through open(), so the test itself has to release the
    // event file first.
    h.event().close();
    // Constructed without loading, which gives the test a moment to put text in the boxes before
    // load() runs.
    timing::frmTiming t;
    QList<QLineEdit*> emptied = {t.txtInputTime,       t.txtInputPylons,   t.txtStagedCarnumb,
                                 t.txtStagedClass,     t.txtStagedDriver,  t.txtStagedCar,
                                 t.txtCurrentNumber,   t.txtCurrentClass,  t.txtCurrentBump,
                                 t.txtCurrentPaxClass, t.txtCurrentDriver, t.txtCurrentCar,
                                 t.txtCurrentBest,     t.txtCurrentBestPax};
    // Six runs, each with a time box and a cone box, add twelve boxes to the fourteen above.
    for (int i = 0; i < 6; ++i)
        emptied << t.txtCurrentTime[std::size_t(i)] << t.txtCurrentPylon[std::size_t(i)];
    // The last-car boxes are of another type than QLineEdit, so they need a list of their own.
    const QList<timing::ShownBox*> shownEmptied = {t.txtLastCarnumb, t.txtLastClass,
                                                   t.txtLastDriver, t.txtLastCar};
    // Without this text the test would prove nothing, as boxes that were empty from the start
    // would pass even if load() never touched them.
    for (QLineEdit* b : emptied)
        b->setText(QStringLiteral("9"));
    for (timing::ShownBox* b : shownEmptied)
        b->setText(QStringLiteral("9"));

    ASSERT_TRUE(t.load());
    for (const QLineEdit* b : emptied)
        EXPECT_EQ(b->text(), QString()) << b->objectName().toStdString();
    for (const timing::ShownBox* b : shownEmptied)
        EXPECT_EQ(b->text(), QString()) << b->objectName().toStdString();
    EXPECT_EQ(t.txtCurrentPosition->text(), QStringLiteral("N/A"));
    // FTD and FPD from the stored rows, with no car current.
    EXPECT_EQ(t.txtFTD->text(), QStringLiteral("44.00 JONES"));
    // Both standings show two decimals and the driver. JONES leads both: 44.000 against 44.900 on
    // time, and 35.200 against 35.920 on PAX time.
    EXPECT_EQ(t.txtFPD->text(), QStringLiteral("35.20 JONES"));
    EXPECT_TRUE(t.timerReceiver().pending().isEmpty());
    // The driver list is filled from the file.
    EXPECT_EQ(t.lstDrivers->count(), 3);
}

TEST_F(TimerScreenTest, MissingEventFileIsToldAndTheLoadFails)
{
    // No file is ever created under this name, so the load meets a path that does not exist.
    const QString missing = h.folder() + QStringLiteral("/gone.db");
    h.useEventFile(missing);
    timing::frmTiming t;
    // load() is called directly because open() expects a successful load and would fail this test
    // by itself.
    EXPECT_FALSE(t.load());
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_TRUE(h.dialogs().messages().at(0).text.contains(QStringLiteral("gone.db")))
        << h.dialogs().messages().at(0).text.toStdString();
    EXPECT_EQ(h.dialogs().messages().at(0).title, QStringLiteral("Error"));
}

TEST_F(TimerScreenTest, MissingPortsStayClosedWithoutAWord)
{
    // The hook runs as a link is made, which is before the load tries to open it. Setting the flag
    // after open() would come too late, as both ports would be open by then.
    h.onLinkMade([](serial::ScriptedLink& link) { link.setPortMissing(true); });
    open();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_FALSE(h.port1()->portOpen());
    EXPECT_FALSE(h.port2()->portOpen());
    // A closed timer line receives nothing.
    EXPECT_FALSE(h.port1()->feed(timerMessage("321540")));
}

TEST_F(TimerScreenTest, ActivationPutsTheCursorInTheStageBox)
{
    // The first check covers the cursor after opening. The cursor is then moved away, so that the
    // second check can tell a new activation from a cursor that never left.
    timing::frmTiming& t = open();
    EXPECT_EQ(nameOf(focused()), QStringLiteral("txtStagedCarnumb"));
    t.txtInputTime->setFocus();
    ASSERT_EQ(nameOf(focused()), QStringLiteral("txtInputTime"));
    // Sent by hand so that the result does not depend on a window manager activating the window.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&t, &activate);
    EXPECT_EQ(nameOf(focused()), QStringLiteral("txtStagedCarnumb"));
}

TEST_F(TimerScreenTest, TimerFrameShowsItsCaptionsAndTips)
{
    timing::frmTiming& t = open();
    EXPECT_EQ(t.windowTitle(), QStringLiteral("Timing"));
    EXPECT_EQ(t.objectName(), QStringLiteral("frmTiming"));
    ASSERT_NE(t.fraTimer, nullptr);
    EXPECT_EQ(t.fraTimer->title(), QStringLiteral("Timer"));
    EXPECT_EQ(t.fraTimer->objectName(), QStringLiteral("fraTimer"));

    // Captions and tips are compared character for character, and the "&" marks the shortcut
    // letter. Controls are found by object name, so renaming one fails here too.
    const struct
    {
        const char* name;
        const char* caption;
        const char* tip;
    } controls[] = {
        {"cmdAcceptTime", "&Accept", "Add this time to current driver, move staged car to current"},
        {"cmdRejectTime", "&Reject", "Clear time from field"},
        {"cmdDNF", "DN&F", "Give current driver 99 pylons and moved to staged"},
        {"cmdResetTimer", "Reset Timer", "Reset the communications port to the timer"},
        {"chkFunRunMode", "Fun Runs",
         "Check to automatically print times on log printer as they are received without "
         "having to accept."},
        {"chkPrinterLogging", "Log printer", "Select to send times to log printer"},
        {"cmdExit", "E&xit", "Exit htis form and return to the main menu"},
    };
    for (const auto& c : controls) {
        // QAbstractButton is the common base of push buttons and check boxes, which lets one table
        // cover both.
        const auto* b = t.findChild<QAbstractButton*>(QLatin1String(c.name));
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), QLatin1String(c.caption)) << c.name;
        EXPECT_EQ(b->toolTip(), QLatin1String(c.tip)) << c.name;
    }
    EXPECT_TRUE(t.chkPrinterLogging->isChecked());
    EXPECT_FALSE(t.chkFunRunMode->isChecked());
    // Exit sits in the reports frame although it is listed with the timer controls above; only its
    // place in the window differs.
    EXPECT_TRUE(t.fraReports->isAncestorOf(t.cmdExit));

    for (const char* name : {"txtInputTime", "txtInputPylons"}) {
        const auto* b = t.fraTimer->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->font().bold()) << name;
        EXPECT_GT(b->font().pointSizeF(), t.font().pointSizeF()) << name;
        EXPECT_TRUE(b->alignment() & Qt::AlignHCenter) << name;
    }
    // Two characters make 99 the largest count that fits, which is also the DNF count. The cone
    // key test below relies on this limit when "+" is pressed at 99.
    EXPECT_EQ(t.txtInputPylons->maxLength(), 2);
    EXPECT_EQ(
        t.txtInputPylons->toolTip(),
        QStringLiteral("Press numeric pad +/- to add or delete cones. * or 99 pylons is a DNF"));
    // The labels are looked for by their text among all those in the frame, so their order does
    // not matter.
    QStringList labels;
    for (const QLabel* l : t.fraTimer->findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("Time"))) << labels.join(",").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Pylons"))) << labels.join(",").toStdString();
}

TEST_F(TimerScreenTest, ExitClosesTheScreen)
{
    timing::frmTiming& t = open();
    ASSERT_TRUE(t.isVisible());
    // click() runs the handler before it returns, so the screen can be checked at once without
    // waiting for events.
    t.cmdExit->click();
    EXPECT_FALSE(t.isVisible());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// ---------------------------------------------------------------------------------------------
// Receiving times

TEST_F(TimerScreenTest, ReceivedTimeIsShownAndEchoedToTheDisplay)
{
    // Each row is the same time, 45.123, cut up or surrounded differently. The end of the message
    // is a CR or an LF, whichever comes first, and text before the marker is skipped.
    const struct
    {
        const char* name;
        QStringList chunks;
        int endChunk = -1; // the chunk that ends the message; -1: the last
    } cases[] = {
        {"one chunk", {timerMessage("321540")}},
        {"three chunks",
         {QString(kTimerMarker) + "32", QStringLiteral("15"), QStringLiteral("40\r\n")}},
        // The CR ends the message; the LF that follows it later adds nothing.
        {"CR and LF apart",
         {QString(kTimerMarker) + "3215", QStringLiteral("40\r"), QStringLiteral("\n")},
         1},
        {"CR alone", {QString(kTimerMarker) + "3215", QStringLiteral("40\r")}},
        {"LF alone", {QString(kTimerMarker) + "3215", QStringLiteral("40\n")}},
        {"noise before the marker", {QStringLiteral("xx ") + timerMessage("321540")}},
        {"blanks around", {QStringLiteral("  ") + timerMessage("321540") + QStringLiteral("  ")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timing::frmTiming& t = open();
        // An older time stands in the box, so that a message handled too early would be noticed by
        // the value changing.
        t.txtInputTime->setText(QStringLiteral("1.000"));
        // Only the "CR and LF apart" row names its end, chunk 1. There the time must be complete
        // after "40\r", and the "\n" in chunk 2 is fed when the message is already over.
        const int endChunk = c.endChunk < 0 ? int(c.chunks.size()) - 1 : c.endChunk;
        for (int i = 0; i < c.chunks.size(); ++i) {
            if (i == endChunk) {
                // Nothing happens before the end of the message.
                EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("1.000"));
                EXPECT_TRUE(h.port1()->written().isEmpty());
            }
            ASSERT_TRUE(h.port1()->feed(c.chunks[i]));
        }
        EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
        // One write per message: an LF arriving after its CR must not count as a second message
        // and cause another echo.
        ASSERT_EQ(h.port1()->writes().size(), 1);
        // The echo repeats the timer's own digits behind the same marker and ends in CR LF, even
        // in the rows where the message itself ended with just one of the two.
        EXPECT_EQ(h.port1()->written(), frame('\x80', "321540"));
        // Blanks after the end may wait for the next message; they count for nothing there.
        EXPECT_TRUE(t.timerReceiver().pending().trimmed().isEmpty());
        EXPECT_TRUE(h.port2()->written().isEmpty());
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        // The next row needs a new screen with lines that have nothing written yet, or its "empty
        // before the end" check would see this row's echo.
        h.closeScreens();
    }
}

TEST_F(TimerScreenTest, TwoMessagesInOneChunkAreBothHandled)
{
    timing::frmTiming& t = open();
    // The messages are handled in order, so the box ends up with the second time, 23.456, while
    // the display has had both, each in a write of its own.
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540") + timerMessage("654320")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("23.456"));
    ASSERT_EQ(h.port1()->writes().size(), 2);
    EXPECT_EQ(h.port1()->writes().at(0), frame('\x80', "321540"));
    EXPECT_EQ(h.port1()->writes().at(1), frame('\x80', "654320"));
    EXPECT_TRUE(t.timerReceiver().pending().isEmpty());
}

TEST_F(TimerScreenTest, StartOfTheNextMessageIsKept)
{
    timing::frmTiming& t = open();
    // The tail after the first CR LF, a marker and "65", has to stay in the receiver. Joined with
    // "4320" from the next chunk it makes "654320", which is 23.456.
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540") + QString(kTimerMarker) + "65"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    ASSERT_TRUE(h.port1()->feed(QStringLiteral("4320\r\n")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("23.456"));
    EXPECT_EQ(h.port1()->written(), frame('\x80', "321540") + frame('\x80', "654320"));
}

TEST_F(TimerScreenTest, MessageWithoutMarkerIsDropped)
{
    timing::frmTiming& t = open();
    t.txtInputTime->setText(QStringLiteral("12.345"));
    // A line end without a marker before it discards the text collected so far. The older time
    // stays in the box and nothing is echoed.
    ASSERT_TRUE(h.port1()->feed(QStringLiteral("321540\r\n")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("12.345"));
    EXPECT_TRUE(h.port1()->written().isEmpty());
    EXPECT_TRUE(t.timerReceiver().pending().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    // The line is not left in a bad state: the next message reads normally.
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
}

TEST_F(TimerScreenTest, FunRunModePrintsEachReceivedTime)
{
    // All four settings of the two switches: printing needs both, as fun-run mode alone and the
    // log printer alone each leave the printer line silent.
    const struct
    {
        bool funRun;
        bool logPrinter;
        bool prints;
    } cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fun run " << c.funRun << ", log printer " << c.logPrinter);
        timing::frmTiming& t = openWithCurrent("12", "ES");
        t.chkFunRunMode->setChecked(c.funRun);
        t.chkPrinterLogging->setChecked(c.logPrinter);
        ASSERT_TRUE(h.port1()->feed(timerMessage("321540")));
        if (c.prints) {
            // A time is printed as four separate writes, the time line and three lines holding a
            // blank.
            EXPECT_EQ(h.port2()->writes(),
                      QList<QByteArray>({"  Time in:  45.123\n", " \n", " \n", " \n"}));
        } else {
            EXPECT_TRUE(h.port2()->written().isEmpty());
        }
        // The time waits for Accept either way.
        EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
        // Car 12 already has run 1, so index 1 is where an accepted time would go. It is still
        // "0", which shows that fun-run mode prints the time without filing it.
        EXPECT_EQ(t.txtCurrentTime[1]->text(), QStringLiteral("0"));
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
        h.closeScreens();
    }
}

// ---------------------------------------------------------------------------------------------
// Accept

TEST_F(TimerScreenTest, AcceptWithoutACarIsRefused)
{
    // Opened without a current car, which is the condition being tested.
    timing::frmTiming& t = open();
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.txtInputPylons->setText(QStringLiteral("2"));
    t.cmdAcceptTime_Click();
    expectOnlyMessage(QStringLiteral("There is no car to receive the time."),
                      QStringLiteral("No Car"));
    // The refusal leaves time and cones in place, so they can still be accepted once a car is
    // current.
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("2"));
    EXPECT_TRUE(h.port1()->written().isEmpty());
}

TEST_F(TimerScreenTest, AcceptOfNoTimeIsRefused)
{
    // Empty, zero, non-numeric and negative input are all refused alike, and the text stays as it
    // was typed. Car 33 has no run, so its first place would show any time that got through.
    for (const char* time : {"", "0", "0.000", "abc", "-1.5"}) {
        SCOPED_TRACE(time);
        timing::frmTiming& t = openWithCurrent("33", "STS");
        t.txtInputTime->setText(QLatin1String(time));
        t.cmdAcceptTime_Click();
        expectOnlyMessage(QStringLiteral("Time is invalid."), QStringLiteral("Timing error"));
        EXPECT_EQ(t.txtInputTime->text(), QLatin1String(time));
        EXPECT_EQ(t.txtCurrentTime[0]->text(), QStringLiteral("0"));
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  33"));
        EXPECT_EQ(t.lstStagedCars->count(), 1);
        EXPECT_TRUE(h.port1()->written().isEmpty());
        h.closeScreens();
    }
    // One look after the loop is enough: the rows share one event file, so a run filed by any of
    // them would still be in it.
    EXPECT_EQ(stored("33", "STS").times.at(0), QStringLiteral("0"));
}

TEST_F(TimerScreenTest, AcceptFilesTheRunAndSendsItToTheDisplay)
{
    // A cone costs 2 s. Car 12 runs 45.123 with 2 cones, which is 49.123 and does not beat its
    // 44.900. Car 33 has no earlier run, so 45.123 becomes its best, and 45.123 x 0.9 = 40.6107 is
    // stored as 40.611.
    const struct
    {
        const char* number;
        const char* cls;
        const char* cones;
        int run; // 0-based run that takes the time
        int storedCones;
        // The frame is the run's time, two blanks, the place in class and the best time, with both
        // times reversed. "321540  2009440" reads as 45.123, place 2, best 44.900; the run's time
        // goes out without its cone penalty.
        QByteArray frame;
        const char* best;
        const char* bestPax;
    } cases[] = {
        // Second in class behind car 7; the best stays 44.900.
        {"12", "ES", "2", 1, 2, frame('\x88', "321540  2009440"), "44.9", "35.92"},
        // Alone in class; no cone typed counts as 0 and the time becomes the best.
        {"33", "STS", "", 0, 0, frame('\x88', "321540  1321540"), "45.123", "40.611"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        freshEvent();
        timing::frmTiming& t = openWithCurrent(c.number, c.cls);
        // Driver and car are read before the Accept, because afterwards the current boxes belong
        // to car 7.
        const QString driver = t.txtCurrentDriver->text();
        const QString car = t.txtCurrentCar->text();
        t.txtInputTime->setText(QStringLiteral("45.123"));
        t.txtInputPylons->setText(QLatin1String(c.cones));
        t.cmdAcceptTime_Click();
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

        // The display gets exactly the run frame.
        ASSERT_EQ(h.port1()->writes().size(), 1);
        EXPECT_EQ(h.port1()->written(), c.frame);

        // The row holds the run and the best times.
        const testkit::StoredEntry e = stored(c.number, c.cls);
        EXPECT_EQ(e.times.at(c.run), QStringLiteral("45.123"));
        EXPECT_EQ(e.cones.at(c.run), c.storedCones);
        for (int i = c.run + 1; i < 6; ++i)
            EXPECT_EQ(e.times.at(i), QStringLiteral("0")) << i;
        // Stored times come back without trailing zeros, so 44.900 is compared as "44.9".
        EXPECT_EQ(e.bestTime, QLatin1String(c.best));
        EXPECT_EQ(e.bestPax, QLatin1String(c.bestPax));
        EXPECT_FALSE(e.modified);

        // The car rolled into the last-car panel with this run; car 7 is current now.
        EXPECT_EQ(t.txtLastCarnumb->text().trimmed(), QLatin1String(c.number));
        EXPECT_EQ(t.txtLastClass->text(), QLatin1String(c.cls));
        EXPECT_EQ(t.txtLastTime->text(), QStringLiteral("45.123"));
        EXPECT_EQ(t.txtLastPylons->text(), QString::number(c.storedCones));
        EXPECT_EQ(t.txtLastDriver->text(), driver);
        EXPECT_EQ(t.txtLastCar->text(), car);
        // Car 7 was taken from the top of the staged list, which is now empty.
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
        EXPECT_EQ(t.lstStagedCars->count(), 0);

        EXPECT_EQ(t.txtInputTime->text(), QString());
        EXPECT_EQ(t.txtInputPylons->text(), QString());
        h.closeScreens();
    }
}

TEST_F(TimerScreenTest, TypedTimeGoesToTheDisplayInTheTimersForm)
{
    // A time typed by hand need not have three decimals; the display still gets its digits.
    const struct
    {
        // Missing decimals are filled with zeros before the digits are reversed: 45.1 is 045100
        // and goes out as "001540", and 101.5 is 101500 and goes out as "005101". None of the
        // times beats 44.900, so the second half of the frame is the same in every row.
        const char* typed;
        const char* stored;
        QByteArray frame;
    } cases[] = {
        {"45.1", "45.1", frame('\x88', "001540  2009440")},
        {" 45.123 ", "45.123", frame('\x88', "321540  2009440")},
        {"101.5", "101.5", frame('\x88', "005101  2009440")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        freshEvent();
        timing::frmTiming& t = openWithCurrent("12", "ES");
        t.txtInputTime->setText(QLatin1String(c.typed));
        t.cmdAcceptTime_Click();
        EXPECT_EQ(h.port1()->written(), c.frame);
        EXPECT_EQ(stored("12", "ES").times.at(1), QLatin1String(c.stored));
        h.closeScreens();
    }
}

TEST_F(TimerScreenTest, AcceptWithAllSixRunsTakenChangesNothing)
{
    // The entry has to be in the file before the screen opens. Its best is run 1, 50.0 without
    // cones, and 50 x 0.9 gives the PAX time of 45.
    h.event().entry(EntryRow("44", "STS", "GREEN", "FIT")
                        .inGroup("E")
                        .best("50.000", "45.000")
                        .run("50.0", 0)
                        .run("51.0", 1)
                        .run("52.0", 0)
                        .run("53.0", 0)
                        .run("54.0", 0)
                        .run("55.0", 0));
    timing::frmTiming& t = openWithCurrent("44", "STS");
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.cmdAcceptTime_Click();
    expectOnlyMessage(QStringLiteral("No more times can be added for the driver."), kAppTitle);
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  44"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    // The cone box was empty before the Accept. It reads "0" now because the empty count is
    // settled before the screen finds that no run is free.
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("0"));
    EXPECT_EQ(t.txtCurrentTime[5]->text(), QStringLiteral("55"));
    EXPECT_EQ(t.lstStagedCars->count(), 1);
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    EXPECT_TRUE(h.port1()->written().isEmpty());
    const testkit::StoredEntry e = stored("44", "STS");
    EXPECT_EQ(e.times, QStringList({"50", "51", "52", "53", "54", "55"}));
    EXPECT_EQ(e.bestTime, QStringLiteral("50"));
}

TEST_F(TimerScreenTest, AcceptReadiesTheStageBoxOrItsButton)
{
    // With both number and class filled, a looked-up car is waiting: the boxes are kept and the
    // cursor goes to the button that stages it. In the other rows the boxes are emptied and the
    // cursor goes to the number box.
    const struct
    {
        const char* number;
        const char* cls;
        const char* focus;
        bool stageBoxKept;
    } cases[] = {
        {"", "", "txtStagedCarnumb", false},
        // A number without a class is not a looked-up car: Stage empties the box.
        {"  33", "", "txtStagedCarnumb", false},
        {"", "STS", "txtStagedCarnumb", false},
        {"  33", "STS", "cmdMoveStagedCarToList", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.number << "' '" << c.cls << "'");
        freshEvent();
        timing::frmTiming& t = openWithCurrent("12", "ES");
        t.txtStagedCarnumb->setText(QLatin1String(c.number));
        t.txtStagedClass->setText(QLatin1String(c.cls));
        // The cursor starts in the time box, so the expected focus has to come from the Accept.
        t.txtInputTime->setFocus();
        t.txtInputTime->setText(QStringLiteral("45.123"));
        t.cmdAcceptTime_Click();
        EXPECT_EQ(nameOf(focused()), QLatin1String(c.focus));
        EXPECT_EQ(t.txtStagedCarnumb->text(), c.stageBoxKept ? QLatin1String(c.number) : QString());
        EXPECT_EQ(t.txtStagedClass->text(), c.stageBoxKept ? QLatin1String(c.cls) : QString());
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
        h.closeScreens();
    }
}

TEST_F(TimerScreenTest, RefusedSaveKeepsTheRunWithTheCar)
{
    // No PAX row exists for class XX, so the save is refused after the run has already been put
    // into the car's boxes.
    h.event().entry(EntryRow("55", "ES", "WHITE", "RX7").inGroup("D").bumpTo("XX"));
    timing::frmTiming& t = openWithCurrent("55", "ES");
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.txtInputPylons->setText(QStringLiteral("1"));
    t.cmdAcceptTime_Click();
    expectOnlyMessage(QStringLiteral("XX is not a valid bump class."), QStringLiteral("Error"));
    // The run is in the car's boxes, the car stays current; the time has left the input boxes
    // so that a second Accept cannot file it twice.
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  55"));
    EXPECT_EQ(t.txtCurrentTime[0]->text(), QStringLiteral("45.123"));
    EXPECT_EQ(t.txtCurrentPylon[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(t.txtInputTime->text(), QString());
    EXPECT_EQ(t.txtInputPylons->text(), QString());
    // Nothing went to the display, nothing rolled, nothing was written.
    EXPECT_TRUE(h.port1()->written().isEmpty());
    EXPECT_EQ(t.lstStagedCars->count(), 1);
    EXPECT_EQ(t.txtLastCarnumb->text(), QString());
    EXPECT_EQ(stored("55", "ES").times.at(0), QStringLiteral("0"));

    // Put right, the car goes on with its one run.
    h.dialogs().clear();
    // ES is a class of this event, so the next save goes through. "Next" then stores the run
    // waiting in the boxes; run 2 staying at 0 below shows that it was not stored twice.
    t.txtCurrentBump->setText(QStringLiteral("ES"));
    t.cmdNextCar_Click();
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    const testkit::StoredEntry e = stored("55", "ES");
    EXPECT_EQ(e.times.at(0), QStringLiteral("45.123"));
    EXPECT_EQ(e.times.at(1), QStringLiteral("0"));
    EXPECT_EQ(e.cones.at(0), 1);
    EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("  55"));
}

TEST_F(TimerScreenTest, DnfFilesNinetyNineCones)
{
    // Without a usable time the run gets 999.999, and the best stays at that figure without the
    // 198 s for 99 cones being added. With a real time the penalty does count.
    const struct
    {
        const char* typed;
        const char* time;
        const char* best;
    } cases[] = {
        {"", "999.999", "999.999"},
        {"abc", "999.999", "999.999"},
        // A timer time stays: 52.301 + 198 s.
        {"52.301", "52.301", "250.301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each row must find run 1 of car 33 free, which needs a new file after the row before has
        // filled it.
        freshEvent();
        timing::frmTiming& t = openWithCurrent("33", "STS");
        t.txtInputTime->setText(QLatin1String(c.typed));
        t.cmdDNF_Click();
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        const testkit::StoredEntry e = stored("33", "STS");
        EXPECT_EQ(e.times.at(0), QLatin1String(c.time));
        EXPECT_EQ(e.cones.at(0), 99);
        EXPECT_EQ(e.bestTime, QLatin1String(c.best));
        EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("  33"));
        EXPECT_EQ(t.txtLastPylons->text(), QStringLiteral("99"));
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
        h.closeScreens();
    }
}

TEST_F(TimerScreenTest, RejectClearsTheTime)
{
    timing::frmTiming& t = openWithCurrent("12", "ES");
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540")));
    // Receiving the time has already echoed it. With that removed, the empty line checked at the
    // end shows that Reject itself sends nothing.
    h.port1()->clearWritten();
    t.txtInputPylons->setText(QStringLiteral("3"));
    t.txtInputTime->setFocus();
    t.cmdRejectTime->click();
    EXPECT_EQ(t.txtInputTime->text(), QString());
    EXPECT_EQ(t.txtInputPylons->text(), QString());
    EXPECT_EQ(nameOf(focused()), QStringLiteral("txtStagedCarnumb"));
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t.txtCurrentTime[1]->text(), QStringLiteral("0"));
    EXPECT_TRUE(h.port1()->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(TimerScreenTest, LogPrinterSwitchOnlyReturnsTheCursor)
{
    timing::frmTiming& t = open();
    t.txtInputTime->setFocus();
    // The switch is on after the load, so one click turns it off. A real click is used because it
    // runs the handler as a user's press would.
    t.chkPrinterLogging->click();
    EXPECT_FALSE(t.chkPrinterLogging->isChecked());
    EXPECT_EQ(nameOf(focused()), QStringLiteral("txtStagedCarnumb"));
    EXPECT_TRUE(h.port2()->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// ---------------------------------------------------------------------------------------------
// Reset Timer

TEST_F(TimerScreenTest, ResetTimerReopensBothPortsAndKeepsWhatWasReceived)
{
    timing::frmTiming& t = open();
    // Half a message, the marker and "32", is left waiting in the receiver when the ports are
    // reset.
    ASSERT_TRUE(h.port1()->feed(QString(kTimerMarker) + "32"));
    // The calls made by the load are dropped, so the lists below hold the reset alone. It repeats
    // the load's sequence in full, closing each port before opening it again.
    h.port1()->clearCalls();
    h.port2()->clearCalls();
    t.txtInputTime->setText(QStringLiteral("12.345"));
    t.txtInputPylons->setText(QStringLiteral("4"));
    t.txtInputTime->setFocus();

    t.cmdResetTimer->click();
    EXPECT_EQ(h.port1()->calls(),
              QStringList({"PortOpen=false", "CommPort=1", "Settings=9600,N,8,2", "InputLen=0",
                           "OutBufferSize=1024", "PortOpen=true", "RThreshold=1"}));
    EXPECT_EQ(h.port2()->calls(),
              QStringList({"PortOpen=false", "CommPort=2", "Settings=9600,N,8,1", "InputLen=0",
                           "OutBufferSize=1024", "PortOpen=true", "RThreshold=1"}));
    // Two openings for each port: one by the load and one by the reset.
    EXPECT_EQ(h.port1()->openCount(), 2);
    EXPECT_EQ(h.port2()->openCount(), 2);
    EXPECT_EQ(t.txtInputTime->text(), QString());
    EXPECT_EQ(t.txtInputPylons->text(), QString());
    EXPECT_EQ(nameOf(focused()), QStringLiteral("txtStagedCarnumb"));

    // The start of the message received before the reset still counts.
    ASSERT_TRUE(h.port1()->feed(QStringLiteral("1540\r\n")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(TimerScreenTest, ResetTimerOnAMissingPortSaysNothing)
{
    timing::frmTiming& t = open();
    // The flag alone does not close the open port; the reset closes it and then cannot open it
    // again.
    h.port1()->setPortMissing(true);
    t.cmdResetTimer->click();
    EXPECT_FALSE(h.port1()->portOpen());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    // Back again: the next reset opens it.
    h.port1()->setPortMissing(false);
    t.cmdResetTimer->click();
    EXPECT_TRUE(h.port1()->portOpen());
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
}

// ---------------------------------------------------------------------------------------------
// Cone keys

TEST_F(TimerScreenTest, ConeKeysChangeTheConeCount)
{
    // A return of 0 means the key was used up, and the key's own code means it is passed on to the
    // box. "+" stops at 99 and is then passed on, "-" from 1 leaves the box empty and not "0", "*"
    // sets 99 and "/" clears.
    const struct
    {
        const char* before;
        char key;
        int returned;
        const char* after;
    } cases[] = {
        {"", '+', 0, "1"},    {"3", '+', 0, "4"},   {"98", '+', 0, "99"}, {"99", '+', '+', "99"},
        {"1", '-', 0, ""},    {"3", '-', 0, "2"},   {"", '-', 0, ""},     {"5", '*', 0, "99"},
        {"", '*', 0, "99"},   {"7", '/', 0, ""},    {"5", '7', '7', "5"}, {"5", 'a', 'a', "5"},
        {"5", ' ', ' ', "5"}, {"5", '.', '.', "5"},
    };
    // One screen serves all the rows, because each row sets its own starting count.
    timing::frmTiming& t = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.before << "' " << c.key);
        t.txtInputPylons->setText(QLatin1String(c.before));
        EXPECT_EQ(t.HandleKeyPress(c.key), c.returned);
        EXPECT_EQ(t.txtInputPylons->text(), QLatin1String(c.after));
    }
}

TEST_F(TimerScreenTest, ConeKeysTypedInTheConeBox)
{
    timing::frmTiming& t = open();
    // The same keys sent as real key events to the focused box, which adds the box's own typing
    // and the return of the cursor. The rows with and without the keypad modifier show that both
    // kinds of key count.
    const struct
    {
        const char* before;
        char key;
        Qt::KeyboardModifiers mods;
        const char* after;
    } cases[] = {
        {"", '+', Qt::KeypadModifier, "1"},
        {"1", '+', Qt::NoModifier, "2"},
        {"2", '-', Qt::KeypadModifier, "1"},
        {"7", '*', Qt::KeypadModifier, "99"},
        {"99", '+', Qt::KeypadModifier, "99"}, // the box is full: the "+" stops there
        {"99", '/', Qt::KeypadModifier, ""},
        {"", '4', Qt::KeypadModifier, "4"}, // a digit is typed in as usual
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.before << "' " << c.key);
        t.txtInputPylons->setText(QLatin1String(c.before));
        // Set again for every row, because the key before it sent the cursor back to the stage
        // box.
        t.txtInputPylons->setFocus();
        QTest::keyClick(t.txtInputPylons, c.key, c.mods);
        EXPECT_EQ(t.txtInputPylons->text(), QLatin1String(c.after));
        EXPECT_EQ(nameOf(focused()), QStringLiteral("txtStagedCarnumb"));
        // The key must not also end up in the box that receives the cursor.
        EXPECT_EQ(t.txtStagedCarnumb->text(), QString());
    }
}

// ---------------------------------------------------------------------------------------------
// Sends that fail

TEST_F(TimerScreenTest, FailedSendOfTheTimerEchoIsReportedOnce)
{
    timing::frmTiming& t = open();
    // The failure is set after the load, so that the line is open and only the sending is refused.
    // The time still has to reach the box.
    h.port1()->setWriteFails(true);
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    const testkit::RecordedMessage& m = h.dialogs().messages().at(0);
    EXPECT_EQ(m.title, QStringLiteral("System Error Trap !"));
    EXPECT_EQ(m.icon, Icon::Critical);
    // Taken from the enum, so the test follows the code if its value changes.
    const QString number = QString::number(int(serial::ErrorCode::WriteFailed));
    const QString tail = QStringLiteral("\r Error Generated By VantorSerial");
    EXPECT_TRUE(m.text.startsWith(number + QLatin1Char(' '))) << m.text.toStdString();
    EXPECT_TRUE(m.text.endsWith(tail)) << m.text.toStdString();
    // Between them, the description in words.
    EXPECT_GT(m.text.size(), number.size() + 1 + tail.size() + 5);
    EXPECT_EQ(m.text.count(QLatin1Char('\r')), 1);
}

// The fun-run lines of a time are one block: a printer that refuses them is told once a time.
TEST_F(TimerScreenTest, FailedFunRunLinesAreToldOncePerTime)
{
    timing::frmTiming& t = open();
    // The log printer switch is already on after the load, so this alone makes received times
    // print.
    t.chkFunRunMode->setChecked(true);
    h.port2()->setWriteFails(true);
    ASSERT_TRUE(h.port1()->feed(timerMessage("321540")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    // The display line is separate from the printer, so the echo goes out although printing fails.
    EXPECT_EQ(h.port1()->written(), frame('\x80', "321540"));
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    const testkit::RecordedMessage& m = h.dialogs().messages().at(0);
    EXPECT_EQ(m.text, QStringLiteral("Log printer on scripted2 is not answering; the time waits in "
                                     "the Time box. Logging stays on; the next time will be "
                                     "tried.\n\n7109 Cannot send on port 2 (scripted2): the "
                                     "device refused the bytes"));
    EXPECT_EQ(m.title, QStringLiteral("Log printer"));
    EXPECT_EQ(m.icon, Icon::Warning);

    // The next time is tried again, and prints once the printer takes lines again.
    ASSERT_TRUE(h.port1()->feed(timerMessage("012340")));
    EXPECT_EQ(h.dialogs().messages().size(), 2);
    h.port2()->setWriteFails(false);
    ASSERT_TRUE(h.port1()->feed(timerMessage("321440")));
    EXPECT_EQ(h.dialogs().messages().size(), 2);
    // Only the third time is on the printer. The lines of the two failed times are not kept and
    // sent later.
    EXPECT_EQ(h.port2()->writtenText(), QStringLiteral("  Time in:  44.123\n \n \n \n"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("44.123"));
}

TEST_F(TimerScreenTest, FailedSendOfTheRunFrameStillFilesTheRun)
{
    // Two ways for the send to fail: an open port whose device refuses the bytes, and a port that
    // is not open at all. Both give one message with their own error number, and in both the run
    // is stored and the car rolls on.
    const struct
    {
        const char* name;
        bool portMissing;
        serial::ErrorCode code;
    } cases[] = {
        {"device refuses", false, serial::ErrorCode::WriteFailed},
        {"port missing", true, serial::ErrorCode::PortNotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        timing::frmTiming& t = openWithCurrent("33", "STS");
        if (c.portMissing) {
            h.port1()->setPortMissing(true);
            // An open line stays open when its port is marked missing, so a reset is needed to
            // close it and make the reopening fail.
            t.ResetCommPort();
            ASSERT_FALSE(h.port1()->portOpen());
        } else {
            h.port1()->setWriteFails(true);
        }
        t.txtInputTime->setText(QStringLiteral("45.123"));
        t.cmdAcceptTime->click();
        ASSERT_EQ(h.dialogs().messages().size(), 1)
            << h.dialogs().texts().join(" | ").toStdString();
        const testkit::RecordedMessage& m = h.dialogs().messages().at(0);
        EXPECT_EQ(m.title, QStringLiteral("System Error Trap !"));
        EXPECT_EQ(m.icon, Icon::Critical);
        EXPECT_TRUE(m.text.startsWith(QString::number(int(c.code)) + QLatin1Char(' ')))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.endsWith(QStringLiteral("\r Error Generated By VantorSerial")));
        // The file is what matters here: a display that cannot be reached must not cost the driver
        // a run.
        EXPECT_EQ(stored("33", "STS").times.at(0), QStringLiteral("45.123"));
        EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("  33"));
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
        h.closeScreens();
    }
}

// ---------------------------------------------------------------------------------------------
// A line that goes and comes back

// Either line's device goes away (its adapter pulled) and comes back: the screen shows it at
// once, without a message, opens the line again by itself with its settings, keeps the run
// order and every box as they were, and both lines work as before.
TEST_F(TimerScreenTest, ALineThatGoesIsShownAndComesBackByItself)
{
    // Each row names the link, the label that shows its state as a pointer to member, and the
    // settings the line must get back when it is opened again.
    const struct
    {
        const char* link;
        QLabel* timing::frmTiming::*label;
        const char* shown;
        const char* settings;
    } lines[] = {
        {"comTimer", &timing::frmTiming::lblTimerLine, "Timer: scripted1", "9600,N,8,2"},
        {"comLogging", &timing::frmTiming::lblLogPrinterLine, "Log printer: scripted2",
         "9600,N,8,1"},
    };
    // Collects what the operator has on the screen, so that one comparison before and after shows
    // whether anything was lost.
    const auto boxes = [](const timing::frmTiming& t) {
        QStringList shown{t.txtCurrentNumber->text(), t.txtCurrentDriver->text(),
                          t.txtStagedCarnumb->text(), t.txtInputPylons->text()};
        for (int i = 0; i < t.lstStagedCars->count(); ++i)
            shown << t.lstStagedCars->item(i)->text();
        return shown;
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.link);
        freshEvent();
        timing::frmTiming& t = openWithCurrent("12", "ES");
        QLabel* label = t.*c.label;
        serial::ScriptedLink& link = *h.link(QLatin1String(c.link));
        EXPECT_EQ(label->text(), QLatin1String(c.shown) + QStringLiteral(" open"));
        // The colour while open is read from the label, so the test needs no fixed value; it
        // checks that the colour changes and later returns.
        const QColor openColour = label->palette().color(QPalette::WindowText);
        t.txtStagedCarnumb->setText(QStringLiteral("33"));
        t.txtInputPylons->setText(QStringLiteral("2"));
        const QStringList before = boxes(t);

        link.unplug();
        // Checked directly after the unplugging, without running the event loop, so the label has
        // to change within that call.
        EXPECT_EQ(label->text(), QLatin1String(c.shown) + QStringLiteral(" gone, retrying"));
        EXPECT_NE(label->palette().color(QPalette::WindowText), openColour);
        EXPECT_EQ(label->toolTip(),
                  QStringLiteral("scripted%1\nthe device went away").arg(link.commPort()));

        link.setPortMissing(false);
        // Cleared so that the settings looked for below are those of the reopening and not those
        // of the load.
        link.clearCalls();
        // Nothing in the test asks for the reopening. The wait lets events run until the screen's
        // own retry succeeds.
        ASSERT_TRUE(testkit::waitUntil([&] { return link.portOpen(); }));
        EXPECT_EQ(label->text(), QLatin1String(c.shown) + QStringLiteral(" open"));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), openColour);
        EXPECT_TRUE(link.calls().contains(QStringLiteral("Settings=") + QLatin1String(c.settings)))
            << link.calls().join(",").toStdString();
        // The receive threshold has to be set again as well, since an open port alone does not
        // show that received bytes will be reported.
        EXPECT_EQ(link.rThreshold(), 1);
        EXPECT_EQ(boxes(t), before);
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

        // A time that comes after the return is accepted as any other, printed and shown.
        ASSERT_TRUE(h.port1()->feed(timerMessage("321440")));
        EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("44.123"));
        t.cmdAcceptTime->click();
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        EXPECT_EQ(stored("12", "ES").times.at(1), QStringLiteral("44.123"));
        // The 2 cones were typed before the line went away and are filed with the time that came
        // after, as the box was left untouched.
        EXPECT_EQ(stored("12", "ES").cones.at(1), 2);
        // The echo of the time was written first, so only the end is compared. 44.123 with 2 cones
        // is 48.123, so the best stays 44.900 and the place 2.
        EXPECT_TRUE(h.port1()->written().endsWith(frame('\x88', "321440  2009440")));
        // All fifteen writes come from the Accept, as fun-run mode is off and the record was
        // cleared when the car was made current.
        EXPECT_EQ(h.port2()->writes().size(), 15);
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
    }
}

// ---------------------------------------------------------------------------------------------
// The main menu's Timing button

class MainMenuTimingTest : public TimerScreenTest
{
protected:
    // The base class builds the event. The file is then closed and its path stored, all before a
    // test constructs the menu, which reads the settings as it loads.
    void SetUp() override
    {
        TimerScreenTest::SetUp();
        h.event().close();
        // What an earlier run stored: the menu's load reads DbName from here.
        shell::Settings s;
        s.setDbName(h.eventPath());
        s.setLoadConfigScreen(false);
        // The values have to be written out here, because the menu reads them through a settings
        // object of its own.
        ASSERT_TRUE(s.sync());
    }
};

TEST_F(MainMenuTimingTest, TimingOpensTheScreenOnceOnTheEventFile)
{
    auto menu = std::make_unique<app::frmMainMenu>();
    // The path is already in the global after construction, before any button is pressed.
    EXPECT_EQ(shell::DbName, h.eventPath());
    menu->cmdTiming_Click();
    // The cast gives null if the menu holds no screen or one of another type, and the ASSERT stops
    // the test before it is used.
    auto* screen = qobject_cast<timing::frmTiming*>(menu->timingScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->isWindow());
    EXPECT_TRUE(screen->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(screen->lstDrivers->count(), 3);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    // Kept for comparison: the second press must leave this very link in place, opened no more
    // than once.
    serial::ScriptedLink* firstTimerLine = h.port1();
    ASSERT_NE(firstTimerLine, nullptr);
    EXPECT_EQ(firstTimerLine->openCount(), 1);

    // A second press brings the same screen back; its load does not run again.
    screen->txtInputTime->setText(QStringLiteral("45.123"));
    screen->showMinimized();
    menu->cmdTiming_Click();
    EXPECT_EQ(menu->timingScreen(), screen);
    EXPECT_FALSE(screen->isMinimized());
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->txtInputTime->text(), QStringLiteral("45.123"));
    EXPECT_EQ(menu->findChildren<timing::frmTiming*>().size(), 1);
    EXPECT_EQ(h.port1(), firstTimerLine);
    EXPECT_EQ(firstTimerLine->openCount(), 1);

    // Exit closes it and lets its lines go; the next press loads a new one.
    screen->cmdExit->click();
    // The closed screen is deleted once events are processed, so this must come before the checks.
    // The pointer "screen" may not be used from here on.
    testkit::ScreenHarness::processEvents();
    EXPECT_EQ(menu->timingScreen(), nullptr);
    EXPECT_EQ(h.port1(), nullptr);
    menu->cmdTiming_Click();
    auto* again = qobject_cast<timing::frmTiming*>(menu->timingScreen());
    ASSERT_NE(again, nullptr);
    // The time typed into the first screen is gone, which shows a newly loaded screen and not the
    // old one shown again.
    EXPECT_EQ(again->txtInputTime->text(), QString());
    ASSERT_NE(h.port1(), nullptr);
    EXPECT_TRUE(h.port1()->portOpen());
}

TEST_F(MainMenuTimingTest, MissingEventFileOpensNothing)
{
    shell::Settings s;
    // Replaces the path stored by SetUp(), so it has to happen before the menu is constructed.
    s.setDbName(h.folder() + QStringLiteral("/missing.db"));
    ASSERT_TRUE(s.sync());
    auto menu = std::make_unique<app::frmMainMenu>();
    menu->cmdTiming_Click();
    // Gives the screen that failed to load its chance to be deleted, so that the checks below find
    // neither the screen nor its links.
    testkit::ScreenHarness::processEvents();
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    // The whole text is compared, including the full path, which is filled in from the harness's
    // folder.
    EXPECT_EQ(h.dialogs().messages().at(0).text,
              QStringLiteral("Cannot open the event file \"%1/missing.db\": the file does not "
                             "exist. Choose or create the event file in Configuration.")
                  .arg(h.folder()));
    EXPECT_EQ(h.dialogs().messages().at(0).title, QStringLiteral("Error"));
    EXPECT_EQ(menu->timingScreen(), nullptr);
    EXPECT_TRUE(menu->findChildren<timing::frmTiming*>().isEmpty());
    // Its lines went with it.
    EXPECT_EQ(h.port1(), nullptr);
}

} // namespace
