// The fastest-times window: its class list lines and what it reads from the event file (plain
// functions, no screen), then the window itself opened from the timing screen's "View Class".
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/run_time.h"
#include "support/screen_harness.h"
#include "timing/fastest_times.h"
#include "timing/frmFTD.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

using store::RunTime;
using testkit::EntryRow;
using testkit::PaxRow;
using timing::frmFTD;
using timing::frmTiming;

RunTime t(const char* text)
{
    return RunTime::fromText(QString::fromLatin1(text));
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// The lines, without an event file.

TEST(ClassListLine, PlaceTimeAndNameInTheirColumns)
{
    const QString longDriver = QStringLiteral("KINGSLEY-WORTHINGTON-SMYTHE");
    const QString longCar = QStringLiteral("MERCEDES-BENZ SLK 320 ROADSTER");
    const struct
    {
        int place;
        const char* time;
        QString driver, car;
        timing::ClassListWidths widths;
        QString expected;
    } cases[] = {
        {1,
         "45.123",
         QStringLiteral("SMITH"),
         QStringLiteral("MIATA"),
         {},
         QStringLiteral(" 1  45.123  SMITH - MIATA") + blanks(32) + blanks(13)},
        // Driver and car are trimmed; no time is 999.999.
        {12,
         "999.999",
         QStringLiteral("  ANN "),
         QStringLiteral(" RX7  "),
         {},
         QStringLiteral("12 999.999  ANN - RX7") + blanks(36) + blanks(13)},
        {3, "0.5", {}, {}, {}, QStringLiteral(" 3   0.500   - ") + blanks(42) + blanks(13)},
        // Cut at 45 characters, the 13 blanks after it stay.
        {4,
         "55",
         longDriver,
         longCar,
         {},
         QStringLiteral(" 4  55.000  ") + (longDriver + QStringLiteral(" - ") + longCar).left(45) +
             blanks(13)},
        // A place or time wider than its column pushes the line on and is never cut.
        {100,
         "1234.5",
         QStringLiteral("EVE"),
         QStringLiteral("Z4"),
         {},
         QStringLiteral("100 1234.500  EVE - Z4") + blanks(37) + blanks(13)},
        // Widened columns for a whole list: the narrow values are padded to them.
        {7,
         "45.1",
         QStringLiteral("EVE"),
         QStringLiteral("Z4"),
         {3, 8},
         QStringLiteral("  7   45.100  EVE - Z4") + blanks(37) + blanks(13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(timing::classListLine(c.place, t(c.time), c.driver, c.car, c.widths), c.expected);
    }
    EXPECT_EQ(timing::classListLine(1, t("45.123"), {}, {}).size(), 70);
}

TEST(ClassListLines, WidenTheirColumnsTogetherForBigPlacesAndTimes)
{
    const struct
    {
        int cars;
        const char* slowest; // the last car's time
        int placeWidth;
        int timeWidth;
    } cases[] = {
        {99, "999.999", 2, 7}, {100, "999.999", 3, 7},   {12, "1000", 2, 8},
        {12, "-1000", 2, 9},   {101, "12345.678", 3, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cars);
        SCOPED_TRACE(c.slowest);
        std::vector<timing::ClassListRow> rows;
        for (int i = 0; i < c.cars; ++i)
            rows.push_back({t("45"), QStringLiteral("D%1").arg(i + 1), QStringLiteral("CAR")});
        rows.back().bestTime = t(c.slowest);

        const QStringList lines = timing::classListLines(rows);
        ASSERT_EQ(lines.size(), c.cars);
        const int nameAt = c.placeWidth + 1 + c.timeWidth + 2;
        for (int i = 0; i < c.cars; ++i) {
            const QString& line = lines[i];
            ASSERT_EQ(line.size(), 70 + (c.placeWidth - 2) + (c.timeWidth - 7)) << i;
            EXPECT_EQ(line.left(c.placeWidth), QString::number(i + 1).rightJustified(c.placeWidth));
            EXPECT_EQ(line.mid(nameAt, 45).trimmed(), QStringLiteral("D%1 - CAR").arg(i + 1));
        }
        EXPECT_EQ(lines.back().mid(c.placeWidth + 1, c.timeWidth),
                  t(c.slowest).format3().rightJustified(c.timeWidth));
    }
    EXPECT_TRUE(timing::classListLines({}).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The event: twelve cars of bump class ES entered in no order (the one without a time first,
// CLARK and HALL on equal PAX times), a car of ESL that sorts right after them, the fastest
// raw time in STS and the fastest PAX time in AS.

struct Car
{
    const char* number;
    const char* cls;
    const char* driver;
    const char* car;
    const char* raw;
    const char* pax;
};

const Car kCars[] = {
    {"1", "ES", "ADAMS", "MIATA", "999.999", "999.999"},
    {"2", "ES", "BAKER", "MIATA", "50.000", "40.000"},
    {"3", "ES", "CLARK", "MR2", "48.000", "38.400"},
    {"4", "ES", "DAVIS", "RX7", "52.500", "42.000"},
    {"5", "ES", "EVANS", "MIATA", "47.250", "37.800"},
    {"6", "ES", "FOX", "CRX", "49.000", "39.200"},
    {"8", "ES", "GRANT", "MIATA", "51.000", "40.800"},
    {"9", "ES", "HALL", "MR2", "46.000", "38.400"},
    {"10", "ES", "IRWIN", "RX7", "53.125", "42.500"},
    {"11", "ES", "  JONES ", " MIATA ", "45.500", "36.400"},
    {"13", "ES", "KINGSLEY-WORTHINGTON-SMYTHE", "MERCEDES-BENZ SLK 320 ROADSTER", "55.000",
     "44.000"},
    {"14", "ES", "LEE", "MIATA", "50.500", "40.400"},
    {"15", "ESL", "MOSS", "MIATA", "49.900", "39.920"},
    {"7", "STS", "RACER ", "CIVIC", "44.100", "37.485"},
    {"99", "AS", "PAXER", " CORVETTE", "46.000", "36.110"},
};

// The ES list: place, time shown (the raw time), driver and car as the line shows them.
const struct
{
    const char* time;
    const char* name;
} kClassES[] = {
    {" 45.500", "JONES - MIATA"},
    {" 47.250", "EVANS - MIATA"},
    {" 48.000", "CLARK - MR2"},
    {" 46.000", "HALL - MR2"},
    {" 49.000", "FOX - CRX"},
    {" 50.000", "BAKER - MIATA"},
    {" 50.500", "LEE - MIATA"},
    {" 51.000", "GRANT - MIATA"},
    {" 52.500", "DAVIS - RX7"},
    {" 53.125", "IRWIN - RX7"},
    {" 55.000", "KINGSLEY-WORTHINGTON-SMYTHE - MERCEDES-BENZ S"},
    {"999.999", "ADAMS - MIATA"},
};

// Driver and car as stored, untrimmed.
const QString kFTD = QStringLiteral(" 44.100 RACER  - CIVIC");
const QString kFPD = QStringLiteral(" 36.110 PAXER -  CORVETTE");

void writeEvent(testkit::ScreenHarness& h, const Car* first, const Car* last)
{
    testkit::EventFixture& e = h.event();
    e.pax({PaxRow(QStringLiteral("AS")), PaxRow(QStringLiteral("ES")),
           PaxRow(QStringLiteral("ESL")), PaxRow(QStringLiteral("STS"))});
    for (const Car* c = first; c != last; ++c)
        e.entry(EntryRow(QLatin1String(c->number), QLatin1String(c->cls), QLatin1String(c->driver),
                         QLatin1String(c->car))
                    .best(QLatin1String(c->raw), QLatin1String(c->pax)));
    e.close();
}

void writeEvent(testkit::ScreenHarness& h)
{
    writeEvent(h, std::begin(kCars), std::end(kCars));
}

void expectClassES(const QStringList& lines)
{
    ASSERT_EQ(lines.size(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i + 1);
        const QString& line = lines[i];
        EXPECT_EQ(line.size(), 70);
        EXPECT_EQ(line.left(3), QString::number(i + 1).rightJustified(2) + QLatin1Char(' '));
        EXPECT_EQ(line.mid(3, 9), QLatin1String(kClassES[i].time) + QStringLiteral("  "));
        EXPECT_EQ(line.mid(12).trimmed(), QLatin1String(kClassES[i].name));
    }
}

class FastestTimesReading : public ::testing::Test
{
protected:
    void open() { store::OpenEventDatabase(h.eventPath()); }
    testkit::ScreenHarness h; // a temporary event file; no screen is opened
};

TEST_F(FastestTimesReading, TwelveCarsOfOneBumpClassByPaxTimeWithTheDaysFastest)
{
    writeEvent(h);
    open();
    const timing::FastestTimesView view = timing::readFastestTimes(QStringLiteral("ES"));
    EXPECT_TRUE(view.hasRows);
    expectClassES(view.classLines);
    EXPECT_EQ(view.ftd, kFTD);
    EXPECT_EQ(view.fpd, kFPD);
}

TEST_F(FastestTimesReading, OnlyRowsWhoseBumpIsExactlyTheClassAsked)
{
    writeEvent(h);
    open();
    const struct
    {
        const char* cls;
        QStringList drivers;
    } cases[] = {
        {"ESL", {QStringLiteral("MOSS")}},
        {"AS", {QStringLiteral("PAXER")}},
        // The seek ignores letter case and trailing blanks, the class itself does not.
        {"es", {}},
        {"ES ", {}},
        {"DS", {}},   // no entries, between two classes
        {"ZZZZ", {}}, // sorts after every class
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        QStringList drivers;
        for (const timing::ClassListRow& row : timing::readClassList(QLatin1String(c.cls)))
            drivers << row.driver;
        EXPECT_EQ(drivers, c.drivers);
    }
}

TEST_F(FastestTimesReading, AnEventWithoutTimesAndAnEmptyOne)
{
    const Car noTimes[] = {
        {"1", "ES", "ADAMS", "MIATA", "999.999", "999.999"},
        {"2", "ES", "BAKER", "MR2", "999.999", "999.999"},
    };
    writeEvent(h, std::begin(noTimes), std::end(noTimes));
    open();
    const timing::FastestTimesView view = timing::readFastestTimes(QStringLiteral("ES"));
    ASSERT_EQ(view.classLines.size(), 2);
    for (const QString& line : view.classLines)
        EXPECT_EQ(line.mid(3, 7), QStringLiteral("999.999")) << line.toStdString();
    EXPECT_EQ(view.ftd, QStringLiteral("999.999 ADAMS - MIATA"));
    EXPECT_EQ(view.fpd, QStringLiteral("999.999 ADAMS - MIATA"));

    store::CloseEventDatabase();
    const timing::FastestTimesView closed = timing::readFastestTimes(QStringLiteral("ES"));
    EXPECT_FALSE(closed.hasRows);
}

TEST_F(FastestTimesReading, NoRowsLeavesTheBoxesAsTheyAre)
{
    h.event().pax(PaxRow(QStringLiteral("ES")));
    h.event().close();
    open();
    const timing::FastestTimesView view = timing::readFastestTimes(QStringLiteral("ES"));
    EXPECT_FALSE(view.hasRows);
    EXPECT_TRUE(view.classLines.isEmpty());
    EXPECT_FALSE(view.ftd);
    EXPECT_FALSE(view.fpd);
}

// ---------------------------------------------------------------------------------------------
// The window.

QStringList listed(const frmFTD& w)
{
    QStringList out;
    for (int i = 0; i < w.lstCurrentClass->count(); ++i)
        out << w.lstCurrentClass->item(i)->text();
    return out;
}

class FastestTimesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeEvent(h);
        timing = &h.open<frmTiming>();
        ASSERT_TRUE(h.loaded());
    }

    // "View Class" as the operator presses it; the window comes up active.
    frmFTD& viewClass()
    {
        timing->cmdViewClass->click();
        testkit::ScreenHarness::processEvents();
        frmFTD* w = timing->fastestTimesWindow();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    static void activate(QWidget* w)
    {
        QApplication::setActiveWindow(w);
        testkit::ScreenHarness::processEvents();
    }
    // The operator types into the class box and clicks "Refresh": the box loses the focus first.
    static void typeClassAndRefresh(frmFTD& w, const QString& typed)
    {
        w.txtDisplayClass->setFocus();
        w.txtDisplayClass->selectAll();
        QTest::keyClicks(w.txtDisplayClass, typed);
        w.cmdRefresh->setFocus(Qt::MouseFocusReason);
        w.cmdRefresh->click();
    }
    QStringList driversListed(const frmFTD& w) const
    {
        QStringList out;
        for (const QString& line : listed(w))
            out << line.mid(12).section(QStringLiteral(" - "), 0, 0);
        return out;
    }

    testkit::ScreenHarness h;
    frmTiming* timing = nullptr;
};

TEST_F(FastestTimesWindow, ViewClassShowsTheCurrentCarsClassInAFixedPitchList)
{
    ASSERT_TRUE(timing->LoadCurrentDriver(QStringLiteral("9"), QStringLiteral("ES")));

    frmFTD& w = viewClass();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Fastest Times"));
    EXPECT_EQ(QApplication::activeWindow(), &w);
    EXPECT_EQ(w.txtDisplayClass->text(), QStringLiteral("ES"));
    expectClassES(listed(w));
    EXPECT_EQ(w.txtFTD->text(), kFTD);
    EXPECT_EQ(w.txtFPD->text(), kFPD);
    EXPECT_EQ(w.cmdRefresh->text(), QStringLiteral("&Refresh"));
    EXPECT_EQ(w.cmdCloseWindow->text(), QStringLiteral("E&xit"));

    const QFontInfo face(w.lstCurrentClass->font());
    EXPECT_TRUE(face.fixedPitch()) << face.family().toStdString();
    const QFontMetrics cells(w.lstCurrentClass->font());
    EXPECT_GE(w.lstCurrentClass->viewport()->width(), cells.horizontalAdvance(listed(w).first()));

    // Pressed again while open: the same window to the front, no second one.
    activate(timing);
    EXPECT_EQ(&viewClass(), &w);
    EXPECT_EQ(QApplication::activeWindow(), &w);
    EXPECT_EQ(timing->findChildren<frmFTD*>().size(), 1);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(FastestTimesWindow, TypedClassesAreUpperCasedBeforeTheRefresh)
{
    ASSERT_TRUE(timing->LoadCurrentDriver(QStringLiteral("7"), QStringLiteral("STS")));
    frmFTD& w = viewClass();
    ASSERT_EQ(driversListed(w), QStringList{QStringLiteral("RACER")});

    const struct
    {
        const char* typed;
        const char* shown;
        int cars;
    } cases[] = {
        {"es", "ES", 12},
        {"esl", "ESL", 1},
        {"ds", "DS", 0},     // no entries
        {"zzzz", "ZZZZ", 0}, // sorts after every class
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeClassAndRefresh(w, QLatin1String(c.typed));
        EXPECT_EQ(w.txtDisplayClass->text(), QLatin1String(c.shown));
        EXPECT_EQ(w.lstCurrentClass->count(), c.cars);
        // The day's fastest stay in view whatever the class.
        EXPECT_EQ(w.txtFTD->text(), kFTD);
        EXPECT_EQ(w.txtFPD->text(), kFPD);
    }
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(FastestTimesWindow, EachActivationFollowsTheCurrentCarAndTheWindowsFocusRefreshes)
{
    ASSERT_TRUE(timing->LoadCurrentDriver(QStringLiteral("9"), QStringLiteral("ES")));
    frmFTD& w = viewClass();
    typeClassAndRefresh(w, QStringLiteral("esl"));
    ASSERT_EQ(driversListed(w), QStringList{QStringLiteral("MOSS")});

    // Back from the timing screen, the typed class gives way to the current car's.
    activate(timing);
    activate(&w);
    EXPECT_EQ(w.txtDisplayClass->text(), QStringLiteral("ES"));
    EXPECT_EQ(w.lstCurrentClass->count(), 12);

    // Another current car, and the window follows it the next time it comes to the front.
    activate(timing);
    ASSERT_TRUE(timing->LoadCurrentDriver(QStringLiteral("99"), QStringLiteral("AS")));
    timing->cmdViewClass->click();
    testkit::ScreenHarness::processEvents();
    EXPECT_EQ(w.txtDisplayClass->text(), QStringLiteral("AS"));
    EXPECT_EQ(driversListed(w), QStringList{QStringLiteral("PAXER")});

    // The window itself taking the focus refreshes without touching the class box (which is
    // upper-cased as the focus leaves it).
    w.txtDisplayClass->setFocus();
    w.txtDisplayClass->selectAll();
    QTest::keyClicks(w.txtDisplayClass, "sts");
    EXPECT_EQ(w.lstCurrentClass->count(), 1);
    w.setFocus();
    EXPECT_EQ(w.txtDisplayClass->text(), QStringLiteral("STS"));
    EXPECT_EQ(driversListed(w), QStringList{QStringLiteral("RACER")});

    // No current car: an empty class and list, the day's fastest still shown.
    activate(timing);
    timing->ClearCurrentDriver();
    activate(&w);
    EXPECT_EQ(w.txtDisplayClass->text(), QString());
    EXPECT_EQ(w.lstCurrentClass->count(), 0);
    EXPECT_EQ(w.txtFTD->text(), kFTD);
    EXPECT_EQ(w.txtFPD->text(), kFPD);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
}

TEST_F(FastestTimesWindow, ExitClosesItAndTheTimingScreenTakesItAlong)
{
    QPointer<frmFTD> first = &viewClass();
    first->cmdCloseWindow->click();
    testkit::ScreenHarness::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(timing->fastestTimesWindow(), nullptr);

    // Opened again: a new window, loaded afresh.
    QPointer<frmFTD> second = &viewClass();
    EXPECT_TRUE(second->isVisible());
    activate(timing);
    timing->cmdExit->click();
    testkit::ScreenHarness::processEvents();
    EXPECT_TRUE(second.isNull() || !second->isVisible());
}

} // namespace
