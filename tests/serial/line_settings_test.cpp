/*
 * Checks the reader and the writer of serial settings text of the form speed, parity, data bits,
 * stop bits. Valid text is parsed, compared field by field with the expected settings and written
 * back in its canonical form, while malformed text must give an empty optional.
 */
#include "serial/line_settings.h"

#include <gtest/gtest.h>

using serial::LineSettings;
using serial::Parity;
using serial::StopBits;

namespace {

struct GoodCase
{
    const char* text;
    LineSettings expected;
    // Differs from the input where parity is in lower case or the fields have blanks around them:
    // both are accepted but not written back.
    const char* canonical;
};

TEST(LineSettings, ReadsEveryValidForm)
{
    const GoodCase cases[] = {
        {"9600,N,8,2", {9600, Parity::None, 8, StopBits::Two}, "9600,N,8,2"},
        {"9600,N,8,1", {9600, Parity::None, 8, StopBits::One}, "9600,N,8,1"},
        {"1200,E,7,1", {1200, Parity::Even, 7, StopBits::One}, "1200,E,7,1"},
        {"19200,O,8,1", {19200, Parity::Odd, 8, StopBits::One}, "19200,O,8,1"},
        {"300,M,5,1.5", {300, Parity::Mark, 5, StopBits::OneAndHalf}, "300,M,5,1.5"},
        {"115200,S,6,2", {115200, Parity::Space, 6, StopBits::Two}, "115200,S,6,2"},
        {"9600,n,8,1", {9600, Parity::None, 8, StopBits::One}, "9600,N,8,1"},
        {" 9600 , N , 8 , 2 ", {9600, Parity::None, 8, StopBits::Two}, "9600,N,8,2"},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = serial::parseSettings(QString::fromLatin1(c.text));
        // ASSERT stops the test here, because the lines below dereference the result.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
        EXPECT_EQ(serial::formatSettings(*parsed), QString::fromLatin1(c.canonical));
    }
}

TEST(LineSettings, RefusesBadText)
{
    // The refused texts cover a wrong number of fields, unknown parity, a speed that is zero,
    // signed, fractional or too large, and data bits outside 5 to 8. Stop bits of 1.0 are refused
    // too, although 1 and 1.5 are valid.
    const char* cases[] = {
        "",
        "9600",
        "9600,N,8",
        "9600,N,8,2,1",
        "9600,X,8,1",
        "9600,,8,1",
        "9600,NN,8,1",
        "abc,N,8,1",
        "0,N,8,1",
        "-9600,N,8,1",
        "+9600,N,8,1",
        "96.00,N,8,1",
        "99999999999,N,8,1",
        "9600,N,4,1",
        "9600,N,9,1",
        "9600,N,8,0",
        "9600,N,8,3",
        "9600,N,8,1.0",
        "9600;N;8;1",
        "9600,N,x,1",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(serial::parseSettings(QString::fromLatin1(text)).has_value());
    }
}

} // namespace
