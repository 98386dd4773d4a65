// The log printer's text without a screen: the run block of an accepted run and the two
// top-ten lists read from an event file.
#include "timing/log_printer.h"

#include "store/event_handles.h"
#include "support/event_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using timing::RunBlockText;

// Lines 6 to 15 of every run block.
QStringList blockFoot()
{
    // Ten lines that follow the five of each case's head, making fifteen. An empty line is a
    // single blank here, not an empty string.
    return {" ", "Times/Positions are unofficial",
            " ", QString(38, QLatin1Char('=')),
            " ", " ",
            " ", " ",
            " ", " "};
}

TEST(RunBlock, FifteenLinesFromTheBoxes)
{
    const struct
    {
        const char* name;
        // Number, driver, car and both best times are expected trimmed, while the run time and the
        // position keep their blanks: " 45.1" gives "Run 6=  45.1", with two blanks after the
        // equals sign.
        RunBlockText run;
        int runNumber;
        QStringList head;
    } cases[] = {
        {"third run with cones, as the boxes hold it",
         {"  12", "ES", "SMITH", "MIATA", "45.123", "2", "44.987", "35.990", " 2 of  7"},
         3,
         {"12 ES     SMITH", "          MIATA", "Run 3= 45.123  +2",
          "Best: 44.987   BestPax: 35.990", "Position in class:  2 of  7"}},
        {"a DNF without a timer time",
         {"  33", "STS", "BROWN", "CIVIC", "999.999", "99", "999.999", "999.999", " 1 of  1"},
         1,
         {"33 STS    BROWN", "          CIVIC", "Run 1= 999.999  +99",
          "Best: 999.999   BestPax: 999.999", "Position in class:  1 of  1"}},
        // Number and class fill the ten columns but one; the time goes out exactly as typed.
        {"widest number and class, blanks around the texts",
         {"1234", "STRL", "  LEE ", " RX7 ", " 45.1", "0", "45.100 ", "40.590", " 10 of 12"},
         6,
         {"1234 STRL LEE", "          RX7", "Run 6=  45.1  +0", "Best: 45.100   BestPax: 40.590",
          "Position in class:  10 of 12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(timing::runBlockLines(c.run, c.runNumber), c.head + blockFoot());
    }
}

// Each test fills an event file in its own temporary folder and compares the printed lines with
// the expected ones.
class TopTen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("event.db"));
    }
    // Runs before the members are destroyed, so the event file is closed by the time QTemporaryDir
    // removes its folder.
    void TearDown() override { store::CloseEventDatabase(); }

    // The order matters: the fixture finishes with the file before the store opens it, and
    // rsEntries is used only once the event is open. Call it after the last entry has been added.
    QStringList linesOf(EventFixture& f)
    {
        f.close();
        store::OpenEventDatabase(path);
        return timing::topTenLines(*store::rsEntries);
    }

    QTemporaryDir dir;
    QString path;
};

// The two lists must order the timed cars differently: by raw time 7, 12, 101, but by PAX time
// 101, 7, 12, because car 101 has the slowest raw time and the fastest PAX time.
TEST_F(TopTen, ThreeTimedCarsAmongTwelve)
{
    EventFixture f(path);
    f.entry(EntryRow("12", "ES", "SMITH").best("45.123", "36.098"))
        .entry(EntryRow("7", "ES", "JONES").best("44.987", "35.990"))
        .entry(EntryRow("101", "STR", "EVE").best("47.500", "35.000"));
    // Nine cars without a time, in the order they were registered.
    const QStringList untimed = {"20", "21", "22", "1234", "23", "24", "25", "26", "27"};
    for (const QString& number : untimed)
        f.entry(EntryRow(number, number == QLatin1String("1234") ? "STRL" : "SM"));

    // Shared by both lists, as the untimed cars take places 4 to 10 in each. Equal times keep the
    // order of registration, so 1234 stays between 22 and 23.
    const QStringList noTime = {"  4   20 SM     999.999", "  5   21 SM     999.999",
                                "  6   22 SM     999.999", "  7 1234 STRL   999.999",
                                "  8   23 SM     999.999", "  9   24 SM     999.999",
                                " 10   25 SM     999.999"};
    const QStringList expected = QStringList{"  ",
                                             "  ",
                                             "  ",
                                             "Top 10 Drivers by Raw Time",
                                             "  ",
                                             "Pos   Car/Class   Best",
                                             "  1    7 ES      44.987",
                                             "  2   12 ES      45.123",
                                             "  3  101 STR     47.500"} +
                                 noTime +
                                 QStringList{"  ",
                                             "  ",
                                             "Top 10 Drivers by Pax",
                                             "  ",
                                             "Pos Car/Class   Pax",
                                             "  1  101 STR     35.000",
                                             "  2    7 ES      35.990",
                                             "  3   12 ES      36.098"} +
                                 noTime + QStringList{"  ", "  ", "  ", "  "};
    EXPECT_EQ(linesOf(f), expected);
}

TEST_F(TopTen, FewerThanTenCarsListEveryCarAndEqualTimesTakeTheirOwnPlaces)
{
    EventFixture f(path);
    f.entry(EntryRow("5", "ES").best("44.000", "35.200"))
        .entry(EntryRow("6", "ES").best("44.000", "35.200"));
    const QStringList lines = linesOf(f);
    // The sum follows the layout: three blank lines, three of heading, two cars, two blank lines,
    // three of heading, two cars, four blank lines, 19 in all. The raw cars therefore start at
    // index 3 + 3 = 6 and the PAX cars at 6 + 2 + 2 + 3 = 13. Places without a car get no line.
    ASSERT_EQ(lines.size(), 3 + 3 + 2 + 2 + 3 + 2 + 4);
    EXPECT_EQ(lines.mid(6, 2), QStringList({"  1    5 ES      44.000", "  2    6 ES      44.000"}));
    EXPECT_EQ(lines.mid(13, 2),
              QStringList({"  1    5 ES      35.200", "  2    6 ES      35.200"}));
}

TEST_F(TopTen, EmptyEventPrintsNothing)
{
    EventFixture f(path);
    // Without entries the headings and blank lines go too, unlike a short list, which keeps them.
    EXPECT_TRUE(linesOf(f).isEmpty());
}

} // namespace
