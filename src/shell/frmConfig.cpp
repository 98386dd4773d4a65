#include "shell/frmConfig.h"

#include "serial/timer_formats/timer_format.h"
#include "shell/dialogs.h"
#include "shell/settings.h"
#include "store/event_database.h"
#include "store/event_file.h"
#include "store/file_error.h"
#include "ui_frmConfig.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace shell {

namespace {

QString title()
{
    return QStringLiteral("Configuration");
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// What a new event file starts from: the classes and permanent numbers of the event file in
// use, or the class list shipped with the program when there is no event file to read.
struct NewEventStart
{
    QString from; // the event file read; empty for the shipped class list
    std::vector<store::PaxRow> classes;
    std::vector<store::HistoryRow> history;
};

// Throws store::FileError when the shipped class list is needed and cannot be read.
NewEventStart newEventStart(const QString& inUse)
{
    NewEventStart start;
    if (!inUse.trimmed().isEmpty() && QFileInfo::exists(inUse)) {
        try {
            const std::unique_ptr<store::EventDatabase> db = store::EventDatabase::open(inUse);
            start.classes = store::readPaxRows(*db);
            start.history = store::readHistoryRows(*db);
            start.from = inUse;
            return start;
        } catch (const store::DbError&) {
            // Not readable as an event: the shipped classes stand in, and the question says so.
            start = {};
        }
    }
    start.classes = store::readPaxCsv(store::defaultPaxCsv());
    return start;
}

} // namespace

frmConfig::frmConfig(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::frmConfig>())
{
    ui->setupUi(this);

    QFont notice = ui->lblPrinterNotice->font();
    notice.setBold(true);
    notice.setPointSizeF(notice.pointSizeF() * 1.5);
    ui->lblPrinterNotice->setFont(notice);

    connect(ui->cmdSaveConfig, &QPushButton::clicked, this, &frmConfig::cmdSaveConfig_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmConfig::cmdCancel_Click);
    connect(ui->cmdGetDbName, &QPushButton::clicked, this, &frmConfig::cmdGetDbName_Click);
    connect(ui->cmdSelectPrinter, &QPushButton::clicked, this, &frmConfig::cmdSelectPrinter_Click);

    Form_Load();
}

frmConfig::~frmConfig() = default;

void frmConfig::Form_Load()
{
    const Settings settings;
    const QString dbName = settings.dbName();
    const QString eventName = settings.eventName();
    const QString eventLocation = settings.eventLocation();
    const QString extDrive = settings.extDrive();

    // The in-memory copies take the values as stored; DbName keeps what the main menu (or the
    // command line) put there.
    EventName = eventName;
    EventLocation = eventLocation;
    ExtDrive = extDrive;

    ui->chkLoadConfigForm->setChecked(settings.showConfigOnLoad());

    ui->txtDbName->setText(dbName.trimmed());
    ui->txtEventName->setText(eventName.trimmed());
    ui->txtEventLocation->setText(eventLocation.trimmed());
    ui->txtThumbDrive->setText(extDrive.trimmed());

    ui->cboTimerFormat->clear();
    ui->cboTimerFormat->addItems(serial::timerFormatNames());
    // A name no format has (a hand-edited file) shows the default, which Save then stores.
    ui->cboTimerFormat->setCurrentIndex(
        std::max(0, int(serial::timerFormatNames().indexOf(settings.timerFormat().trimmed()))));
    ui->txtMinRunTime->setText(settings.minRunTime().trimmed());
    ui->txtLiveListen->setText(settings.liveListen().trimmed());
}

void frmConfig::cmdSaveConfig_Click()
{
    // Stored as typed: nothing is trimmed, and only the event file is checked.
    const QString dbName = ui->txtDbName->text();
    const QString eventName = ui->txtEventName->text();
    const QString eventLocation = ui->txtEventLocation->text();
    const QString extDrive = ui->txtThumbDrive->text();
    if (const QString fault = minRunTimeFault(ui->txtMinRunTime->text()); !fault.isEmpty()) {
        msgBox(fault, title(), Dialogs::Icon::Warning);
        ui->txtMinRunTime->setFocus();
        return;
    }
    if (const QString fault = liveListenFault(ui->txtLiveListen->text()); !fault.isEmpty()) {
        msgBox(fault, title(), Dialogs::Icon::Warning);
        ui->txtLiveListen->setFocus();
        return;
    }
    if (!readyEventFile(dbName))
        return;

    Settings settings;
    settings.setDbName(dbName);
    settings.setEventName(eventName);
    settings.setEventLocation(eventLocation);
    settings.setExtDrive(extDrive);
    settings.setLoadConfigScreen(ui->chkLoadConfigForm->isChecked());
    settings.setTimerFormat(ui->cboTimerFormat->currentText());
    settings.setMinRunTime(ui->txtMinRunTime->text().trimmed());
    settings.setLiveListen(ui->txtLiveListen->text().trimmed());
    if (!settings.sync()) {
        // The values still hold for this run; the operator must know they were not kept.
        msgBox(QStringLiteral("The settings could not be saved to %1. They apply until the "
                              "program ends.")
                   .arg(settings.fileName()),
               QStringLiteral("Configuration"), Dialogs::Icon::Warning);
    }

    DbName = dbName;
    EventName = eventName;
    EventLocation = eventLocation;
    ExtDrive = extDrive;

    close();
}

bool frmConfig::readyEventFile(const QString& path)
{
    // An empty name is stored as it is; the screens that open the file say what is missing.
    if (path.trimmed().isEmpty())
        return true;
    // An event on a server is made there with `vantor new-event` or `vantor copy-event`; this
    // screen only checks that it opens.
    if (store::isServerEvent(path)) {
        try {
            openEventFile(path);
            return true;
        } catch (const store::DbError& e) {
            msgBox(e.message() + QStringLiteral(" An event is made on a server with vantor "
                                                "new-event or vantor copy-event."),
                   title(), Dialogs::Icon::Warning);
            return false;
        }
    }
    if (QFileInfo::exists(path)) {
        try {
            openEventFile(path);
            return true;
        } catch (const store::DbError& e) {
            msgBox(e.message(), title(), Dialogs::Icon::Warning);
            return false;
        }
    }

    NewEventStart start;
    try {
        start = newEventStart(DbName);
    } catch (const store::FileError& e) {
        msgBox(e.message(), title(), Dialogs::Icon::Warning);
        return false;
    }
    const QString question =
        start.from.isEmpty()
            ? QStringLiteral("There is no event file \"%1\". Make a new event file there, with "
                             "the classes shipped with the program?")
                  .arg(shownPath(path))
            : QStringLiteral("There is no event file \"%1\". Make a new event file there, with "
                             "the classes of \"%2\"?")
                  .arg(shownPath(path), shownPath(start.from));
    if (dialogs().message(question, title(), Dialogs::Buttons::YesNo, Dialogs::Icon::Question) !=
        Dialogs::Answer::Yes)
        return false;
    // Asked only when there are numbers to copy, and it says how many.
    if (!start.history.empty()) {
        const QString copy =
            start.history.size() == 1
                ? QStringLiteral("Copy the permanent number of \"%1\" into the new event file?")
                      .arg(shownPath(start.from))
                : QStringLiteral("Copy the %1 permanent numbers of \"%2\" into the new event file?")
                      .arg(start.history.size())
                      .arg(shownPath(start.from));
        if (dialogs().message(copy, title(), Dialogs::Buttons::YesNo, Dialogs::Icon::Question) !=
            Dialogs::Answer::Yes)
            start.history.clear();
    }

    Settings::makeDefaultFolder(Settings::Key::DbName, path);
    try {
        store::newEventFile(path, start.classes, false, start.history);
    } catch (const store::FileError& e) {
        msgBox(e.message(), title(), Dialogs::Icon::Warning);
        return false;
    } catch (const store::DbError& e) {
        msgBox(e.message(), title(), Dialogs::Icon::Warning);
        return false;
    }
    return true;
}

void frmConfig::cmdCancel_Click()
{
    close();
}

QStringList frmConfig::databaseFileFilters()
{
    return {QStringLiteral("Event Files (*.db *.sqlite)"), QStringLiteral("All Files (*)")};
}

QString frmConfig::databaseStartFolder(const QString& currentPath)
{
    const QString path = currentPath.trimmed();
    // The default event file's folder is the program's own, made on first use: on a first run
    // the dialog opens where the event file goes rather than at home.
    Settings::makeDefaultFolder(Settings::Key::DbName, path);
    // A bare name such as "C:\VantorScoring\DI97.MDB" names no folder here.
    if (path.contains(QLatin1Char('/'))) {
        const QFileInfo folder(QFileInfo(path).absolutePath());
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    return QDir::homePath();
}

void frmConfig::cmdGetDbName_Click()
{
    // An existing event file, or the name of a new one that Save then offers to make.
    const std::optional<QString> chosen =
        dialogs().openOrNewFile(QStringLiteral("Event File"), databaseFileFilters(),
                                databaseStartFolder(ui->txtDbName->text()), QStringLiteral("db"));
    // A cancelled dialog keeps the previous name.
    if (chosen)
        ui->txtDbName->setText(*chosen);
}

void frmConfig::cmdSelectPrinter_Click()
{
    msgBox(QStringLiteral("Printer Selection not available - default printer is used"),
           QStringLiteral("Print Selection"));
}

} // namespace shell
