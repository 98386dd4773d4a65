// The shared number and text rules at their rounding edges.

#include "store/run_time.h"
#include "store/text_rules.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

using store::RunTime;

namespace {

// Blanks are skipped wherever they stand, so "1 2.5" reads as 12.5 and " - 3" as -3. Reading ends
// at the first other character that cannot continue a plain decimal: a second point, a letter or a
// comma. An exponent is such a letter, so "1e3" is 1 and not 1000. A text with no digit before
// that point, such as "-" or "x12", gives 0.
TEST(NumericValue, ReadsTheLeadingNumber)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},     {"abc", 0},      {"  45.123", 45.123}, {"-1.5", -1.5},
        {"+2", 2},   {"1 2.5", 12.5}, {"12.3.4", 12.3},     {"45.1x7", 45.1},
        {".5", 0.5}, {"-", 0},        {"1e3", 1},           {" - 3", -3},
        {"007", 7},  {"9 9", 99},     {"x12", 0},           {"12,5", 12},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(store::numericValue(QString::fromUtf8(c.text)), c.value) << c.text;
}

// Beyond the range of a double: too small a number is 0, too large an infinity as before.
TEST(NumericValue, UnderflowIsZeroOverflowIsInfinite)
{
    // With 400 zeros the texts stand for about 1e-401 and 1e400, well outside the range of a
    // double (roughly 4.9e-324 to 1.8e308).
    const QString zeros(400, QLatin1Char('0'));
    EXPECT_EQ(store::numericValue(QStringLiteral("0.") + zeros + QStringLiteral("1")), 0.0);
    // An equality check would not do here, since -0.0 == 0.0 holds; only the sign bit shows that a
    // negative underflow ends as plain zero.
    EXPECT_FALSE(std::signbit(store::numericValue(QStringLiteral("-.") + zeros + "1")));
    EXPECT_EQ(store::numericValue(QStringLiteral("000.") + zeros + QStringLiteral("1x")), 0.0);
    EXPECT_EQ(store::numericValue(QStringLiteral("1") + zeros), HUGE_VAL);
    EXPECT_EQ(store::numericValue(QStringLiteral("-1") + zeros + QStringLiteral(".5")), -HUGE_VAL);
    // The smallest doubles still read as themselves.
    EXPECT_GT(store::numericValue(QStringLiteral("0.") + QString(322, QLatin1Char('0')) + "5"),
              0.0);
}

