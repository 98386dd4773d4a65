#include "app/frmMainMenu.h"

#include "audit/frmAudit.h"
#include "audit/frmUpdatePax.h"
#include "registration/frmEntry.h"
#include "shell/frmConfig.h"
#include "shell/settings.h"
#include "shell/work_area.h"
#include "timing/frmTiming.h"
#include "ui_frmMainMenu.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QFont>

namespace app {

frmMainMenu::frmMainMenu(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmMainMenu>())
{
    ui->setupUi(this);

    QFont heading(QStringLiteral("Liberation Serif"));
    heading.setStyleHint(QFont::Serif);
    heading.setPointSize(20);
    heading.setBold(true);
    ui->lblHeading->setFont(heading);

    connect(ui->cmdRegistration, &QPushButton::clicked, this, &frmMainMenu::cmdRegistration_Click);
    connect(ui->cmdConfig, &QPushButton::clicked, this, &frmMainMenu::cmdConfig_Click);
    connect(ui->cmdUpdatePax, &QPushButton::clicked, this, &frmMainMenu::cmdUpdatePax_Click);
    connect(ui->cmdTiming, &QPushButton::clicked, this, &frmMainMenu::cmdTiming_Click);
    connect(ui->cmdExit, &QPushButton::clicked, this, &frmMainMenu::cmdExit_Click);

    Form_Load();
}

frmMainMenu::~frmMainMenu() = default;

void frmMainMenu::Form_Load()
{
    const shell::Settings settings;
    shell::DbName = settings.dbName().trimmed();
    shell::EventName = settings.eventName().trimmed();
    shell::EventLocation = settings.eventLocation().trimmed();
}

void frmMainMenu::Form_Activate()
{
    const bool show = shell::Settings().showConfigOnLoad();
    const bool first = !firstActivationDone_;
    // Set before showing: the configuration screen takes the activation away and gives it back
    // when it closes, and that return must not open it again.
    firstActivationDone_ = true;
    if (show && first)
        cmdConfig_Click();
}

bool frmMainMenu::event(QEvent* e)
{
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

void frmMainMenu::closeEvent(QCloseEvent* e)
{
    e->accept();
    cmdExit_Click();
}

void frmMainMenu::centreOnScreen()
{
    shell::centreInWorkArea(this, screen());
}

void frmMainMenu::bringToFront(QWidget* screen)
{
    if (screen->isMinimized())
        screen->showNormal();
    screen->show();
    screen->raise();
    screen->activateWindow();
}

void frmMainMenu::showScreen(QWidget* screen, const QWidget* openedFrom)
{
    // A window of its own, owned by the menu so that Exit takes it along.
    screen->setWindowFlag(Qt::Window, true);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    // Wholly on the screen it is opened from, taskbar left free, whatever size it asks for and
    // wherever the window manager would put it; the maximised ones come back to this size.
    shell::centreInWorkArea(screen, (openedFrom ? openedFrom : this)->screen());
    bringToFront(screen);
}

void frmMainMenu::cmdConfig_Click()
{
    if (config_) {
        bringToFront(config_);
        return;
    }
    config_ = new shell::frmConfig(this);
    showScreen(config_);
}

void frmMainMenu::cmdUpdatePax_Click()
{
    if (paxEditor_) {
        bringToFront(paxEditor_);
        return;
    }
    auto* editor = new audit::frmUpdatePax(shell::DbName, this);
    editor->setWindowFlag(Qt::Window, true);
    // The editor has already told the operator why the file could not be opened.
    if (!editor->load()) {
        delete editor;
        return;
    }
    paxEditor_ = editor;
    showScreen(editor);
}

void frmMainMenu::cmdTiming_Click()
{
    if (timing_) {
        bringToFront(timing_);
        return;
    }
    auto* screen = new timing::frmTiming(this);
    screen->setWindowFlag(Qt::Window, true);
    // The screen has already told the operator why the event file could not be opened.
    if (!screen->load()) {
        delete screen;
        return;
    }
    timing_ = screen;
    connect(screen, &timing::frmTiming::addDriverRequested, this,
            &frmMainMenu::showRegistrationModally);
    connect(screen, &timing::frmTiming::auditResultsRequested, this, &frmMainMenu::showAudit);
    showScreen(screen);
    screen->showMaximized();
}

QWidget* frmMainMenu::registration()
{
    if (registration_)
        return registration_;
    auto* screen = new registration::frmEntry(this);
    screen->setWindowFlag(Qt::Window, true);
    // The screen has already told the operator why the event file could not be opened.
    if (!screen->load()) {
        delete screen;
        return nullptr;
    }
    registration_ = screen;
    return screen;
}

void frmMainMenu::cmdRegistration_Click()
{
    const bool wasOpen = registration_;
    QWidget* screen = registration();
    if (!screen)
        return;
    if (wasOpen) {
        bringToFront(screen);
        return;
    }
    showScreen(screen);
    screen->showMaximized();
}

void frmMainMenu::showRegistrationModally()
{
    // An open registration screen is taken as it is; it is shown again to become modal.
    if (registration_)
        registration_->hide();
    QPointer<QWidget> screen = registration();
    if (!screen)
        return;
    screen->setWindowModality(Qt::ApplicationModal);
    showScreen(screen, timing_);
    screen->showMaximized();
    QEventLoop loop;
    connect(screen, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (screen)
        loop.exec();
}

void frmMainMenu::showAudit()
{
    // Beside the timing screen, which stays usable; the audit reads the cursors it opened.
    if (audit_) {
        bringToFront(audit_);
        return;
    }
    audit_ = new audit::frmAudit(this);
    showScreen(audit_, timing_);
}

void frmMainMenu::cmdExit_Click()
{
    // Ends the run at once: the other screens go without their closing steps. They are
    // windows owned by the menu, so deleting them releases what they hold.
    // One exception: the PAX editor writes the grid row the operator has typed but not yet
    // left, which would otherwise be lost without a word.
    if (paxEditor_)
        paxEditor_->close();
    QList<QPointer<QWidget>> screens;
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        if (w->isWindow())
            screens.append(w);
    }
    for (const QPointer<QWidget>& w : screens)
        delete w.data();
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        w->hide();
    emit exitRequested();
    QCoreApplication::quit();
}

} // namespace app
