// The column mapping of online-registration exports: the mapping file, header names matched
// without regard to case and blanks, the fields a record gives, and how the registration screen
// tells an export from an entry file.

#include "registration/column_map.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using registration::ColumnLayout;
using registration::ColumnMap;
using registration::ColumnMapError;
using registration::ImportField;
using registration::ImportLine;

// The driver joins two columns, the car three, and the car number and the class take one each:
// seven columns in all. The refusals expected in the first test list missing columns in the order
// these lines name them, so renaming or reordering here changes those texts too.
const char* const kMapping = "driver = First Name + Last Name\n"
                             "car number = Number\n"
                             "class = Class\n"
                             "car = Year + Make + Model\n";

// Reads the text as an import file but keeps only its first line, and puts the caller's number in
// place of the one the reader gave. When the reader gives no lines the result has no fields, since
// front() on an empty vector would be undefined behaviour.
ImportLine lineOf(const char* text, int number = 1)
{
    std::vector<ImportLine> lines = registration::readImportLines(QString::fromUtf8(text));
    return lines.empty() ? ImportLine{number, {}} : ImportLine{number, lines.front().fields};
}

// The message of what `f` throws, or "(nothing thrown)".
template <typename F> QString thrown(F f)
{
    // Only ColumnMapError is caught, so another kind of exception fails the test instead of
    // passing for a refusal. The fallback text makes a missing throw show up as an ordinary
    // mismatch in the comparison.
    try {
        f();
    } catch (const ColumnMapError& e) {
        return e.message();
    }
    return QStringLiteral("(nothing thrown)");
}

TEST(ColumnMap, HeaderNamesMatchWithoutRegardToCaseAndBlanks)
{
    // Parsed once for all the cases. No file "map.txt" is read here; it is the name the messages
    // quote.
    const ColumnMap map = registration::parseColumnMap(QString::fromLatin1(kMapping), "map.txt");
    const struct
    {
        const char* header;
        const char* record;
        // The order must be that of the enumerators in the loop below, because the two lists are
        // compared position by position.
        QStringList fields; // driver, car number, class, car; empty when refused
        QString refusal;
    } cases[] = {
        {"First Name,Last Name,Number,Class,Year,Make,Model",
         "John,Smith,7,stsl,2004,Mazda,Miata",
         {"John Smith", "7", "stsl", "2004 Mazda Miata"},
         {}},
        // Case, blanks around and inside a name, a tab, quotes, other columns around them, and
        // the columns in another order.
        {"Email,\"FIRST NAME\",  lastname ,Phone,MoDel,Make,Y e a r,CLASS,number,Paid",
         "a@b.c,John,Smith,555,Miata,Mazda,2004,stsl,7,Yes",
         {"John Smith", "7", "stsl", "2004 Mazda Miata"},
         {}},
        {"first\tname,LAST NAME,Number,Class,Year,Make,Model",
         "John,Smith,7,stsl,2004,Mazda,Miata",
         {"John Smith", "7", "stsl", "2004 Mazda Miata"},
         {}},
        // Empty values are left out of a joined field, values are trimmed.
        {"First Name,Last Name,Number,Class,Year,Make,Model",
         ",\" Smith \",7,stsl,,\"\",Miata",
         {"Smith", "7", "stsl", "Miata"},
         {}},
        // Other characters than blanks still count.
        {"First_Name,Last Name,Number,Class,Year,Make,Model",
         "",
         {},
         "The first line of export.csv has no column \"First Name\" (the column mapping file "
         "\"map.txt\" names it). Nothing is imported."},
        // Every missing column in one message.
        {"Name,Number,Class,Car",
         "",
         {},
         "The first line of export.csv has no columns \"First Name\", \"Last Name\", \"Year\", "
         "\"Make\" and \"Model\" (the column mapping file \"map.txt\" names them). Nothing is "
         "imported."},
        {"",
         "",
         {},
         "The first line of export.csv has no columns \"First Name\", \"Last Name\", "
         "\"Number\", \"Class\", \"Year\", \"Make\" and \"Model\" (the column mapping file "
         "\"map.txt\" names them). Nothing is imported."},
        // A name the first line holds twice: which is meant is not guessed.
        {"First Name,Last Name,Number,Class,Year,Make,Model,first name",
         "",
         {},
         "The first line of export.csv names \"First Name\" more than once, and the column "
         "mapping file \"map.txt\" does not say which to use. Nothing is imported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        const ImportLine header = lineOf(c.header);
        // A refused header ends the case here: the constructor has thrown, so there is no layout
        // to read a record through.
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(thrown([&] { ColumnLayout(map, header, "export.csv", "map.txt"); }),
                      c.refusal);
            continue;
        }
        const ColumnLayout layout(map, header, "export.csv", "map.txt");
        const ImportLine record = lineOf(c.record, 2);
        // An empty text means that the record fits the header; otherwise misfit gives the reason,
        // as checked at the end of the loop.
        EXPECT_TRUE(layout.misfit(record).isEmpty());
        QStringList fields;
        for (ImportField f : {ImportField::Driver, ImportField::CarNumber, ImportField::Class,
                              ImportField::CarDescription})
            fields << layout.field(record, f);
        // In the case with empty values the first name is empty and " Smith " is trimmed, which
        // gives "Smith" without a blank in front. Year and make are empty as well, so the car is
        // just "Miata".
        EXPECT_EQ(fields, c.fields);
        // A record of another width is no record of this export.
        ImportLine longer = record;
        // Eight fields against a header of seven must give "8 fields; the first line names 7
        // columns"; in the case with ten columns the numbers are 11 and 10.
        longer.fields << "x";
        EXPECT_EQ(layout.misfit(longer),
                  QStringLiteral("%1 fields; the first line names %2 columns")
                      .arg(longer.fields.size())
                      .arg(header.fields.size()));
    }
}

