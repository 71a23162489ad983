// The pixel-format request, its failure, and the grey palette, against stand-ins
// for the pixel-format and palette services.
//
// link-wrap: _ZN8platform17ChoosePixelFormatEiPKNS_21PIXELFORMATDESCRIPTORE
// link-wrap: _ZN8platform14SetPixelFormatEiiPKNS_21PIXELFORMATDESCRIPTORE
// link-wrap: _ZN8platform14GetPixelFormatEi _ZN8platform19DescribePixelFormatEiijPNS_21PIXELFORMATDESCRIPTORE
// link-wrap: _ZN8platform13CreatePaletteEPKNS_10LOGPALETTEE _ZN8platform13SelectPaletteEiii
// link-wrap: _ZN8platform14RealizePaletteEi
// link-wrap: _ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/win.h"
#include "viewer/GLinicializace.h"

using namespace platform;

namespace {

// A single record of what the wrapped platform calls received and what they answer. The fixture
// resets it before each test, and the palette loop also resets it before each case.
struct Stand {
    // Zero makes SetupPixelFormat take its fatal path, and 40000 does not fit in sixteen bits.
    int chosen = 1;  // what ChoosePixelFormat answers
    std::vector<PIXELFORMATDESCRIPTOR> asked;
    std::vector<std::pair<HDC, int>> set;
    PIXELFORMATDESCRIPTOR described{};
    // 0x55 is 85 in decimal, which is why the select line reads "Select 85 0".
    HPALETTE created = 0x55;
    std::vector<LOGPALETTE> palettes;
    std::vector<std::string> calls;
} stand;

}  // namespace

extern "C" {
int __wrap__ZN8platform17ChoosePixelFormatEiPKNS_21PIXELFORMATDESCRIPTORE(HDC, const PIXELFORMATDESCRIPTOR* p) {
    // The requested descriptor is copied so the test can compare it byte for byte after the call.
    stand.asked.push_back(*p);
    return stand.chosen;
}
BOOL __wrap__ZN8platform14SetPixelFormatEiiPKNS_21PIXELFORMATDESCRIPTORE(HDC hdc, int format,
                                                                          const PIXELFORMATDESCRIPTOR*) {
    stand.set.emplace_back(hdc, format);
    return 1;
}
// This answers 3 every time, and DescribePixelFormat fills in stand.described. SetupPalette
// therefore sees whatever flags and colour depth a case stored there.
int __wrap__ZN8platform14GetPixelFormatEi(HDC) { return 3; }
int __wrap__ZN8platform19DescribePixelFormatEiijPNS_21PIXELFORMATDESCRIPTORE(HDC, int, UINT bytes,
                                                                              PIXELFORMATDESCRIPTOR* p) {
    // Exactly the byte count the caller passes is copied, so the caller must not pass more than
    // the size of a descriptor.
    std::memcpy(p, &stand.described, bytes);
    return 3;
}
HPALETTE __wrap__ZN8platform13CreatePaletteEPKNS_10LOGPALETTEE(const LOGPALETTE* p) {
    stand.palettes.push_back(*p);
    stand.calls.push_back("Create");
    return stand.created;
}
HPALETTE __wrap__ZN8platform13SelectPaletteEiii(HDC, HPALETTE palette, BOOL background) {
    // The handle and the background flag are recorded in decimal.
    stand.calls.push_back("Select " + std::to_string(palette) + " " + std::to_string(background));
    return 0;
}
UINT __wrap__ZN8platform14RealizePaletteEi(HDC) {
    stand.calls.push_back("Realize");
    return 0;
}
int __wrap__ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_(const std::string& text,
                                                                                           unsigned style,
                                                                                           const std::string& title) {
    // Instead of showing a box, this writes text, style and title in brackets to standard error,
    // so the death test can match them with a regular expression.
    std::fprintf(stderr, "[%s|%u|%s]", text.c_str(), style, title.c_str());
    return 1;
}
}

