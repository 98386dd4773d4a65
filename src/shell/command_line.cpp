/*
 * Turns the argument list into a CommandLine that tells the caller to run, show help or report an
 * error; nothing is printed here. parseCommandLine checks in a fixed order: syntax, help, stray
 * arguments, then the value of each option, and the first problem found ends it. asksForHelp is a
 * separate scan of the raw arguments that needs no parser.
 */
#include "shell/command_line.h"

#include "serial/timer_formats/timer_format.h"
#include "shell/settings.h"
#include "store/event_database.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace shell {

namespace {

// What the help tells after the options; the manual page is made from the whole text.
const char* const kHelpMore =
    "\n"
    "Environment:\n"
    "  VANTOR_SETTINGS\n"
    "      The settings file, when --settings is not given.\n"
    "  VANTOR_PORT1, VANTOR_PORT2\n"
    "      The devices of port 1 and port 2, when --port1 and --port2 are not given\n"
    "      (otherwise the machine's first two serial ports, such as /dev/ttyS0 and\n"
    "      /dev/ttyS1).\n"
    "  VANTOR_PDF_DIR\n"
    "      Where printed documents go as PDF files when the system has no printer\n"
    "      (default: \"Vantor Scoring\" in the documents folder).\n"
    "\n"
    "Files:\n"
    "  ~/.config/VantorScoring/VantorScoring.ini\n"
    "      The settings (section [StartUp]): event file, event name and location, the\n"
    "      folder of the result files, the timer format and the minimum run time.\n"
    "  ~/Documents/Vantor Scoring/\n"
    "      The event file, its backups and the result files, unless the settings name\n"
    "      other places.\n"
    "  /usr/share/vantor-scoring/pax_classes.csv\n"
    "      The class table a new event file starts with when no event file is open\n"
    "      (when run from the build tree: data/pax_classes.csv of the source tree).\n"
    "  /usr/share/vantor-scoring/qvx.gif\n"
    "      The logo the results page byclass.htm shows: copy it beside the page.\n"
    "\n"
    "Serial ports:\n"
    "Port 1 carries the finish timer and the big display, port 2 the log printer. The\n"
    "account that runs the program must be in the group \"dialout\" to open /dev/ttyS*\n"
    "and /dev/ttyUSB* (sudo adduser $USER dialout, then log out and in again); until\n"
    "then the port stays closed and each line sent to it says so.\n"
    "\n"
    "Exit status:\n"
    "  0   the main menu was closed\n"
    "  2   wrong command line\n"
    "\n"
    "Examples:\n"
    "The day of the event, with the timer on the first USB serial adapter.\n"
    "  $ vantor-scoring --port1 /dev/ttyUSB0\n"
    "A rehearsal without the timer: a pseudo-terminal pair stands in for the cable on\n"
    "port 1, and the timer is played on its other end.\n"
    "  $ vantor demo rehearsal.db --entries 30\n"
    "  $ socat -d -d pty,raw,echo=0,link=/tmp/timer pty,raw,echo=0,link=/tmp/timer-peer &\n"
    "  $ vantor-scoring --db rehearsal.db --port1 /tmp/timer &\n"
    "  $ vantor timer /tmp/timer-peer 45.123 47.001 52.310 --gap 5000\n";

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Vantor Scoring: timing and scoring of autocross events."));
    // Our own help option: Qt's also offers --help-all, whose Qt options need a display.
    const QCommandLineOption helpOption(
        {QStringLiteral("h"), QStringLiteral("?"), QStringLiteral("help")},
        QStringLiteral("Displays this help."));
    parser.addOption(helpOption);
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("Use the event file PATH for this run only; the stored setting stays."),
        QStringLiteral("PATH"));
    const QCommandLineOption port1Option(
        QStringLiteral("port1"),
        QStringLiteral("Serial device of port 1 (timer and big display), e.g. /dev/ttyUSB0."),
        QStringLiteral("DEV"));
    const QCommandLineOption port2Option(QStringLiteral("port2"),
                                         QStringLiteral("Serial device of port 2 (log printer)."),
                                         QStringLiteral("DEV"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Read and write the settings in FILE instead of the per-user store "
                       "(also: environment variable VANTOR_SETTINGS)."),
        QStringLiteral("FILE"));
    // The names come from the format list itself, so a format added there appears in this help
    // text too.
    const QCommandLineOption timerFormatOption(
        QStringLiteral("timer-format"),
        QStringLiteral("Read the timer on port 1 in FORMAT for this run only; the stored "
                       "setting stays. FORMAT: %1.")
            .arg(serial::timerFormatNames().join(QStringLiteral(", "))),
        QStringLiteral("FORMAT"));
    parser.addOption(dbOption);
    parser.addOption(port1Option);
    parser.addOption(port2Option);
    parser.addOption(settingsOption);
    parser.addOption(timerFormatOption);

    // The action starts as Run; just the help branch and fail change it.
    CommandLine result;
    // Returns a copy of result with whatever options were filled in before the problem, so a
    // caller must look at action before using options. A good --db followed by an empty
    // --settings, for instance, leaves dbPath set in an Error result.
    auto fail = [&result](const QString& why) {
        result.action = CommandLine::Action::Error;
        result.message = why;
        return result;
    };

    // parse reports a wrong option through its return value, where QCommandLineParser's process
    // would print the error and end the program.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Comes before the check for stray arguments, so "--help extra" still gives the help. An
    // unknown option beside --help has already failed above.
    if (parser.isSet(helpOption)) {
        result.action = CommandLine::Action::Help;
        // Name the program as it was called, with or without an application object.
        QString text = parser.helpText();
        const QString program = arguments.isEmpty() ? QStringLiteral("vantor-scoring")
                                                    : QFileInfo(arguments.first()).fileName();
        // Replaces the first line of Qt's text up to its line break, which stays. Called as
        // /usr/bin/vantor-scoring, the line reads "Usage: vantor-scoring [options]".
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: %1 [options]").arg(program));
        // kHelpMore is converted byte by byte as Latin-1, so its text has to stay within plain
        // ASCII to come out as written.
        result.message = text + QLatin1String(kHelpMore);
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));

    // A reference into result, so what is stored through it is part of what is returned.
    StartupOptions& o = result.options;
    if (parser.isSet(dbOption)) {
        const QString path = parser.value(dbOption);
        // An empty path in StartupOptions means "use the setting", so an empty value given on
        // purpose is refused here; otherwise "--db=" would open the stored event file.
        if (path.isEmpty())
            return fail(QStringLiteral("--db needs the path of an event file."));
        // A relative path is resolved against the folder the program was started in, so a later
        // change of folder does not move it. A server event is no file path and passes unchanged.
        o.dbPath = store::isServerEvent(path) ? path : QFileInfo(path).absoluteFilePath();
    }
    if (parser.isSet(settingsOption)) {
        o.settingsFile = parser.value(settingsOption);
        // Tested before the path is made absolute, for the same reason as --db: empty stands for
        // the per-user store.
        if (o.settingsFile.isEmpty())
            return fail(QStringLiteral("--settings needs the path of a settings file."));
        o.settingsFile = QFileInfo(o.settingsFile).absoluteFilePath();
    }
    if (parser.isSet(timerFormatOption)) {
        o.timerFormat = parser.value(timerFormatOption);
        // An empty text from timerFormatFault means the name is accepted; any other text becomes
        // the error message as it is.
        if (const QString fault = timerFormatFault(o.timerFormat); !fault.isEmpty())
            return fail(fault);
    }
    // An option that was not given has an empty value, which stands for the usual port, so no
    // isSet check is needed. The device names are taken as typed, and whether a device exists is
    // not examined here.
    o.port1 = parser.value(port1Option);
    o.port2 = parser.value(port2Option);
    return result;
}

bool asksForHelp(const QStringList& arguments)
{
    // Starts at 1 because the first argument is the program; an empty list gives false.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // After "--" everything is a plain argument, so a "-h" behind it does not ask for help.
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("-h") || a == QLatin1String("-?") || a == QLatin1String("--help"))
            return true;
    }
    return false;
}

} // namespace shell
