#pragma once

#include "shell/command_line.h"

#include <memory>

namespace app {

class frmMainMenu;

// Applies what must be in place before the main menu loads: the settings file (--settings,
// else the environment variable VANTOR_SETTINGS, else the per-user store) and the serial
// devices of --port1/--port2.
void applyStartupOptions(const shell::StartupOptions& options);

// Starts the run: applies the options, loads the main menu (which reads the settings), puts
// --db into the in-memory DbName only (nothing is stored), and shows the menu centred.
std::unique_ptr<frmMainMenu> startShell(const shell::StartupOptions& options);

} // namespace app
