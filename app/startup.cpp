/*
 * Turns the parsed options into process-wide state, then builds the main menu on top of it and
 * hands its ownership to the caller.
 */
#include "app/startup.h"

#include "app/frmMainMenu.h"
#include "serial/port_map.h"
#include "shell/settings.h"

namespace app {

void applyStartupOptions(const shell::StartupOptions& options)
{
    QString file = options.settingsFile;
    if (file.isEmpty())
        file = qEnvironmentVariable("VANTOR_SETTINGS");
    shell::Settings::useFile(file);

    shell::TimerFormatForRun = options.timerFormat;
    // An empty option leaves that port's mapping alone, so --port2 by itself changes only port 2.
    if (!options.port1.isEmpty())
        serial::setPortDevice(1, options.port1);
    if (!options.port2.isEmpty())
        serial::setPortDevice(2, options.port2);
}

std::unique_ptr<frmMainMenu> startShell(const shell::StartupOptions& options)
{
    // The menu's constructor already reads the settings through Form_Load, so a file chosen later
    // would be missed.
    applyStartupOptions(options);
    auto menu = std::make_unique<frmMainMenu>();
    // After the load, so that it wins over the stored name; before the first activation.
    if (!options.dbPath.isEmpty())
        shell::DbName = options.dbPath;
    menu->centreOnScreen();
    menu->show();
    return menu;
}

} // namespace app