namespace {

class PixelFormat : public ::testing::Test {
protected:
    void SetUp() override { stand = Stand{}; }
};

TEST_F(PixelFormat, AsksForDoubleBufferedOpenGlRgba24WithDepth24AndNothingElse) {
    stand.chosen = 5;
    GLinicializace::SetupPixelFormat(0x1234);
    ASSERT_EQ(stand.asked.size(), 1u);
    // Every field not set below stays zero, and memcmp requires the request to leave those fields
    // zero as well.
    PIXELFORMATDESCRIPTOR want{};
    want.nSize = 40;
    want.nVersion = 2;
    want.dwFlags = 0x21;
    want.iPixelType = 0;
    want.cColorBits = 24;
    want.cDepthBits = 24;
    want.iLayerType = 0;
    EXPECT_EQ(std::memcmp(&stand.asked[0], &want, sizeof want), 0);
    // The chosen index is passed unchanged to SetPixelFormat for the same device context.
    EXPECT_EQ(stand.set, (std::vector<std::pair<HDC, int>>{{0x1234, 5}}));
}

TEST_F(PixelFormat, AnIndexBeyondSixteenBitsIsAFailureForTheCaller) {
    stand.chosen = 40000;
    // 40000 is out of range for a 16-bit index, so SetupPixelFormat throws Failure before any
    // SetPixelFormat call.
    EXPECT_THROW(GLinicializace::SetupPixelFormat(1), Failure);
    EXPECT_TRUE(stand.set.empty());
}

TEST_F(PixelFormat, NoFormatShowsOneFatalMessageAndEndsTheProcess) {
    stand.chosen = 0;
    // A failure: the status says so, and one line on standard error why.
    EXPECT_EXIT(GLinicializace::SetupPixelFormat(1), ::testing::ExitedWithCode(1),
                "^Velmora: the X display has no OpenGL visual to draw on \\(GLX, RGBA, depth buffer\\)\n"
                "\\[Fatal Error: Could not retrieve pixel format!\\|16\\|Fatal Error In Velmora\\]$");
}

// Entry i has red, green and blue all equal to i, and there are 2 to the power of the colour bits
// entries, capped at 256. So 1 bit gives 2 entries, 4 bits give 16 and 24 bits give 256. Flags
// 0x25 with 8 bits make no palette, while flags 0xA5 with 0 bits make one entry.
TEST_F(PixelFormat, APaletteIsAGreyRampOfAtMostTheEntriesALogPaletteHolds) {
    struct Case {
        uint32_t flags;
        int bits;
        int entries;  // 0: no palette is made
    } cases[] = {{0x25, 8, 0}, {0x80, 1, 2}, {0x80, 4, 16}, {0x80, 8, 256}, {0x80, 24, 256}, {0xA5, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, flags " + std::to_string(c.flags));
        stand = Stand{};
        stand.described.dwFlags = c.flags;
        stand.described.cColorBits = static_cast<uint8_t>(c.bits);
        GLinicializace::SetupPalette(9);
        // When no palette is made, there is no Create, Select or Realize call at all.
        if (c.entries == 0) {
            EXPECT_TRUE(stand.calls.empty());
            continue;
        }
        ASSERT_EQ(stand.palettes.size(), 1u);
        const LOGPALETTE& p = stand.palettes[0];
        EXPECT_EQ(p.palVersion, 0x300);
        EXPECT_EQ(p.palNumEntries, c.entries);
        for (int i = 0; i < c.entries; ++i) {
            EXPECT_EQ(p.palPalEntry[i].peRed, i);
            EXPECT_EQ(p.palPalEntry[i].peGreen, i);
            EXPECT_EQ(p.palPalEntry[i].peBlue, i);
            EXPECT_EQ(p.palPalEntry[i].peFlags, 0);
        }
        // The palette is created, selected with a background flag of 0, and realized, in that
        // order.
        EXPECT_EQ(stand.calls, (std::vector<std::string>{"Create", "Select 85 0", "Realize"}));
    }
}

// A zero handle from CreatePalette stops the sequence, so neither Select nor Realize is called.
TEST_F(PixelFormat, APaletteThatCannotBeMadeIsNotSelected) {
    stand.described.dwFlags = 0x80;
    stand.described.cColorBits = 8;
    stand.created = 0;
    GLinicializace::SetupPalette(9);
    EXPECT_EQ(stand.calls, (std::vector<std::string>{"Create"}));
}

}  // namespace