TEST(ColumnMap, TheMappingFile)
{
    // Comments, blank lines, CR LF, field names in any case and blanks, in any order.
    const ColumnMap map = registration::parseColumnMap(
        u"# our export\r\n\r\n  CAR = Year+Model\r\nCarNumber=Car #\r\nClass = Class  \r\n"
        u"Driver = Name\r\n",
        "map.txt");
    EXPECT_EQ(map.columns[std::size_t(ImportField::Driver)], QStringList{"Name"});
    EXPECT_EQ(map.columns[std::size_t(ImportField::CarNumber)], QStringList{"Car #"});
    EXPECT_EQ(map.columns[std::size_t(ImportField::Class)], QStringList{"Class"});
    EXPECT_EQ(map.columns[std::size_t(ImportField::CarDescription)],
              (QStringList{"Year", "Model"}));

    const QString head = QStringLiteral("The column mapping file \"map.txt\", ");
    const struct
    {
        const char* text;
        QString message;
    } malformed[] = {
        {"driver First Name + Last Name\n",
         head + "line 1: there is no \"=\" between a field and its columns (as in \"driver = "
                "First Name + Last Name\")."},
        {"# ours\ndrivers = Name\n",
         head + "line 2: \"drivers\" is not a field; the fields are driver, car number, class "
                "and car."},
        {"driver = Name\nclass = Class\n\nDriver = Last Name\n",
         head + "line 4: the driver is given a second time (first on line 1)."},
        {"driver = First Name + \n", head + "line 1: a column of the driver has no name."},
        {"car =\n", head + "line 1: a column of the car has no name."},
        {"class = Class + Suffix\n", head + "line 1: the class takes one column, not 2."},
        {"car number = Number + Id\n", head + "line 1: the car number takes one column, not 2."},
        {"driver = Name\ncar = Model\n",
         "The column mapping file \"map.txt\" has no line for the car number and the class."},
        {"", "The column mapping file \"map.txt\" has no line for the driver, the car number, the "
             "class and the car."},
        // What the file holds shows with its control characters as escapes.
        {"dri\x1b[2Jver = Name\n",
         head + "line 1: \"dri\\x1b[2Jver\" is not a field; the fields are driver, car number, "
                "class and car."},
    };
    for (const auto& c : malformed)
        EXPECT_EQ(
            thrown([&] { registration::parseColumnMap(QString::fromUtf8(c.text), "map.txt"); }),
            c.message + QStringLiteral(" Nothing is imported."))
            << c.text;

    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.txt"));
    EXPECT_EQ(thrown([&] { registration::readColumnMap(missing); }),
              QStringLiteral("Cannot read the column mapping file \"%1\": No such file or "
                             "directory. Nothing is imported.")
                  .arg(QDir::toNativeSeparators(missing)));
}

