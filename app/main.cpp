#include "app/frmMainMenu.h"
#include "app/startup.h"
#include "shell/command_line.h"
#include "shell/settings.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

int main(int argc, char** argv)
{
    // Help needs no display: answer it before the GUI starts.
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments << QString::fromLocal8Bit(argv[i]);
    if (shell::asksForHelp(rawArguments)) {
        const shell::CommandLine help =
            shell::parseCommandLine({rawArguments.value(0), QStringLiteral("--help")});
        std::fputs(qPrintable(help.message), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(shell::Settings::applicationName());
    QApplication::setOrganizationName(shell::Settings::organizationName());
    // The installed desktop entry and icon, so the window is shown as the menu shows it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantorscoring.VantorScoring"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vantor-scoring")));

    // QApplication has taken its own options (-platform, ...) out of the list by now.
    const shell::CommandLine commandLine = shell::parseCommandLine(QApplication::arguments());
    if (commandLine.action != shell::CommandLine::Action::Run) {
        std::fprintf(stderr, "vantor-scoring: %s\nTry 'vantor-scoring --help'.\n",
                     qPrintable(commandLine.message));
        return 2;
    }

    const std::unique_ptr<app::frmMainMenu> menu = app::startShell(commandLine.options);
    return application.exec();
}
