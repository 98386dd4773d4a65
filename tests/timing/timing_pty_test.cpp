// The whole road of a run with the timer on a real serial line: the timing screen opens port 1
// on one end of a pseudo-terminal pair made by socat, and the test plays the timer and the big
// display on the other end, raw. Cars are staged with the keys the operator uses, times arrive
// as the timer sends them, and the file, the screen and every byte sent back are checked.
#include "serial/port_map.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "support/pty_pair.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

using testkit::PtyPair;
using testkit::RawEnd;
using testkit::waitUntil;

// A timer message as the timer sends it: byte 128, the thousandths least significant digit
// first, CR LF.
QByteArray timerSends(const char* digits)
{
    return QByteArray("\x80") + digits + "\r\n";
}

// An accepted-run frame as the big display receives it: byte 136, the run's six digits, the
// class place in three characters, the best time's six digits, CR LF.
QByteArray displayShows(const char* run, const char* place, const char* best)
{
    return QByteArray("\x88") + run + place + best + "\r\n";
}

// A run block as the log printer receives it: the five lines about the run, then the note, the
// rule and the blank lines; each line ends in a line feed alone.
QByteArray blockPrinted(const QStringList& head)
{
    const QStringList foot = {" ", "Times/Positions are unofficial",
                              " ", QString(38, QLatin1Char('=')),
                              " ", " ",
                              " ", " ",
                              " ", " "};
    QByteArray bytes;
    for (const QString& line : head + foot)
        bytes += line.toLatin1() + '\n';
    return bytes;
}

class TimingOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (PtyPair::socat().isEmpty())
            GTEST_SKIP() << "socat is not installed";
        ASSERT_TRUE(dir_.isValid());
        const QString failed = timer_.start(dir_.path(), QStringLiteral("timer"));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        serial::setPortDevice(1, timer_.programEnd());
        // No log printer unless a test puts one there.
        serial::setPortDevice(2, dir_.filePath(QStringLiteral("no-such-printer")));
    }

    void TearDown() override
    {
        serial::setPortDevice(1, {});
        serial::setPortDevice(2, {});
    }

    // Three entries in two classes; car 7 has run once already.
    static void makeEvent(testkit::ScreenHarness& h)
    {
        h.event()
            .pax(
                {PaxRow("ES", "0.8", "D", "E Street"), PaxRow("STS", "0.9", "E", "Street Touring")})
            .entries({EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"),
                      EntryRow("7", "ES", "JONES", "CRX")
                          .inGroup("D")
                          .best("47.000", "37.600")
                          .run("47.000", 0),
                      EntryRow("33", "STS", "BROWN", "CIVIC").inGroup("E")});
    }

    // Keys as the operator types them, to the widget that has the focus.
    static void typeKeys(const QString& keys) { testkit::ScreenHarness::typeKeys(keys); }
    static void pressEnter() { testkit::ScreenHarness::pressEnter(); }

    // Number, Enter (the stage box shows the car), Enter (the focused "Move Car to Staged
    // List" presses itself).
    static void stageByKeys(timing::frmTiming& t, const QString& number)
    {
        ASSERT_EQ(QApplication::focusWidget(), t.txtStagedCarnumb);
        typeKeys(number);
        pressEnter();
        ASSERT_EQ(QApplication::focusWidget(), t.cmdMoveStagedCarToList)
            << "stage box: " << t.txtStagedCarnumb->text().toStdString();
        pressEnter();
    }

    static QStringList staged(const timing::frmTiming& t)
    {
        QStringList items;
        for (int i = 0; i < t.lstStagedCars->count(); ++i)
            items << t.lstStagedCars->item(i)->text();
        return items;
    }

    // The six boxes of a last-car slot.
    static QStringList slot(const timing::frmTiming& t, std::size_t i)
    {
        const auto& s = t.lastSlots[i];
        return {s.number->text(), s.cls->text(),    s.time->text(),
                s.pylons->text(), s.driver->text(), s.car->text()};
    }

    static QStringList standing(const timing::frmTiming& t)
    {
        return {t.txtCurrentPosition->text(), t.txtFTD->text(), t.txtFPD->text()};
    }

    QTemporaryDir dir_;
    PtyPair timer_;
};

