#include "shell/frmConfig.h"

#include "shell/dialogs.h"
#include "shell/settings.h"
#include "ui_frmConfig.h"

#include <QDir>
#include <QFileInfo>

namespace shell {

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
}

void frmConfig::cmdSaveConfig_Click()
{
    // Stored as typed: nothing is checked or trimmed.
    const QString dbName = ui->txtDbName->text();
    const QString eventName = ui->txtEventName->text();
    const QString eventLocation = ui->txtEventLocation->text();
    const QString extDrive = ui->txtThumbDrive->text();

    Settings settings;
    settings.setDbName(dbName);
    settings.setEventName(eventName);
    settings.setEventLocation(eventLocation);
    settings.setExtDrive(extDrive);
    settings.setLoadConfigScreen(ui->chkLoadConfigForm->isChecked());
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
    const std::optional<QString> chosen = dialogs().openFile(
        QStringLiteral("Open"), databaseFileFilters(), databaseStartFolder(ui->txtDbName->text()));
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
