// The reader of entry files: fields of a line, line numbers, the header, the text encoding.

#include "registration/import_reader.h"

#include <gtest/gtest.h>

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

TEST(ImportReader, Utf8WhenValidElseLatin1)
{
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"M\xc3\xbcller", QStringLiteral("M\u00fcller")},
        {"\xef\xbb\xbfSmith", QStringLiteral("Smith")}, // the byte-order mark goes
        {"M\xfcller", QStringLiteral("M\u00fcller")},
        // One invalid sequence makes the whole file Latin-1, also its valid UTF-8.
        {"\xc3\xbc,\xfc", QStringLiteral("\u00c3\u00bc,\u00fc")},
        {"\xed\xa0\x80", QStringLiteral("\u00ed\u00a0\u0080")}, // an encoded surrogate
        {"Smith,\xc6", QStringLiteral("Smith,\u00c6")},         // a sequence cut off at the end
        {QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QLatin1Char('b')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registration::importFileText(c.bytes), c.text) << c.bytes.toHex().constData();
}

} // namespace
