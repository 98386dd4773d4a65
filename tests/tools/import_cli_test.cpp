// `vantor import`: the registration screen's import without the screen.

#include "run_vantor.h"
#include "store/backup.h"
#include "store/event_handles.h"
#include "store/text_file.h"
#include "support/export_fixture.h"
#include "support/import_fixture.h"
#include "support/named_pipe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Result = testkit::VantorResult;

// Each test gets a folder of its own with an event that has the fixture's classes and no entries.
// The tests run the `vantor` program on that event, then read the event file and its backup folder
// themselves to see what was stored.
class VantorImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture object ends with SetUp, before a test runs its first command on the file.
        testkit::EventFixture event(db);
        testkit::importFixtureClasses(event);
    }
    // Runs before the members are destroyed, so the event is closed by the time the temporary
    // folder is deleted.
    void TearDown() override { store::CloseEventDatabase(); }

    // Passes the arguments on as they are, for tests that need another event or a wrong command
    // line.
    static Result vantor(const QStringList& args) { return testkit::vantor(args); }
    Result import(const QString& csv)
    {
        return vantor({QStringLiteral("import"), QStringLiteral("--db"), db, csv});
    }
    Result importExport(const QString& csv, const QString& columns)
    {
        return vantor({QStringLiteral("import"), QStringLiteral("--db"), db, csv,
                       QStringLiteral("--columns"), columns});
    }
    // Returns the path of the file in the test's folder. The file is closed when `f` goes out of
    // scope on return, so its bytes are complete before a command reads it. EXPECT is used because
    // ASSERT needs a function that returns void.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A backup folder that does not exist lists no files, so this is 0 until an import makes a
    // backup.
    int backups() const { return int(QDir(store::backupFolder(db)).entryList(QDir::Files).size()); }

    QTemporaryDir dir;
    // Built from `dir`, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    QString db = dir.filePath(QStringLiteral("event.db"));
};

// Every record that is not stored is told with its line, then the count; the file imported
// again stores nothing new.
TEST_F(VantorImport, TellsEachRecordNotStoredAndTheCount)
{
    const QString csv = testkit::importFixturePath();
    const Result first = import(csv);
    // One record not stored is enough for exit status 1, though the other five went in.
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.out,
              QStringLiteral("Line 5 (car 7 STSL): Car/Class already in entry list. Please "
                             "correct.\n"
                             "Line 6 (car 8 XYZ): Class is invalid. Please enter a valid class.\n"
                             "Line 7 (car 9 SM): Must have a car description.\n"
                             "Line 8 of the file has 5 fields; an entry has 4 (driver, car number, "
                             "class, car). The line is skipped.\n"
                             "Read 9 records of %1: 5 entries added, 4 not stored\n")
                  .arg(csv));
    // Records turned down are part of the report on the standard output; the error output is kept
    // for imports that cannot run at all.
    EXPECT_TRUE(first.err.isEmpty()) << first.err.toStdString();
    EXPECT_EQ(testkit::storedEntries(db), testkit::importFixtureStored());
    // One backup for the whole import, not one for each entry.
    EXPECT_EQ(backups(), 1);

    const Result again = import(csv);
    EXPECT_EQ(again.status, 1);
    const QString duplicate = QStringLiteral(": Car/Class already in entry list. Please correct.");
    for (const char* record :
         {"Line 2 (car 7 STSL)", "Line 3 (car 12 STS)", "Line 4 (car 1234 ES)",
          "Line 5 (car 7 STSL)", "Line 9 (car 11 STSN)", "Line 10 (car 21 SMZ)"})
        EXPECT_TRUE(again.out.contains(QLatin1String(record) + duplicate))
            << record << again.out.toStdString();
    EXPECT_TRUE(again.out.endsWith(
        QStringLiteral("Read 9 records of %1: 0 entries added, 9 not stored\n").arg(csv)));
    EXPECT_EQ(testkit::storedEntries(db), testkit::importFixtureStored());
}