// The registration screen reads an export through the mapping file beside the event file, and
// an entry file as it always has.
TEST(ColumnMap, TheScreenTellsAnExportFromAnEntryFile)
{
    QTemporaryDir dir;
    const QString mapPath = registration::columnMapBeside(dir.filePath(QStringLiteral("ev.db")));
    EXPECT_EQ(mapPath, dir.filePath(QStringLiteral("import-columns.txt")));

    const char* const exportFile = "Id,First Name,Last Name,Number,Class,Year,Make,Model\n"
                                   "1,John,Smith,7,stsl,2004,Mazda,Miata\n";
    const char* const badMap = "driver = First Name + Last Name\n";
    const char* const shortMap = "driver = Name\ncar number = Number\nclass = Class\ncar = Car\n";
    enum Outcome { EntryFile, Columns, Refused };
    const struct
    {
        const char* mapping; // nullptr: no mapping file
        const char* file;
        Outcome outcome;
        const char* told; // a part of the refusal
    } cases[] = {
        {nullptr, "\"Driver\",\"Car #\",\"Class\",\"Car\"\nSmith,7,stsl,Miata\n", EntryFile, ""},
        // A first line of another width ahead of entry records, or a faulty first record.
        {nullptr, "Entries\nSmith,7,stsl,Miata\n", EntryFile, ""},
        {nullptr, "Driver,Car,Class,Car\nGrey,10,ES,Mini,extra\n", EntryFile, ""},
        {nullptr, "", EntryFile, ""},
        {nullptr, exportFile, Refused, "names 8 columns: Id, First Name, Last Name, Number"},
        {kMapping, exportFile, Columns, ""},
        {kMapping, "Driver,Car,Class,Car\nSmith,7,stsl,Miata\n", EntryFile, ""},
        {shortMap, exportFile, Refused, "has no columns \"Name\" and \"Car\""},
        {nullptr, "Id,Na\x1bme,Number,Class,Car\n1,Smith,7,stsl,Miata\n", Refused,
         "names 5 columns: Id, Na\\x1bme, Number, Class, Car."},
        {badMap, "Driver,Car,Class,Car\nSmith,7,stsl,Miata\n", Refused, "has no line for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mapping ? c.mapping : "(no mapping)") + c.file);
        QFile::remove(mapPath);
        if (c.mapping) {
            QFile f(mapPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.mapping);
        }
        const std::vector<ImportLine> lines =
            registration::readImportLines(QString::fromUtf8(c.file));
        std::optional<ColumnLayout> layout;
        const QString told = thrown(
            [&] { layout = registration::screenImportLayout(lines, mapPath, "export.csv"); });
        if (c.outcome == Refused) {
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
            EXPECT_TRUE(told.endsWith(QStringLiteral("Nothing is imported.")))
                << told.toStdString();
            continue;
        }
        EXPECT_EQ(told, QStringLiteral("(nothing thrown)"));
        EXPECT_EQ(layout.has_value(), c.outcome == Columns);
    }

    // Without a mapping file, the refusal says where to write it and how.
    QFile::remove(mapPath);
    const QString told = thrown([&] {
        registration::screenImportLayout(
            registration::readImportLines(QString::fromUtf8(exportFile)), mapPath, "export.csv");
    });
    EXPECT_EQ(told,
              QStringLiteral("The first line of export.csv names 8 columns: Id, First Name, Last "
                             "Name, Number, Class, Year, Make, Model.\n\nThe column mapping file "
                             "\"%1\" says which of them make an entry, and it does not exist. "
                             "Write it with one line for each field, for example\n\n"
                             "driver = First Name + Last Name\ncar number = Number\n"
                             "class = Class\ncar = Year + Make + Model\n\n"
                             "and import the file again. Nothing is imported.")
                  .arg(QDir::toNativeSeparators(mapPath)));
}

} // namespace
