// The log printer and the clock from the timing screen: the run block after each accepted run,
// "Log Top 10", "Show Clock", the log printer switch, a missing printer, and what the printer
// sends back.
#include "shell/field_box.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

// The lines as the printer receives them: each one its own send, ending in a line feed alone.
QList<QByteArray> printed(const QStringList& lines)
{
    QList<QByteArray> sends;
    for (const QString& line : lines)
        sends.append(line.toLatin1() + '\n');
    return sends;
}

// Ten lines close each block. A blank line is a single space here, while the Top 10 lists use two
// spaces, so the two must not be shared.
QStringList blockFoot()
{
    return {" ", "Times/Positions are unofficial",
            " ", QString(38, QLatin1Char('=')),
            " ", " ",
            " ", " ",
            " ", " "};
}

// Port 1 carries the timer line and its display, port 2 the log printer. The builder is static so
// that SetUp and freshEvent can both hand it to the harness and start from the same three cars.
class LogPrinter : public ::testing::Test
{
protected:
    // ES (0.8): car 7 leads on 44.000, car 12 has run once in 44.987; STS (0.9): car 33 alone.
    static void build(EventFixture& f)
    {
        // The pax bests follow from the factors: 44.000 x 0.8 = 35.200, and 44.987 x 0.8 =
        // 35.9896, rounded to 35.990. Car 33 gets no run, so it counts as 999.999 until a test
        // files one.
        f.pax({PaxRow("ES", "0.8", "D"), PaxRow("STS", "0.9", "E")})
            .entry(EntryRow("7", "ES", "JONES", "MX5")
                       .inGroup("D")
                       .best("44.000", "35.200")
                       .run("44.0", 0))
            .entry(EntryRow("12", "ES", "SMITH", "MIATA")
                       .inGroup("D")
                       .best("44.987", "35.990")
                       .run("44.987", 0))
            .entry(EntryRow("33", "STS", "BROWN", "CIVIC").inGroup("E"));
    }

    void SetUp() override { build(h.event()); }

    // A new event file, so that what one case of a table files does not meet the next.
    void freshEvent() { h.freshEvent(build); }

    // Makes the given car current and stages car 7 behind it, so that an accepted run has a car to
    // roll up. The writes and messages are cleared last, so a test sees only what its own clicks
    // cause.
    timing::frmTiming& openWithCurrent(const char* number, const char* cls)
    {
        timing::frmTiming& t = h.open<timing::frmTiming>();
        EXPECT_TRUE(h.loaded());
        EXPECT_TRUE(t.LoadCurrentDriver(QLatin1String(number), QLatin1String(cls)));
        t.lstStagedCars->addItem(QStringLiteral("7 ES JONES MX5"));
        h.port1()->clearWritten();
        h.port2()->clearWritten();
        h.dialogs().clear();
        return t;
    }

    testkit::ScreenHarness h;
};

