// The main menu opens its screens on the event file of the run: the in-memory DbName.
#include "app/frmMainMenu.h"
#include "shell_fixture.h"
#include "store/event_database.h"
#include "store/event_handles.h"

#include <QAbstractButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

using app::frmMainMenu;
using Key = shell::Settings::Key;

// Opening goes by whatever DbName holds at the moment of the call. A missing file raises OpenError
// with the name in its message, and an existing one ends up in the shared handle dbEvent.
TEST_F(ShellTest, OpenEventDatabaseUsesTheInMemoryName)
{
    shell::DbName = dir.filePath(QStringLiteral("missing.db"));
    try {
        shell::OpenEventDatabase();
        FAIL() << "a missing file opened";
    } catch (const store::OpenError& e) {
        EXPECT_TRUE(e.message().contains(shell::DbName)) << e.message().toStdString();
    }
    // SQLite by itself can create a missing file on opening, so this makes sure that a mistyped
    // name leaves no empty event file behind.
    EXPECT_FALSE(QFile::exists(shell::DbName));

    shell::DbName = dir.filePath(QStringLiteral("spring.db"));
    store::EventDatabase::create(shell::DbName);
    shell::OpenEventDatabase();
    ASSERT_NE(store::dbEvent, nullptr);
    EXPECT_EQ(store::dbEvent->path(), shell::DbName);
    // dbEvent is shared by the whole program, so it is closed here and does not stay open for the
    // tests that follow.
    store::CloseEventDatabase();
}

TEST_F(ShellTest, PaxEditorOnAMissingFileShowsOneMessageAndNoScreen)
{
    // A plain call of store is the fixture's method that writes a setting, while store:: with the
    // colons is the namespace of the event database. Both appear in these tests.
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    frmMainMenu menu;
    // Set after the menu is built, as building it loads DbName from the settings and would
    // overwrite this.
    shell::DbName = dir.filePath(QStringLiteral("missing.db"));
    click(&menu, "cmdUpdatePax");
    EXPECT_EQ(menu.paxEditor(), nullptr);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(dialogs->messages().first().text,
              QStringLiteral("Cannot open the event file \"%1\": the file does not exist. Choose "
                             "or create the event file in Configuration.")
                  .arg(shell::DbName));
    EXPECT_FALSE(QFile::exists(shell::DbName));
}

TEST_F(ShellTest, PaxEditorOpensOnTheInMemoryFileOnce)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    frmMainMenu menu;
    menu.show();
    shell::DbName = dir.filePath(QStringLiteral("spring.db"));
    store::EventDatabase::create(shell::DbName);

    click(&menu, "cmdUpdatePax");
    // The QPointer turns null when the editor is destroyed, so the check after Exit can tell a
    // deleted window from one that is merely hidden.
    QPointer<QWidget> editor = menu.paxEditor();
    ASSERT_FALSE(editor.isNull()) << dialogs->texts().join('\n').toStdString();
    EXPECT_TRUE(editor->isWindow());
    EXPECT_TRUE(editor->isVisible());
    click(&menu, "cmdUpdatePax");
    // A second press must bring back the same window and not build another one.
    EXPECT_EQ(menu.paxEditor(), editor.data());
    EXPECT_TRUE(testkit::noMessageShown(*dialogs));

    click(&menu, "cmdExit");
    EXPECT_TRUE(editor.isNull());
}

TEST_F(ShellTest, ExitWritesTheRowBeingEditedInThePaxEditor)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    shell::DbName = dir.filePath(QStringLiteral("spring.db"));
    store::EventDatabase::create(shell::DbName);
    {
        // A connection of its own seeds the row. The inner block ends the query and the handle
        // before removeDatabase, which Qt requires: a connection removed while still in use leaves
        // its queries broken.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "seed");
        db.setDatabaseName(shell::DbName);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO pax (Class, pax, ClassGroup, CarCount, "
                                          "Description) VALUES ('SS', 0.85, 'S', 0, 'Old')")))
            << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));

    const QString eventFile = shell::DbName;
    frmMainMenu menu; // its load puts the stored name into DbName
    shell::DbName = eventFile;
    menu.show();
    click(&menu, "cmdUpdatePax");
    ASSERT_NE(menu.paxEditor(), nullptr) << dialogs->texts().join('\n').toStdString();
    auto* grid = menu.paxEditor()->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* model = grid->model();
    // The column is looked up by its heading, so the test does not depend on the order of the
    // columns in the grid. It stays -1 if no heading matches, which the assertion below catches
    // before the index is used.
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Description"))
            column = c;
    }
    ASSERT_GE(column, 0);
    // Typed into the grid, the row not yet left.
    ASSERT_TRUE(model->setData(model->index(0, column), QStringLiteral("New")));

    // Exit comes while the edit is still only in the model, so closing the editor has to submit
    // the row before the window goes.
    click(&menu, "cmdExit");
    EXPECT_EQ(menu.paxEditor(), nullptr);
    {
        // Read back through a second connection, which sees only what reached the file. Asking the
        // grid's model would show the typed text even if it had not been written.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(shell::DbName);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT Description FROM pax WHERE Class = 'SS'")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("New"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

// The season screen follows the same rule as the PAX editor: the first press creates it and the
// second returns the same window. No event file is named in this test, and no message may appear.
TEST_F(ShellTest, SeasonOpensItsScreenOnce)
{
    store(Key::LoadConfigScreen, QStringLiteral("F"));
    frmMainMenu menu;
    menu.show();
    click(&menu, "cmdSeason");
    QPointer<QWidget> season = menu.seasonScreen();
    ASSERT_FALSE(season.isNull());
    EXPECT_EQ(season->objectName(), QStringLiteral("frmSeason"));
    EXPECT_TRUE(season->isVisible());
    click(&menu, "cmdSeason");
    EXPECT_EQ(menu.seasonScreen(), season.data());
    EXPECT_TRUE(noMessageShown(*dialogs));
}