TEST_F(VantorImport, ExitsZeroWhenEveryRecordIsStored)
{
    // A file with nothing but its headings, and one with nothing at all, count as success with 0
    // records. The first case has classes in lower case and a name with a comma inside quotes,
    // which must stay one field.
    const struct
    {
        QByteArray file;
        // %1 is filled in with the path of the file, which is not known until it is written.
        QString count;
    } cases[] = {
        {"Driver,Car,Class,Car\nSmith,7,sts,Miata\n\"Lee, Ann\",8,esl,Golf\n",
         "Read 2 records of %1: 2 entries added, 0 not stored\n"},
        {"Driver,Car,Class,Car\r\n", "Read 0 records of %1: 0 entries added, 0 not stored\n"},
        {"", "Read 0 records of %1: 0 entries added, 0 not stored\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString csv = write(QStringLiteral("clean-%1.csv").arg(++n), c.file);
        const Result r = import(csv);
        EXPECT_EQ(r.status, 0) << c.file.constData() << r.err.toStdString();
        EXPECT_EQ(r.out, c.count.arg(csv)) << c.file.constData();
    }
    // The three files go into the same event, but the last two add nothing, so these are the first
    // file's two entries. What was typed as "sts", "Smith" and "Miata" is stored in capitals, and
    // the car number is padded to four places.
    EXPECT_EQ(testkit::storedEntries(db),
              (QStringList{"   7|STS|STS|STS|SMITH|MIATA|A", "   8|ESL|LAD|ES|LEE, ANN|GOLF| "}));
}

// The count adds up to the records of the file, and each record not stored is told with its line
// and car, in the words of the registration screen's boxes.
TEST_F(VantorImport, TheCountAddsUpAndEachRecordNotStoredIsNamed)
{
    int n = 0;
    for (const testkit::ImportCountCase& c : testkit::importCountCases()) {
        SCOPED_TRACE(c.what);
        // Each case gets an event of its own, so entries from an earlier case cannot turn up as
        // duplicates and upset the count.
        const QString event = dir.filePath(QStringLiteral("count-%1.db").arg(++n));
        {
            // The block ends the fixture's use of the event before the command opens it.
            testkit::EventFixture fixture(event);
            testkit::importFixtureClasses(fixture);
        }
        const QString csv = write(QStringLiteral("count-%1.csv").arg(n), c.file);
        const Result r = vantor({QStringLiteral("import"), QStringLiteral("--db"), event, csv});
        // Builds the complete output, one line for each record told and then the count. Comparing
        // it whole also catches a line too many or lines out of order.
        QString expected;
        for (const testkit::ToldRecord& t : c.told)
            expected += t.text + QLatin1Char('\n');
        expected += c.count.arg(csv) + QLatin1Char('\n');
        EXPECT_EQ(r.out, expected);
        // The exit status follows from the same list: 0 when no record is told, 1 otherwise.
        EXPECT_EQ(r.status, c.told.isEmpty() ? 0 : 1);
        EXPECT_EQ(testkit::storedEntries(event).size(), c.stored);
    }
}

// A write the event file does not take stops the import: every later one would fail alike.
TEST_F(VantorImport, AFailedWriteStopsTheImport)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. Other
    // connections cannot write until it is given back.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QString csv = testkit::importFixturePath();
    const Result r = import(csv);
    // The lock is held until the command has ended, and given back before the test reads the event
    // itself.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_EQ(r.status, 1);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two lines are the whole point: one for the record whose write failed and one for the count.
    // Had the import gone on, the other records of the file would be told too. It is an ASSERT
    // because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Line 2 (car 7 STSL): ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("locked by another program")))
        << r.out.toStdString();
    // The count covers what was read up to the stop, so it says 1 record, in the singular, and not
    // the file's 9.
    EXPECT_EQ(lines[1], QStringLiteral("Read 1 record of %1: 0 entries added, 1 not stored; the "
                                       "import stopped at the failed write")
                            .arg(csv));
    EXPECT_TRUE(testkit::storedEntries(db).isEmpty());
}