TEST(RoundHalfEven, WholeNumbers)
{
    const struct
    {
        double in;
        std::int64_t out;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {3.5, 4},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {2.4999, 2},
                 {2.5001, 3},
                 {7, 7},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(store::roundHalfEven(c.in), c.out) << c.in;
    // The largest std::int64_t is about 9.2e18. Only the sign is checked, so the exact limit is
    // left open.
    EXPECT_GT(store::roundHalfEven(1e300), 0); // saturates instead of overflowing
}

// A tick is a ten-thousandth of a second. The tie is judged on the decimal value as written,
// although a double holds 45.12345 only approximately: 451234.5 goes to 451234, and 45.12355, at
// 451235.5, goes to 451236. Just past the half, 45.123451 goes up to 451235. The noise in 0.1 +
// 0.2 must vanish, leaving 3000.
TEST(RunTime, FromSecondsRoundsHalvesToEvenAtFourPlaces)
{
    const struct
    {
        double in;
        std::int64_t ticks;
    } cases[] = {
        {45.12345, 451234},
        {45.12355, 451236},
        {45.123, 451230},
        {999.999, 9999990},
        {0.00005, 0},
        {0.00015, 2},
        {-0.00015, -2},
        {-45.12345, -451234},
        {45.123451, 451235},
        {0.1 + 0.2, 3000},
        {1.00005, 10000},
        {1.00015, 10002},
        {123456.78905, 1234567890},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTime::fromSeconds(c.in).ticks(), c.ticks) << c.in;
    EXPECT_GT(RunTime::fromSeconds(HUGE_VAL).ticks(), 0); // saturates
}

// Digits beyond the fifth decimal still decide a tie: "45.12345" is 451234.5 ticks and goes to the
// even 451234, while "45.123450001" lies above the half and gives 451235. Blanks and trailing
// letters are treated as in numericValue, so "1 2" is 12 seconds, 120000 ticks.
TEST(RunTime, FromTextReadsTheLeadingNumberExactly)
{
    const struct
    {
        const char* text;
        std::int64_t ticks;
    } cases[] = {
        {"45.12345", 451234}, {"45.12355", 451236}, {"45.123450001", 451235},
        {"  9.5", 95000},     {"abc", 0},           {"", 0},
        {"-0.00005", 0},      {"-0.00015", -2},     {"45.123x", 451230},
        {"1 2", 120000},      {"999.999", 9999990},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTime::fromText(QString::fromUtf8(c.text)).ticks(), c.ticks) << c.text;
}

// Printing breaks ties differently from reading: 451250 ticks (45.125) at two places is "45.13",
// where half to even would give "45.12". A carry runs into the whole part (9995 gives "1.000"), a
// value that rounds to zero loses its minus (-4 gives "0.000"), and zero decimals print no point.
TEST(RunTime, FixedFormsRoundHalvesAwayFromZero)
{
    const struct
    {
        std::int64_t ticks;
        int decimals;
        const char* text;
    } cases[] = {
        {451235, 3, "45.124"},  {451234, 3, "45.123"}, {5, 3, "0.001"},
        {-5, 3, "-0.001"},      {-4, 3, "0.000"},      {9999990, 3, "999.999"},
        {0, 3, "0.000"},        {95000, 3, "9.500"},   {451250, 2, "45.13"},
        {95000, 2, "9.50"},     {25000, 0, "3"},       {-25000, 0, "-3"},
        {451234, 4, "45.1234"}, {9995, 3, "1.000"},    {1234567, 1, "123.5"},
        {-451250, 2, "-45.13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTime::fromTicks(c.ticks).toFixed(c.decimals), QString::fromUtf8(c.text))
            << c.ticks << " " << c.decimals;
    EXPECT_EQ(RunTime::fromTicks(451235).format3(), QStringLiteral("45.124"));
}

// Zeros are dropped only after the point, and the point goes with them when nothing follows:
// 451000 gives "45.1", but 1000000 keeps its zeros as "100".
TEST(RunTime, ShortestForm)
{
    const struct
    {
        std::int64_t ticks;
        const char* text;
    } cases[] = {{0, "0"},      {451000, "45.1"}, {9999990, "999.999"}, {-12500, "-1.25"},
                 {1, "0.0001"}, {1000000, "100"}, {-1, "-0.0001"},      {451234, "45.1234"}};
    for (const auto& c : cases)
        EXPECT_EQ(RunTime::fromTicks(c.ticks).shortest(), QString::fromUtf8(c.text)) << c.ticks;
}

TEST(RunTime, TimesIsAFixedPointProductRoundedHalvesToEven)
{
    const struct
    {
        // All three are in ticks, the factor too: 8510 is 0.851. The raw product is therefore
        // divided by 10000 before rounding: 451230 x 8510 / 10000 = 383996.73, which gives 383997.
        std::int64_t a, b, product;
    } cases[] = {
        {451230, 8510, 383997},    // 45.123 x 0.851 = 38.399673
        {10001, 5000, 5000},       // 0.50005 -> even
        {10003, 5000, 5002},       // 0.50015 -> even
        {10005, 5000, 5002},       // 0.50025 -> even
        {-10001, 5000, -5000},     // -0.50005
        {-10003, 5000, -5002},     // -0.50015
        {10001, 5001, 5002},       // 0.50015001 -> above the half
        {9999990, 10000, 9999990}, // no time times 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTime::fromTicks(c.a).times(RunTime::fromTicks(c.b)).ticks(), c.product)
            << c.a << " x " << c.b;
}

TEST(ShortestNumber, KeepsAtMostFourDecimals)
{
    EXPECT_EQ(store::shortestNumber(45.10), QStringLiteral("45.1"));
    EXPECT_EQ(store::shortestNumber(0.0), QStringLiteral("0"));
    EXPECT_EQ(store::shortestNumber(-0.0), QStringLiteral("0"));
    EXPECT_EQ(store::shortestNumber(1e-9), QStringLiteral("0"));
    EXPECT_EQ(store::shortestNumber(999.999), QStringLiteral("999.999"));
    // The fifth decimal is a tie, 20000.5 ten-thousandths, and goes to the even 20000, hence "2"
    // and not "2.0001".
    EXPECT_EQ(store::shortestNumber(2.00005), QStringLiteral("2"));
    EXPECT_EQ(store::shortestNumber(57), QStringLiteral("57"));
}

// A tab is not a blank here: trimming stops at it and leaves it in place, where QString::trimmed()
// would remove it as well.
TEST(TrimBlanks, SpacesOnly)
{
    EXPECT_EQ(store::trimBlanks(QStringLiteral("  ES  ")), QStringLiteral("ES"));
    EXPECT_EQ(store::trimBlanks(QStringLiteral(" \tES\t ")), QStringLiteral("\tES\t"));
    EXPECT_EQ(store::trimBlanks(QStringLiteral("   ")), QString());
}

// What output that may reach a terminal makes of a stored text: every control character (C0,
// DEL, C1) an escape, a backslash doubled so that an escape is never taken for typed text, the
// rest (letters beyond ASCII among it) as it is.
TEST(VisibleText, ControlCharactersAsEscapes)
{
    const struct
    {
        // A QString, not the const char* of the other tables, because the NUL row would end as
        // "NU" in a C string.
        QString text;
        QString visible;
        QString first; // describeControl of its first control character, if any
    } cases[] = {
        {QStringLiteral("SMITH, JOHN"), QStringLiteral("SMITH, JOHN"), {}},
        {QStringLiteral("M\u00dcLLER \u2019 \u20ac \u00a0"),
         QStringLiteral("M\u00dcLLER \u2019 \u20ac \u00a0"),
         {}},
        {QStringLiteral("NU") + QChar(0) + QStringLiteral("LL"), QStringLiteral("NU\\x00LL"),
         QStringLiteral("a NUL byte")},
        {QStringLiteral("\x1b[31mRED\x1b[0m"), QStringLiteral("\\x1b[31mRED\\x1b[0m"),
         QStringLiteral("a control character (ESC)")},
        {QStringLiteral("BEL\a\bX"), QStringLiteral("BEL\\x07\\x08X"),
         QStringLiteral("a control character (BEL)")},
        {QStringLiteral("a\tb\r\n"), QStringLiteral("a\\x09b\\x0d\\x0a"),
         QStringLiteral("a control character (TAB)")},
        {QStringLiteral("\x7f\u0080\u009b\u009f"), QStringLiteral("\\x7f\\x80\\x9b\\x9f"),
         QStringLiteral("a control character (DEL)")},
        {QStringLiteral("\u009b2J"), QStringLiteral("\\x9b2J"),
         QStringLiteral("a control character (U+009B)")},
        {QStringLiteral("AC\\DC \\x1b"), QStringLiteral("AC\\\\DC \\\\x1b"), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::visibleText(c.text), c.visible) << c.visible.toStdString();
        const qsizetype at = store::firstControl(c.text);
        // firstControl gives -1 when there is none, which must not be used as an index; such rows
        // expect the empty text.
        EXPECT_EQ(at < 0 ? QString() : store::describeControl(c.text[at]), c.first)
            << c.visible.toStdString();
        // The escapes are themselves printable, so the result holds no control character.
        EXPECT_EQ(store::firstControl(store::visibleText(c.text)), -1) << c.visible.toStdString();
    }
}

// Trimming comes before the width is applied, so three blanks fit a field of 2. Blanks inside the
// text stay and count: "a b" in 5 gets two in front. With left set the text stands at the left and
// the fill follows it.
TEST(PadField, TrimsAndFills)
{
    const struct
    {
        const char* text;
        int width;
        bool left;
        const char* result;
    } cases[] = {
        {"12", 4, false, "  12"},  {"ES", 4, true, "ES  "},    {"  7 ", 3, false, "  7"},
        {"STSL", 4, true, "STSL"}, {"STSL", 4, false, "STSL"}, {"", 4, false, "    "},
        {"   ", 2, true, "  "},    {" 12 ", 4, true, "12  "},  {"a b", 5, false, "  a b"},
    };
    for (const auto& c : cases) {
        // A variable of its own for each row, since PadField changes its argument as well as
        // returning the result.
        QString text = QString::fromUtf8(c.text);
        const QString out = store::PadField(text, c.width, c.left);
        EXPECT_EQ(out, QString::fromUtf8(c.result)) << '"' << c.text << '"';
        EXPECT_EQ(text, out) << "the text is replaced too";
    }
}

// The length is judged after trimming, and the trimmed text is already in the caller's variable
// when the exception leaves: " 12345 " comes back as "12345", so the original blanks are lost even
// on failure.
TEST(PadField, TooLongFailsAndLeavesTheTextTrimmed)
{
    for (const char* input : {"12345", " 12345 "}) {
        QString text = QString::fromUtf8(input);
        EXPECT_THROW(store::PadField(text, 4, false), std::invalid_argument);
        EXPECT_EQ(text, QStringLiteral("12345"));
    }
}

} // namespace
