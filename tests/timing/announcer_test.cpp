// The announcer window: its boxes and how it is shown, its rebuild after the rolls of the run
// order, the gaps and places it shows, its messages, and the time and cones copied to it.
#include "shell/field_box.h"
#include "support/screen_harness.h"
#include "timing/frmAnn.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>

namespace {

using testkit::EntryRow;
using testkit::PaxRow;
using timing::frmAnn;
using timing::frmTiming;

const QString kAppTitle = QStringLiteral("Vantor Timing");

// What a panel shows, in a fixed order.
struct PanelTexts
{
    QString numb, cls, driver, car, best, pax, paxPos, ovrPos, classPos, delta1st, deltaPax,
        deltaFTD;
    QStringList runs, pylons;

    bool operator==(const PanelTexts&) const = default;
};

void PrintTo(const PanelTexts& p, std::ostream* os)
{
    const QStringList all =
        QStringList{p.numb,   p.cls,    p.driver,   p.car,      p.best,     p.pax,
                    p.paxPos, p.ovrPos, p.classPos, p.delta1st, p.deltaPax, p.deltaFTD} +
        p.runs + p.pylons;
    *os << '[' << all.join(QStringLiteral("|")).toStdString() << ']';
}

const QStringList kNoRuns = {"0", "0", "0", "0", "0", "0"};
const QStringList kEmpty6 = {"", "", "", "", "", ""};
const PanelTexts kEmptyPanel{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, kEmpty6, kEmpty6};

PanelTexts shown(const frmAnn::Panel& p)
{
    PanelTexts t{p.carNumb->text(),
                 p.carClass->text(),
                 p.driver->text(),
                 p.car->text(),
                 p.best->text(),
                 p.pax->text(),
                 p.paxPos->text(),
                 p.ovrPos->text(),
                 p.classPos->text(),
                 p.delta1st->text(),
                 p.deltaPax->text(),
                 p.deltaFTD->text(),
                 {},
                 {}};
    for (std::size_t i = 0; i < 6; ++i) {
        t.runs << p.runs[i]->text();
        t.pylons << p.pylons[i]->text();
    }
    return t;
}

class Announcer : public ::testing::Test
{
protected:
    // ES (0.8, group D): 12 leads 33 by 1.2 s. STS (0.85, group E): 7 without a time. NOV
    // (group N) is led on PAX: 21 (an ES car, 50.000 raw, 40.000 PAX) ahead of 22 (an STS car,
    // 48.000 raw, 40.800 PAX).
    void open(bool withEntries = true)
    {
        h.event().pax({PaxRow("ES", "0.8", "D"), PaxRow("STS", "0.85", "E")});
        if (withEntries)
            h.event().entries({
                EntryRow("12", "ES", "SMITH", "MIATA")
                    .inGroup("D")
                    .best("45.123", "36.0984")
                    .run("45.123", 0),
                EntryRow("33", "ES", "BROWN", "RX7")
                    .inGroup("D")
                    .best("46.323", "37.0584")
                    .run("46.323", 0),
                EntryRow("7", "STS", "JONES", "CIVIC").inGroup("E"),
                EntryRow("21", "ES", "ADAMS", "MX5")
                    .bumpTo("NOV")
                    .inGroup("N")
                    .best("50", "40")
                    .run("50", 0),
                EntryRow("22", "STS", "BAKER", "GTI")
                    .bumpTo("NOV")
                    .inGroup("N")
                    .best("48", "40.8")
                    .run("48", 0),
            });
        t = &h.open<frmTiming>();
        ASSERT_TRUE(h.loaded());
        a = t->announcer;
        ASSERT_NE(a, nullptr);
        h.dialogs().clear();
    }

    QStringList fastestRow(const frmAnn::Fastest& f) const
    {
        return {f.numb->text(), f.cls->text(), f.driver->text(), f.car->text(), f.time->text()};
    }

    void expectNoMessages()
    {
        EXPECT_TRUE(h.dialogs().messages().isEmpty())
            << h.dialogs().texts().join(" | ").toStdString();
    }

