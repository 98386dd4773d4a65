/*
 * Checks how a printed line is built from chained items and read back as a list of texts, and how
 * single fields are padded to a width. A tab may finish the current text and start another, which
 * is why even one row gives a list. Expected texts spell out each blank, since columns depend on
 * them.
 */
#include "results/print_rules.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using results::PrintLine;

QStringList L(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out << QString::fromLatin1(l);
    return out;
}

// A number takes a sign place in front, blank unless negative, and one blank behind.
TEST(PrintLine, ItemsFollowOneAnotherAndNumbersCarryBlanks)
{
    EXPECT_EQ(PrintLine().text("ab").text("cd").lines(), L({"abcd"}));
    EXPECT_EQ(PrintLine().number(1).text("t").lines(), L({" 1 t"}));
    EXPECT_EQ(PrintLine().number(12).lines(), L({" 12 "}));
    EXPECT_EQ(PrintLine().number(-3).lines(), L({"-3 "}));
    EXPECT_EQ(PrintLine().number(0).lines(), L({" 0 "}));
    EXPECT_EQ(PrintLine::blank().lines(), L({" "}));
}

TEST(PrintLine, TabMovesToItsColumnOrToItOnANewLine)
{
    // Before the column: blanks up to it.
    EXPECT_EQ(PrintLine().text("Pos").tab(6).text("Car").lines(), L({"Pos  Car"}));
    // At the column: nothing happens.
    EXPECT_EQ(PrintLine().text("abcd").tab(5).text("x").lines(), L({"abcdx"}));
    // Past it: the line ends and the next one starts at the column.
    EXPECT_EQ(PrintLine().text("abcdef").tab(5).text("x").tab(8).text("y").lines(),
              L({"abcdef", "    x  y"}));
    EXPECT_EQ(PrintLine().tab(1).text("a").lines(), L({"a"}));
    // Positions count from 1 and name the next free column: 2 after "a", then 3.
    EXPECT_EQ(PrintLine().text("a").tab(3).position(), 3);
}

TEST(PrintLine, AlignedFieldsRefuseTextsLongerThanTheirWidth)
{
    EXPECT_EQ(results::rightAligned(QStringLiteral("45.123"), 8), QStringLiteral("  45.123"));
    EXPECT_EQ(results::leftAligned(QStringLiteral("(2)"), 4), QStringLiteral("(2) "));
    // Eight characters against a width of 7.
    EXPECT_THROW(results::rightAligned(QStringLiteral("1000.000"), 7), std::invalid_argument);
}

} // namespace
