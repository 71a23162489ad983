// The tour and the active-window watch of the running viewer: Timer1's
// handler driven tick by tick, frames counted as GLX presents them, and the
// watch against windows that really take the keyboard focus.
// link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE
#include "tests/x11/viewer_input_x11.h"

#include <map>
#include <vector>

#include "viewer/GLdeklarace.h"

using namespace viewertest;

namespace {

// A small screen keeps the 3313 frames of a pass cheap.
class TourOnScreen : public ViewerTest {
protected:
    spinetest::ScreenSize Size() const override { return {128, 96}; }
};

TEST_F(TourOnScreen, TheFirstPassDrawsEachPhaseAndEndsAtTheSinglePrecisionAngles) {
    Form1& f = *form;
    f.IdleTicks = 0;
    f.FieldOfView = 100;
    f.RotX = 0;
    f.RotY = 0;
    std::vector<uint64_t> frames(3501);
    for (int tick = 1; tick <= 3500; ++tick) {
        frames[tick] = FramesOf([&] { f.Timer1_Timer(); });
        if (tick == 249) {
            EXPECT_EQ(f.FieldOfView, 100);
            EXPECT_EQ(f.RotX, 0.0f);
            EXPECT_EQ(f.RotY, 0.0f);
        }
    }
    for (int tick = 1; tick <= 249; ++tick) ASSERT_EQ(frames[tick], 0u) << "tick " << tick;
    // A full redraw presents two frames, the quick one one.
    std::map<int, uint64_t> expected = {
        {250, 2},  {274, 2},  {275, 4},  {276, 2},  {299, 2},  {300, 3},  {301, 1},  {599, 1},
        {600, 2},  {601, 1},  {900, 2},  {1200, 2}, {1500, 2}, {1800, 2}, {2100, 2}, {2400, 2},
        {2899, 1}, {2900, 2}, {2901, 1}, {3499, 1}, {3500, 1},
    };
    for (auto [tick, n] : expected) EXPECT_EQ(frames[tick], n) << "tick " << tick;
    uint64_t total = 0;
    for (uint64_t n : frames) total += n;
    EXPECT_EQ(total, 52u * 2 + 7 * 301 + 501 + 601);

    EXPECT_EQ(f.RotY, 300.59729f);
    EXPECT_EQ(f.RotX, 49.899487f);
    EXPECT_EQ(f.FieldOfView, 94);
    EXPECT_EQ(f.IdleTicks, 300);

    // The next pass starts at 301 with the left turn alone.
    EXPECT_EQ(FramesOf([&] { f.Timer1_Timer(); }), 1u);
    EXPECT_EQ(f.IdleTicks, 301);
    EXPECT_EQ(f.RotY, float(300.59729f - 0.2));
}

TEST_F(TourOnScreen, AKeyOrAMouseMoveRestartsTheCountTheWheelDoesNot) {
    Form1& f = *form;
    platform::HWND box = f.Picture1.hWnd();

    f.IdleTicks = 200;
    f.FieldOfView = 100;
    platform::SendMessageA(box, platform::WM_MOUSEWHEEL, static_cast<platform::WPARAM>(0xFF880000u), 0);
    EXPECT_EQ(f.FieldOfView, 104);
    EXPECT_EQ(f.IdleTicks, 200);

    platform::SendMessageA(box, platform::WM_MOUSEMOVE, 0, (20 << 16) | 30);
    EXPECT_EQ(f.IdleTicks, 0);

    f.IdleTicks = 200;
    Key('A');  // no command, but a key
    EXPECT_EQ(f.IdleTicks, 0);

    // The count goes on from where the input left it.
    f.Timer1_Timer();
    EXPECT_EQ(f.IdleTicks, 1);
}

bool Armed() { return GLdeklarace::FirstActiveWindow == TheForm1().hWnd(); }

// The watch ends the program at the first tick that sees another window
// active: without the teardown, so the pointer stays hidden and Picture1
// keeps its wheel hook until the process is gone.
TEST(ActiveWindowWatch, EndsTheProgramWithoutTheTeardownWhenAnotherProgramTakesTheKeyboard) {
    ExpectViewerEnds(
        128, 96,
        [](testsupport::Xvfb& x) {
            if (!PumpUntil(Armed)) _exit(2);
            FocusForeignWindow(x.Connect());
            Pump(2000);
        },
        kEnded);
}

platform::LRESULT Quiet(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) { return 0; }

TEST(ActiveWindowWatch, EndsTheProgramWithoutTheTeardownWhenAnotherWindowOfOursBecomesActive) {
    ExpectViewerEnds(
        128, 96,
        [](testsupport::Xvfb&) {
            if (!PumpUntil(Armed)) _exit(2);
            platform::HWND second = platform::x11::CreateWindowX(0, 0, 0, 50, 50, Quiet);
            Display* d = platform::x11::Dpy();
            XMapWindow(d, static_cast<Window>(second));
            XSync(d, False);
            XSetInputFocus(d, static_cast<Window>(second), RevertToParent, CurrentTime);
            XSync(d, False);
            Pump(2000);
        },
        kEnded);
}

// Another program activated while the viewer still comes up, before its
// first tick: no tick finds the viewer active, so the watch never arms and F10
// would go to the other program. Once the wait for the keyboard is over, the
// viewer ends as the watch ends it.
void ShowWithoutPumping() {
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    platform::App::Init(1, argv);
    TheForm1().Show();
}

TEST(ActiveWindowWatch, EndsTheProgramWhenAnotherProgramIsActivatedBeforeTheFirstTick) {
    spinetest::Session session(128, 96);
    EXPECT_EXIT(
        {
            ShowWithoutPumping();
            FocusForeignWindow(session.server.Connect());
            PumpUntil([] { return false; }, hosttest::kPatienceMs);
            _exit(kStillRunning);
        },
        ::testing::ExitedWithCode(kEnded), "");
}

// While another program's window has the keyboard, GetActiveWindow answers 0
// and the watch stays unarmed; it arms at the first tick that finds the
// viewer active. Ticks are handed in directly, so that the focus events wait.
TEST(ActiveWindowWatch, ArmsOnlyOnceAWindowOfOursIsActive) {
    constexpr int kArmedOnTheViewer = 7;
    ExpectViewerEnds(
        128, 96,
        [](testsupport::Xvfb& x) {
            Form1& f = TheForm1();
            Display* other = x.Connect();
            FocusForeignWindow(other);
            GLdeklarace::FirstActiveWindow = 0;
            for (int i = 0; i < 5; ++i) f.Timer1_Timer();
            if (GLdeklarace::FirstActiveWindow != 0) _exit(2);
            XSetInputFocus(other, static_cast<Window>(f.hWnd()), RevertToParent, CurrentTime);
            XSync(other, False);
            f.Timer1_Timer();
            _exit(Armed() ? kArmedOnTheViewer : 4);
        },
        kArmedOnTheViewer);
}

}  // namespace
