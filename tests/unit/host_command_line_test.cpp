// The reading of the screen-saver command line: which mode starts, and which
// window a "/P" or "/A" start is given.
#include <gtest/gtest.h>

#include <ostream>

#include "host/EkranKoruYordam.h"
#include "platform/failure.h"

namespace EkranKoruYordam {
// Lets gtest print a Mode by its switch in failure messages; the array is indexed by the enum's
// value, so Mode's values 0 to 4 must stay in the order Settings, Saver, Preview, Password, None.
void PrintTo(Mode mode, std::ostream* os) {
    const char* names[] = {"/C", "/S", "/P", "/A", "none"};
    *os << names[static_cast<int>(mode)];
}
}  // namespace EkranKoruYordam

using EkranKoruYordam::ChooseMode;
using EkranKoruYordam::Mode;
using EkranKoruYordam::ReadWindowHandle;

// An empty text starts the saver, a leading space or a non-ASCII letter after the slash gives
// None, and anything past the second character is ignored.
TEST(HostCommandLine, OnlyTheFirstTwoCharactersInAnyCaseChooseTheMode) {
    struct Case {
        const char* argumentText;
        Mode mode;
    } cases[] = {
        {"", Mode::Saver},          {"/s", Mode::Saver},         {"/S", Mode::Saver},
        {"/S extra", Mode::Saver},  {"/Saver", Mode::Saver},     {"/c", Mode::Settings},
        {"/C", Mode::Settings},     {"/c:1234", Mode::Settings}, {"/p", Mode::Preview},
        {"/P1234", Mode::Preview},  {"/p 1234", Mode::Preview},  {"/a 5678", Mode::Password},
        {"/A", Mode::Password},     {"/X", Mode::None},          {"-s", Mode::None},
        {"s", Mode::None},          {"/", Mode::None},           {" /s", Mode::None},
        {"S/", Mode::None},         {"/ı", Mode::None},          {"/é", Mode::None},
    };
    // The argument is quoted so that empty and space-led texts show in a failure.
    for (const Case& c : cases) EXPECT_EQ(ChooseMode(c.argumentText), c.mode) << '"' << c.argumentText << '"';
}

// Half-way cases go to the even neighbour: 12.5 reads as 12 and 13.5 as 14.
TEST(HostCommandLine, TheWindowHandleIsTheNumberAfterTheModeRoundedHalfToEven) {
    struct Case {
        const char* argumentText;
        int32_t handle;
    } cases[] = {
        {"/p 1234", 1234},
        {"/P1234", 1234},
        {"/p:1234", 0},  // the colon ends the reading before any digit
        {"/p", 0},
        {"/p 12.5", 12},
        {"/p 13.5", 14},
        {"/p -7", -7},
        {"/a 5678", 5678},
        {"/a", 0},
        {"/P 0", 0},
        {"/p   42 junk", 42},
        {"/P 2147483647", 2147483647},
        {"/P -2147483648", INT32_MIN},
        {"/P 2147483646.5", 2147483646},
        {"/c 99", 99},  // the reading does not look at the mode
    };
    for (const Case& c : cases) EXPECT_EQ(ReadWindowHandle(c.argumentText), c.handle) << '"' << c.argumentText << '"';
}

TEST(HostCommandLine, AWindowNumberOutsideThe32BitRangeIsAnOverflow) {
    // Each text lies just outside the signed 32-bit range: 2147483647.5 rounds to even, giving
    // 2147483648, one past the largest value.
    for (const char* text : {"/P 2147483648", "/p 2147483647.5", "/P -2147483649", "/a 99999999999999999999"}) {
        try {
            ReadWindowHandle(text);
            // ADD_FAILURE, unlike FAIL, does not return, so the loop still checks the remaining
            // texts.
            ADD_FAILURE() << '"' << text << "\" read without failure";
        } catch (const platform::Failure& failure) {
            EXPECT_EQ(failure.Number, platform::kOverflow) << text;
        }
    }
}