// A file or an event that cannot be used is told on the error output and changes nothing.
TEST_F(VantorImport, MissingFilesAndWrongCommandLines)
{
    // A good entry file, so that in the cases below the event or the command line is what is
    // wrong. Its first line is just "h": the headings need not name the fields.
    const QString csv = write(QStringLiteral("entries.csv"), "h\nSmith,7,sts,Miata\n");
    const Result noCsv = import(dir.filePath(QStringLiteral("missing.csv")));
    EXPECT_EQ(noCsv.status, 1);
    EXPECT_TRUE(noCsv.err.contains(QStringLiteral("cannot open ") +
                                   dir.filePath(QStringLiteral("missing.csv"))))
        << noCsv.err.toStdString();

    // The event file given as its own entry file is refused by name, rather than read as text.
    const Result itself = import(db);
    EXPECT_EQ(itself.status, 1);
    EXPECT_TRUE(itself.err.contains(QStringLiteral("is the event file itself")))
        << itself.err.toStdString();

    const QString noEvent = dir.filePath(QStringLiteral("none.db"));
    const Result r = vantor({QStringLiteral("import"), QStringLiteral("--db"), noEvent, csv});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(noEvent)) << r.err.toStdString();
    // SQLite by default creates a file that is not there when it opens it; a mistyped event name
    // must not leave an empty event behind.
    EXPECT_FALSE(QFile::exists(noEvent));

    // No --db, no entry file, two entry files, and --db without a value. These end with 2 and the
    // usage text, while the unusable files above end with 1.
    for (const QStringList& args :
         QList<QStringList>{{QStringLiteral("import"), csv},
                            {QStringLiteral("import"), QStringLiteral("--db"), db},
                            {QStringLiteral("import"), QStringLiteral("--db"), db, csv, csv},
                            {QStringLiteral("import"), QStringLiteral("--db")}}) {
        const Result u = vantor(args);
        EXPECT_EQ(u.status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(u.err.contains(QStringLiteral("Usage: vantor"))) << u.err.toStdString();
    }
    EXPECT_TRUE(testkit::storedEntries(db).isEmpty());
    EXPECT_EQ(backups(), 0);
}

// Only a regular file within the size limit is read, the entry file and the column mapping alike:
// a named pipe would wait for a writer for ever, and a file beyond the limit is refused before it
// is read (reading takes about fifteen times its size in memory). Nothing is stored or backed up.
TEST_F(VantorImport, OnlyARegularFileWithinTheLimitIsRead)
{
    // The pipe keeps note of whether anyone waited on it, which is asked once all cases have run,
    // as it serves both as an entry file and as a mapping.
    const testkit::NamedPipe pipe(dir.filePath(QStringLiteral("pipe.csv")));
    ASSERT_TRUE(pipe.made());
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Sparse, so that no room on the disk is taken.
    const QString large = write(QStringLiteral("large.csv"), {});
    // One byte over the limit, the smallest size that must be refused. The message calls it 20.1
    // MB, so the size is rounded up there; "20.0 MB, more than the 20 MB" would make no sense.
    ASSERT_TRUE(QFile(large).resize(store::kTextFileLimit + 1));
    const QString csv = testkit::exportFixturePath();
    const QString columns = testkit::exportColumnsPath();
    const struct
    {
        QStringList files; // the CSV, and the column mapping if any
        // The whole error output. The wording shows which of the two files was refused: the entry
        // file is named alone, the mapping as "the column mapping file".
        QString err;
    } cases[] = {
        {{pipe.path()},
         QStringLiteral("vantor: cannot open %1: it is a named pipe, not a file\n")
             .arg(pipe.path())},
        {{folder},
         QStringLiteral("vantor: cannot open %1: it is a folder, not a file\n").arg(folder)},
        {{QStringLiteral("/dev/zero")},
         QStringLiteral("vantor: cannot open /dev/zero: it is a device, not a file\n")},
        {{large},
         QStringLiteral("vantor: cannot read %1: it is 20.1 MB, more than the 20 MB a "
                        "file of entries may hold\n")
             .arg(large)},
        {{csv, pipe.path()},
         QStringLiteral("vantor: Cannot read the column mapping file \"%1\": it is a named pipe, "
                        "not a file. Nothing is imported.\n")
             .arg(pipe.path())},
        {{csv, large},
         QStringLiteral("vantor: Cannot read the column mapping file \"%1\": it is 20.1 MB, more "
                        "than the 20 MB a column mapping file may hold. Nothing is imported.\n")
             .arg(large)},
    };
    for (const auto& c : cases) {
        // One name is imported as a plain entry file; with two, the second is the mapping. In
        // those cases the first file is good, so the message must come from the mapping.
        const Result r =
            c.files.size() == 1 ? import(c.files[0]) : importExport(c.files[0], c.files[1]);
        EXPECT_EQ(r.status, 1) << c.err.toStdString();
        EXPECT_EQ(r.err, c.err);
        // Not even the count is printed, because the import stops before the first record.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_FALSE(pipe.waitedOn()) << "the import waited for a writer of the named pipe";
    EXPECT_TRUE(testkit::storedEntries(db).isEmpty());
    EXPECT_EQ(backups(), 0);
}

// An export with a line of column names and many columns: each record's named columns go
// through the same form, checks and messages as an entry file's fields.
TEST_F(VantorImport, AnExportThroughItsColumnMapping)
{
    const QString csv = testkit::exportFixturePath();
    const Result r = importExport(csv, testkit::exportColumnsPath());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              QStringLiteral("Line 4 (car 8 XYZ): Class is invalid. Please enter a valid class.\n"
                             "Line 5 (car 7 STSL): Car/Class already in entry list. Please "
                             "correct.\n"
                             "Line 7 of the file has 15 fields; the first line names 14 columns. "
                             "The line is skipped.\n"
                             "Line 9 (car 9 SM): Must have a car description.\n"
                             "Read 8 records of %1: 4 entries added, 4 not stored\n")
                  .arg(csv));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(testkit::storedEntries(db), testkit::exportFixtureStored());
    // As with a plain entry file, the import makes a single backup.
    EXPECT_EQ(backups(), 1);
}

