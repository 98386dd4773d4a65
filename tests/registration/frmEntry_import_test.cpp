// Import Entries on the registration screen: every record typed into the form and added as the
// operator would, with the form's messages; lines without four fields skipped by their number.

#include "registration/column_map.h"
#include "registration/frmEntry.h"
#include "shell/settings.h"
#include "store/backup.h"
#include "store/text_file.h"
#include "support/export_fixture.h"
#include "support/import_fixture.h"
#include "support/named_pipe.h"
#include "support/screen_harness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using registration::EntryField;
using registration::frmEntry;
using testkit::RecordedMessage;

struct Shown
{
    QString text;
    QString title;
};

class ImportEntries : public ::testing::Test
{
protected:
    ImportEntries() { testkit::importFixtureClasses(h.event()); }

    frmEntry& open()
    {
        frmEntry& screen = h.open<frmEntry>();
        EXPECT_TRUE(h.loaded());
        return screen;
    }
    // Chooses `path` in the file dialog of Import Entries and returns the messages shown.
    QList<Shown> import(frmEntry& screen, const std::optional<QString>& path)
    {
        const qsizetype before = h.dialogs().messages().size();
        h.dialogs().queueFile(path);
        screen.cmdImport->click();
        QList<Shown> shown;
        for (qsizetype i = before; i < h.dialogs().messages().size(); ++i)
            shown.append({h.dialogs().messages()[i].text, h.dialogs().messages()[i].title});
        return shown;
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(h.folder()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QStringList listed(const frmEntry& screen)
    {
        QStringList lines;
        for (int i = 0; i < screen.lstCurrentEntries->count(); ++i)
            lines << screen.lstCurrentEntries->item(i)->text();
        return lines;
    }
    static QStringList formTexts(frmEntry& screen)
    {
        QStringList texts;
        for (EntryField f : registration::kEntryFields)
            texts << screen.box(f)->text();
        return texts;
    }
    int backups() const
    {
        return int(QDir(store::backupFolder(h.eventPath())).entryList(QDir::Files).size());
    }

    testkit::ScreenHarness h;
};

QString messagesOf(const QList<Shown>& shown)
{
    QStringList out;
    for (const Shown& s : shown)
        out << s.title + QStringLiteral(": ") + s.text;
    return out.join(QLatin1Char('\n'));
}

// The fixture's messages: each names the record's line and car.
QString duplicate(const char* record)
{
    return QStringLiteral("Duplicate: %1: Car/Class already in entry list. Please correct.")
        .arg(QLatin1String(record));
}
const QString kDuplicate = duplicate("Line 5 (car 7 STSL)");
const QString kBadClass = QStringLiteral(
    "Class Check: Line 6 (car 8 XYZ): Class is invalid. Please enter a valid class.");
const QString kNoCar = QStringLiteral("Car Check: Line 7 (car 9 SM): Must have a car description.");
const QString kFiveFields =
    QStringLiteral("Import Check: Line 8 of the file has 5 fields; an entry has 4 (driver, car "
                   "number, class, car). The line is skipped.");
const QString kCount =
    QStringLiteral("Vantor Timing: Read 9 records of entries.csv: 5 entries added, 4 not stored");

TEST_F(ImportEntries, EachRecordThroughTheFormThenTheSameFileAgain)
{
    frmEntry& screen = open();
    const int backupsAfterLoad = backups();

    // While the duplicate's message is up, the screen shows the record at fault and the entries
    // stored before it.
    QStringList formAtDuplicate;
    QStringList listAtDuplicate;
    QString countAtDuplicate;
    h.dialogs().onMessage([&](const RecordedMessage& m) {
        if (m.title == QStringLiteral("Duplicate") && formAtDuplicate.isEmpty()) {
            formAtDuplicate = formTexts(screen);
            listAtDuplicate = listed(screen);
            countAtDuplicate = screen.txtEntryCount->text();
        }
    });

    const QList<Shown> first = import(screen, testkit::importFixturePath());
    EXPECT_EQ(
        messagesOf(first),
        QStringList({kDuplicate, kBadClass, kNoCar, kFiveFields, kCount}).join(QLatin1Char('\n')));
    ASSERT_EQ(h.dialogs().fileDialogs().size(), 1);
    const testkit::RecordedFileDialog& dialog = h.dialogs().fileDialogs().front();
    EXPECT_EQ(dialog.filters,
              (QStringList{QStringLiteral("Text Files(*.csv)"), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(dialog.startFolder, h.folder() + QLatin1Char('/'));
    EXPECT_FALSE(dialog.mayBeNew);

    EXPECT_EQ(formAtDuplicate, (QStringList{"   7", "STSL", "GREEN", "MAZDA", "LAD", "STS", " "}));
    EXPECT_EQ(listAtDuplicate, (QStringList{"   7 STSL SMITH, JOHN                   ",
                                            "  12 STS  JONES, MARY ANN               ",
                                            "1234 ES   BROWN                         "}));
    EXPECT_EQ(countAtDuplicate, QStringLiteral("   3"));

    EXPECT_EQ(testkit::storedEntries(h.eventPath()), testkit::importFixtureStored());
    EXPECT_EQ(listed(screen).size(), 5);
    EXPECT_EQ(screen.txtEntryCount->text(), QStringLiteral("   5"));
    // The last record was stored: the form is cleared, the car number has the focus.
    EXPECT_EQ(formTexts(screen), QStringList(7, QStringLiteral(" ")));
    EXPECT_EQ(QApplication::focusWidget(), screen.txtInpCar);
    EXPECT_EQ(backups(), backupsAfterLoad + 1);

    const QList<Shown> again = import(screen, testkit::importFixturePath());
    EXPECT_EQ(
        messagesOf(again),
        QStringList({duplicate("Line 2 (car 7 STSL)"), duplicate("Line 3 (car 12 STS)"),
                     duplicate("Line 4 (car 1234 ES)"), kDuplicate, kBadClass, kNoCar, kFiveFields,
                     duplicate("Line 9 (car 11 STSN)"), duplicate("Line 10 (car 21 SMZ)"),
                     QStringLiteral("Vantor Timing: Read 9 records of entries.csv: 0 "
                                    "entries added, 9 not stored")})
            .join(QLatin1Char('\n')));
    EXPECT_EQ(testkit::storedEntries(h.eventPath()), testkit::importFixtureStored());
    EXPECT_EQ(screen.txtEntryCount->text(), QStringLiteral("   5"));
    // The form holds the last record, refused.
    EXPECT_EQ(formTexts(screen), (QStringList{"  21", "SMZ", "ADAMS", "Z4", "Z", "SM", "F"}));
}

// The count adds up to the records of the file, and each record not stored is told with its line
// and car, in the words `vantor import` prints.
TEST_F(ImportEntries, TheCountAddsUpAndEachRecordNotStoredIsNamed)
{
    for (const testkit::ImportCountCase& c : testkit::importCountCases()) {
        SCOPED_TRACE(c.what);
        h.freshEvent([](testkit::EventFixture& event) { testkit::importFixtureClasses(event); });
        frmEntry& screen = open();
        const QList<Shown> shown = import(screen, write(QStringLiteral("case.csv"), c.file));
        QStringList expected;
        for (const testkit::ToldRecord& t : c.told)
            expected << t.title + QStringLiteral(": ") + t.text;
        expected << QStringLiteral("Vantor Timing: ") + c.count.arg(QStringLiteral("case.csv"));
        EXPECT_EQ(messagesOf(shown), expected.join(QLatin1Char('\n')));
        EXPECT_EQ(testkit::storedEntries(h.eventPath()).size(), c.stored);
    }
}

// The file dialog opens in the results folder, the program's own one made for it; a folder that
// is not there (a stick not plugged in, no configuration loaded) gives the event file's folder.
TEST_F(ImportEntries, TheFileDialogStartsInTheResultsFolder)
{
    frmEntry& screen = open();
    const QString results = shell::Settings::defaultValue(shell::Settings::Key::ExtDrive);
    const QString stick = QDir(h.folder()).filePath(QStringLiteral("stick/"));
    const QString eventFolder = QFileInfo(h.eventPath()).absolutePath();
    const struct
    {
        QString extDrive;
        QString startFolder;
    } cases[] = {
        {results, results},
        {stick, eventFolder},
        {QString(), eventFolder},
    };
    ASSERT_FALSE(QFileInfo::exists(results));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extDrive.toStdString());
        shell::ExtDrive = c.extDrive;
        EXPECT_TRUE(import(screen, std::nullopt).isEmpty());
        EXPECT_EQ(h.dialogs().fileDialogs().last().startFolder, c.startFolder);
    }
    EXPECT_TRUE(QFileInfo(results).isDir());
    EXPECT_FALSE(QFileInfo::exists(stick)) << "a folder the operator named is never made";
}

// The last record refused by the form check leaves it in the form, the focus on the field at
// fault; a Latin-1 file reads as Latin-1.
TEST_F(ImportEntries, TheLastFaultyRecordStaysInTheForm)
{
    frmEntry& screen = open();
    const QList<Shown> shown = import(
        screen, write(QStringLiteral("entries.txt"),
                      "Name,Nr,Klasse,Auto\n\"M\xfcller, J\xfcrgen\",5,sm,Golf\nBlack,9,sm,\n"));
    EXPECT_EQ(messagesOf(shown),
              QStringList({QStringLiteral("Car Check: Line 3 (car 9 SM): Must have a car "
                                          "description."),
                           QStringLiteral("Vantor Timing: Read 2 records of entries.txt: 1 entry "
                                          "added, 1 not stored")})
                  .join(QLatin1Char('\n')));
    EXPECT_EQ(testkit::storedEntries(h.eventPath()),
              QStringList{QStringLiteral("   5|SM|SM|SM|M\u00dcLLER, J\u00dcRGEN|GOLF|E")});
    EXPECT_EQ(formTexts(screen), (QStringList{"   9", "SM", "BLACK", "", "SM", "SM", "E"}));
    EXPECT_EQ(QApplication::focusWidget(), screen.txtInpCarDesc);
}

// A write the event file does not take stops the import after its message; the screen goes on.
TEST_F(ImportEntries, AFailedWriteStopsTheImport)
{
    frmEntry& screen = open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(h.eventPath().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QList<Shown> shown = import(screen, testkit::importFixturePath());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_EQ(shown.size(), 2) << messagesOf(shown).toStdString();
    EXPECT_EQ(shown[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Line 2 (car 7 STSL): ")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("locked by another program")))
        << shown[0].text.toStdString();
    EXPECT_EQ(messagesOf({shown[1]}),
              QStringLiteral("Vantor Timing: Read 1 record of entries.csv: 0 entries added, 1 "
                             "not stored; the import stopped at the failed write"));
    EXPECT_TRUE(testkit::storedEntries(h.eventPath()).isEmpty());

    // The next Add by hand stores and lists at once.
    screen.cmdAddEntry->click();
    EXPECT_EQ(testkit::storedEntries(h.eventPath()),
              QStringList{QStringLiteral("   7|STSL|LAD|STS|SMITH, JOHN|MIATA| ")});
    EXPECT_EQ(listed(screen),
              QStringList{QStringLiteral("   7 STSL SMITH, JOHN                   ")});
}

// Cancelled or unnamed: nothing happens. A file that cannot be read: its message, the screen
// closes, nothing is stored.
TEST_F(ImportEntries, NoFileChosenOrAFileThatCannotBeRead)
{
    frmEntry& screen = open();
    const int backupsAfterLoad = backups();
    EXPECT_TRUE(import(screen, std::nullopt).isEmpty());
    EXPECT_TRUE(import(screen, QString()).isEmpty());
    EXPECT_EQ(backups(), backupsAfterLoad);
    EXPECT_TRUE(screen.isVisible());

    const QList<Shown> shown =
        import(screen, QDir(h.folder()).filePath(QStringLiteral("gone.csv")));
    EXPECT_EQ(messagesOf(shown), QStringLiteral("Vantor Timing: error opening file - msg#5"));
    EXPECT_FALSE(screen.isVisible());
    EXPECT_TRUE(testkit::storedEntries(h.eventPath()).isEmpty());
    EXPECT_EQ(backups(), backupsAfterLoad);
}

// Only a regular file within the size limit is read: a named pipe or a folder cannot be opened as
// a file of entries (the pipe would wait for a writer for ever), a file beyond the limit is told
// before it is read, and so is a column mapping file beside the event file that is either.
TEST_F(ImportEntries, OnlyARegularFileWithinTheLimitIsRead)
{
    const testkit::NamedPipe pipe(QDir(h.folder()).filePath(QStringLiteral("pipe.csv")));
    ASSERT_TRUE(pipe.made());
    const QString folder = QDir(h.folder()).filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Sparse, so that no room on the disk is taken.
    const QString large = write(QStringLiteral("large.csv"), {});
    ASSERT_TRUE(QFile(large).resize(store::kTextFileLimit + 1));
    const QString mapPath = registration::columnMapBeside(h.eventPath());
    const testkit::NamedPipe mapPipe(mapPath);
    ASSERT_TRUE(mapPipe.made());
    const struct
    {
        QString file;
        QString told;
        bool closes;
    } cases[] = {
        {pipe.path(), QStringLiteral("Vantor Timing: error opening file - msg#5"), true},
        {folder, QStringLiteral("Vantor Timing: error opening file - msg#5"), true},
        {large,
         QStringLiteral("Import Check: Cannot read large.csv: it is 20.1 MB, more than the 20 MB a "
                        "file of entries may hold. Nothing is imported."),
         false},
        {testkit::exportFixturePath(),
         QStringLiteral("Import Check: Cannot read the column mapping file \"%1\": it is a named "
                        "pipe, not a file. Nothing is imported.")
             .arg(QDir::toNativeSeparators(mapPath)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        frmEntry& screen = open();
        const int backupsAfterLoad = backups();
        EXPECT_EQ(messagesOf(import(screen, c.file)), c.told);
        EXPECT_EQ(screen.isVisible(), !c.closes);
        EXPECT_EQ(backups(), backupsAfterLoad);
    }
    EXPECT_FALSE(pipe.waitedOn() || mapPipe.waitedOn()) << "the import waited for a writer";
    EXPECT_TRUE(testkit::storedEntries(h.eventPath()).isEmpty());
}

// The event file itself chosen as the file to import is never read as one: it is open, and a
// look at it from outside SQLite would drop SQLite's locks on it.
TEST_F(ImportEntries, TheEventFileItselfIsRefused)
{
    frmEntry& screen = open();
    const int backupsAfterLoad = backups();
    const QList<Shown> shown = import(screen, h.eventPath());
    EXPECT_EQ(messagesOf(shown),
              QStringLiteral("Vantor Timing: ") + QDir::toNativeSeparators(h.eventPath()) +
                  QStringLiteral(" is the event file itself. Choose the file of entries to "
                                 "import."));
    EXPECT_TRUE(screen.isVisible());
    EXPECT_EQ(backups(), backupsAfterLoad);
}

// An export with a line of column names reads through the column mapping file beside the event
// file, each record through the form with its messages; an entry file still reads as before.
TEST_F(ImportEntries, AnExportThroughTheMappingBesideTheEventFile)
{
    frmEntry& screen = open();
    const int backupsAfterLoad = backups();
    ASSERT_TRUE(
        QFile::copy(testkit::exportColumnsPath(), registration::columnMapBeside(h.eventPath())));

    const QList<Shown> shown = import(screen, testkit::exportFixturePath());
    EXPECT_EQ(
        messagesOf(shown),
        QStringList({QStringLiteral("Class Check: Line 4 (car 8 XYZ): Class is invalid. Please "
                                    "enter a valid class."),
                     duplicate("Line 5 (car 7 STSL)"),
                     QStringLiteral("Import Check: Line 7 of the file has 15 fields; the first "
                                    "line names 14 columns. The line is skipped."),
                     QStringLiteral("Car Check: Line 9 (car 9 SM): Must have a car description."),
                     QStringLiteral("Vantor Timing: Read 8 records of export.csv: 4 entries "
                                    "added, 4 not stored")})
            .join(QLatin1Char('\n')));
    EXPECT_EQ(testkit::storedEntries(h.eventPath()), testkit::exportFixtureStored());
    EXPECT_EQ(listed(screen).size(), 4);
    // The last record was refused: the form holds it, the focus on the car description.
    EXPECT_EQ(formTexts(screen), (QStringList{"   9", "SM", "BLACK", "", "SM", "SM", "E"}));
    EXPECT_EQ(QApplication::focusWidget(), screen.txtInpCarDesc);
    EXPECT_EQ(backups(), backupsAfterLoad + 1);

    // The mapping does not fit an entry file's first line: the file reads as an entry file.
    EXPECT_TRUE(messagesOf(import(screen, testkit::importFixturePath())).contains(kFiveFields));
    EXPECT_TRUE(testkit::storedEntries(h.eventPath())
                    .contains(QStringLiteral("1234|ES|ES|ES|BROWN|GOLF GTI|A")));
}

// An export the screen cannot map is one message, before a backup or an entry: without a
// mapping file it says where to write one; a mapping that lacks columns or is malformed says so.
TEST_F(ImportEntries, AnExportThatCannotBeMappedStoresNothing)
{
    frmEntry& screen = open();
    const int backupsAfterLoad = backups();
    const QString mapPath = registration::columnMapBeside(h.eventPath());
    const QString shownMap = QLatin1Char('"') + QDir::toNativeSeparators(mapPath) + '"';
    const struct
    {
        const char* mapping; // nullptr: no mapping file
        QString told;
    } cases[] = {
        {nullptr, QStringLiteral("The first line of export.csv names 14 columns: Registration "
                                 "ID, First Name, Last Name, E-mail,")},
        {nullptr, QStringLiteral("The column mapping file %1 says which of them make an entry, "
                                 "and it does not exist.")
                      .arg(shownMap)},
        {"driver = Name\ncar number = Number\nclass = Class\ncar = Car Model\n",
         QStringLiteral("The first line of export.csv has no column \"Name\" (the column "
                        "mapping file %1 names it). Nothing is imported.")
             .arg(shownMap)},
        {"driver = First Name + Last Name\ncar number = Number\nclass = Class\n",
         QStringLiteral("The column mapping file %1 has no line for the car. Nothing is "
                        "imported.")
             .arg(shownMap)},
    };
    for (const auto& c : cases) {
        QFile::remove(mapPath);
        if (c.mapping) {
            QFile f(mapPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.mapping);
        }
        const QList<Shown> shown = import(screen, testkit::exportFixturePath());
        ASSERT_EQ(shown.size(), 1) << messagesOf(shown).toStdString();
        EXPECT_EQ(shown[0].title, QStringLiteral("Import Check"));
        EXPECT_TRUE(shown[0].text.contains(c.told)) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("Nothing is imported.")));
    }
    EXPECT_TRUE(screen.isVisible());
    EXPECT_TRUE(testkit::storedEntries(h.eventPath()).isEmpty());
    EXPECT_EQ(backups(), backupsAfterLoad);
}

} // namespace
