/*
 * Drives the main menu and the configuration screen as an operator would, by clicking buttons and
 * filling boxes, and then looks at three places: the widgets, the values kept in memory in the
 * shell namespace, and the settings file. Settings are stored before a menu is built, because
 * building it loads them into memory; opening the configuration loads them again. The fixture's
 * recorded dialogs stand in for message boxes and file choosers, so their answers are queued
 * before the click. Closed screens are deleted later, which is why flushDeletes comes before a
 * check that one is gone. The last tests follow the menu's Exit and the audit window opened from
 * the timing screen.
 */
#include "app/frmMainMenu.h"
#include "audit/frmAudit.h"
#include "shell/frmConfig.h"
#include "shell_fixture.h"
#include "store/event_database.h"
#include "timing/frmTiming.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using app::frmMainMenu;
using shell::frmConfig;
using shell::Settings;
using Key = shell::Settings::Key;
using Dialogs = shell::Dialogs;

TEST_F(ShellTest, MainMenuShowsItsCaptionsAndDescriptions)
{
    frmMainMenu menu;
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Vantor Scoring"));
    const struct
    {
        const char* name;
        const char* text;
    } labels[] = {
        {"lblHeading", "Tamberlin Region Vantor Scoring System"},
        {"lblDescRegistration", "Enter drivers and cars into the system.  Produce worker lists. "},
        {"lblDescTiming",
         "Run the event.  Time cars. Correct timing errors. Produce standings reports. "},
        {"lblDescConfig", "Change configuration information such as file locations, event "
                          "name, and printers used."},
        {"lblDescUpdatePax", "Update the PAX values used to compare different cars."},
        {"lblDescExit", "Exit the program."},
    };
    // A label that is not found is passed over after the lookup, so the remaining ones are still
    // compared. The texts must match to the letter, the double and trailing blanks included.
    for (const auto& l : labels) {
        if (const auto* label = child<QLabel>(&menu, l.name)) {
            EXPECT_EQ(label->text(), QString::fromLatin1(l.text)) << l.name;
        }
    }
    // The ampersand is part of the text and marks the shortcut letter: "E&xit" is shown as Exit
    // and answers to Alt+X.
    const struct
    {
        const char* name;
        const char* caption;
        bool enabled;
    } buttons[] = {
        {"cmdRegistration", "&Registration", true},
        {"cmdTiming", "&Timing", true},
        {"cmdConfig", "&Configuration", true},
        {"cmdUpdatePax", "Update Pax", true},
        {"cmdExit", "E&xit", true},
    };
    for (const auto& b : buttons) {
        if (const auto* button = child<QPushButton>(&menu, b.name)) {
            EXPECT_EQ(button->text(), QString::fromLatin1(b.caption)) << b.name;
            EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        }
    }
    const auto* heading = child<QLabel>(&menu, "lblHeading");
    ASSERT_NE(heading, nullptr);
    // Tested as a flag, since the alignment also carries a vertical part and an equality check
    // would fail on that.
    EXPECT_TRUE(heading->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(heading->font().bold());
    EXPECT_GT(heading->font().pointSizeF(), menu.font().pointSizeF() * 1.5);
    // QFontInfo tells the font really used on this machine, whereas the label's own font only
    // tells what was asked for.
    EXPECT_TRUE(QFontInfo(heading->font()).family().contains(QStringLiteral("Serif")))
        << QFontInfo(heading->font()).family().toStdString();
}

TEST_F(ShellTest, ConfigurationShowsItsLabelsAndButtons)
{
    frmConfig config;
    EXPECT_EQ(config.windowTitle(), QStringLiteral("Configuration"));
    QStringList labelTexts;
    // These labels are found by their text and not by object name, so renaming a label does no
    // harm but changing its wording does.
    const QList<QLabel*> labels = config.findChildren<QLabel*>();
    for (const QLabel* l : labels)
        labelTexts << l->text();
    for (const char* expected : {"Database name", "Event name", "Event location", "Printer",
                                 "External Drive", "Printer Selection not working"})
        EXPECT_TRUE(labelTexts.contains(QLatin1String(expected))) << expected;
    const struct
    {
        const char* name;
        const char* caption;
    } buttons[] = {{"cmdGetDbName", ". . ."},
                   {"cmdSelectPrinter", ". . ."},
                   {"cmdSaveConfig", "Save"},
                   {"cmdCancel", "Cancel"},
                   {"chkLoadConfigForm", "Show this form on program load"}};
    // The lookup goes through QAbstractButton because the list mixes push buttons with the check
    // box.
    for (const auto& b : buttons) {
        if (const auto* button = child<QAbstractButton>(&config, b.name)) {
            EXPECT_EQ(button->text(), QString::fromLatin1(b.caption)) << b.name;
        }
    }
    for (const char* box :
         {"txtDbName", "txtEventName", "txtEventLocation", "txtPrinter", "txtThumbDrive"})
        child<QLineEdit>(&config, box);
    const auto* notice = child<QLabel>(&config, "lblPrinterNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->font().bold());
    EXPECT_TRUE(notice->alignment() & Qt::AlignHCenter);
}

TEST_F(ShellTest, FirstRunOpensTheConfigurationOnceWithTheDefaults)
{
    // With nothing stored yet, building the menu is enough to put the defaults in memory. The
    // configuration screen does not open until the first activation.
    frmMainMenu menu;
    EXPECT_EQ(shell::DbName, defaultEventFile());
    EXPECT_EQ(shell::EventName, QStringLiteral("QVX-ZOVK Vantor"));
    EXPECT_EQ(shell::EventLocation, QStringLiteral("Vivizeru"));
    EXPECT_EQ(shell::ExtDrive, QString()); // the menu does not read it
    EXPECT_EQ(menu.configScreen(), nullptr);

    // Called directly, so the test does not depend on the window system handing the focus to the
    // menu.
    menu.Form_Activate();
    frmConfig* config = menu.configScreen();
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->isVisible());
    EXPECT_TRUE(config->isWindow());
    EXPECT_EQ(text(config, "txtDbName"), defaultEventFile());
    EXPECT_EQ(text(config, "txtEventName"), QStringLiteral("QVX-ZOVK Vantor"));
    EXPECT_EQ(text(config, "txtEventLocation"), QStringLiteral("Vivizeru"));
    EXPECT_EQ(text(config, "txtThumbDrive"), defaultResults());
    EXPECT_EQ(text(config, "txtPrinter"), QString());
    EXPECT_TRUE(checked(config));
    // Opening the configuration loads all its settings, and that fills in the drive that the menu
    // had left empty.
    EXPECT_EQ(shell::ExtDrive, defaultResults());

    // Activation comes back while it is open and after it closed: it never opens again.
    menu.Form_Activate();
    EXPECT_EQ(menu.configScreen(), config);
    click(config, "cmdCancel");
    // Cancel only schedules the deletion of the screen. The pending deletes have to run before the
    // menu can report that it has none.
    flushDeletes();
    EXPECT_EQ(menu.configScreen(), nullptr);
    menu.Form_Activate();
    EXPECT_EQ(menu.configScreen(), nullptr);
    EXPECT_TRUE(testkit::noMessageShown(*dialogs));
    EXPECT_TRUE(settingsBytes().isEmpty()); // reading wrote nothing
}

TEST_F(ShellTest, WindowActivationOpensTheConfiguration)
{
    frmMainMenu menu;
    menu.show();
    menu.activateWindow();
    // Real activation arrives as an event at some later time, so events are handled until the
    // screen appears, for at most five seconds. The assertion after the loop decides whether it
    // came.
    QElapsedTimer waited;
    waited.start();
    while (!menu.configScreen() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_NE(menu.configScreen(), nullptr);
    EXPECT_TRUE(menu.firstActivationDone());
}

TEST_F(ShellTest, StoredValueOtherThanTKeepsTheConfigurationClosed)
{
    // Only a capital "T" opens the screen by itself. The lower-case "t" counts as not set, just
    // like "F".
    for (const char* value : {"F", "t"}) {
        store(Key::LoadConfigScreen, QString::fromLatin1(value));
        // The value outlives the menu. The round before opened the configuration, which filled it
        // in, so without this the check further down would fail on the second round.
        shell::ExtDrive.clear();
        frmMainMenu menu;
        menu.Form_Activate();
        EXPECT_EQ(menu.configScreen(), nullptr) << value;
        EXPECT_EQ(shell::ExtDrive, QString()) << value;

        // Opened by hand it loads the settings and shows the box cleared.
        click(&menu, "cmdConfig");
        ASSERT_NE(menu.configScreen(), nullptr) << value;
        EXPECT_FALSE(checked(menu.configScreen())) << value;
        EXPECT_EQ(shell::ExtDrive, defaultResults()) << value;
    }
}

TEST_F(ShellTest, ReturningToTheMenuNeverReopensTheConfiguration)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    frmMainMenu menu;
    menu.Form_Activate();
    ASSERT_EQ(menu.configScreen(), nullptr);

    // The operator opens it, ticks the box and saves: "T" is stored now.
    click(&menu, "cmdConfig");
    ASSERT_NE(menu.configScreen(), nullptr);
    // Storing "T" while this menu is running must not affect it: its first activation has already
    // been used up, and only a newly built menu looks at the setting again.
    child<QCheckBox>(menu.configScreen(), "chkLoadConfigForm")->setChecked(true);
    click(menu.configScreen(), "cmdSaveConfig");
    flushDeletes();
    EXPECT_EQ(stored(Key::LoadConfigScreen), QStringLiteral("T"));

    menu.Form_Activate();
    EXPECT_EQ(menu.configScreen(), nullptr);

    // The next run opens it by itself.
    frmMainMenu nextRun;
    // A second menu object stands for the next start of the program, as the mark for the first
    // activation belongs to each menu.
    nextRun.Form_Activate();
    EXPECT_NE(nextRun.configScreen(), nullptr);
}

// Follows blanks through all the steps. The menu trims what it loads, the configuration shows
// trimmed text but keeps most stored values untouched in memory, and Save takes the boxes as they
// are.
TEST_F(ShellTest, BlanksAreTrimmedForShowingButSavedAsTheBoxesHoldThem)
{
    const QString spring = dir.filePath(QStringLiteral("spring.db"));
    store::EventDatabase::create(spring);
    store(Key::DbName, QStringLiteral("  ") + spring + QLatin1Char(' '));
    store(Key::EventName, QStringLiteral(" Spring Vantor  "));
    store(Key::EventLocation, QStringLiteral("  Vivizeru"));
    store(Key::ExtDrive, QStringLiteral(" /media/usb/ "));
    store(Key::LoadConfigScreen, QStringLiteral("F"));

    frmMainMenu menu;
    EXPECT_EQ(shell::DbName, spring);
    EXPECT_EQ(shell::EventName, QStringLiteral("Spring Vantor"));
    EXPECT_EQ(shell::EventLocation, QStringLiteral("Vivizeru"));

    click(&menu, "cmdConfig");
    frmConfig* config = menu.configScreen();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(text(config, "txtDbName"), spring);
    EXPECT_EQ(text(config, "txtEventName"), QStringLiteral("Spring Vantor"));
    EXPECT_EQ(text(config, "txtEventLocation"), QStringLiteral("Vivizeru"));
    EXPECT_EQ(text(config, "txtThumbDrive"), QStringLiteral("/media/usb/"));
    // The configuration load keeps the stored texts in memory as they are, DbName aside.
    EXPECT_EQ(shell::DbName, spring);
    EXPECT_EQ(shell::EventName, QStringLiteral(" Spring Vantor  "));
    EXPECT_EQ(shell::EventLocation, QStringLiteral("  Vivizeru"));
    EXPECT_EQ(shell::ExtDrive, QStringLiteral(" /media/usb/ "));

    setText(config, "txtEventName", QStringLiteral("  Autumn Vantor "));
    // An emptied box is saved as an empty value. It must not fall back to the default or leave the
    // old path in place.
    setText(config, "txtThumbDrive", QString());
    click(config, "cmdSaveConfig");
    flushDeletes();
    EXPECT_EQ(menu.configScreen(), nullptr);

    EXPECT_EQ(stored(Key::DbName), spring);
    EXPECT_EQ(stored(Key::EventName), QStringLiteral("  Autumn Vantor "));
    // The box held the trimmed text and was not edited, so saving removes the two leading blanks
    // that were stored before. The event name was typed with blanks and keeps them.
    EXPECT_EQ(stored(Key::EventLocation), QStringLiteral("Vivizeru"));
    // Checked apart from the value, because reading a key that is absent could also give an empty
    // text.
    EXPECT_TRUE(isStored(Key::ExtDrive));
    EXPECT_EQ(stored(Key::ExtDrive), QString());
    EXPECT_EQ(stored(Key::LoadConfigScreen), QStringLiteral("F"));
    // Save also brings the values in memory into line with the boxes, so the running program goes
    // on with what was saved.
    EXPECT_EQ(shell::DbName, spring);
    EXPECT_EQ(shell::EventName, QStringLiteral("  Autumn Vantor "));
    EXPECT_EQ(shell::EventLocation, QStringLiteral("Vivizeru"));
    EXPECT_EQ(shell::ExtDrive, QString());
    EXPECT_TRUE(testkit::noMessageShown(*dialogs));
}

TEST_F(ShellTest, SaveWithTheBoxClearedStoresFAndTheNextRunStartsOnTheMenuAlone)
{
    {
        // The inner block destroys the first menu before the next one is built, as the end of a
        // run would.
        frmMainMenu menu;
        menu.Form_Activate();
        frmConfig* config = menu.configScreen();
        ASSERT_NE(config, nullptr);
        child<QCheckBox>(config, "chkLoadConfigForm")->setChecked(false);
        click(config, "cmdSaveConfig");
        flushDeletes();
    }
    EXPECT_EQ(stored(Key::LoadConfigScreen), QStringLiteral("F"));
    // The defaults shown were saved as they stood.
    EXPECT_EQ(stored(Key::DbName), defaultEventFile());
    EXPECT_EQ(stored(Key::ExtDrive), defaultResults());
    // The printer box has no setting behind it, so saving must leave no key of that name in the
    // file.
    EXPECT_FALSE(settingsBytes().contains("Printer"));

    frmMainMenu nextRun;
    nextRun.Form_Activate();
    EXPECT_EQ(nextRun.configScreen(), nullptr);
}

// The timer format and the minimum run time: shown as stored, saved as chosen; a minimum run
// time that is no number of seconds is refused and nothing is saved.
TEST_F(ShellTest, ConfigurationKeepsTheTimerFormatAndTheMinimumRunTime)
{
    store(Key::TimerFormat, QStringLiteral("fixed-30"));
    store(Key::MinRunTime, QStringLiteral("12.5"));
    frmMainMenu menu;
    click(&menu, "cmdConfig");
    frmConfig* config = menu.configScreen();
    ASSERT_NE(config, nullptr);
    auto* format = child<QComboBox>(config, "cboTimerFormat");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentText(), QStringLiteral("fixed-30"));
    // The number of choices is fixed here, so a format added to the box needs this line changed as
    // well.
    EXPECT_EQ(format->count(), 6);
    EXPECT_EQ(text(config, "txtMinRunTime"), QStringLiteral("12.5"));

    // The whole file is kept for comparison, since a refused save must not write the other
    // settings either.
    const QByteArray before = settingsBytes();
    // No number, below the range, just above the limit of 300, and empty. The same screen is used
    // for all of them, as a refusal leaves it open with its text to be corrected.
    for (const char* wrong : {"ten", "-3", "301", ""}) {
        setText(config, "txtMinRunTime", QLatin1String(wrong));
        click(config, "cmdSaveConfig");
        ASSERT_EQ(dialogs->messages().size(), 1) << wrong;
        EXPECT_EQ(dialogs->messages().first().text,
                  QStringLiteral("The minimum run time \"%1\" is no number of seconds from 0 to "
                                 "300.")
                      .arg(QLatin1String(wrong)));
        // Emptied after each round, because the next one expects exactly one message.
        dialogs->clear();
        EXPECT_EQ(settingsBytes(), before) << wrong;
    }
    format->setCurrentText(QStringLiteral("start-number"));
    // Blanks around the number are accepted and removed: " 8 " is stored as "8".
    setText(config, "txtMinRunTime", QStringLiteral(" 8 "));
    // An empty database name does not stop the save, so the timer settings below are still
    // written.
    setText(config, "txtDbName", QString());
    click(config, "cmdSaveConfig");
    flushDeletes();
    EXPECT_EQ(stored(Key::TimerFormat), QStringLiteral("start-number"));
    EXPECT_EQ(stored(Key::MinRunTime), QStringLiteral("8"));
}

