/*
 * Checks how a class list in CSV form becomes rows of class, PAX factor, group and description,
 * and which message a faulty list gives. The tests enter at three depths: decoded text, raw bytes
 * where the encoding or a NUL matters, and a path where the kind and size of the file matter.
 * Faults arrive as a store::FileError, whose message names the list and, for a fault in its
 * content, usually the line. The last tests read the list shipped with the program and a path that
 * does not exist.
 */
#include "store/file_error.h"
#include "store/pax_csv.h"
#include "store/text_file.h"
#include "support/named_pipe.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using store::parsePaxCsv;

// The name serves only for the messages; no file is opened. The text ends at its first NUL, so a
// case with a NUL inside has to go through parsePaxCsvBytes instead.
std::vector<store::PaxRow> parse(const char* text)
{
    return parsePaxCsv(QString::fromUtf8(text), QStringLiteral("classes.csv"));
}

// Gives an empty text when the list is accepted. As every expected part is non-empty, a fault that
// goes unnoticed still fails the test.
QString errorOf(const char* text)
{
    try {
        parse(text);
    } catch (const store::FileError& e) {
        return e.message();
    }
    return {};
}

TEST(PaxCsv, ReadsRowsQuotesAndLineEnds)
{
    // The byte-order mark is a literal of its own because the C of "Class" is a hex digit and
    // would be drawn into \xBF. The list mixes both kinds of line end and has an empty line, which
    // gives no row.
    const auto rows = parse("\xEF\xBB\xBF"
                            "Class,pax,ClassGroup,Description\r\n"
                            "es,0.795,d,E Street\r\n"
                            "\r\n"
                            "STR,.827,E,\"Street Touring Roadster, \"\"R\"\" & Coupe\"\n"
                            "Z,1,F,\n");
    ASSERT_EQ(rows.size(), 3u);
    // Class and group are written in small letters in the list and stored in capitals.
    EXPECT_EQ(rows[0].className, QStringLiteral("ES"));
    // A tick is one ten-thousandth, so 0.795 is 7950.
    EXPECT_EQ(rows[0].pax.ticks(), 7950);
    EXPECT_EQ(rows[0].group, QStringLiteral("D"));
    EXPECT_EQ(rows[1].pax.ticks(), 8270);
    // The comma inside the quotes belongs to the field, and a doubled quote stands for one.
    EXPECT_EQ(rows[1].description, QStringLiteral("Street Touring Roadster, \"R\" & Coupe"));
    EXPECT_EQ(rows[2].pax.ticks(), 10000);
    // The description may be empty, but its comma must be there: a row of three fields is refused
    // in a later test.
    EXPECT_TRUE(rows[2].description.isEmpty());
}

TEST(PaxCsv, FactorsAreStoredAtFourPlaces)
{
    const auto rows = parse("Class,pax,ClassGroup,Description\n"
                            "A,0.00006,A,\nB,9.99994,A,\nC,0.81235,A,\nD,0.81245,A,\n");
    ASSERT_EQ(rows.size(), 4u);
    // 0.00006 is 0.6 of a tick and goes up to 1; 9.99994 is 99999.4 ticks and goes down to 99999,
    // just below 10.
    EXPECT_EQ(rows[0].pax.ticks(), 1);
    EXPECT_EQ(rows[1].pax.ticks(), 99999);
    // 0.81235 is 8123.5 ticks and goes up to 8124, while 0.81245 is 8124.5 and goes down to the
    // same 8124.
    EXPECT_EQ(rows[2].pax.ticks(), 8124); // halves to even
    EXPECT_EQ(rows[3].pax.ticks(), 8124);
}

