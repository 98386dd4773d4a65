// Every window of the program wholly on the screen of a club laptop, its taskbar left free, and
// the announcer on a second screen of its own where there is one. The tests run once per screen
// layout (screens/*.json, see CMakeLists.txt): the offscreen platform reads its screens as the
// program starts and gives each an available area as large as the screen itself, so a layout
// gives it screens of the room a taskbar or panel leaves, off the origin where that lies on the
// top or the left.
#include "app/frmMainMenu.h"
#include "app/startup.h"
#include "shell_fixture.h"
#include "timing/frmAnn.h"
#include "timing/frmFTD.h"
#include "timing/frmTiming.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using Key = shell::Settings::Key;
using testkit::EntryRow;

std::string describe(const QRect& r)
{
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(r.width())
        .arg(r.height())
        .arg(r.left())
        .arg(r.top())
        .toStdString();
}

class WindowFit : public ShellTest
{
protected:
    // Every window open, each as the crew opens it: the timing screen (and with it the
    // announcer) from the menu, the fastest times and the audit from the timing screen, then
    // registration, configuration, the PAX editor and the season from the menu.
    void openEverything()
    {
        store(Key::LoadConfigScreen, QStringLiteral("F"));
        h.event().entries({
            EntryRow("12", "ES", "SMITH", "MIATA").best("45.123", "45.123").run("45.123", 0),
            EntryRow("33", "ES", "BROWN", "RX7").best("46.323", "46.323").run("46.323", 1),
            EntryRow("7", "STS", "JONES", "CIVIC"),
        });
        h.event().close();
        shell::StartupOptions options;
        options.settingsFile = settingsPath;
        options.dbPath = h.eventPath();
        menu = app::startShell(options);

        click(menu.get(), "cmdTiming");
        timing = qobject_cast<timing::frmTiming*>(menu->timingScreen());
        ASSERT_NE(timing, nullptr) << dialogs->texts().join('\n').toStdString();
        timing->cmdViewClass->click();
        timing->cmdAuditResults->click();
        click(menu.get(), "cmdRegistration");
        click(menu.get(), "cmdConfig");
        click(menu.get(), "cmdUpdatePax");
        click(menu.get(), "cmdSeason");
        settle();
        windows = {
            {"main menu", menu.get()},
            {"timing screen", timing},
            {"announcer", timing->announcer},
            {"fastest times", timing->fastestTimesWindow()},
            {"audit", menu->auditScreen()},
            {"registration", menu->registrationScreen()},
            {"configuration", menu->configScreen()},
            {"PAX editor", menu->paxEditor()},
            {"season", menu->seasonScreen()},
        };
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            testkit::ScreenHarness::processEvents();
    }

    static void expectWhollyInItsWorkArea(const char* name, const QWidget* w)
    {
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        const QRect area = w->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(w->frameGeometry()))
            << name << ": " << describe(w->frameGeometry()) << " on " << describe(area);
    }

    std::unique_ptr<app::frmMainMenu> menu;
    timing::frmTiming* timing = nullptr;
    std::vector<std::pair<const char*, QWidget*>> windows;
};

TEST_F(WindowFit, EveryWindowLiesWhollyInTheWorkAreaOfItsScreen)
{
    openEverything();
    for (const auto& [name, w] : windows)
        expectWhollyInItsWorkArea(name, w);

    // The two that open maximised come back from it to a size that fits too.
    for (QWidget* w : {static_cast<QWidget*>(timing), menu->registrationScreen()}) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isMaximized()) << w->objectName().toStdString();
        w->showNormal();
    }
    settle();
    expectWhollyInItsWorkArea("timing screen, not maximised", timing);
    expectWhollyInItsWorkArea("registration, not maximised", menu->registrationScreen());
}

TEST_F(WindowFit, TheTimingScreenShowsAllOfItselfMaximisedAndScrollsOnlyWhenSmaller)
{
    openEverything();
    ASSERT_TRUE(timing->isMaximized());
    // All of it in view: the page it scrolls on a smaller screen has nothing to scroll here.
    const auto* page = timing->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);

    // Smaller than its layout, it scrolls rather than keep a size the screen has not.
    timing->showNormal();
    timing->resize(800, 500);
    settle();
    EXPECT_EQ(timing->size(), QSize(800, 500));
    EXPECT_GT(page->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(page->verticalScrollBar()->maximum(), 0);
}

// With start and finish eyes the screen shows the cars on course, its three buttons and a
// notice of the timer, and still needs no scrolling.
TEST_F(WindowFit, TheTimingScreenWithStartAndFinishEyesStillShowsAllOfItself)
{
    store(Key::TimerFormat, QStringLiteral("eye-letter"));
    openEverything();
    ASSERT_TRUE(timing->isMaximized());
    ASSERT_TRUE(timing->fraOnCourse->isVisible());
    timing->comTimer_OnComm(); // nothing waiting: nothing changes
    timing->lblTimerNotice->setText(QStringLiteral("Timer: low battery"));
    timing->lblTimerNotice->show();
    settle();
    expectWhollyInItsWorkArea("timing screen", timing);
    const auto* page = timing->findChild<QScrollArea*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(page->verticalScrollBar()->maximum(), 0);
}

TEST_F(WindowFit, TheAnnouncerTakesASecondScreenOrLiesAtTheLeftOfTheOne)
{
    openEverything();
    const QList<QScreen*> screens = QGuiApplication::screens();
    timing::frmAnn* a = timing->announcer;
    ASSERT_EQ(timing->screen(), screens.first());
    if (screens.size() > 1) {
        EXPECT_EQ(a->screen(), screens.at(1));
        EXPECT_TRUE(a->isMaximized());
    } else {
        EXPECT_FALSE(a->isMaximized());
        EXPECT_EQ(a->frameGeometry().topLeft(), a->screen()->availableGeometry().topLeft());
    }

    // Closed and brought back with its button, it goes where it went first.
    const QRect first = a->frameGeometry();
    a->close();
    timing->cmdUpdateAnnounce->click();
    settle();
    EXPECT_EQ(a->frameGeometry(), first);
    expectWhollyInItsWorkArea("announcer, brought back", a);
}

} // namespace
