#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class frmConfig;
}

namespace shell {

// The configuration screen: shows the start-up settings and saves them. It loads when
// made and lives until Save or Cancel (or its window is closed); callers give it
// Qt::WA_DeleteOnClose.
class frmConfig : public QWidget
{
    Q_OBJECT

public:
    explicit frmConfig(QWidget* parent = nullptr);
    ~frmConfig() override;

    // The handler steps, callable as a button press would run them.
    void Form_Load();
    void cmdSaveConfig_Click();
    void cmdCancel_Click();
    void cmdGetDbName_Click();
    void cmdSelectPrinter_Click();

    // Filters of the database file dialog: our event files first, then all files.
    static QStringList databaseFileFilters();
    // Where the database file dialog starts: the folder of `currentPath` if it names an
    // existing folder (the default event file's folder is made for it), else the operator's
    // home folder.
    static QString databaseStartFolder(const QString& currentPath);

private:
    // Save's check of the database name: an existing file must open as an event file; a name
    // that does not exist yet is made a new event file when the operator agrees. False: the
    // operator has been told why (or said no), and nothing may be written.
    bool readyEventFile(const QString& path);

    std::unique_ptr<Ui::frmConfig> ui;
};

} // namespace shell