// A mapping that does not fit the export, or cannot be read, is one message before anything is
// stored or backed up.
TEST_F(VantorImport, AnExportThatCannotBeMappedStoresNothing)
{
    const QString csv = testkit::exportFixturePath();
    const QString none = dir.filePath(QStringLiteral("none.txt"));
    const struct
    {
        QString mapping;
        QString err;
    } cases[] = {
        {write(QStringLiteral("trim.txt"), "driver = First Name + Last Name\ncar number = "
                                           "Number\nclass = Class\ncar = Car Make + Car Trim\n"),
         QStringLiteral("vantor: The first line of export.csv has no column \"Car Trim\" (the "
                        "column mapping file \"%1\" names it). Nothing is imported.\n")
             .arg(dir.filePath(QStringLiteral("trim.txt")))},
        {write(QStringLiteral("bad.txt"), "driver = First Name + Last Name\nnumber = Number\n"),
         QStringLiteral("vantor: The column mapping file \"%1\", line 2: \"number\" is not a "
                        "field; the fields are driver, car number, class and car. Nothing is "
                        "imported.\n")
             .arg(dir.filePath(QStringLiteral("bad.txt")))},
        {none, QStringLiteral("vantor: Cannot read the column mapping file \"%1\": No such file "
                              "or directory. Nothing is imported.\n")
                   .arg(none)},
    };
    for (const auto& c : cases) {
        const Result r = importExport(csv, c.mapping);
        EXPECT_EQ(r.status, 1);
        // The message is compared whole, so the full path of the mapping and the closing "Nothing
        // is imported." are checked too.
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // --columns as the last word has no value. That is a wrong command line and ends with 2,
    // unlike a mapping that was named but cannot be used.
    const Result noValue = vantor(
        {QStringLiteral("import"), QStringLiteral("--db"), db, csv, QStringLiteral("--columns")});
    EXPECT_EQ(noValue.status, 2);
    EXPECT_TRUE(noValue.err.contains(QStringLiteral("--columns needs the column mapping file")))
        << noValue.err.toStdString();
    // Checked once after all the cases, so it holds for every one of them: each mapping is refused
    // before the backup that an import otherwise makes.
    EXPECT_TRUE(testkit::storedEntries(db).isEmpty());
    EXPECT_EQ(backups(), 0);
}

} // namespace
