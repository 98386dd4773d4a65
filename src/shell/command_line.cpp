#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace shell {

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
    parser.addOption(dbOption);
    parser.addOption(port1Option);
    parser.addOption(port2Option);
    parser.addOption(settingsOption);

    CommandLine result;
    auto fail = [&result](const QString& why) {
        result.action = CommandLine::Action::Error;
        result.message = why;
        return result;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(helpOption)) {
        result.action = CommandLine::Action::Help;
        // Name the program as it was called, with or without an application object.
        QString text = parser.helpText();
        const QString program = arguments.isEmpty() ? QStringLiteral("vantor-scoring")
                                                    : QFileInfo(arguments.first()).fileName();
        text.replace(0, text.indexOf(QLatin1Char('\n')),
                     QStringLiteral("Usage: %1 [options]").arg(program));
        result.message = text;
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));

    StartupOptions& o = result.options;
    if (parser.isSet(dbOption)) {
        const QString path = parser.value(dbOption);
        if (path.isEmpty())
            return fail(QStringLiteral("--db needs the path of an event file."));
        o.dbPath = QFileInfo(path).absoluteFilePath();
    }
    if (parser.isSet(settingsOption)) {
        o.settingsFile = parser.value(settingsOption);
        if (o.settingsFile.isEmpty())
            return fail(QStringLiteral("--settings needs the path of a settings file."));
        o.settingsFile = QFileInfo(o.settingsFile).absoluteFilePath();
    }
    o.port1 = parser.value(port1Option);
    o.port2 = parser.value(port2Option);
    return result;
}

bool asksForHelp(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--"))
            break;
        if (a == QLatin1String("-h") || a == QLatin1String("-?") || a == QLatin1String("--help"))
            return true;
    }
    return false;
}

} // namespace shell
