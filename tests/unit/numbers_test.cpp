/*
 * Checks the numeric conversions against fixed tables. RoundHalfEven sends exact halves to the
 * even neighbour. CLng and CInt round that way, then throw a Failure with Number kOverflow outside
 * the 32-bit or 16-bit range, or on NaN. Val reads only the leading decimal number of a text, and
 * CSng gives the nearest float.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/failure.h"

using namespace platform;

TEST(Numbers, RoundsHalvesToTheEvenNeighbour) {
    struct Case {
        double in, out;
    } cases[] = {{12.5, 12}, {13.5, 14}, {-12.5, -12}, {-13.5, -14}, {0.5, 0}, {1.5, 2}, {2.4999, 2},
                 {2.5001, 3}, {-0.5, 0}, {7.5, 8}, {4.5, 4}, {400.5, 400}, {401.5, 402}};
    // Only exact halves go to the even side: 2.4999 and 2.5001 lie on either side of 2.5 and round
    // normally. -0.5 gives -0.0, which EXPECT_EQ counts equal to 0.
    for (auto c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(Numbers, WholeNumberConversionsOverflowOutsideTheirRange) {
    EXPECT_EQ(CLng(2147483647.4), 2147483647);
    EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<int32_t>::min());  // halves to even: -2147483648
    EXPECT_THROW(CLng(2147483647.5), Failure);  // rounds to 2^31
    EXPECT_THROW(CLng(-2147483649.0), Failure);
    EXPECT_THROW(CLng(std::numeric_limits<double>::quiet_NaN()), Failure);
    EXPECT_EQ(CInt(32767.0), 32767);
    EXPECT_THROW(CInt(32767.5), Failure);
    EXPECT_EQ(CInt(-32768.0), -32768);
    try {
        CLng(1e20);
        FAIL();
    } catch (const Failure& f) {
        EXPECT_EQ(f.Number, kOverflow);
    }
}

TEST(Numbers, ValReadsTheLeadingNumberOfAText) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1234", 1234},     {" 1234", 1234},   {"  -7", -7},   {"+5", 5},       {"12.5", 12.5},
        {"13.5xyz", 13.5},  {":1234", 0},      {"", 0},        {"   ", 0},      {"1.2.3", 1.2},
        {"- 5", 0},         {".5", 0.5},       {"-.25", -0.25}, {"7 8", 7},     {"0x1A", 0},
        {"\t\n42", 42},     {"1e5", 1},        {"-", 0},       {"99999999999999999999", 1e20},
    };
    // Reading stops at the first character that cannot continue a plain decimal number. So "1.2.3"
    // gives 1.2, "1e5" gives 1 because no exponent is taken, "0x1A" stops at x, and a text with no
    // leading number gives 0.
    for (auto c : cases) EXPECT_DOUBLE_EQ(Val(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, SinglePrecisionStorageIsTheNearestFloat) {
    EXPECT_EQ(CSng(0.6), 0.6f);
    EXPECT_EQ(static_cast<double>(CSng(9.99999)), 9.9999904632568359375);
    EXPECT_EQ(static_cast<double>(CSng(0.00321)), 0.00320999999530613422393798828125);
}
