// The timing screen with each timer format: a time from every format reaches the time box and
// the display's echo as the marker timer's does; with start and finish eyes, the cars on
// course, the false trips, the car off course; status and unreadable lines; each in the journal.
#include "shell/field_box.h"
#include "shell/settings.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

namespace {

class TripScreenTest : public ::testing::Test
{
protected:
    static void build(EventFixture& f)
    {
        f.pax({PaxRow("ES", "0.8", "D", "E Street"), PaxRow("STS", "0.9", "E", "Street")})
            .entry(EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D"))
            .entry(EntryRow("7", "ES", "JONES", "MX5").inGroup("D"))
            .entry(EntryRow("33", "STS", "BROWN", "CIVIC").inGroup("E"));
    }
    void SetUp() override { build(h.event()); }

    // The screen on `format`, car 12 current, 7 and 33 staged in that order.
    timing::frmTiming& open(const QString& format, const QString& minimum = QStringLiteral("10"))
    {
        {
            shell::Settings s;
            s.setTimerFormat(format);
            s.setMinRunTime(minimum);
            s.sync();
        }
        timing::frmTiming& t = h.open<timing::frmTiming>();
        EXPECT_TRUE(h.loaded());
        t.LoadCurrentDriver(QStringLiteral("12"), QStringLiteral("ES"));
        t.lstStagedCars->addItem(QStringLiteral("7 ES JONES MX5"));
        t.lstStagedCars->addItem(QStringLiteral("33 STS BROWN CIVIC"));
        h.port1()->clearWritten();
        return t;
    }

    QStringList onCourse(const timing::frmTiming& t) const
    {
        QStringList cars;
        for (int i = 0; i < t.lstOnCourse->count(); ++i)
            cars << t.lstOnCourse->item(i)->text().section(QLatin1String("  "), 0, 0).trimmed();
        return cars;
    }

    // The timer rows of the journal as "car|after|note".
    QStringList journal(const QString& action = store::journal::kTimer) const
    {
        QStringList rows;
        for (const store::JournalEntry& e : store::dbEvent->journalRows()) {
            if (e.action != action)
                continue;
            const QString after =
                e.after ? QString::fromUtf8(QJsonDocument(*e.after).toJson(QJsonDocument::Compact))
                        : QString();
            rows << QStringLiteral("%1 %2|%3|%4").arg(e.carNumb, e.cls, after, e.note);
        }
        return rows;
    }

    // The time of the car's first run as stored.
    QString firstRun(const char* number, const char* cls) const
    {
        return EventFixture::read(h.eventPath(), QLatin1String(number), QLatin1String(cls))
            ->times[0];
    }

    testkit::ScreenHarness h;
};

// Every format's time gives the time box and the very echo the marker timer's message gives.
TEST_F(TripScreenTest, EveryFormatsTimeReachesTheTimeBoxAndTheEcho)
{
    const QByteArray echo = QByteArray("\x80") + "321540\r\n";
    const struct
    {
        const char* format;
        QByteArray lines;
    } cases[] = {
        {"marker", QByteArray("\x80") + "321540\r\n"},
        {"elapsed", "A 45.123\r\n"},
        {"eye-letter", "A120000000\rB120045123\r"},
        {"fixed-30", "T 1  12:00:00.0000            \rT 2  12:00:45.1230            \r"},
        {"start-number", "0012 C0 12:00:00.0000 01\r0012 C1 12:00:45.1230 01\r"},
        {"start-number-rt", "0012 C0 12:00:00.0000 01\r0012 RT 00:00:45.1230 01\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        h.freshEvent(build);
        timing::frmTiming& t = open(QLatin1String(c.format));
        EXPECT_EQ(t.timerReceiver().name(), QLatin1String(c.format));
        EXPECT_EQ(t.fraOnCourse->isHidden(), !t.timerReceiver().reportsTrips());
        ASSERT_TRUE(h.port1()->feed(c.lines));
        EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
        EXPECT_EQ(h.port1()->written(), echo);
        t.cmdAcceptTime->click();
        EXPECT_EQ(
            EventFixture::read(h.eventPath(), QStringLiteral("12"), QStringLiteral("ES"))->times[0],
            QStringLiteral("45.123"));
        EXPECT_TRUE(h.dialogs().texts().isEmpty()) << h.dialogs().texts().join('|').toStdString();
        h.closeScreens();
    }
}

// Three cars on course: each start takes the next car, each finish the oldest running one; the
// time of each goes to the current car as it rolls on.
TEST_F(TripScreenTest, ThreeCarsOnCourseGetTheirOwnTimes)
{
    timing::frmTiming& t = open(QStringLiteral("eye-letter"));
    ASSERT_TRUE(h.port1()->feed("A120000000\rA120020000\r"));
    ASSERT_TRUE(h.port1()->feed("A120040000\r"));
    EXPECT_EQ(onCourse(t), QStringList({"12 ES", "7 ES", "33 STS"}));

    ASSERT_TRUE(h.port1()->feed("B120045123\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    EXPECT_EQ(onCourse(t), QStringList({"7 ES", "33 STS"}));
    t.cmdAcceptTime->click();
    EXPECT_EQ(t.txtCurrentNumber->text().trimmed(), QStringLiteral("7"));
    ASSERT_TRUE(h.port1()->feed("B120107"));
    ASSERT_TRUE(h.port1()->feed("001\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("47.001"));
    t.cmdAcceptTime->click();
    ASSERT_TRUE(h.port1()->feed("B120130500\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("50.500"));
    t.cmdAcceptTime->click();
    EXPECT_TRUE(onCourse(t).isEmpty());

    EXPECT_EQ(firstRun("12", "ES"), QStringLiteral("45.123"));
    EXPECT_EQ(firstRun("7", "ES"), QStringLiteral("47.001"));
    EXPECT_EQ(firstRun("33", "STS"), QStringLiteral("50.5"));
    const QStringList rows = journal();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], QStringLiteral("12 ES|{\"Car\":\"12 ES\",\"Channel\":\"A\",\"TimeOfDay\":"
                                      "\"12:00:00.0000\",\"Trip\":\"start\"}|"));
    EXPECT_EQ(rows[3], QStringLiteral("12 ES|{\"Car\":\"12 ES\",\"Channel\":\"B\",\"Time\":"
                                      "\"45.123\",\"TimeOfDay\":\"12:00:45.1230\",\"Trip\":"
                                      "\"finish\"}|"));
    EXPECT_TRUE(h.dialogs().texts().isEmpty()) << h.dialogs().texts().join('|').toStdString();
}

// Finishes that come before the time in the box is accepted wait in turn, listed under the cars
// on course: none takes the place of the time in the box, and each goes into the box only when
// its own car is the current one. A time rejected leaves the next for its own car; the newest
// waiting finish is the one "Drop last finish" takes back.
TEST_F(TripScreenTest, FinishesBeforeAnAcceptWaitForTheirOwnCars)
{
    timing::frmTiming& t = open(QStringLiteral("eye-letter"));
    ASSERT_TRUE(h.port1()->feed("A120000000\rA120020000\rA120040000\r"));
    ASSERT_TRUE(h.port1()->feed("B120045123\rB120107001\rB120130500\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    ASSERT_EQ(t.lstOnCourse->count(), 2);
    EXPECT_EQ(t.lstOnCourse->item(0)->text().simplified(),
              QStringLiteral("7 ES finished 47.001, its time waits"));
    EXPECT_EQ(t.lstOnCourse->item(1)->text().simplified(),
              QStringLiteral("33 STS finished 50.500, its time waits"));
    EXPECT_EQ(t.lblTimerNotice->text(),
              QStringLiteral("Finish of 33 STS at 12:01:30.5000: 50.500: its time waits until "
                             "33 STS is the current car and the time box is empty."));

    t.cmdAcceptTime->click();
    EXPECT_EQ(t.txtCurrentNumber->text().trimmed(), QStringLiteral("7"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("47.001"));
    EXPECT_EQ(t.lblTimerNotice->text(),
              QStringLiteral("The time of 7 ES, 47.001, is in the time box."));
    t.cmdRejectTime->click();
    // 7 stays current for a rerun; 33's time is not put in front of it.
    EXPECT_EQ(t.txtCurrentNumber->text().trimmed(), QStringLiteral("7"));
    EXPECT_TRUE(t.txtInputTime->text().isEmpty());
    EXPECT_EQ(onCourse(t), QStringList({"33 STS"}));
    // The next start is 7's rerun: 33 has run already.
    ASSERT_TRUE(h.port1()->feed("A120200000\r"));
    EXPECT_EQ(onCourse(t), QStringList({"7 ES", "33 STS"}));
    t.cmdDropLastStart->click();

    t.cmdDropLastFinish->click();
    EXPECT_EQ(onCourse(t), QStringList({"33 STS"}));
    EXPECT_TRUE(t.lstOnCourse->item(0)->text().contains(QLatin1String("started 12:00:40.0000")))
        << t.lstOnCourse->item(0)->text().toStdString();
    EXPECT_EQ(journal(QStringLiteral("Drop last finish")),
              QStringList({"33 STS|{\"Time\":\"50.500\"}|the finish of 33 STS was a false trip; "
                           "back on course from 12:00:40.0000"}));

    EXPECT_EQ(firstRun("12", "ES"), QStringLiteral("45.123"));
    EXPECT_EQ(firstRun("7", "ES"), QStringLiteral("0"));
    EXPECT_EQ(firstRun("33", "STS"), QStringLiteral("0"));
    EXPECT_TRUE(h.dialogs().texts().isEmpty()) << h.dialogs().texts().join('|').toStdString();
}

// A false start dropped, a finish below the minimum run time shown and never scored, a false
// finish dropped: each told and journaled, and the right car gets the real time.
TEST_F(TripScreenTest, FalseTripsAreShownDroppedAndNeverScored)
{
    timing::frmTiming& t = open(QStringLiteral("eye-letter"));
    ASSERT_TRUE(h.port1()->feed("A120000000\rA120001000\r"));
    t.cmdDropLastStart->click();
    EXPECT_EQ(onCourse(t), QStringList({"12 ES"}));
    EXPECT_EQ(t.lblTimerNotice->text(),
              QStringLiteral("Dropped the start of 7 ES at 12:00:01.0000."));

    ASSERT_TRUE(h.port1()->feed("B120004000\r"));
    EXPECT_TRUE(t.txtInputTime->text().isEmpty());
    EXPECT_EQ(h.port1()->written(), QByteArray());
    EXPECT_TRUE(t.lblTimerNotice->text().contains(QLatin1String("taken as a false trip")));
    EXPECT_EQ(onCourse(t), QStringList({"12 ES"}));

    ASSERT_TRUE(h.port1()->feed("B120030000\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("30.000"));
    t.cmdDropLastFinish->click();
    EXPECT_TRUE(t.txtInputTime->text().isEmpty());
    EXPECT_EQ(onCourse(t), QStringList({"12 ES"}));
    ASSERT_TRUE(h.port1()->feed("B120046000\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("46.000"));
    t.cmdAcceptTime->click();
    EXPECT_EQ(
        EventFixture::read(h.eventPath(), QStringLiteral("12"), QStringLiteral("ES"))->times[0],
        QStringLiteral("46"));

    // Accepted, the finish is the car's: no longer one to drop.
    t.cmdDropLastFinish->click();
    ASSERT_EQ(h.dialogs().texts().size(), 1);
    EXPECT_TRUE(h.dialogs().texts()[0].startsWith(QLatin1String("There is no finish to drop")));

    EXPECT_EQ(journal(QStringLiteral("Drop last start")),
              QStringList({"7 ES||the start of 7 ES at 12:00:01.0000 was a false trip"}));
    EXPECT_EQ(journal(QStringLiteral("Drop last finish")),
              QStringList({"12 ES|{\"Time\":\"30.000\"}|the finish of 12 ES was a false trip; back "
                           "on course from 12:00:00.0000"}));
    const QStringList trips = journal();
    ASSERT_EQ(trips.size(), 5);
    EXPECT_TRUE(trips[2].contains(QLatin1String("|not scored: Finish at 12:00:04.0000")));
}

// Off course: the oldest running car gets its DNF; a finish with no car on course is not scored.
TEST_F(TripScreenTest, OffCourseGivesTheOldestRunningCarADnf)
{
    timing::frmTiming& t = open(QStringLiteral("fixed-30"));
    ASSERT_TRUE(
        h.port1()->feed("T 1  12:00:00.0000            \rT M1 12:00:20.0000            \r"));
    t.cmdOffCourse->click();
    EXPECT_EQ(
        EventFixture::read(h.eventPath(), QStringLiteral("12"), QStringLiteral("ES"))->times[0],
        QStringLiteral("999.999"));
    EXPECT_EQ(t.txtCurrentNumber->text().trimmed(), QStringLiteral("7"));
    EXPECT_EQ(onCourse(t), QStringList({"7 ES"}));
    EXPECT_EQ(journal(QStringLiteral("Off course")),
              QStringList({"12 ES||12 ES, started at 12:00:00.0000, off course: DNF"}));

    ASSERT_TRUE(h.port1()->feed("T M2 12:01:05.5000            \r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.500"));
    // The time in the box is the current car's: the car off course would be the next.
    t.cmdOffCourse->click();
    EXPECT_EQ(h.dialogs().texts().size(), 1);
    t.cmdAcceptTime->click();
    ASSERT_TRUE(h.port1()->feed("T 2  12:01:30.0000            \r"));
    EXPECT_EQ(t.lblTimerNotice->text(),
              QStringLiteral("Finish at 12:01:30.0000 with no car on course: not scored."));
    EXPECT_TRUE(t.txtInputTime->text().isEmpty());
}

// Status lines are shown and journaled, never taken as times; a line of no known shape is shown
// with its bytes; a time of day going back is refused with a message.
TEST_F(TripScreenTest, StatusUnreadableAndBackwardLinesAreShownNeverTimed)
{
    timing::frmTiming& t = open(QStringLiteral("eye-letter"));
    t.txtInputTime->setText(QStringLiteral("44.000"));
    ASSERT_TRUE(h.port1()->feed("L000000000\r"));
    EXPECT_EQ(t.lblTimerNotice->text(), QStringLiteral("Timer: low battery"));
    EXPECT_TRUE(t.lblTimerNotice->isVisibleTo(&t));
    ASSERT_TRUE(h.port1()->feed("12x\r"));
    EXPECT_EQ(t.lblTimerNotice->text(), QStringLiteral("unreadable timer line: 12x<0D>"));
    ASSERT_TRUE(h.port1()->feed("A140000000\rB135900000\r"));
    EXPECT_TRUE(t.lblTimerNotice->text().startsWith(
        QLatin1String("The timer's time of day went back from 14:00:00.0000 to 13:59:00.0000")));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("44.000"));
    EXPECT_EQ(h.port1()->written(), QByteArray());
    const QStringList rows = journal();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringLiteral(" ||timer status: low battery"));
    EXPECT_EQ(rows[1], QStringLiteral(" ||dropped: unreadable message"));
    EXPECT_TRUE(rows[3].contains(QLatin1String("|not scored: The timer's time of day went back")));

    // Reset Timer takes the timer's clock as it is now.
    t.cmdResetTimer->click();
    ASSERT_TRUE(h.port1()->feed("B140050000\r"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("50.000"));
}

// The elapsed-time text timer's reset line withdraws the time it sent last.
TEST_F(TripScreenTest, AResetLineWithdrawsTheLastTime)
{
    timing::frmTiming& t = open(QStringLiteral("elapsed"));
    ASSERT_TRUE(h.port1()->feed("45.123\r\n"));
    EXPECT_EQ(t.txtInputTime->text(), QStringLiteral("45.123"));
    ASSERT_TRUE(h.port1()->feed("12.3*\r\nRESET\r\n"));
    EXPECT_TRUE(t.txtInputTime->text().isEmpty());
    EXPECT_EQ(t.lblTimerNotice->text(),
              QStringLiteral("The timer withdrew its last time, 45.123."));
    EXPECT_EQ(journal().size(), 2);
}

// A format the settings name that no timer has is told at the load; the marker timer is read.
TEST_F(TripScreenTest, AnUnknownFormatIsToldAndTheMarkerTimerRead)
{
    timing::frmTiming& t = open(QStringLiteral("morse"), QStringLiteral("ten"));
    EXPECT_EQ(t.timerReceiver().name(), QStringLiteral("marker"));
    ASSERT_EQ(h.dialogs().texts().size(), 1);
    EXPECT_EQ(h.dialogs().texts()[0],
              QStringLiteral("Unknown timer format \"morse\" (known: marker, elapsed, eye-letter, "
                             "fixed-30, start-number, start-number-rt). The timer is read as "
                             "\"marker\": choose its format in the configuration. The minimum "
                             "run time \"ten\" is no number of seconds from 0 to 300. 10.000 s is "
                             "used."));
}

} // namespace