TEST(PaxCsv, BrokenFilesNameTheLineAndTheFault)
{
    struct Case
    {
        const char* text;
        const char* expected; // part of the message
    };
    const Case cases[] = {
        {"", "classes.csv: the file is empty"},
        {"Class;pax;ClassGroup;Description\n", "line 1: expected the header"},
        {"Class,pax,ClassGroup,Description\nES,0.795,D\n", "line 2: expected 4 fields"},
        {"Class,pax,ClassGroup,Description\nES,0.795,D,E Street\nSTREET,0.8,D,x\n",
         "line 3: the class \"STREET\" must be 1 to 4 letters or digits"},
        {"Class,pax,ClassGroup,Description\n,0.8,D,x\n", "line 2: the class \"\""},
        {"Class,pax,ClassGroup,Description\nE S,0.8,D,x\n", "line 2: the class \"E S\""},
        {"Class,pax,ClassGroup,Description\nES,fast,D,x\n",
         "line 2: the PAX factor \"fast\" of class ES is not a number"},
        {"Class,pax,ClassGroup,Description\nES,-0.8,D,x\n", "the PAX factor \"-0.8\""},
        {"Class,pax,ClassGroup,Description\nES,0,D,x\n", "the PAX factor \"0\""},
        // The range holds for the factor as stored, at four places.
        {"Class,pax,ClassGroup,Description\nES,0.00001,D,x\n", "the PAX factor \"0.00001\""},
        {"Class,pax,ClassGroup,Description\nES,9.99995,D,x\n", "the PAX factor \"9.99995\""},
        {"Class,pax,ClassGroup,Description\nES,0.8,DD,x\n",
         "line 2: the class group \"DD\" of class ES must be one letter"},
        {"Class,pax,ClassGroup,Description\nES,0.8,D,x\nes,0.8,D,y\n",
         "line 3: the class \"ES\" is given twice"},
        {"Class,pax,ClassGroup,Description\nES,0.8,D,\"open\n", "line 2: a quoted field"},
    };
    for (const Case& c : cases) {
        const QString message = errorOf(c.text);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected)))
            << c.text << " -> " << message.toStdString();
    }
}

// A control character has no place in a class list: a NUL would cut the description short where it
// is read back ("E St\0reet" stored as "E St"), the others would reach the terminal and the web
// page as they are. Values the messages quote show such characters as escapes.
TEST(PaxCsv, ControlCharactersAreRefusedAndShownAsEscapes)
{
    // QByteArrayLiteral keeps the length of the text, so the NUL and what follows it reach the
    // parser. Unlike in the test above, the whole message is compared: a description is not quoted
    // but has its character named, while class, factor, group and header are quoted with escapes.
    const struct
    {
        QByteArray text;
        QString expected;
    } cases[] = {
        {QByteArrayLiteral("Class,pax,ClassGroup,Description\nES,0.795,D,E St\0reet\n"),
         QStringLiteral("classes.csv: line 2: the description of class ES holds a NUL byte")},
        {"Class,pax,ClassGroup,Description\nES,0.795,D,E \x1b[31mStreet\n",
         QStringLiteral("classes.csv: line 2: the description of class ES holds a control "
                        "character (ESC)")},
        // A line break inside quotes is one too.
        {"Class,pax,ClassGroup,Description\nES,0.795,D,\"E\r\nStreet\"\n",
         QStringLiteral("classes.csv: line 2: the description of class ES holds a control "
                        "character (CR)")},
        {"Class,pax,ClassGroup,Description\nE\x1bS,0.795,D,x\n",
         QStringLiteral("classes.csv: line 2: the class \"E\\x1bS\" must be 1 to 4 letters or "
                        "digits")},
        {"Class,pax,ClassGroup,Description\nES,0.8\a,D,x\n",
         QStringLiteral("classes.csv: line 2: the PAX factor \"0.8\\x07\" of class ES is not a "
                        "number between 0 and 10")},
        {"Class,pax,ClassGroup,Description\nES,0.8,\bD,x\n",
         QStringLiteral("classes.csv: line 2: the class group \"\\x08D\" of class ES must be one "
                        "letter")},
        {"Class,pax\x1b[2J,ClassGroup,Description\n",
         QStringLiteral("classes.csv: line 1: expected the header \"Class,pax,ClassGroup,"
                        "Description\", found \"Class,pax\\x1b[2J,ClassGroup,Description\"")},
    };
    for (const auto& c : cases) {
        QString message;
        try {
            // If nothing is thrown, the message stays empty and differs from what is expected.
            store::parsePaxCsvBytes(c.text, QStringLiteral("classes.csv"));
        } catch (const store::FileError& e) {
            message = e.message();
        }
        // The input is shown in hex so that a failure does not send the control characters to the
        // terminal.
        EXPECT_EQ(message, c.expected) << c.text.toHex(' ').constData();
    }
}

