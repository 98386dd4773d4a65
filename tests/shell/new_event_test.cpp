// The first day with the program: the configuration screen makes the event file.
#include "app/frmMainMenu.h"
#include "shell/frmConfig.h"
#include "shell_fixture.h"
#include "store/event_database.h"
#include "store/pax_csv.h"

#include <QDir>
#include <QFileInfo>

using app::frmMainMenu;
using shell::frmConfig;
using Key = shell::Settings::Key;
using Answer = shell::Dialogs::Answer;

namespace {

// Opens the named file anew for each count, so the figure is what that file holds, whichever event
// the screens have in use.
int rowCount(const QString& path, const char* table)
{
    return store::EventDatabase::open(path)->OpenRecordset(QLatin1String(table)).RecordCount();
}

// A file that cannot be opened gives no bytes, so a comparison with the expected text fails.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ShellTest, FirstRunSaveMakesTheDefaultEventFileAndTimingOpensOnIt)
{
    frmMainMenu menu;
    menu.show();
    // Called directly, so the test does not depend on the window system really activating the
    // window. With nothing stored yet, it brings up the configuration screen.
    menu.Form_Activate();
    ASSERT_NE(menu.configScreen(), nullptr);
    // Even the folder of the default file is missing, so saving has to make the folder as well as
    // the file.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(defaultEventFile()).path()));

    // The question comes up during the click, so its answer must be waiting beforehand.
    dialogs->queueAnswer(Answer::Yes);
    click(menu.configScreen(), "cmdSaveConfig");
    // A deferred delete is carried out only by a running event loop, so pending ones are run here
    // before the test asks whether the configuration screen is gone.
    flushDeletes();

    ASSERT_EQ(dialogs->messages().size(), 1);
    const testkit::RecordedMessage& asked = dialogs->messages().first();
    EXPECT_EQ(asked.text, QStringLiteral("There is no event file \"%1\". Make a new event file "
                                         "there, with the classes shipped with the program?")
                              .arg(defaultEventFile()));
    EXPECT_EQ(asked.buttons, shell::Dialogs::Buttons::YesNo);
    EXPECT_EQ(asked.title, QStringLiteral("Configuration"));
    EXPECT_EQ(menu.configScreen(), nullptr);
    EXPECT_EQ(stored(Key::DbName), defaultEventFile());

    ASSERT_TRUE(QFileInfo::exists(defaultEventFile()));
    // The expected number comes from the shipped list itself, so the test stays right when classes
    // are added or removed there.
    const auto shipped = store::readPaxCsv(store::defaultPaxCsv());
    EXPECT_EQ(rowCount(defaultEventFile(), "pax"), int(shipped.size()));
    EXPECT_EQ(rowCount(defaultEventFile(), "history"), 0);

    click(&menu, "cmdTiming");
    EXPECT_NE(menu.timingScreen(), nullptr) << dialogs->texts().join('\n').toStdString();
    // Still only the question from the save: the timing screen opened on the new file without a
    // message of its own.
    EXPECT_EQ(dialogs->messages().size(), 1);
}

TEST_F(ShellTest, NewEventFromTheEventInUseTakesItsClassesAndThePermanentNumbersWhenAsked)
{
    // The event in use has two classes and two permanent numbers. Class SS has a car count of 7,
    // so a count wrongly copied would show below.
    h.event()
        .pax({{"SS", "0.851", "A", "Super Street", 7}, {"ES", "0.795", "D"}})
        .history("12", "SS", "ANNA", "MIATA")
        .history("7", "ES", "BEN", "CIVIC");
    h.event().close();
    const struct
    {
        Answer copy;
        int historyRows;
    } cases[] = {{Answer::Yes, 2}, {Answer::No, 0}};
    for (const auto& c : cases) {
        const QString next = dir.filePath(c.copy == Answer::Yes ? QStringLiteral("with.db")
                                                                : QStringLiteral("without.db"));
        dialogs->clear();
        // The first round leaves DbName on with.db, so the second must go back to the old event,
        // or it would copy from the file just made.
        shell::DbName = h.eventPath();
        frmConfig config;
        config.show();
        setText(&config, "txtDbName", next);
        // Answers are used in the order they are queued: the first agrees to make the file, the
        // second decides about the permanent numbers.
        dialogs->queueAnswer(Answer::Yes);
        dialogs->queueAnswer(c.copy);
        click(&config, "cmdSaveConfig");

        // Both questions are asked in each round. No to the second leaves out only the numbers;
        // the file is still made and the screen still closes.
        ASSERT_EQ(dialogs->messages().size(), 2);
        EXPECT_TRUE(dialogs->messages().at(0).text.endsWith(
            QStringLiteral("with the classes of \"%1\"?").arg(h.eventPath())))
            << dialogs->messages().at(0).text.toStdString();
        EXPECT_EQ(dialogs->messages().at(1).text,
                  QStringLiteral("Copy the 2 permanent numbers of \"%1\" into the new event file?")
                      .arg(h.eventPath()));
        EXPECT_FALSE(config.isVisible());
        EXPECT_EQ(shell::DbName, next);

        auto db = store::EventDatabase::open(next);
        store::Recordset& pax = db->OpenRecordset(QStringLiteral("pax"));
        // Seek() looks in the index chosen here, so this has to come first.
        pax.Index(QStringLiteral("class"));
        EXPECT_EQ(pax.RecordCount(), 2);
        pax.Seek(QStringLiteral("="), QStringLiteral("SS"));
        ASSERT_FALSE(pax.NoMatch());
        // Compared as text, so the factor must come through digit for digit, with no rounding from
        // a floating point number.
        EXPECT_EQ(pax.Fields("pax").text(), QStringLiteral("0.851"));
        EXPECT_EQ(pax.Fields("ClassGroup").text(), QStringLiteral("A"));
        EXPECT_EQ(pax.Fields("Description").text(), QStringLiteral("Super Street"));
        EXPECT_EQ(pax.Fields("CarCount").toInt(), 0); // counts belong to the old event
        store::Recordset& history = db->OpenRecordset(QStringLiteral("history"));
        ASSERT_EQ(history.RecordCount(), c.historyRows);
        if (c.historyRows > 0) {
            history.Index(QStringLiteral("CarClass"));
            // The key has two parts, number and class. The number is held with spaces on its left
            // to a width of four: the 12 given above is found as two spaces and 12, and in text
            // order 7 then comes before 12.
            history.Seek(QStringLiteral("="), QStringLiteral("  12"), QStringLiteral("SS"));
            ASSERT_FALSE(history.NoMatch());
            EXPECT_EQ(history.Fields("Driver").text(), QStringLiteral("ANNA"));
        }
    }
}

TEST_F(ShellTest, SaveWritesNothingOnNoOrWhenTheNamedFileIsNoEventFile)
{
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Bring cones.\n");
    }
    const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
    // Listed after notes.txt is written, so the list includes it. Hidden files count too, so a
    // leftover of that kind would also be noticed.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The two names fail in different ways: fresh.db does not exist and the offer to make it is
    // declined, while notes.txt exists but holds plain text.
    for (const QString& name : {fresh, notes}) {
        dialogs->clear();
        frmConfig config;
        config.show();
        setText(&config, "txtDbName", name);
        // A second value is changed as well, so the empty settings below show that the save
        // stopped before storing any value, not just the file name.
        setText(&config, "txtEventName", QStringLiteral("Autumn"));
        dialogs->queueAnswer(Answer::No);
        click(&config, "cmdSaveConfig");

        ASSERT_EQ(dialogs->messages().size(), 1) << name.toStdString();
        const QString shown = dialogs->messages().first().text;
        if (name == notes) {
            // The screens' own open message, and the file is left as it was.
            EXPECT_TRUE(
                shown.startsWith(QStringLiteral("Cannot open the event file \"%1\": ").arg(notes)))
                << shown.toStdString();
            // The main menu's message for a missing file sends the operator to Configuration; here
            // that screen is already open.
            EXPECT_FALSE(shown.contains(QStringLiteral("Configuration"))) << shown.toStdString();
            EXPECT_EQ(bytesOf(notes), QByteArray("Bring cones.\n"));
        }
        // The screen stays up with what was typed, so the operator can correct the name and save
        // again.
        EXPECT_TRUE(config.isVisible()) << name.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_TRUE(settingsBytes().isEmpty());
        EXPECT_TRUE(shell::DbName.isEmpty());
    }
}

TEST_F(ShellTest, ValuesOfAnEarlierVersionAreUsedAsStored)
{
    // A Windows path is taken as plain text on every platform: its backslashes are kept, and
    // neither loading nor showing it needs the file to exist.
    store(Key::DbName, QStringLiteral("C:\\VantorScoring\\DI97.MDB"));
    store(Key::ExtDrive, QStringLiteral("E:\\"));
    // Making the menu is enough to load the stored values; it need not be shown. The configuration
    // screen comes after it and has to show the same texts unchanged.
    frmMainMenu menu;
    EXPECT_EQ(shell::DbName, QStringLiteral("C:\\VantorScoring\\DI97.MDB"));
    frmConfig config;
    EXPECT_EQ(text(&config, "txtDbName"), QStringLiteral("C:\\VantorScoring\\DI97.MDB"));
    EXPECT_EQ(text(&config, "txtThumbDrive"), QStringLiteral("E:\\"));
    EXPECT_EQ(shell::ExtDrive, QStringLiteral("E:\\"));
}
