#pragma once

#include "shell/frmConfig.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace Ui {
class frmMainMenu;
}

namespace app {

// The start screen. It loads when made (reads the settings into memory) and stays for the
// whole run; each activation may open the configuration screen, at most once per run. Its
// buttons open the other screens side by side without blocking.
class frmMainMenu : public QWidget
{
    Q_OBJECT

public:
    explicit frmMainMenu(QWidget* parent = nullptr);
    ~frmMainMenu() override;

    // The handler steps, callable as the screen's events would run them.
    void Form_Load();
    void Form_Activate();
    void cmdRegistration_Click();
    void cmdConfig_Click();
    void cmdUpdatePax_Click();
    void cmdTiming_Click();
    void cmdExit_Click();

    // The screens this menu has open (null when closed).
    shell::frmConfig* configScreen() const { return config_; }
    QWidget* paxEditor() const { return paxEditor_; }
    QWidget* timingScreen() const { return timing_; }
    QWidget* registrationScreen() const { return registration_; }
    QWidget* auditScreen() const { return audit_; }
    bool firstActivationDone() const { return firstActivationDone_; }

    // Places the window in the middle of its screen.
    void centreOnScreen();

signals:
    // Exit was pressed: every screen is gone and the run ends.
    void exitRequested();

protected:
    bool event(QEvent* e) override;
    // Closing the menu's window ends the run like Exit: no screen stays without its menu.
    void closeEvent(QCloseEvent* e) override;

private:
    // Shows `screen` as a window of its own that is deleted when it closes, on the screen of the
    // window it is opened from (the menu when null).
    void showScreen(QWidget* screen, const QWidget* openedFrom = nullptr);
    // Brings an open screen to the front.
    static void bringToFront(QWidget* screen);
    // The registration screen, loaded anew unless it is open; null when it cannot be opened.
    QWidget* registration();
    // The registration screen over every other window; returns when it has been closed.
    void showRegistrationModally();
    // The results audit, asked for by the timing screen's "Audit Results".
    void showAudit();

    std::unique_ptr<Ui::frmMainMenu> ui;
    QPointer<shell::frmConfig> config_;
    QPointer<QWidget> paxEditor_;
    QPointer<QWidget> timing_;
    QPointer<QWidget> registration_;
    QPointer<QWidget> audit_;
    bool firstActivationDone_ = false;
};

} // namespace app
