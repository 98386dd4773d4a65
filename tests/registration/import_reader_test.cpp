// The reader of entry files: fields of a line, line numbers, the header, the text encoding, the
// lines that hold no record, and which files are read at all.

#include "registration/entry_import.h"
#include "registration/import_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using registration::ImportLine;

QString show(const QStringList& fields)
{
    QStringList out;
    for (const QString& f : fields)
        out << QLatin1Char('[') + f + QLatin1Char(']');
    return out.join(QString());
}

TEST(ImportReader, FieldsOfALine)
{
    const struct
    {
        const char* line;
        QStringList fields;
    } cases[] = {
        {"Smith,7,stsl,Miata", {"Smith", "7", "stsl", "Miata"}},
        // Quotes keep commas and blanks and are dropped; "" inside them is one quote.
        {"\"Smith, John\",7,STS,\"  Miata, red \"", {"Smith, John", "7", "STS", "  Miata, red "}},
        {"\"Ann \"\"A\"\" Lee\",\"\",x,\"\"\"\"", {"Ann \"A\" Lee", "", "x", "\""}},
        // Blanks before a field are skipped, blanks that end an unquoted one dropped; blanks
        // inside stay.
        {"  Mary  Ann  ,   12 , es ,  Mini Cooper  ", {"Mary  Ann", "12", "es", "Mini Cooper"}},
        // A comma always starts a field: empty ones between commas and at the end.
        {"Smith,7,STS,", {"Smith", "7", "STS", ""}},
        {",,,", {"", "", "", ""}},
        {"a , ,b", {"a", "", "b"}},
        // Text after a closing quote belongs to the field; its ending blanks are dropped.
        {"\"Smith\" Jr ,7", {"Smith Jr", "7"}},
        {"\"Smith \"  ,7", {"Smith ", "7"}},
        // A quote that is not at the start of a field is an ordinary character.
        {"O\"Brien,7", {"O\"Brien", "7"}},
        // A quote left open ends at the line end.
        {"\"Smith, John,7,STS", {"Smith, John,7,STS"}},
        // Tabs are not blanks.
        {"\tSmith\t,7", {"\tSmith\t", "7"}},
        {"one,two,three,four,five", {"one", "two", "three", "four", "five"}},
        {"\"\"", {""}},
    };
    for (const auto& c : cases) {
        const std::vector<ImportLine> lines =
            registration::readImportLines(QString::fromUtf8(c.line));
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(show(lines[0].fields), show(c.fields)) << c.line;
        EXPECT_EQ(lines[0].number, 1) << c.line;
    }
}

// CR LF, LF and CR alone each end a line; lines of blanks only are no lines but keep their
// numbers; a line end inside quotes ends the line.
TEST(ImportReader, OneRecordPerLineWithItsNumber)
{
    const QString text = QStringLiteral("h1,h2,h3,h4\r\n"
                                        "a,1,x,y\n"
                                        "\n"
                                        "   \r\n"
                                        "b,2,x,y\r"
                                        "\"c,\n"
                                        "3\",x,y,z,w\r\n"
                                        "last,4,x,y");
    const std::vector<ImportLine> lines = registration::readImportLines(text);
    const struct
    {
        int number;
        QStringList fields;
    } expected[] = {
        {1, {"h1", "h2", "h3", "h4"}},    {2, {"a", "1", "x", "y"}},
        {5, {"b", "2", "x", "y"}},        {6, {"c,"}},
        {7, {"3\"", "x", "y", "z", "w"}}, {8, {"last", "4", "x", "y"}},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].number, expected[i].number) << i;
        EXPECT_EQ(show(lines[i].fields), show(expected[i].fields)) << i;
    }
    EXPECT_TRUE(registration::readImportLines(QStringLiteral("\r\n\n  \n")).empty());
}