    testkit::ScreenHarness h;
    frmTiming* t = nullptr;
    frmAnn* a = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The window

TEST_F(Announcer, ShownOnLoadAtTheLeftEdgeWithEveryBoxUnderItsName)
{
    open();
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(a->isWindow());
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Announcer"));
    EXPECT_EQ(a->objectName(), QStringLiteral("frmAnn"));
    // The keys the operator types stay with the timing screen.
    EXPECT_TRUE(a->testAttribute(Qt::WA_ShowWithoutActivating));
    // With one screen, its frame at the top left corner of what the taskbar leaves: none of it
    // off the screen's left edge.
    const QScreen* screen = t->screen() ? t->screen() : QGuiApplication::primaryScreen();
    EXPECT_EQ(a->frameGeometry().topLeft(), screen->availableGeometry().topLeft());

    const struct
    {
        const char* name;
        const char* caption;
    } frames[] = {{"fraPrevious", "Previous Driver"},
                  {"fraCurrent", "Current Driver"},
                  {"Frame1", "Next Driver"},
                  {"frmOverallStandings", "Overall"},
                  {"frmCurrentTime", "Last Run Info"}};
    for (const auto& f : frames) {
        auto* frame = a->findChild<QGroupBox*>(QLatin1String(f.name));
        ASSERT_NE(frame, nullptr) << f.name;
        EXPECT_EQ(frame->title(), QLatin1String(f.caption));
    }

    // Name, then what it shows before the first rebuild.
    QList<std::pair<QString, QString>> boxes;
    for (const char* p : {"Prev", "Curr", "Next"}) {
        const QString pre = QStringLiteral("txt") + QLatin1String(p);
        const bool prev = QLatin1String(p) == QLatin1String("Prev");
        const bool curr = QLatin1String(p) == QLatin1String("Curr");
        boxes << std::pair{pre + "CarNumb", QString()}
              << std::pair{pre + (curr ? "Class" : "CarClass"), QString()}
              << std::pair{pre + "Driver", QString()} << std::pair{pre + "Car", QString()};
        for (int i = 1; i <= 6; ++i)
            boxes << std::pair{pre + "R" + QString::number(i), QString()}
                  << std::pair{pre + "P" + QString::number(i), QString()};
        for (const char* n : {"Best", "Pax", "DeltaPax", "DeltaFTD", "DeltaBest", "DeltaLast"})
            boxes << std::pair{pre + QLatin1String(n), QStringLiteral("999.999")};
        boxes << std::pair{pre + (prev ? "DeltaClass1st" : "Delta1st"), QStringLiteral("999.999")};
        for (const char* n : {"PaxPos", "OvrPos", "ClassPos"})
            boxes << std::pair{pre + QLatin1String(n), QStringLiteral("999")};
    }
    for (const char* row : {"Ftd", "Fpd"})
        for (const char* n : {"Numb", "Class", "Driver", "Car", "Time"})
            boxes << std::pair{QStringLiteral("txt") + QLatin1String(row) + QLatin1String(n),
                               QString()};
    boxes << std::pair{QStringLiteral("txtTimerDisplay"), QString()}
          << std::pair{QStringLiteral("txtPylonCount"), QString()};
    for (const auto& [name, text] : boxes) {
        auto* b = a->findChild<timing::ShownBox*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        EXPECT_EQ(b->text(), text) << name.toStdString();
        EXPECT_EQ(b->isVisible(), !name.endsWith("DeltaBest") && !name.endsWith("DeltaLast"))
            << name.toStdString();
    }
    EXPECT_EQ(a->textBoxes().size(), boxes.size());

    // Large type: names 12 pt, runs 9.75 pt, the fastest times 12 pt bold, the last run 18 pt.
    const struct
    {
        const char* name;
        qreal points;
        bool bold;
    } fonts[] = {{"txtCurrDriver", 12, false},   {"txtNextCarNumb", 12, false},
                 {"txtPrevR3", 9.75, false},     {"txtCurrP6", 9.75, false},
                 {"txtFtdTime", 12, true},       {"txtFpdTime", 12, true},
                 {"txtTimerDisplay", 18, false}, {"txtPylonCount", 18, false}};
    for (const auto& f : fonts) {
        const QFont font = a->findChild<timing::ShownBox*>(QLatin1String(f.name))->font();
        EXPECT_EQ(font.pointSizeF(), f.points) << f.name;
        EXPECT_EQ(font.bold(), f.bold) << f.name;
    }
    EXPECT_EQ(t->cmdUpdateAnnounce->text(), QStringLiteral("Announcer"));
    EXPECT_TRUE(t->fraReports->isAncestorOf(t->cmdUpdateAnnounce));
}

TEST_F(Announcer, ExitClosesItAndTheButtonBringsItToTheFrontWhateverBecameOfIt)
{
    open();
    // Behind the timing screen, minimised, closed: the button shows it and makes it the active
    // window each time.
    const std::function<void()> ways[] = {
        [] {},
        [this] { a->showMinimized(); },
        [this] { a->close(); },
    };
    for (const auto& away : ways) {
        away();
        QApplication::setActiveWindow(t);
        h.processEvents();
        ASSERT_NE(QApplication::activeWindow(), a);
        t->cmdUpdateAnnounce->click();
        h.processEvents();
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(a->isMinimized());
        EXPECT_EQ(QApplication::activeWindow(), a);
    }
    EXPECT_EQ(a->ftd.driver->text(), QStringLiteral("SMITH"));
    t->cmdExit->click();
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(t->isVisible());
    expectNoMessages();
}

// ---------------------------------------------------------------------------------------------
// The rebuild

TEST_F(Announcer, PanelsFollowTheAcceptsAndTheBack)
{
    open();
    t->lstStagedCars->addItems({"33 ES BROWN RX7", "7 STS JONES CIVIC", "22 STS BAKER GTI"});

    const PanelTexts car33Before{"  33",
                                 "ES",
                                 "BROWN",
                                 "RX7",
                                 "46.323",
                                 "37.0584",
                                 " 2",
                                 " 2",
                                 " 2",
                                 "1.200",
                                 "0.960",
                                 "1.200",
                                 {"46.323", "0", "0", "0", "0", "0"},
                                 kNoRuns};
    // 7 has no time yet: its gaps are to 999.999, and it leads its class of one.
    const PanelTexts car7Before{"   7", "STS", "JONES", "CIVIC",   "999.999", "999.999", " 5",
                                " 5",   " 1",  "0.000", "963.901", "954.876", kNoRuns,   kNoRuns};
    t->cmdNextCar->click();
    EXPECT_EQ(shown(a->previous), kEmptyPanel);
    EXPECT_EQ(shown(a->current), car33Before);
    EXPECT_EQ(shown(a->next), car7Before);
    EXPECT_EQ(fastestRow(a->ftd), QStringList({"  12", "ES", "SMITH", "MIATA", "45.123"}));
    EXPECT_EQ(fastestRow(a->fpd), QStringList({"  12", "ES", "SMITH", "MIATA", "36.0984"}));

    // 33 takes the fastest time and the class lead.
    const PanelTexts car33{"  33",
                           "ES",
                           "BROWN",
                           "RX7",
                           "45",
                           "36",
                           " 1",
                           " 1",
                           " 1",
                           "0.000",
                           "0.000",
                           "0.000",
                           {"46.323", "45", "0", "0", "0", "0"},
                           kNoRuns};
    const PanelTexts car7{"   7", "STS", "JONES", "CIVIC",   "999.999", "999.999", " 5",
                          " 5",   " 1",  "0.000", "963.999", "954.999", kNoRuns,   kNoRuns};
    // NOV is led on PAX by 21, whose raw time is 2 s slower than 22's.
    const PanelTexts car22{"  22",
                           "STS",
                           "BAKER",
                           "GTI",
                           "48",
                           "40.8",
                           " 4",
                           " 3",
                           " 2",
                           "-2.000",
                           "4.800",
                           "3.000",
                           {"48", "0", "0", "0", "0", "0"},
                           kNoRuns};
    t->txtInputTime->setText(QStringLiteral("45.000"));
    t->cmdAcceptTime->click();
    EXPECT_EQ(shown(a->previous), car33);
    EXPECT_EQ(shown(a->current), car7);
    EXPECT_EQ(shown(a->next), car22);
    EXPECT_EQ(fastestRow(a->ftd), QStringList({"  33", "ES", "BROWN", "RX7", "45"}));
    EXPECT_EQ(fastestRow(a->fpd), QStringList({"  33", "ES", "BROWN", "RX7", "36"}));

    // A DNF without a time; the staged list is then empty, and so is the Next panel.
    PanelTexts car7Dnf = car7;
    car7Dnf.runs[0] = QStringLiteral("999.999");
    car7Dnf.pylons[0] = QStringLiteral("99");
    t->cmdDNF->click();
    EXPECT_EQ(shown(a->previous), car7Dnf);
    EXPECT_EQ(shown(a->current), car22);
    EXPECT_EQ(shown(a->next), kEmptyPanel);

    // Back: 22 returns to the staged list, 7 is current again, 33 is the car before it.
    t->cmdRollBack->click();
    EXPECT_EQ(shown(a->previous), car33);
    EXPECT_EQ(shown(a->current), car7Dnf);
    EXPECT_EQ(shown(a->next), car22);
    expectNoMessages();
}

TEST_F(Announcer, FreshEventHasNoFastestTimesYet)
{
    h.event().pax({PaxRow("ES", "0.8", "D")}).entries({EntryRow("12", "ES", "SMITH", "MIATA")});
    t = &h.open<frmTiming>();
    a = t->announcer;
    t->lstStagedCars->addItem(QStringLiteral("12 ES SMITH MIATA"));
    t->cmdNextCar->click();
    EXPECT_EQ(fastestRow(a->ftd), QStringList({"", " ", "No FTD Yet", " ", "999.999"}));
    EXPECT_EQ(fastestRow(a->fpd), QStringList({"", " ", "No Fastest Pax Yet", " ", "999.999"}));
    EXPECT_EQ(shown(a->current).deltaFTD, QStringLiteral("0.000"));
    expectNoMessages();
}

// No current car, no last car, nothing staged: the Current panel shows no car, its gaps are the
// fastest times themselves and its gap to the first of the class that of the index's first row.
TEST_F(Announcer, NoCurrentCarAndNothingStaged)
{
    open();
    t->cmdUpdateAnnounce->click();
    EXPECT_EQ(shown(a->previous), kEmptyPanel);
    EXPECT_EQ(shown(a->next), kEmptyPanel);
    EXPECT_EQ(shown(a->current), (PanelTexts{"", "", "", "", "", "", " 0", " 0", " 1", "-45.123",
                                             "36.098", "45.123", kEmpty6, kEmpty6}));
    expectNoMessages();
}

TEST_F(Announcer, EmptyTableFailsNothing)
{
    open(false);
    t->cmdUpdateAnnounce->click();
    // The leader's seek runs past the end of an empty index; nothing else can be looked up.
    ASSERT_EQ(h.dialogs().texts(), QStringList({"No cars in this class"}));
    EXPECT_EQ(h.dialogs().messages().first().title, kAppTitle);
    EXPECT_EQ(fastestRow(a->ftd), QStringList({"", " ", "No FTD Yet", " ", ""}));
    EXPECT_EQ(fastestRow(a->fpd), QStringList({"", " ", "No Fastest Pax Yet", " ", ""}));
    EXPECT_EQ(shown(a->current), (PanelTexts{"", "", "", "", "", "", " 0", " 0", " 0", "", "0.000",
                                             "0.000", kEmpty6, kEmpty6}));
    EXPECT_EQ(shown(a->next), kEmptyPanel);
}

// A panel whose seek runs past the end of the index tells it and stays empty; a car that is no
// longer registered gives the next one in car number order without a word.
TEST_F(Announcer, PanelSeeksPastTheEndAreToldAndLeaveThePanelEmpty)
{
    open();
    const struct
    {
        const char* lastNumb;
        const char* lastClass;
        const char* staged;
        QStringList messages;
        const char* previous; // car number shown, "" for an empty panel
        const char* next;
    } cases[] = {
        {"9999",
         "ES",
         "12 ES SMITH MIATA",
         {"Error - previous driver no found in list"},
         "",
         "  12"},
        {"  33", "ES", "9999 ES NOBODY", {"Error - previous driver not found in list"}, "  33", ""},
        {"  13", "ES", "8 ES GONE", {}, "  21", "  12"},
        {"  12",
         "ES",
         "12345 ES TOO LONG",
         {"Error - previous driver not found in list"},
         "  12",
         ""},
        {"9999",
         "ZZ",
         "99 ZZ NOBODY",
         {"Error - previous driver no found in list", "Error - previous driver not found in list"},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staged);
        h.dialogs().clear();
        t->txtLastCarnumb->setText(QLatin1String(c.lastNumb));
        t->txtLastClass->setText(QLatin1String(c.lastClass));
        t->lstStagedCars->clear();
        t->lstStagedCars->addItem(QLatin1String(c.staged));
        t->cmdUpdateAnnounce->click();
        EXPECT_EQ(h.dialogs().texts(), c.messages);
        for (const auto& m : h.dialogs().messages())
            EXPECT_EQ(m.title, kAppTitle);
        EXPECT_EQ(a->previous.carNumb->text(), QLatin1String(c.previous));
        EXPECT_EQ(a->next.carNumb->text(), QLatin1String(c.next));
        if (!*c.previous) {
            EXPECT_EQ(shown(a->previous), kEmptyPanel);
        }
        if (!*c.next) {
            EXPECT_EQ(shown(a->next), kEmptyPanel);
        }
        // The other panels are whole.
        EXPECT_EQ(a->current.deltaFTD->text(), QStringLiteral("45.123"));
    }
}

TEST_F(Announcer, FirstCarMovedToTheStagedListRefreshesIt)
{
    open();
    const auto stageByNumber = [&](const char* number) {
        t->txtStagedCarnumb->setText(QLatin1String(number));
        t->txtStagedCarnumb_Enter();
        t->cmdMoveStagedCarToList->click();
    };
    stageByNumber("12");
    EXPECT_EQ(a->next.carNumb->text(), QStringLiteral("  12"));
    // A second car is not the next one: no rebuild (the timer box keeps its time).
    a->txtTimerDisplay->setText(QStringLiteral("45.123"));
    stageByNumber("33");
    EXPECT_EQ(a->txtTimerDisplay->text(), QStringLiteral("45.123"));
    EXPECT_EQ(a->next.carNumb->text(), QStringLiteral("  12"));
    // With one item on the list, an empty stage box refreshes all the same.
    delete t->lstStagedCars->takeItem(1);
    t->cmdMoveStagedCarToList->click();
    EXPECT_EQ(a->txtTimerDisplay->text(), QString());
    EXPECT_EQ(t->lstStagedCars->count(), 1);
    expectNoMessages();
}

// ---------------------------------------------------------------------------------------------
// The time and the cones

TEST_F(Announcer, TimerAndConeKeysWriteTheLastRunInfo)
{
    open();
    h.port1()->feed(QString(QChar(0x80)) + QStringLiteral("321540\r\n"));
    EXPECT_EQ(a->txtTimerDisplay->text(), QStringLiteral("45.123"));
    EXPECT_EQ(a->txtTimerDisplay->text(), t->txtInputTime->text());

    const struct
    {
        const char* before; // the cone box before the key
        int key;
        const char* shown; // the announcer's cone box after it
    } keys[] = {
        {"", '+', "1"}, {"1", '+', "2"}, {"2", '-', "1"},
        {"1", '-', ""}, {"", '*', "99"}, {"99", '+', "x"}, // passes on at once: nothing is copied
        {"7", '/', ""}, {"3", '5', "3"}, // a key that passes on: the text before it
    };
    for (const auto& k : keys) {
        t->txtInputPylons->setText(QLatin1String(k.before));
        a->txtPylonCount->setText(QStringLiteral("x"));
        t->HandleKeyPress(k.key);
        EXPECT_EQ(a->txtPylonCount->text(), QLatin1String(k.shown))
            << k.before << " " << char(k.key);
    }

    t->cmdUpdateAnnounce->click();
    EXPECT_EQ(a->txtTimerDisplay->text(), QString());
    EXPECT_EQ(a->txtPylonCount->text(), QString());
    // Only the next time fills the box again; the input box keeps its time.
    EXPECT_EQ(t->txtInputTime->text(), QStringLiteral("45.123"));
}

} // namespace
