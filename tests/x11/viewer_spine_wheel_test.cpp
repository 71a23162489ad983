// The wheel zoom through the hook on Picture1, on the viewer shown in this
// process: wheel messages handed to Picture1's window procedure, and a real
// turn of the wheel sent through XTest. One viewer per process.
#include "tests/x11/viewer_spine_support.h"

#include <GL/gl.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win.h"
#include "viewer/GLinicializace.h"

using namespace spinetest;
using namespace platform;

namespace {

// The procedure the hook passes messages on to, standing in for the one it
// replaced: it records them, passes them on to that one, and answers 4242.
struct Passed {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Passed> g_passed;
LONG g_toolkitProc = 0;

LRESULT Recorder(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_passed.push_back({hWnd, message, wParam, lParam});
    CallWindowProcA(g_toolkitProc, hWnd, message, wParam, lParam);
    return 4242;
}

// A wheel message's wParam: the signed delta in the high word, keys and
// buttons in the low one.
WPARAM Wheel(int delta, int keys = 0) {
    return static_cast<WPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) |
                               static_cast<uint16_t>(keys));
}

class WheelZoom : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        if (IsSkipped()) return;
        g_toolkitProc = GLinicializace::SavedWheelProc;
        GLinicializace::SavedWheelProc = AddressOf(Recorder);
    }
    void TearDown() override {
        if (g_toolkitProc) GLinicializace::SavedWheelProc = g_toolkitProc;
    }
    // One message to Picture1 through its current procedure; checks that it
    // went on unchanged and that the answer came back, and counts the frames.
    int Send(UINT message, WPARAM wParam, LPARAM lParam = 0x01230456) {
        g_passed.clear();
        uint64_t before = x11::FramesPresented();
        HWND picture = form->Picture1.hWnd();
        EXPECT_EQ(SendMessageA(picture, message, wParam, lParam), 4242);
        EXPECT_EQ(g_passed.size(), 1u);
        if (!g_passed.empty()) {
            EXPECT_EQ(g_passed[0].hWnd, picture);
            EXPECT_EQ(g_passed[0].message, message);
            EXPECT_EQ(g_passed[0].wParam, wParam);
            EXPECT_EQ(g_passed[0].lParam, lParam);
        }
        return static_cast<int>(x11::FramesPresented() - before);
    }
};

TEST_F(WheelZoom, EachStepTowardsTheUserWidensByFourUpTo120AndAwayNarrowsByFourDownTo60) {
    struct Step {
        int from;
        int delta;
        int keys;
        int to;
    } steps[] = {
        // From the start value, five steps towards the user and a sixth.
        {100, -120, 0, 104}, {104, -120, 0, 108}, {108, -120, 0, 112}, {112, -120, 0, 116}, {116, -120, 0, 120},
        {120, -120, 0, 120},
        // From 100, ten steps away and an eleventh.
        {100, 120, 0, 96}, {96, 120, 0, 92}, {92, 120, 0, 88}, {88, 120, 0, 84}, {84, 120, 0, 80},
        {80, 120, 0, 76}, {76, 120, 0, 72}, {72, 120, 0, 68}, {68, 120, 0, 64}, {64, 120, 0, 60},
        {60, 120, 0, 60},
        // Near the bounds after PageDown or PageUp.
        {118, -120, 0, 120}, {61, 120, 0, 60},
        // The size of the delta does not count; held keys and buttons do not turn it round.
        {100, 30, 0, 96}, {100, 240, 0, 96}, {100, -30, 0, 104}, {100, -240, 0, 104},
        {100, 120, MK_SHIFT | MK_LBUTTON, 96}, {100, -120, MK_CONTROL | MK_RBUTTON | MK_MBUTTON, 104},
        // A delta of 0 counts as away from the user.
        {100, 0, 0, 96},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("from " + std::to_string(s.from) + " delta " + std::to_string(s.delta) + " keys " +
                     std::to_string(s.keys));
        form->FieldOfView = s.from;
        int frames = Send(WM_MOUSEWHEEL, Wheel(s.delta, s.keys));
        EXPECT_EQ(form->FieldOfView, s.to);
        EXPECT_EQ(frames, 2);  // a full redraw, also where the bound held the value
    }
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // The last redraw's projection carries the last field of view: 96 degrees.
    EXPECT_NEAR(m[5], 1 / std::tan(96.0 / 2 * M_PI / 180), 1e-3);
}

TEST_F(WheelZoom, EveryOtherMessageGoesOnUnchangedAndChangesNothing) {
    for (UINT message : {WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_TIMER, 0x0400u}) {
        SCOPED_TRACE(message);
        form->FieldOfView = 100;
        EXPECT_EQ(Send(message, Wheel(-120)), 0);
        EXPECT_EQ(form->FieldOfView, 100);
    }
}

TEST_F(WheelZoom, ARealTurnOfTheWheelReachesTheZoom) {
    Display* d = session->other;
    XTestFakeMotionEvent(d, -1, 512, 200, CurrentTime);
    g_passed.clear();
    // Button 4: away from the user, narrower; button 5 towards, wider.
    for (auto [button, want] : {std::pair{4u, 96}, std::pair{4u, 92}, std::pair{5u, 96}}) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
        EXPECT_TRUE(PumpUntil([&] { return form->FieldOfView == want; }, 3000)) << "button " << button;
    }
    int wheels = 0;
    for (const Passed& p : g_passed) wheels += p.message == WM_MOUSEWHEEL;
    EXPECT_EQ(wheels, 3);
}

}  // namespace
