#pragma once

#include <QString>
#include <QStringList>

namespace shell {

// What the command line asks of this run.
struct StartupOptions
{
    QString dbPath;       // --db: event file for this run only (absolute), empty: the setting
    QString port1;        // --port1: device of serial port 1, empty: the usual choice
    QString port2;        // --port2: device of serial port 2
    QString settingsFile; // --settings: settings file instead of the per-user store
    QString timerFormat;  // --timer-format: the timer format for this run only, empty: the setting
};

struct CommandLine
{
    enum class Action { Run, Help, Error };
    Action action = Action::Run;
    StartupOptions options;
    QString message; // the help text (Help) or what is wrong (Error)
};

// Reads the program's arguments (arguments[0] is the program). Never exits the process.
CommandLine parseCommandLine(const QStringList& arguments);

// True when the arguments ask for help (-h, -?, --help), so that main can answer before it
// needs a display.
bool asksForHelp(const QStringList& arguments);

} // namespace shell
