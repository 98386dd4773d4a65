// The registration screen as the main menu opens it: from "Registration", and modally from the
// timing screen's "Add Driver", after which the timing screen stages the new car.
#include "app/frmMainMenu.h"
#include "registration/frmEntry.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "store/event_handles.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using registration::frmEntry;
using testkit::EntryRow;
using testkit::PaxRow;

// Each test builds a real main menu over an event with one entry and drives it by clicking its
// buttons. The fixture writes the event and then the settings, so both are in place before a test
// creates its menu. From there the screens are reached through the menu, and results are read from
// their list boxes, window state and the shared store handles.
class RegistrationFromTheMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Car 5 is the one entry at the start, so the tests expect a list count of 1, or 2 once a
        // car has been added.
        h.event().pax({PaxRow("ES", "0.8", "D")}).entries({EntryRow("5", "ES", "JONES", "RX7")});
        h.event().close();
        shell::Settings settings;
        settings.setDbName(h.eventPath());
        settings.setLoadConfigScreen(false);
        // A fatal failure here keeps the test body from running, so no menu is opened without
        // stored settings.
        ASSERT_TRUE(settings.sync());
    }

    // As a fixture member, this outlives the menu, which is local to each test body.
    testkit::ScreenHarness h;
};

TEST_F(RegistrationFromTheMenu, OpensMaximisedAndOnceAtATime)
{
    app::frmMainMenu menu;
    menu.show();
    menu.findChild<QPushButton*>(QStringLiteral("cmdRegistration"))->click();
    // QPointer turns null when the widget is destroyed, which lets the test see that Exit deleted
    // the screen and did not just hide it.
    QPointer<QWidget> screen = menu.registrationScreen();
    ASSERT_FALSE(screen.isNull()) << h.dialogs().texts().join('|').toStdString();
    auto* entry = qobject_cast<frmEntry*>(screen.data());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isWindow());
    EXPECT_TRUE(entry->isMaximized());
    EXPECT_FALSE(entry->isModal());
    EXPECT_EQ(entry->lstCurrentEntries->count(), 1);

    // A second press while the screen is open must give back the same window.
    menu.findChild<QPushButton*>(QStringLiteral("cmdRegistration"))->click();
    EXPECT_EQ(menu.registrationScreen(), screen.data());
    entry->cmdExit->click();
    testkit::ScreenHarness::processEvents();
    EXPECT_TRUE(screen.isNull()) << "Exit closes the screen";
    EXPECT_NE(store::rsEntries, nullptr) << "the event file stays open";
}

TEST_F(RegistrationFromTheMenu, AddDriverEntersACarThatTheTimingScreenThenStagesByNumber)
{
    app::frmMainMenu menu;
    menu.show();
    menu.findChild<QPushButton*>(QStringLiteral("cmdTiming"))->click();
    auto* timing = qobject_cast<timing::frmTiming*>(menu.timingScreen());
    ASSERT_NE(timing, nullptr);
    ASSERT_EQ(timing->lstDrivers->count(), 1);

    // While the registration screen is up (the press does not return until it closes), the
    // operator enters car 77 and leaves with Exit.
    bool wasModal = false;
    // The timer must be queued before the click on Add Driver: that click blocks, and its nested
    // event loop is what runs this lambda.
    QTimer::singleShot(0, &menu, [&] {
        auto* entry = qobject_cast<frmEntry*>(menu.registrationScreen());
        ASSERT_NE(entry, nullptr);
        // Keyboard focus only reaches widgets of the active window, so the setFocus calls below
        // depend on this.
        QApplication::setActiveWindow(entry);
        wasModal = entry->isModal() && entry->isVisible();
        entry->cmdClearEntry->click();
        for (auto [box, text] : {std::pair{entry->txtInpCar, "77"},
                                 {entry->txtInpClass, "es"},
                                 {entry->txtInpDriver, "new driver"},
                                 {entry->txtInpCarDesc, "miata"}}) {
            // Moving the focus also takes it from the box before, as when an operator goes from
            // field to field.
            box->setFocus();
            QTest::keyClicks(box, QString::fromLatin1(text));
        }
        entry->cmdAddEntry->click();
        entry->cmdExit->click();
    });
    timing->cmdAddDriver->click();

    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(testkit::noMessageShown(h.dialogs()));
    EXPECT_EQ(menu.registrationScreen(), nullptr);
    ASSERT_EQ(timing->lstDrivers->count(), 2) << "the driver list is reloaded";
    // The typed lower-case text comes back in capitals, and 77 is padded to four places. Car 5
    // holds row 0.
    EXPECT_TRUE(timing->lstDrivers->item(1)->text().startsWith(
        QStringLiteral("  77 ES   NEW DRIVER - MIATA")));
    EXPECT_EQ(timing->focusWidget(), timing->txtStagedCarnumb);

    timing->txtStagedCarnumb->setText(QStringLiteral("77"));
    // Setting the text from code sends no Enter key, so the handler is called directly.
    timing->txtStagedCarnumb_Enter();
    EXPECT_EQ(timing->txtStagedDriver->text(), "NEW DRIVER");
    timing->cmdMoveStagedCarToList->click();
    ASSERT_EQ(timing->lstStagedCars->count(), 1);
    EXPECT_EQ(timing->lstStagedCars->item(0)->text(), "77 ES NEW DRIVER MIATA");
    menu.findChild<QPushButton*>(QStringLiteral("cmdExit"))->click();
}

TEST_F(RegistrationFromTheMenu, AddDriverTakesAnOpenRegistrationScreenAsItIs)
{
    app::frmMainMenu menu;
    menu.show();
    menu.findChild<QPushButton*>(QStringLiteral("cmdRegistration"))->click();
    QPointer<QWidget> open = menu.registrationScreen();
    ASSERT_FALSE(open.isNull());
    // This text is never added as an entry; it marks the window, so finding it later shows that
    // the screen was neither rebuilt nor cleared.
    static_cast<frmEntry*>(open.data())->txtInpDriver->setText(QStringLiteral("HALF TYPED"));
    menu.findChild<QPushButton*>(QStringLiteral("cmdTiming"))->click();
    auto* timing = qobject_cast<timing::frmTiming*>(menu.timingScreen());
    ASSERT_NE(timing, nullptr);

    QString driver;
    bool modal = false;
    QTimer::singleShot(0, &menu, [&] {
        auto* entry = qobject_cast<frmEntry*>(menu.registrationScreen());
        ASSERT_EQ(entry, open.data());
        // The screen was opened from the menu as non-modal, and the same object must now be modal.
        modal = entry->isModal() && entry->isVisible();
        driver = entry->txtInpDriver->text();
        entry->cmdExit->click();
    });
    timing->cmdAddDriver->click();
    EXPECT_TRUE(modal);
    EXPECT_EQ(driver, "HALF TYPED");
    EXPECT_TRUE(open.isNull());
    // Still only car 5, since the half-typed driver was left without pressing Add.
    EXPECT_EQ(timing->lstDrivers->count(), 1);
    menu.findChild<QPushButton*>(QStringLiteral("cmdExit"))->click();
}

} // namespace
