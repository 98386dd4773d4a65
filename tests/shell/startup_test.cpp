/*
 * Follows start-up options from the argument list to their effect on the program. The
 * CommandLineTest cases check parsing alone: text in, an action with options or a message out. The
 * ShellTest cases fill StartupOptions by hand and pass them to applyStartupOptions or startShell,
 * then look at the settings file, the run's values and the serial ports. Run values and ports are
 * shared by the whole process, so the order of calls matters and some tests put back what they
 * changed.
 */
#include "app/frmMainMenu.h"
#include "app/startup.h"
#include "serial/port_map.h"
#include "shell/command_line.h"
#include "shell_fixture.h"

#include <QDir>
#include <QLineEdit>

using shell::CommandLine;
using shell::parseCommandLine;
using Key = shell::Settings::Key;

namespace {

// Puts the program name in front, because parseCommandLine expects a full argument list whose
// first entry is not an option. The list is taken by value, so the caller's copy stays as it was.
CommandLine parse(QStringList args)
{
    args.prepend(QStringLiteral("vantor-scoring"));
    return parseCommandLine(args);
}

} // namespace

TEST(CommandLineTest, ReadsEveryOption)
{
    const CommandLine c =
        parse({"--db", "/srv/spring.db", "--port1", "/dev/pts/7", "--port2", "/dev/pts/8",
               "--settings", "/tmp/demo.ini", "--timer-format", "eye-letter"});
    ASSERT_EQ(c.action, CommandLine::Action::Run) << c.message.toStdString();
    EXPECT_EQ(c.options.dbPath, QStringLiteral("/srv/spring.db"));
    EXPECT_EQ(c.options.port1, QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(c.options.port2, QStringLiteral("/dev/pts/8"));
    EXPECT_EQ(c.options.settingsFile, QStringLiteral("/tmp/demo.ini"));
    EXPECT_EQ(c.options.timerFormat, QStringLiteral("eye-letter"));

    // No arguments is a valid start: the action is still Run, and an empty field means the option
    // was not given.
    const CommandLine none = parse({});
    ASSERT_EQ(none.action, CommandLine::Action::Run);
    EXPECT_TRUE(none.options.dbPath.isEmpty());
    EXPECT_TRUE(none.options.port1.isEmpty());
    EXPECT_TRUE(none.options.settingsFile.isEmpty());
}

TEST(CommandLineTest, RelativePathsBecomeAbsolute)
{
    // Covers both spellings, the value joined with "=" and the value as the next argument. In a
    // current folder of /home/crew, events/spring.db becomes /home/crew/events/spring.db.
    const CommandLine c = parse({"--db=events/spring.db", "--settings", "demo.ini"});
    ASSERT_EQ(c.action, CommandLine::Action::Run);
    EXPECT_EQ(c.options.dbPath,
              QDir::current().absoluteFilePath(QStringLiteral("events/spring.db")));
    EXPECT_EQ(c.options.settingsFile, QDir::current().absoluteFilePath(QStringLiteral("demo.ini")));

    // An event on a server is no path.
    const QString server = QStringLiteral("postgresql://timing@club.example:5433/events?event=may");
    // Made absolute like a file name, the address would get the current folder in front and no
    // longer name a server.
    EXPECT_EQ(parse({"--db", server}).options.dbPath, server);
}

TEST(CommandLineTest, HelpAndMistakes)
{
    const CommandLine help = parse({"--help"});
    EXPECT_EQ(help.action, CommandLine::Action::Help);
    EXPECT_TRUE(help.message.startsWith(QStringLiteral("Usage: vantor-scoring [options]")))
        << help.message.toStdString();
    for (const char* option : {"--db", "--port1", "--port2", "--settings", "--timer-format"})
        EXPECT_TRUE(help.message.contains(QLatin1String(option))) << option;

    // One row for each kind of mistake: an unknown option, a value left out, a value given but
    // empty, a stray argument and an unknown format name. The second column is a part of the
    // message, enough to show that it names the culprit.
    const struct
    {
        QStringList args;
        const char* mentions;
    } wrong[] = {
        {{"--colour"}, "colour"},
        {{"--db"}, "db"},
        {{"--db", ""}, "--db"},
        {{"--settings", ""}, "--settings"},
        {{"spring.db"}, "spring.db"},
        {{"--timer-format", "morse"}, "Unknown timer format \"morse\""},
    };
    for (const auto& w : wrong) {
        const CommandLine c = parse(w.args);
        EXPECT_EQ(c.action, CommandLine::Action::Error) << w.args.join(' ').toStdString();
        EXPECT_TRUE(c.message.contains(QLatin1String(w.mentions))) << c.message.toStdString();
    }
}

TEST_F(ShellTest, DbOptionHoldsForTheRunAndIsStoredNowhere)
{
    store(Key::DbName, QStringLiteral("/srv/stored.db"));
    // Taken after store(), so the comparison at the end covers only what start-up and the
    // configuration screen do to the file.
    const QByteArray before = settingsBytes();

    shell::StartupOptions options;
    options.dbPath = QStringLiteral("/srv/override.db");
    options.settingsFile = settingsPath;
    const auto menu = app::startShell(options);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The option wins over /srv/stored.db for this run, while the stored name stays in the file
    // for the next.
    EXPECT_EQ(shell::DbName, QStringLiteral("/srv/override.db"));

    // The configuration opens on the first activation (LoadConfigScreen defaults to "T"); its
    // load shows the stored name and leaves the run's DbName alone.
    menu->Form_Activate();
    ASSERT_NE(menu->configScreen(), nullptr);
    EXPECT_EQ(menu->configScreen()->findChild<QLineEdit*>(QStringLiteral("txtDbName"))->text(),
              QStringLiteral("/srv/stored.db"));
    EXPECT_EQ(shell::DbName, QStringLiteral("/srv/override.db"));
    EXPECT_EQ(settingsBytes(), before);
}

TEST_F(ShellTest, SettingsOptionAndEnvironmentChooseTheFile)
{
    const QString fromOption = dir.filePath(QStringLiteral("option.ini"));
    const QString fromEnv = dir.filePath(QStringLiteral("env.ini"));
    // Each temporary Settings is destroyed at the end of its statement, without a call to sync(),
    // and the name must still be there for the objects that read it below.
    shell::Settings(fromOption).setEventName(QStringLiteral("From option"));
    shell::Settings(fromEnv).setEventName(QStringLiteral("From environment"));

    qputenv("VANTOR_SETTINGS", fromEnv.toLocal8Bit());
    shell::StartupOptions options;
    // With settingsFile empty, the file named by VANTOR_SETTINGS is chosen.
    app::applyStartupOptions(options);
    EXPECT_EQ(shell::Settings().eventName(), QStringLiteral("From environment"));

    // The variable is still set here, so this shows that the option takes precedence over it.
    options.settingsFile = fromOption;
    app::applyStartupOptions(options);
    EXPECT_EQ(shell::Settings().eventName(), QStringLiteral("From option"));
    // The environment belongs to the process; left set, the variable could steer later tests to
    // this test's file. The checks above are EXPECTs, which do not return early, so a failed one
    // still lets this line run.
    qunsetenv("VANTOR_SETTINGS");
}

// --timer-format holds for the run and wins over the stored format, which stays.
TEST_F(ShellTest, TimerFormatOptionHoldsForTheRun)
{
    store(Key::TimerFormat, QStringLiteral("fixed-30"));
    // Before any option is applied, the format in use is the stored one.
    EXPECT_EQ(shell::timerFormatInUse(), QStringLiteral("fixed-30"));
    shell::StartupOptions options;
    options.settingsFile = settingsPath;
    options.timerFormat = QStringLiteral("elapsed");
    app::applyStartupOptions(options);
    EXPECT_EQ(shell::timerFormatInUse(), QStringLiteral("elapsed"));
    EXPECT_EQ(stored(Key::TimerFormat), QStringLiteral("fixed-30"));
    // Applying options with an empty format must also drop the "elapsed" left by the previous
    // call, so the stored "fixed-30" shows through again.
    options.timerFormat.clear();
    app::applyStartupOptions(options);
    EXPECT_EQ(shell::timerFormatInUse(), QStringLiteral("fixed-30"));
}

TEST_F(ShellTest, PortOptionsChooseTheSerialDevices)
{
    shell::StartupOptions options;
    options.settingsFile = settingsPath;
    options.port1 = QStringLiteral("/dev/pts/41");
    options.port2 = QStringLiteral("/dev/pts/42");
    app::applyStartupOptions(options);
    EXPECT_EQ(serial::portDevice(1), QStringLiteral("/dev/pts/41"));
    EXPECT_EQ(serial::portDevice(2), QStringLiteral("/dev/pts/42"));
    // The origin is recorded along with the device, so a port set by an option can be told from
    // one found another way.
    EXPECT_EQ(serial::resolvePort(1).origin, serial::PortOrigin::CommandLine);
    // The port map outlives the fixture, so both devices are emptied again for the tests that
    // follow.
    serial::setPortDevice(1, QString());
    serial::setPortDevice(2, QString());
}

TEST(CommandLineTest, HelpIsSeenBeforeTheGuiStarts)
{
    // These lists go to asksForHelp as they stand, without parse(), so each row supplies its own
    // first entry. A bare "--" ends the options, which makes the "--help" after it an ordinary
    // argument.
    const struct
    {
        QStringList args;
        bool help;
    } cases[] = {
        {{"vantor-scoring", "--help"}, true},
        {{"vantor-scoring", "--db", "x.db", "-h"}, true},
        {{"vantor-scoring", "-?"}, true},
        {{"vantor-scoring", "--db", "x.db"}, false},
        {{"--help"}, false}, // the program's own name
        {{"vantor-scoring", "--", "--help"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::asksForHelp(c.args), c.help) << c.args.join(' ').toStdString();
}
