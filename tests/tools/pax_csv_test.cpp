#include "store/file_error.h"
#include "store/pax_csv.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using store::parsePaxCsv;

std::vector<store::PaxRow> parse(const char* text)
{
    return parsePaxCsv(QString::fromUtf8(text), QStringLiteral("classes.csv"));
}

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
    const auto rows = parse("\xEF\xBB\xBF"
                            "Class,pax,ClassGroup,Description\r\n"
                            "es,0.795,d,E Street\r\n"
                            "\r\n"
                            "STR,.827,E,\"Street Touring Roadster, \"\"R\"\" & Coupe\"\n"
                            "Z,1,F,\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].className, QStringLiteral("ES"));
    EXPECT_EQ(rows[0].pax.ticks(), 7950);
    EXPECT_EQ(rows[0].group, QStringLiteral("D"));
    EXPECT_EQ(rows[1].pax.ticks(), 8270);
    EXPECT_EQ(rows[1].description, QStringLiteral("Street Touring Roadster, \"R\" & Coupe"));
    EXPECT_EQ(rows[2].pax.ticks(), 10000);
    EXPECT_TRUE(rows[2].description.isEmpty());
}

TEST(PaxCsv, FactorsAreStoredAtFourPlaces)
{
    const auto rows = parse("Class,pax,ClassGroup,Description\n"
                            "A,0.00006,A,\nB,9.99994,A,\nC,0.81235,A,\nD,0.81245,A,\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].pax.ticks(), 1);
    EXPECT_EQ(rows[1].pax.ticks(), 99999);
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

TEST(PaxCsv, ShippedClassListIsValid)
{
    const QString path = store::defaultPaxCsv();
    ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    const auto rows = store::readPaxCsv(path);
    EXPECT_GE(rows.size(), 30u);
    bool nov = false, lad = false, z = false, ampersand = false;
    for (const auto& r : rows) {
        nov |= r.className == u"NOV" && r.group == u"F";
        lad |= r.className == u"LAD" && r.group == u"F";
        z |= r.className == u"Z" && r.group == u"F";
        ampersand |= r.description.contains(u'&');
        // Classes leave room for a suffix letter and no class ends in one.
        EXPECT_LE(r.className.size(), 3) << r.className.toStdString();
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
        EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent/classes.csv")));
    }
}

} // namespace