// The live results address: shown as stored, saved as typed; one that `vantor serve --listen`
// would not take is refused with an example of each kind, and nothing is saved.
TEST_F(ShellTest, ConfigurationKeepsTheLiveResultsAddress)
{
    frmMainMenu menu;
    click(&menu, "cmdConfig");
    frmConfig* config = menu.configScreen();
    ASSERT_NE(config, nullptr);
    // Nothing has been stored, so this is the default: the machine's own loopback address, which
    // other computers cannot reach.
    EXPECT_EQ(text(config, "txtLiveListen"), QStringLiteral("127.0.0.1:8088"));

    const QByteArray before = settingsBytes();
    // Each entry breaks one part: a port without an address, an address without a port, port 0, a
    // port one above the highest possible 65535, a first number above 255, a host name where a
    // numeric address is needed, text after the port, and nothing at all.
    for (const char* wrong : {"8088", "0.0.0.0", "0.0.0.0:0", "0.0.0.0:65536", "256.1.1.1:80",
                              "laptop:8088", "0.0.0.0:8088; rm", ""}) {
        setText(config, "txtLiveListen", QLatin1String(wrong));
        click(config, "cmdSaveConfig");
        ASSERT_EQ(dialogs->messages().size(), 1) << wrong;
        // Only the beginning is compared, as the message goes on with examples of what would be
        // accepted.
        EXPECT_TRUE(dialogs->messages().first().text.startsWith(
            QStringLiteral("The live results address \"%1\" is no address and port")
                .arg(QLatin1String(wrong))))
            << dialogs->messages().first().text.toStdString();
        dialogs->clear();
        EXPECT_EQ(settingsBytes(), before) << wrong;
    }
    // An IPv6 address needs its brackets, which keep its own colons apart from the one before the
    // port.
    for (const char* right : {"0.0.0.0:8088", "192.168.1.20:80", "[::1]:8088"}) {
        setText(config, "txtLiveListen", QStringLiteral(" %1 ").arg(QLatin1String(right)));
        setText(config, "txtDbName", QString());
        click(config, "cmdSaveConfig");
        flushDeletes();
        EXPECT_TRUE(dialogs->messages().isEmpty()) << right;
        EXPECT_EQ(stored(Key::LiveListen), QLatin1String(right));
        click(&menu, "cmdConfig");
        // Saving closed and deleted the screen, so the pointer has to be fetched again before the
        // next round uses it.
        config = menu.configScreen();
        ASSERT_NE(config, nullptr);
    }
}

