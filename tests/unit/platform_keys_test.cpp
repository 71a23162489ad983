// X keysyms to Windows virtual-key codes, as the key messages carry them.
#include <gtest/gtest.h>  // before Xlib, whose macros it would trip over
#include <X11/keysym.h>

#include "platform/x11_internal.h"

namespace {

using platform::x11::VirtualKeyOf;

// Checks VirtualKeyOf, which turns an X keysym into the Windows virtual-key code that the viewer's
// key handling expects. Four table-driven tests cover function and navigation keys, then letters
// and digits, then editing, modifier, keypad and punctuation keys, and last keysyms with no code.
// Each Case pairs a keysym with its expected code and a name. gtest prints that name beside any
// mismatch, so a failure says which key broke.
struct Case {
    KeySym keysym;
    int vk;
    const char* name;
};

// Covers the keys the viewer acts on. F1 to F12 run from 112 to 123 without gaps, so F8 is 112 + 7
// = 119.
TEST(VirtualKeys, EveryKeyTheViewerAnswersHasItsWindowsCode) {
    const Case cases[] = {
        {XK_F1, 112, "F1"},          {XK_F2, 113, "F2"},        {XK_F3, 114, "F3"},
        {XK_F4, 115, "F4"},          {XK_F8, 119, "F8"},        {XK_F9, 120, "F9"},
        {XK_F10, 121, "F10"},        {XK_F12, 123, "F12"},      {XK_Escape, 27, "Escape"},
        {XK_Prior, 33, "PageUp"},    {XK_Next, 34, "PageDown"}, {XK_End, 35, "End"},
        {XK_Home, 36, "Home"},       {XK_Left, 37, "Left"},     {XK_Up, 38, "Up"},
        {XK_Right, 39, "Right"},     {XK_Down, 40, "Down"},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.keysym), c.vk) << c.name;
}

TEST(VirtualKeys, LettersAreOneCodeWhateverTheCaseAndDigitsTheirCharacter) {
    // Lower- and upper-case letters share the upper-case character code, so both XK_a and XK_A
    // give 65. Digits give their own character, so XK_5 gives 53. The loops count on each keysym
    // range being contiguous.
    for (KeySym k = XK_a; k <= XK_z; ++k) EXPECT_EQ(VirtualKeyOf(k), static_cast<int>('A' + (k - XK_a)));
    for (KeySym k = XK_A; k <= XK_Z; ++k) EXPECT_EQ(VirtualKeyOf(k), static_cast<int>('A' + (k - XK_A)));
    for (KeySym k = XK_0; k <= XK_9; ++k) EXPECT_EQ(VirtualKeyOf(k), static_cast<int>('0' + (k - XK_0)));
}

TEST(VirtualKeys, EditingModifierAndKeypadKeysAsWindowsMapsThem) {
    // Left and right modifiers fold into one code each. Shift+Tab and keypad Enter share the codes
    // of Tab and Return, and the keypad navigation keys share the arrow, page, Insert and Delete
    // codes. Keypad digits and operators get codes of their own.
    const Case cases[] = {
        {XK_Return, 13, "Return"},       {XK_space, 32, "Space"},         {XK_Tab, 9, "Tab"},
        {XK_ISO_Left_Tab, 9, "Shift+Tab"}, {XK_BackSpace, 8, "BackSpace"}, {XK_Insert, 45, "Insert"},
        {XK_Delete, 46, "Delete"},       {XK_Shift_L, 16, "Shift_L"},     {XK_Shift_R, 16, "Shift_R"},
        {XK_Control_L, 17, "Control_L"}, {XK_Control_R, 17, "Control_R"}, {XK_Alt_L, 18, "Alt_L"},
        {XK_Alt_R, 18, "Alt_R"},         {XK_Caps_Lock, 20, "Caps_Lock"}, {XK_Pause, 19, "Pause"},
        {XK_Print, 44, "Print"},         {XK_Num_Lock, 144, "Num_Lock"},  {XK_Menu, 93, "Menu"},
        {XK_KP_0, 96, "KP_0"},           {XK_KP_9, 105, "KP_9"},          {XK_KP_Multiply, 106, "KP_Multiply"},
        {XK_KP_Add, 107, "KP_Add"},      {XK_KP_Subtract, 109, "KP_Subtract"}, {XK_KP_Decimal, 110, "KP_Decimal"},
        {XK_KP_Divide, 111, "KP_Divide"}, {XK_KP_Enter, 13, "KP_Enter"},   {XK_KP_Home, 36, "KP_Home"},
        {XK_KP_Prior, 33, "KP_Prior"},   {XK_KP_Next, 34, "KP_Next"},     {XK_KP_End, 35, "KP_End"},
        {XK_KP_Left, 37, "KP_Left"},     {XK_KP_Up, 38, "KP_Up"},         {XK_KP_Right, 39, "KP_Right"},
        {XK_KP_Down, 40, "KP_Down"},     {XK_KP_Begin, 12, "KP_Begin"},   {XK_KP_Insert, 45, "KP_Insert"},
        {XK_KP_Delete, 46, "KP_Delete"}, {XK_semicolon, 186, "semicolon"}, {XK_minus, 189, "minus"},
        {XK_comma, 188, "comma"},        {XK_period, 190, "period"},      {XK_slash, 191, "slash"},
        {XK_grave, 192, "grave"},        {XK_bracketleft, 219, "["},      {XK_apostrophe, 222, "'"},
        {XK_less, 226, "ISO <>"},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.keysym), c.vk) << c.name;
}

TEST(VirtualKeys, AKeyWithoutAWindowsCodeGivesZero) {
    // Zero marks "no code". NoSymbol, a Latin letter with a diaeresis, a dead key and a keysym
    // outside the table all give it, and the keysym number is printed on failure.
    for (KeySym k : {KeySym{NoSymbol}, KeySym{XK_odiaeresis}, KeySym{XK_dead_acute}, KeySym{0x1000130}})
        EXPECT_EQ(VirtualKeyOf(k), 0) << k;
}

}  // namespace