// UTF-8, with or without its mark, or UTF-16 and UTF-32 with theirs (a spreadsheet's "Unicode
// text"); anything else is named as not UTF-8.
TEST(PaxCsv, TheEncodingOfTheFile)
{
    const QString text = QStringLiteral("Class,pax,ClassGroup,Description\r\nES,0.795,D,"
                                        "\u00c9 Street \u2019\r\n");
    const auto encoded = [&](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        // The encoder does its work only when its result is turned into a QByteArray, which has to
        // happen before the encoder goes out of scope.
        return QByteArray(encoder(text));
    };
    // The mark of UTF-32LE (FF FE 00 00) begins with that of UTF-16LE (FF FE), so the longer one
    // has to be recognised first.
    for (const QStringConverter::Encoding encoding :
         {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE,
          QStringConverter::Utf32LE, QStringConverter::Utf32BE}) {
        const auto rows = store::parsePaxCsvBytes(encoded(encoding), QStringLiteral("classes.csv"));
        ASSERT_EQ(rows.size(), 1u) << int(encoding);
        EXPECT_EQ(rows[0].description, QStringLiteral("\u00c9 Street \u2019")) << int(encoding);
    }
    try {
        // 0xC9 opens a two-byte character in UTF-8, but a space follows, so the bytes cannot be
        // UTF-8.
        store::parsePaxCsvBytes("Class,pax,ClassGroup,Description\nES,0.795,D,\xc9 Street\n",
                                QStringLiteral("classes.csv"));
        ADD_FAILURE() << "Latin-1 taken";
    } catch (const store::FileError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("classes.csv: the class list is not UTF-8 text (nor "
                                              "UTF-16 with its byte-order mark)"));
    }
}

// Only a regular file within the size limit is read: a named pipe would wait for a writer for
// ever, and a file beyond the limit is refused before it is read.
TEST(PaxCsv, OnlyARegularFileWithinTheLimitIsRead)
{
    QTemporaryDir dir;
    // The pipe is declared after the folder and so is removed before it.
    const testkit::NamedPipe pipe(dir.filePath(QStringLiteral("pipe.csv")));
    ASSERT_TRUE(pipe.made());
    const QString large = dir.filePath(QStringLiteral("large.csv"));
    {
        // Sparse, so that no room on the disk is taken.
        QFile f(large);
        // Nine times the limit of 20 MB is the 180.0 MB the message has to name.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(9 * store::kTextFileLimit));
    }
    const struct
    {
        QString path;
        QString reason;
    } cases[] = {
        {pipe.path(), QStringLiteral("it is a named pipe, not a file")},
        {dir.path(), QStringLiteral("it is a folder, not a file")},
        {large, QStringLiteral("it is 180.0 MB, more than the 20 MB a class list may hold")},
    };
    for (const auto& c : cases) {
        try {
            store::readPaxCsv(c.path);
            // ADD_FAILURE does not leave the loop, so the remaining cases are still tried.
            ADD_FAILURE() << "read " << c.path.toStdString();
        } catch (const store::FileError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Cannot read the class list %1: %2").arg(c.path, c.reason));
        }
    }
    // The right message alone would not show this: the reader could have opened the pipe first and
    // refused it afterwards.
    EXPECT_FALSE(pipe.waitedOn()) << "the reader waited for a writer of the named pipe";
}

TEST(PaxCsv, ShippedClassListIsValid)
{
    const QString path = store::defaultPaxCsv();
    ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    const auto rows = store::readPaxCsv(path);
    EXPECT_GE(rows.size(), 30u);
    // Each flag is set by any one row and stays set, so the place of a class in the list does not
    // matter.
    bool nov = false, lad = false, z = false, ampersand = false;
    for (const auto& r : rows) {
        nov |= r.className == u"NOV" && r.group == u"F";
        lad |= r.className == u"LAD" && r.group == u"F";
        z |= r.className == u"Z" && r.group == u"F";
        ampersand |= r.description.contains(u'&');
        // Classes leave room for a suffix letter and no class ends in one.
        EXPECT_LE(r.className.size(), 3) << r.className.toStdString();
        // NOV, LAD and Z are left out of both checks, the one on the last letter and the one on
        // the factor. For all others the factor must lie between 0.7700 and 0.9000.
        if (r.className != u"NOV" && r.className != u"LAD" && r.className != u"Z") {
            EXPECT_FALSE(r.className.endsWith(u'N') || r.className.endsWith(u'L') ||
                         r.className.endsWith(u'Z'))
                << r.className.toStdString();
            EXPECT_GE(r.pax.ticks(), 7700) << r.className.toStdString();
            EXPECT_LE(r.pax.ticks(), 9000) << r.className.toStdString();
        }
    }
    EXPECT_TRUE(nov && lad && z && ampersand);
}

TEST(PaxCsv, MissingFileNamesThePath)
{
    try {
        store::readPaxCsv(QStringLiteral("/nonexistent/classes.csv"));
        FAIL() << "no error";
    } catch (const store::FileError& e) {
        // Only the path is looked for, as the rest of the message may depend on the system.
        EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent/classes.csv")));
    }
}

} // namespace