TEST_F(ShellTest, CancelWritesNothing)
{
    store(Key::EventName, QStringLiteral(" Spring "));
    // Taken before the screen opens, so the comparison at the end also covers anything that
    // loading might write.
    const QByteArray before = settingsBytes();
    frmMainMenu menu;
    click(&menu, "cmdConfig");
    frmConfig* config = menu.configScreen();
    ASSERT_NE(config, nullptr);
    setText(config, "txtDbName", QStringLiteral("/elsewhere.db"));
    setText(config, "txtEventName", QStringLiteral("Autumn"));
    child<QCheckBox>(config, "chkLoadConfigForm")->setChecked(false);
    click(config, "cmdCancel");
    flushDeletes();

    EXPECT_EQ(menu.configScreen(), nullptr);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(shell::DbName, defaultEventFile());
    // Cancel does not undo the load: the name has its stored blanks because opening the screen put
    // it into memory that way, not because of the text typed.
    EXPECT_EQ(shell::EventName, QStringLiteral(" Spring ")); // as the load put it
    EXPECT_EQ(shell::ExtDrive, defaultResults());
}

TEST_F(ShellTest, FailedSaveIsReportedAndTheValuesHoldForTheRun)
{
    // A plain file stands where the settings path needs a folder, so the settings file cannot be
    // created there. Unlike removed write permission, this also fails for a user with full rights.
    QFile blocker(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Settings::useFile(dir.filePath(QStringLiteral("plain-file/settings.ini")));

    frmConfig* config = new frmConfig;
    // The screen is made here without a menu, so it has to delete itself on closing. The QPointer
    // then shows whether it did.
    config->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmConfig> alive(config);
    config->show();
    setText(config, "txtDbName", QString());
    setText(config, "txtEventName", QStringLiteral("Autumn"));
    click(config, "cmdSaveConfig");
    flushDeletes();

    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(
        dialogs->messages().first().text.contains(QStringLiteral("plain-file/settings.ini")));
    EXPECT_EQ(dialogs->messages().first().icon, Dialogs::Icon::Warning);
    // The new name is in force for this run although it could not be written, and the screen still
    // closes after the warning.
    EXPECT_EQ(shell::EventName, QStringLiteral("Autumn"));
    EXPECT_TRUE(alive.isNull());
}

TEST_F(ShellTest, PrinterButtonOnlyExplains)
{
    frmConfig config;
    // The button opens no printer dialog. It shows one message with a single OK button and leaves
    // the printer box as it was.
    click(&config, "cmdSelectPrinter");
    ASSERT_EQ(dialogs->messages().size(), 1);
    const testkit::RecordedMessage& m = dialogs->messages().first();
    EXPECT_EQ(m.text, QStringLiteral("Printer Selection not available - default printer is used"));
    EXPECT_EQ(m.title, QStringLiteral("Print Selection"));
    EXPECT_EQ(m.buttons, Dialogs::Buttons::Ok);
    EXPECT_EQ(text(&config, "txtPrinter"), QString());
}

TEST_F(ShellTest, BrowsingPutsTheChosenFileInTheBoxAndCancelKeepsIt)
{
    frmConfig config;
    // A first run: the dialog starts in the default event file's folder, made for it, where
    // the event file goes.
    const QString programFolder = QFileInfo(defaultEventFile()).absolutePath();
    // The folder must not exist yet, or the later check could not tell that browsing made it.
    ASSERT_FALSE(QFileInfo::exists(programFolder));
    // The answer has to be waiting before the click, as the click asks for the file and puts it in
    // the box before it returns.
    dialogs->queueFile(dir.filePath(QStringLiteral("spring.db")));
    click(&config, "cmdGetDbName");
    ASSERT_EQ(dialogs->fileDialogs().size(), 1);
    const testkit::RecordedFileDialog& first = dialogs->fileDialogs().first();
    EXPECT_TRUE(first.mayBeNew); // a new event file may be named
    EXPECT_EQ(first.defaultSuffix, QStringLiteral("db"));
    ASSERT_EQ(first.filters.size(), 2);
    EXPECT_EQ(first.filters.first(), QStringLiteral("Event Files (*.db *.sqlite)"));
    EXPECT_EQ(first.filters.last(), QStringLiteral("All Files (*)"));
    EXPECT_EQ(first.startFolder, programFolder);
    EXPECT_TRUE(QFileInfo(programFolder).isDir());
    EXPECT_EQ(text(&config, "txtDbName"), dir.filePath(QStringLiteral("spring.db")));

    // Now the box names a file in an existing folder: the dialog starts there.
    dialogs->queueFile(std::nullopt);
    // The empty answer queued above stands for a cancelled dialog, so the box must still hold the
    // file chosen the first time.
    click(&config, "cmdGetDbName");
    ASSERT_EQ(dialogs->fileDialogs().size(), 2);
    // Compared as QDir, so that two spellings of one folder, such as with and without a slash at
    // the end, count as equal.
    EXPECT_EQ(QDir(dialogs->fileDialogs().last().startFolder), QDir(dir.path()));
    EXPECT_EQ(text(&config, "txtDbName"), dir.filePath(QStringLiteral("spring.db")));

    // Nothing is stored before Save.
    EXPECT_FALSE(isStored(Key::DbName));
    EXPECT_TRUE(testkit::noMessageShown(*dialogs));
}

TEST_F(ShellTest, DatabaseDialogStartFolder)
{
    const QString home = QDir::homePath();
    const QString here = dir.path();
    // A file need not exist for its folder to be used, but the folder must. An empty name, a
    // Windows path on this system and an unknown folder all fall back to the home folder, and
    // blanks around the name are ignored.
    const struct
    {
        QString current;
        QString expected;
    } cases[] = {
        {QString(), home},
        {QStringLiteral("C:\\VantorScoring\\DI97.MDB"), home},
        {QStringLiteral("/no/such/folder/x.db"), home},
        {here + QStringLiteral("/missing.db"), here},
        {QStringLiteral("  ") + here + QStringLiteral("/x.db  "), here},
        // The program's own folder is made on first use; a folder named elsewhere never is.
        {defaultEventFile(), QFileInfo(defaultEventFile()).absolutePath()},
        {here + QStringLiteral("/season/x.db"), home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QDir(frmConfig::databaseStartFolder(c.current)), QDir(c.expected))
            << c.current.toStdString();
    // Asking for a start folder must not create one just because a name mentions it.
    EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/season")));
}

TEST_F(ShellTest, ShowingAnOpenScreenReusesItAndAClosedOneLoadsAgain)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    frmMainMenu menu;
    click(&menu, "cmdConfig");
    frmConfig* first = menu.configScreen();
    ASSERT_NE(first, nullptr);
    // The unsaved text serves as a mark: if the second press built a new screen or loaded the
    // settings again, it would be gone.
    setText(first, "txtEventName", QStringLiteral("typed, not saved"));
    click(&menu, "cmdConfig");
    EXPECT_EQ(menu.configScreen(), first);
    EXPECT_EQ(text(first, "txtEventName"), QStringLiteral("typed, not saved"));

    click(first, "cmdCancel");
    flushDeletes();
    // Changed while no screen is open, so the new text can only show up if the next screen reads
    // the settings afresh.
    store(Key::EventName, QStringLiteral("Changed meanwhile"));
    click(&menu, "cmdConfig");
    ASSERT_NE(menu.configScreen(), nullptr);
    EXPECT_EQ(text(menu.configScreen(), "txtEventName"), QStringLiteral("Changed meanwhile"));
}

TEST_F(ShellTest, ExitClosesEveryScreenAtOnce)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    frmMainMenu menu;
    menu.show();
    click(&menu, "cmdConfig");
    QPointer<frmConfig> config = menu.configScreen();
    ASSERT_FALSE(config.isNull());
    setText(config, "txtEventName", QStringLiteral("not saved"));
    int exited = 0;
    // Counts the signal, because Exit with several screens open must still ask to leave the
    // program only once.
    QObject::connect(&menu, &frmMainMenu::exitRequested, [&exited] { ++exited; });

    click(&menu, "cmdExit");
    // No flushDeletes is called here: the screen has to be gone by the time the click on Exit
    // returns.
    EXPECT_TRUE(config.isNull());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(exited, 1);
    EXPECT_FALSE(isStored(Key::EventName)); // closed without its Save
}