// The first line names the columns and is dropped, whatever it holds; lines of the wrong
// field count stay, so the import can name them.
TEST(ImportReader, RecordsFollowTheFirstLine)
{
    const std::vector<ImportLine> records = registration::readImportRecords(
        "\n\"Driver\",\"Car #\",\"Class\"\r\n\"Smith, John\",7,stsl,Miata\r\na,b,c,d,e\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].number, 3);
    EXPECT_TRUE(registration::isEntryRecord(records[0]));
    EXPECT_EQ(records[0].field(registration::ImportField::Driver), QStringLiteral("Smith, John"));
    EXPECT_EQ(records[0].field(registration::ImportField::CarNumber), QStringLiteral("7"));
    EXPECT_EQ(records[0].field(registration::ImportField::Class), QStringLiteral("stsl"));
    EXPECT_EQ(records[0].field(registration::ImportField::CarDescription), QStringLiteral("Miata"));
    EXPECT_FALSE(registration::isEntryRecord(records[1]));
    EXPECT_EQ(registration::wrongFieldCountMessage(records[1]),
              QStringLiteral("Line 4 of the file has 5 fields; an entry has 4 (driver, car "
                             "number, class, car). The line is skipped."));
    EXPECT_TRUE(registration::readImportRecords("Driver,Car,Class,Desc\r\n").empty());
    EXPECT_TRUE(registration::readImportRecords("").empty());
}

// UTF-16 or UTF-32 by its byte-order mark; else UTF-8 when valid; else Windows-1252.
TEST(ImportReader, TheEncodingOfTheFile)
{
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"M\xc3\xbcller", QStringLiteral("M\u00fcller")},
        {"\xef\xbb\xbfSmith", QStringLiteral("Smith")}, // the byte-order mark goes
        {"M\xfcller", QStringLiteral("M\u00fcller")},
        // One invalid sequence makes the whole file Windows-1252, also its valid UTF-8.
        {"\xc3\xbc,\xfc", QStringLiteral("\u00c3\u00bc,\u00fc")},
        {"\xed\xa0\x80", QStringLiteral("\u00ed\u00a0\u20ac")}, // an encoded surrogate
        {"Smith,\xc6", QStringLiteral("Smith,\u00c6")},         // a sequence cut off at the end
        {QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QLatin1Char('b')},
        // Windows puts printable characters where Latin-1 has control characters; the five
        // bytes it leaves undefined stay control characters.
        {"O\x92"
         "Brien,\x80\x9f",
         QStringLiteral("O\u2019Brien,\u20ac\u0178")},
        {"\x81\x8d\x8f\x90\x9d\xe9", QStringLiteral("\u0081\u008d\u008f\u0090\u009d\u00e9")},
        // A spreadsheet's "Unicode text": UTF-16 with its mark, either byte order, and UTF-32.
        {QByteArray("\xff\xfeS\0m\0,\0\xfc\0\n\0", 12), QStringLiteral("Sm,\u00fc\n")},
        {QByteArray("\xfe\xff\0S\0m\0,\0\xfc\0\n", 12), QStringLiteral("Sm,\u00fc\n")},
        {QByteArray("\xff\xfe\0\0S\0\0\0\x19\x20\0\0", 12), QStringLiteral("S\u2019")},
        {QByteArray("\0\0\xfe\xff\0\0\0S", 8), QStringLiteral("S")},
        // A last byte without its pair: the character it began is unreadable, the rest stays.
        {QByteArray("\xff\xfeS\0m", 5), QStringLiteral("S\ufffd")},
        // Without its mark UTF-16 cannot be told from bytes that hold NULs.
        {QByteArray("S\0m\0", 4), QStringLiteral("S") + QChar(0) + u'm' + QChar(0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registration::importFileText(c.bytes), c.text) << c.bytes.toHex().constData();
}

// A line with a control character in a field of the entry is no record: a NUL would cut the field
// short where it is read back, the others would reach the terminal as they are.
TEST(ImportReader, ALineWithAControlCharacterIsNoRecord)
{
    const struct
    {
        QString line;
        QString misfit;
    } cases[] = {
        {QStringLiteral("Smith,7,sts,Miata"), {}},
        {QString::fromUtf8("M\u00fcller \u2019 \u20ac,7,sts,Miata"), {}},
        {QStringLiteral("Nu") + QChar(0) + QStringLiteral("ll,7,sts,Miata"),
         QStringLiteral("a NUL byte in the driver")},
        {QStringLiteral("Smith,7\x1b[2J,sts,Miata"),
         QStringLiteral("a control character (ESC) in the car number")},
        {QStringLiteral("Smith,7,\"s\x07ts\",Miata"),
         QStringLiteral("a control character (BEL) in the class")},
        {QStringLiteral("Smith,7,sts,Mia\bta"),
         QStringLiteral("a control character (BS) in the car")},
        {QStringLiteral("\tSmith,7,sts,Miata"),
         QStringLiteral("a control character (TAB) in the driver")},
        {QStringLiteral("Smith,7,sts,Miata\u009b"),
         QStringLiteral("a control character (U+009B) in the car")},
        {QStringLiteral("Smith,7,sts,\x7f"),
         QStringLiteral("a control character (DEL) in the car")},
        // The count of fields is told first.
        {QStringLiteral("Smith\x1b,7,sts"),
         QStringLiteral("3 fields; an entry has 4 (driver, car number, class, car)")},
    };
    const registration::RecordLayout layout;
    for (const auto& c : cases) {
        const std::vector<ImportLine> lines = registration::readImportLines(c.line);
        ASSERT_EQ(lines.size(), 1u) << c.line.toStdString();
        EXPECT_EQ(layout.misfit(lines[0]), c.misfit) << c.line.toStdString();
    }
}

// The file is read only when it is a regular file of at most store::kTextFileLimit bytes; a
// named pipe would wait for a writer for ever, a larger file is refused before it is read.
TEST(ImportReader, OnlyARegularFileWithinTheLimitIsRead)
{
    using Fault = store::TextFile::Fault;
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    {
        QFile f(path("entries.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Driver,Car,Class,Car\nSmith,7,sts,Miata\n");
    }
    // Sparse: no room on the disk is taken.
    for (const auto& [name, size] : {std::pair{"limit.csv", store::kTextFileLimit},
                                     std::pair{"over.csv", store::kTextFileLimit + 1},
                                     std::pair{"large.csv", 200 * store::kTextFileLimit}}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size)) << name;
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.csv")).constData(), 0600), 0);

    const struct
    {
        QString path;
        Fault fault;
        QString reason;
        qint64 size;
    } cases[] = {
        {path("entries.csv"), Fault::None, {}, 39},
        {path("limit.csv"), Fault::None, {}, store::kTextFileLimit},
        {path("over.csv"), Fault::TooLarge,
         QStringLiteral("it is 20.1 MB, more than the 20 MB a file of entries may hold"), 0},
        {path("large.csv"), Fault::TooLarge,
         QStringLiteral("it is 4000.0 MB, more than the 20 MB a file of entries may hold"), 0},
        {path("folder"), Fault::CannotOpen, QStringLiteral("it is a folder, not a file"), 0},
        {path("pipe.csv"), Fault::CannotOpen, QStringLiteral("it is a named pipe, not a file"), 0},
        {QStringLiteral("/dev/null"), Fault::CannotOpen,
         QStringLiteral("it is a device, not a file"), 0},
        {path("gone.csv"), Fault::CannotOpen, QStringLiteral("No such file or directory"), 0},
    };
    for (const auto& c : cases) {
        const store::TextFile file = registration::readImportFile(c.path);
        EXPECT_EQ(int(file.fault), int(c.fault)) << c.path.toStdString();
        EXPECT_EQ(file.reason, c.reason) << c.path.toStdString();
        EXPECT_EQ(file.bytes.size(), c.size) << c.path.toStdString();
        EXPECT_EQ(file.fileError(),
                  c.fault == Fault::None ? QFileDevice::NoError : QFileDevice::OpenError)
            << c.path.toStdString();
    }
}

} // namespace