TEST_F(TimingOnPty, ARunDayFromStagingToTheLateConeCall)
{
    PtyPair printerLine;
    const QString failed = printerLine.start(dir_.path(), QStringLiteral("printer"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    serial::setPortDevice(2, printerLine.programEnd());

    testkit::ScreenHarness h;
    makeEvent(h);
    h.useRealLinks();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    ASSERT_TRUE(t.comTimer->portOpen())
        << "port 1 did not open " << timer_.programEnd().toStdString();
    ASSERT_TRUE(t.comLogging->portOpen());
    RawEnd& timer = timer_.far();
    RawEnd& printer = printerLine.far();

    // Staging: the operator types each number into the stage box.
    stageByKeys(t, QStringLiteral("12"));
    stageByKeys(t, QStringLiteral("7"));
    stageByKeys(t, QStringLiteral("33"));
    EXPECT_EQ(staged(t),
              QStringList({"12 ES SMITH MIATA", "7 ES JONES CRX", "33 STS BROWN CIVIC"}));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QString());
    EXPECT_EQ(t.txtStagedCar->text(), QString());

    t.cmdNextCar->click();
    ASSERT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(staged(t), QStringList({"7 ES JONES CRX", "33 STS BROWN CIVIC"}));
    // Car 7's earlier run leads the class and the day.
    EXPECT_EQ(standing(t), QStringList({" 2 of  2", "47.00 JONES", "37.60 JONES"}));

    // Car 12 finishes in 44.123; the cone keys work while the focus waits in the stage box.
    ASSERT_TRUE(timer.write(timerSends("321440")));
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("44.123"); }))
        << "txtInputTime: " << t.txtInputTime->text().toStdString();
    typeKeys(QStringLiteral("++-"));
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("1"));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QString()) << "a cone key reached the stage box";
    t.cmdAcceptTime->click();

    // Car 7 is current and car 12 heads the last-car panel; 46.123 is now the day's best.
    ASSERT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
    EXPECT_EQ(slot(t, 0), QStringList({"  12", "ES", "44.123", "1", "SMITH", "MIATA"}));
    EXPECT_EQ(standing(t), QStringList({" 2 of  2", "46.12 SMITH", "36.90 SMITH"}));
    EXPECT_EQ(t.txtInputTime->text(), QString());
    EXPECT_EQ(t.txtInputPylons->text(), QString());

    // Car 7 goes off course: DNF keeps the timer's time and adds 99 cones.
    ASSERT_TRUE(timer.write(timerSends("103250")));
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("52.301"); }));
    t.cmdDNF->click();
    ASSERT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  33"));
    EXPECT_EQ(slot(t, 0), QStringList({"   7", "ES", "52.301", "99", "JONES", "CRX"}));
    EXPECT_EQ(slot(t, 1), QStringList({"  12", "ES", "44.123", "1", "SMITH", "MIATA"}));
    EXPECT_EQ(standing(t), QStringList({" 1 of  1", "46.12 SMITH", "36.90 SMITH"}));
    EXPECT_TRUE(staged(t).isEmpty());

    // Noise and two messages in one write: both are echoed, the later one waits for Accept.
    ASSERT_TRUE(timer.write(QByteArray("??") + timerSends("005050") + timerSends("012340")));
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("43.210"); }))
        << "txtInputTime: " << t.txtInputTime->text().toStdString();
    // The cone key typed into the cone box itself; the focus goes back to the stage box.
    QTest::keyClick(t.txtInputPylons, '+');
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("1"));
    EXPECT_EQ(QApplication::focusWidget(), t.txtStagedCarnumb);
    t.cmdAcceptTime->click();

    // Nobody is left to run; the standing shown is that of the car just filed.
    EXPECT_FALSE(t.carIsCurrent());
    EXPECT_EQ(slot(t, 0), QStringList({"  33", "STS", "43.210", "1", "BROWN", "CIVIC"}));
    EXPECT_EQ(slot(t, 2), QStringList({"  12", "ES", "44.123", "1", "SMITH", "MIATA"}));
    EXPECT_EQ(standing(t), QStringList({" 1 of  1", "45.21 BROWN", "36.90 SMITH"}));

    // The late call: one more cone on car 33. It goes back into the panel as reloaded.
    t.cmdAddCone->click();
    EXPECT_FALSE(t.carIsCurrent());
    EXPECT_TRUE(staged(t).isEmpty());
    EXPECT_EQ(slot(t, 0), QStringList({"  33", "STS", "43.21", "2", "BROWN", "CIVIC"}));
    EXPECT_EQ(slot(t, 1), QStringList({"   7", "ES", "52.301", "99", "JONES", "CRX"}));
    EXPECT_EQ(slot(t, 2), QStringList({"  12", "ES", "44.123", "1", "SMITH", "MIATA"}));

    // The clock on the big display, at 09:07 by the workstation's clock.
    h.setNow(QDateTime(QDate(2026, 6, 14), QTime(9, 7, 30)));
    t.cmdTimeOfDay->click();

    // Every byte the display got, in order: an echo per timer message, a run frame per accept
    // (136, run digits reversed, class place in 3, best digits reversed), nothing for the cone,
    // then the clock reversed (146) and in reading order (148).
    const QByteArray expected = timerSends("321440") +                    // 44.123 in
                                displayShows("321440", "  1", "321640") + // 1st, best 46.123
                                timerSends("103250") +                    // 52.301 in
                                displayShows("103250", "  2", "000740") + // DNF: 2nd, best 47.000
                                timerSends("005050") + timerSends("012340") + // 50.5, 43.21 in
                                displayShows("012340", "  1", "012540") +     // 1st, best 45.210
                                "\x92"
                                "7090\r\n"
                                "\x94"
                                "0907\r\n";
    ASSERT_TRUE(waitUntil([&] { return timer.pump().size() >= expected.size(); }))
        << timer.pump().size() << " of " << expected.size() << " bytes arrived";
    EXPECT_EQ(timer.pump().toHex(' ').toStdString(), expected.toHex(' ').toStdString());

    // The log printer got one block per accepted run, nothing for the late cone call.
    const QByteArray blocks =
        blockPrinted({"12 ES     SMITH", "          MIATA", "Run 1= 44.123  +1",
                      "Best: 46.123   BestPax: 36.898", "Position in class:  1 of  2"}) +
        blockPrinted({"7 ES      JONES", "          CRX", "Run 2= 52.301  +99",
                      "Best: 47.000   BestPax: 37.600", "Position in class:  2 of  2"}) +
        blockPrinted({"33 STS    BROWN", "          CIVIC", "Run 1= 43.210  +1",
                      "Best: 45.210   BestPax: 40.689", "Position in class:  1 of  1"});
    ASSERT_TRUE(waitUntil([&] { return printer.pump().size() >= blocks.size(); }))
        << printer.pump().size() << " of " << blocks.size() << " bytes printed";
    EXPECT_EQ(printer.pump().toStdString(), blocks.toStdString());

    // Nothing went wrong on the way.
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

    const auto car12 = EventFixture::read(h.eventPath(), "12", "ES");
    const auto car7 = EventFixture::read(h.eventPath(), "7", "ES");
    const auto car33 = EventFixture::read(h.eventPath(), "33", "STS");
    ASSERT_TRUE(car12 && car7 && car33);
    EXPECT_EQ(car12->times, QStringList({"44.123", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(car12->cones, QList<int>({1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(car12->bestTime, QStringLiteral("46.123"));
    EXPECT_EQ(car12->bestPax, QStringLiteral("36.898"));
    EXPECT_FALSE(car12->modified);

    EXPECT_EQ(car7->times, QStringList({"47", "52.301", "0", "0", "0", "0"}));
    EXPECT_EQ(car7->cones, QList<int>({0, 99, 0, 0, 0, 0}));
    EXPECT_EQ(car7->bestTime, QStringLiteral("47"));
    EXPECT_EQ(car7->bestPax, QStringLiteral("37.6"));
    EXPECT_FALSE(car7->modified);

    EXPECT_EQ(car33->times, QStringList({"43.21", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(car33->cones, QList<int>({2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(car33->bestTime, QStringLiteral("47.21"));
    EXPECT_EQ(car33->bestPax, QStringLiteral("42.489"));
    EXPECT_TRUE(car33->modified) << "a late cone call is a manual change";
}

TEST_F(TimingOnPty, FunRunTimesGoToTheLogPrinterUnaccepted)
{
    PtyPair printer;
    const QString failed = printer.start(dir_.path(), QStringLiteral("printer"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    serial::setPortDevice(2, printer.programEnd());

    testkit::ScreenHarness h;
    makeEvent(h);
    h.useRealLinks();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    ASSERT_TRUE(t.comTimer->portOpen());
    ASSERT_TRUE(t.comLogging->portOpen());
    t.txtStagedCarnumb->setText(QStringLiteral("12"));
    t.txtStagedCarnumb_Enter();
    t.cmdMoveStagedCarToList_Click();
    t.cmdNextCar_Click();
    ASSERT_TRUE(t.carIsCurrent());
    t.chkFunRunMode->setChecked(true);

    ASSERT_TRUE(timer_.far().write(timerSends("321540")));
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("45.123"); }));
    // Log printer lines end in LF alone.
    const QByteArray printed("  Time in:  45.123\n \n \n \n");
    ASSERT_TRUE(waitUntil([&] { return printer.far().pump().size() >= printed.size(); }))
        << printer.far().pump().size() << " bytes printed";
    EXPECT_EQ(printer.far().pump(), printed);
    const QByteArray echo = timerSends("321540");
    ASSERT_TRUE(waitUntil([&] { return timer_.far().pump().size() >= echo.size(); }));
    EXPECT_EQ(timer_.far().pump(), echo);

    // Printed, not filed: the car is still current with no run.
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(t.txtCurrentTime[0]->text(), QStringLiteral("0"));
    const auto car12 = EventFixture::read(h.eventPath(), "12", "ES");
    ASSERT_TRUE(car12);
    EXPECT_EQ(car12->times.first(), QStringLiteral("0"));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(TimingOnPty, MissingLogPrinterIsToldOncePerBlockAndTheTimeStillShows)
{
    testkit::ScreenHarness h;
    makeEvent(h);
    h.useRealLinks();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    // Opening the missing printer port said nothing; the screen shows it.
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    ASSERT_FALSE(t.comLogging->portOpen());
    EXPECT_TRUE(t.lblLogPrinterLine->text().endsWith(QStringLiteral(" not open, retrying")))
        << t.lblLogPrinterLine->text().toStdString();
    EXPECT_TRUE(t.lblLogPrinterLine->toolTip().contains(QStringLiteral("no-such-printer")));
    t.txtStagedCarnumb->setText(QStringLiteral("12"));
    t.txtStagedCarnumb_Enter();
    t.cmdMoveStagedCarToList_Click();
    t.cmdNextCar_Click();
    ASSERT_TRUE(t.carIsCurrent());
    t.chkFunRunMode->setChecked(true);

    ASSERT_TRUE(timer_.far().write(timerSends("321540")));
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("45.123"); }));
    // The time line and its three blank lines are one block: one message, naming the device.
    const QString device = dir_.filePath(QStringLiteral("no-such-printer"));
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    EXPECT_TRUE(h.dialogs().messages().front().text.startsWith(
        QStringLiteral("Log printer on %1 is not answering; the time waits").arg(device)))
        << h.dialogs().messages().front().text.toStdString();
    const QByteArray echo = timerSends("321540");
    ASSERT_TRUE(waitUntil([&] { return timer_.far().pump().size() >= echo.size(); }));
    EXPECT_EQ(timer_.far().pump(), echo);

    // Accepted, the run block is told once, and the run is filed.
    h.dialogs().clear();
    t.cmdAcceptTime->click();
    ASSERT_EQ(h.dialogs().messages().size(), 1) << h.dialogs().texts().join(" | ").toStdString();
    EXPECT_EQ(h.dialogs().messages().front().text,
              QStringLiteral("Log printer on %1 is not answering; the run is saved. Logging stays "
                             "on; the next run's block will be tried.\n\n7108 Cannot send: port "
                             "2 (%1) is not open")
                  .arg(device));
    const auto car12 = EventFixture::read(h.eventPath(), "12", "ES");
    ASSERT_TRUE(car12);
    EXPECT_EQ(car12->times.first(), QStringLiteral("45.123"));
    // Car 12 leads its class on this first run.
    const QByteArray frame = echo + displayShows("321540", "  1", "321540");
    ASSERT_TRUE(waitUntil([&] { return timer_.far().pump().size() >= frame.size(); }));
    EXPECT_EQ(timer_.far().pump(), frame);
}

// The far end of the timer's line goes (socat ends, as a pulled USB adapter goes) and comes back
// on the same path: the screen shows it at once, opens the line again by itself, and the day
// goes on where it was.
TEST_F(TimingOnPty, TheTimerLineComesBackByItself)
{
    testkit::ScreenHarness h;
    makeEvent(h);
    h.useRealLinks();
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    const QString device = timer_.programEnd();
    ASSERT_TRUE(t.comTimer->portOpen());
    EXPECT_EQ(t.lblTimerLine->toolTip(), device);
    EXPECT_TRUE(t.lblTimerLine->text().endsWith(QStringLiteral(" open")))
        << t.lblTimerLine->text().toStdString();
    t.chkPrinterLogging->setChecked(false);
    for (const char* number : {"12", "33"}) {
        t.txtStagedCarnumb->setText(QLatin1String(number));
        t.txtStagedCarnumb_Enter();
        t.cmdMoveStagedCarToList_Click();
    }
    t.cmdNextCar_Click();
    t.txtStagedCarnumb->setText(QStringLiteral("7"));
    t.txtInputPylons->setText(QStringLiteral("1"));

    timer_.stop();
    ASSERT_TRUE(waitUntil([&] { return !t.comTimer->portOpen(); }))
        << "the program did not notice the line go";
    EXPECT_TRUE(t.lblTimerLine->text().endsWith(QStringLiteral(" gone, retrying")))
        << t.lblTimerLine->text().toStdString();

    const QString failed = timer_.start(dir_.path(), QStringLiteral("timer"));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    ASSERT_EQ(timer_.programEnd(), device);
    ASSERT_TRUE(waitUntil([&] { return t.comTimer->portOpen(); }))
        << "the line was not opened again: " << t.lblTimerLine->toolTip().toStdString();
    EXPECT_TRUE(t.lblTimerLine->text().endsWith(QStringLiteral(" open")));
    EXPECT_EQ(t.comTimer->settings(), QStringLiteral("9600,N,8,2"));
    // Nothing of the run order moved.
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  12"));
    EXPECT_EQ(staged(t), QStringList({"33 STS BROWN CIVIC"}));
    EXPECT_EQ(t.txtStagedCarnumb->text(), QStringLiteral("7"));
    EXPECT_EQ(t.txtInputPylons->text(), QStringLiteral("1"));

    // A time sent after the return is taken and accepted as any other.
    ASSERT_TRUE(timer_.far().write(timerSends("321440")));
    ASSERT_TRUE(waitUntil([&] { return t.txtInputTime->text() == QLatin1String("44.123"); }))
        << "txtInputTime: " << t.txtInputTime->text().toStdString();
    t.cmdAcceptTime->click();
    EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("  33"));
    const QByteArray frames = timerSends("321440") + displayShows("321440", "  1", "321640");
    ASSERT_TRUE(waitUntil([&] { return timer_.far().pump().size() >= frames.size(); }));
    EXPECT_EQ(timer_.far().pump(), frames);
    const auto car12 = EventFixture::read(h.eventPath(), "12", "ES");
    ASSERT_TRUE(car12);
    EXPECT_EQ(car12->times.first(), QStringLiteral("44.123"));
    EXPECT_EQ(car12->cones.first(), 1);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));

    // The journal has the loss, with the device's words, and the return.
    QStringList lineRows;
    for (const store::JournalEntry& e : store::dbEvent->journalRows())
        if (e.action.startsWith(QStringLiteral("Line ")))
            lineRows << e.action + QStringLiteral(": ") + e.note;
    ASSERT_EQ(lineRows.size(), 2) << lineRows.join(" | ").toStdString();
    const QString line = QStringLiteral("timer, port 1, ") + device;
    EXPECT_TRUE(lineRows[0].startsWith(QStringLiteral("Line lost: ") + line +
                                       QStringLiteral(": the device went away (")))
        << lineRows[0].toStdString();
    EXPECT_EQ(lineRows[1], QStringLiteral("Line back: ") + line);
}

} // namespace