TEST_F(ShellTest, AuditResultsOpensOneAuditBesideTheTimingScreen)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    h.event().entries({testkit::EntryRow("7", "ES")});
    // The fixture lets go of its event file before the menu opens the same file for the timing
    // screen.
    h.event().close();
    // Stored as a setting instead of set in memory, because the menu built next loads the name
    // from there.
    store(Key::DbName, h.eventPath());
    frmMainMenu menu;
    menu.show();
    click(&menu, "cmdTiming");
    // The menu returns its screens as general widgets. The cast gives null for any other class,
    // which the assertion catches before the button is used.
    auto* timing = qobject_cast<timing::frmTiming*>(menu.timingScreen());
    ASSERT_NE(timing, nullptr);

    timing->cmdAuditResults->click();
    QPointer<QWidget> audit = menu.auditScreen();
    ASSERT_FALSE(audit.isNull());
    EXPECT_NE(qobject_cast<audit::frmAudit*>(audit.data()), nullptr);
    EXPECT_TRUE(audit->isWindow());
    EXPECT_TRUE(audit->isVisible());
    EXPECT_TRUE(timing->isVisible());
    // Pressed again: the same window comes to the front.
    timing->cmdAuditResults->click();
    EXPECT_EQ(menu.auditScreen(), audit.data());
    // Counts the audits below the menu, so a second one would be noticed even if auditScreen still
    // returned the first.
    EXPECT_EQ(menu.findChildren<audit::frmAudit*>().size(), 1);

    // The audit's Exit leaves the timing screen as it was; the next press opens a fresh audit.
    click(audit, "cmdExit");
    // The audit's own Exit deletes it later, whereas the menu's Exit at the end of this test needs
    // no such call.
    flushDeletes();
    EXPECT_TRUE(audit.isNull());
    EXPECT_TRUE(timing->isVisible());
    timing->cmdAuditResults->click();
    audit = menu.auditScreen();
    ASSERT_FALSE(audit.isNull());
    // A freshly opened audit starts with a run count of 4, which shows that the new window has
    // gone through its own loading.
    EXPECT_EQ(audit->findChild<QLineEdit*>("txtRunCount")->text(), QStringLiteral("4"));

    // The menu's Exit takes it along with the rest.
    click(&menu, "cmdExit");
    EXPECT_TRUE(audit.isNull());
}