TEST_F(LogPrinter, ButtonsSitInTheReportsFrame)
{
    timing::frmTiming& t = h.open<timing::frmTiming>();
    const struct
    {
        QPushButton* button;
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {t.cmdLogTopTen, "cmdLogTopTen", "Log Top 10", "Print Top 10 times on the log printer"},
        {t.cmdTimeOfDay, "cmdTimeOfDay", "Show Clock", ""},
    };
    for (const auto& b : buttons) {
        // A missing button must end the test here, because the checks below dereference it.
        ASSERT_NE(b.button, nullptr) << b.name;
        EXPECT_EQ(b.button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(b.button->text(), QLatin1String(b.caption));
        EXPECT_EQ(b.button->toolTip(), QLatin1String(b.tip));
        EXPECT_TRUE(t.fraReports->isAncestorOf(b.button)) << b.name;
    }
}

TEST_F(LogPrinter, AcceptedRunPrintsItsBlockAndSendsItsFrame)
{
    const struct
    {
        const char* name;
        const char* number;
        const char* cls;
        const char* time;
        const char* cones;
        bool dnf;
        // Five lines, compared together with the foot. A cone costs two seconds: 45.123 with 2
        // cones is 49.123 and does not beat 44.987. A DNF counts as 99 cones, so 52.301 + 198 =
        // 250.301, and x 0.9 gives 225.271.
        QStringList head;
        // After the lead byte come the run's six digits backwards, two spaces, the position in
        // class, and the best time backwards: 45.123 is 045123, sent as 321540, and 2789440 is
        // position 2 with 44.987. The lead byte stands in a literal of its own because a hex
        // escape would swallow the digits after it.
        QByteArray frame;
    } cases[] = {
        // Second run, second in class; the best stays the first run's.
        {"run with cones",
         "12",
         "ES",
         "45.123",
         "2",
         false,
         {"12 ES     SMITH", "          MIATA", "Run 2= 45.123  +2",
          "Best: 44.987   BestPax: 35.990", "Position in class:  2 of  2"},
         "\x88"
         "321540  2789440\r\n"},
        {"no cone typed",
         "33",
         "STS",
         "45.123",
         "",
         false,
         {"33 STS    BROWN", "          CIVIC", "Run 1= 45.123  +0",
          "Best: 45.123   BestPax: 40.611", "Position in class:  1 of  1"},
         "\x88"
         "321540  1321540\r\n"},
        // A DNF keeps the timer's time and prints 99 cones.
        {"DNF",
         "33",
         "STS",
         "52.301",
         "",
         true,
         {"33 STS    BROWN", "          CIVIC", "Run 1= 52.301  +99",
          "Best: 250.301   BestPax: 225.271", "Position in class:  1 of  1"},
         "\x88"
         "103250  1103052\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases two and three both run car 33. On a shared file the DNF would be its run 2, and
        // the best would stay 45.123.
        freshEvent();
        timing::frmTiming& t = openWithCurrent(c.number, c.cls);
        t.txtInputTime->setText(QLatin1String(c.time));
        t.txtInputPylons->setText(QLatin1String(c.cones));
        if (c.dnf)
            t.cmdDNF->click();
        else
            t.cmdAcceptTime->click();
        EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
        // Comparing the list of writes, not the joined bytes, also proves that each line went out
        // separately and in order.
        EXPECT_EQ(h.port2()->writes(), printed(c.head + blockFoot()));
        EXPECT_EQ(h.port1()->writes(), QList<QByteArray>({c.frame}));
        // The staged car has rolled up; the box pads its number to four characters.
        EXPECT_EQ(t.txtCurrentNumber->text(), QStringLiteral("   7"));
    }
}

TEST_F(LogPrinter, SwitchedOffNothingReachesThePrinter)
{
    timing::frmTiming& t = openWithCurrent("12", "ES");
    // The switch is turned off after the screen has opened, so it has to take effect on the next
    // accept and the next Top 10 alike.
    t.chkPrinterLogging->setChecked(false);
    t.txtInputTime->setText(QStringLiteral("45.123"));
    t.cmdAcceptTime->click();
    t.cmdLogTopTen->click();
    EXPECT_TRUE(h.port2()->written().isEmpty());
    // The run is filed and shown on the display all the same.
    EXPECT_EQ(h.port1()->writes().size(), 1);
    // Runs are indexed from 0. Car 12 already has one from the builder, so the new one is at 1.
    EXPECT_EQ(EventFixture::read(h.eventPath(), "12", "ES")->times.at(1), QStringLiteral("45.123"));
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

// A printer that is missing or refuses every line: one message for each run's block, shown once
// the next car is up; every run is stored, the display gets its frames, logging stays on.
TEST_F(LogPrinter, FailingPrinterIsToldOncePerRunAndEveryRunIsFiled)
{
    // The fixed part of the message; the reason of each case is appended after the blank line.
    const QString told = QStringLiteral(
        "Log printer on scripted2 is not answering; the run is saved. Logging stays on; the next "
        "run's block will be tried.\n\n");
    const struct
    {
        const char* name;
        bool missing;
        QString why;
        QString state;
    } cases[] = {
        {"port missing", true, QStringLiteral("7108 Cannot send: port 2 (scripted2) is not open"),
         QStringLiteral("Log printer: scripted2 not open, retrying")},
        {"every line refused", false,
         QStringLiteral("7109 Cannot send on port 2 (scripted2): the device refused the bytes"),
         QStringLiteral("Log printer: scripted2 not answering")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshEvent();
        // Set before the screen opens, so the printer's line has its fault from the start. The
        // name check leaves the timer's line working, which the frames checked below depend on.
        h.onLinkMade([&c](serial::ScriptedLink& link) {
            if (link.objectName() != QLatin1String("comLogging"))
                return;
            if (c.missing)
                link.setPortMissing(true);
            else
                link.setWriteFails(true);
        });
        timing::frmTiming& t = openWithCurrent("12", "ES");
        QStringList currentWhenTold;
        // Notes which car is current at the moment of each message, which the texts alone would
        // not show.
        h.dialogs().onMessage([&](const testkit::RecordedMessage&) {
            currentWhenTold << t.txtCurrentNumber->text();
        });
        t.txtInputTime->setText(QStringLiteral("45.123"));
        t.txtInputPylons->setText(QStringLiteral("1"));
        t.cmdAcceptTime->click();
        // Car 7 is current by now, so this time is filed for it, and no staged car is left to
        // follow.
        t.txtInputTime->setText(QStringLiteral("43.210"));
        t.cmdAcceptTime->click();
        // The handler refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        h.dialogs().onMessage({});

        // Each block has fifteen lines, so a message for each refused line would give far more
        // than two.
        ASSERT_EQ(h.dialogs().messages().size(), 2)
            << h.dialogs().texts().join(" | ").toStdString();
        for (const testkit::RecordedMessage& m : h.dialogs().messages()) {
            EXPECT_EQ(m.text, told + c.why);
            EXPECT_EQ(m.title, QStringLiteral("Log printer"));
            EXPECT_EQ(m.icon, shell::Dialogs::Icon::Warning);
        }
        // Told after the roll: car 7 was up when car 12's block was told, nobody after car 7's.
        EXPECT_EQ(currentWhenTold, QStringList({"   7", ""}));
        EXPECT_EQ(t.lblLogPrinterLine->text(), c.state);
        EXPECT_TRUE(t.chkPrinterLogging->isChecked());
        EXPECT_TRUE(h.port2()->written().isEmpty());

        const auto car12 = EventFixture::read(h.eventPath(), "12", "ES");
        const auto car7 = EventFixture::read(h.eventPath(), "7", "ES");
        // Both reads must have found their car before the values are dereferenced.
        ASSERT_TRUE(car12 && car7);
        EXPECT_EQ(car12->times.at(1), QStringLiteral("45.123"));
        EXPECT_EQ(car12->cones.at(1), 1);
        // The stored text drops the trailing zero of 43.210, while the frame below still carries
        // all six digits.
        EXPECT_EQ(car7->times.at(1), QStringLiteral("43.21"));
        // Car 12's run counts 47.123 with its cone, so its best stays 44.987 in position 2. Car
        // 7's 43.210 becomes its best; the 1 before it is the position, as this is its second run.
        EXPECT_EQ(h.port1()->writes(), QList<QByteArray>({"\x88"
                                                          "321540  2789440\r\n",
                                                          "\x88"
                                                          "012340  1012340\r\n"}));
        EXPECT_EQ(t.txtLastCarnumb->text(), QStringLiteral("   7"));
    }
}

TEST_F(LogPrinter, TopTenGoesToThePrinterLineByLine)
{
    timing::frmTiming& t = h.open<timing::frmTiming>();
    h.port2()->clearWritten();
    // Focus starts elsewhere, so finding it in the staged number box afterwards is the click's
    // doing.
    t.cmdExit->setFocus();
    t.cmdLogTopTen->click();
    // Three cars: three lines in each list between the headings and the blank lines.
    const QList<QByteArray> sends = h.port2()->writes();
    // The count is asserted first because the slices below rely on it: each begins at a list's
    // title and ends with its third car, at sends 3 to 8 and 11 to 16.
    ASSERT_EQ(sends.size(), 6 + 3 + 5 + 3 + 4);
    EXPECT_EQ(sends.mid(3, 6),
              QList<QByteArray>({"Top 10 Drivers by Raw Time\n", "  \n", "Pos   Car/Class   Best\n",
                                 "  1    7 ES      44.000\n", "  2   12 ES      44.987\n",
                                 "  3   33 STS    999.999\n"}));
    // Car 33 has no run and keeps 999.999 here too; the pax factor is not applied to it.
    EXPECT_EQ(sends.mid(11, 6),
              QList<QByteArray>({"Top 10 Drivers by Pax\n", "  \n", "Pos Car/Class   Pax\n",
                                 "  1    7 ES      35.200\n", "  2   12 ES      35.990\n",
                                 "  3   33 STS    999.999\n"}));
    EXPECT_EQ(sends.last(), QByteArray("  \n"));
    EXPECT_EQ(QApplication::focusWidget(), t.txtStagedCarnumb);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_TRUE(h.port1()->written().isEmpty());
}

TEST_F(LogPrinter, TopTenOfAnEmptyEventPrintsNothing)
{
    h.closeScreens();
    const QString path = h.folder() + QStringLiteral("/empty.db");
    // A fixture with nothing added leaves an event without cars. It is closed before the screen
    // opens the same file.
    EventFixture(path).close();
    h.useEventFile(path);
    timing::frmTiming& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    t.cmdLogTopTen->click();
    // Not even the headings are printed. Nothing was cleared beforehand, so this also covers the
    // opening of the screen.
    EXPECT_TRUE(h.port2()->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(LogPrinter, ShowClockSendsTheTimeOfDayTwice)
{
    const struct
    {
        QTime now;
        // The first frame has the digits backwards, the second as read: 9:07:59 gives 7090 and
        // then 0907. Hours run to 24 and are padded with a zero; seconds are cut off, not rounded.
        QList<QByteArray> frames;
    } cases[] = {
        {QTime(9, 7, 59),
         {"\x92"
          "7090\r\n",
          "\x94"
          "0907\r\n"}},
        {QTime(14, 5),
         {"\x92"
          "5041\r\n",
          "\x94"
          "1405\r\n"}},
    };
    timing::frmTiming& t = h.open<timing::frmTiming>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        h.port1()->clearWritten();
        // The time changes while the screen stays open, so the clock has to be read at each click.
        h.setNow(QDateTime(QDate(2026, 6, 14), c.now));
        t.cmdTimeOfDay->click();
        EXPECT_EQ(h.port1()->writes(), c.frames);
    }
    EXPECT_TRUE(h.port2()->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(LogPrinter, ShowClockPassesOverEveryFailure)
{
    timing::frmTiming& t = h.open<timing::frmTiming>();
    h.port1()->setWriteFails(true);
    t.cmdTimeOfDay->click();
    // Writing works again before the port goes missing, so the second click meets the closed port
    // alone.
    h.port1()->setWriteFails(false);
    h.port1()->setPortMissing(true);
    // Makes the screen try its port again; the assertion after it confirms that the port stayed
    // closed.
    t.ResetCommPort();
    ASSERT_FALSE(h.port1()->portOpen());
    t.cmdTimeOfDay->click();
    EXPECT_TRUE(h.port1()->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(LogPrinter, WhatThePrinterSendsBackIsThrownAway)
{
    h.open<timing::frmTiming>();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.port2()->feed(QByteArray("\x13\x11 paper out\r\n")));
    // An empty input buffer shows the bytes were read out, not left to pile up.
    EXPECT_EQ(h.port2()->inBufferCount(), 0);
    EXPECT_TRUE(h.port2()->written().isEmpty());
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

} // namespace
