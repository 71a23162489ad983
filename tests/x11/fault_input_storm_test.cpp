// Ten thousand random inputs through the X server (XTest) over a running
// viewer (four thousand under AddressSanitizer, see kInputs): keys (with
// Shift or Ctrl now and then), pointer moves anywhere on the screen and turns
// of the wheel, as fast as they come. The two keys that end the program (F10,
// Escape) are left out, and so is Alt, which makes system keys. Nothing
// crashes or ends the program, the view state stays in its bounds all along,
// and the memory in use does not grow, but for what Mesa itself keeps each
// time display list 1 is compiled anew (Mesa 22.3 keeps a few hundred bytes
// per compile; the test measures it first).
//
// The viewer runs in this process, so its state is read from Form1 itself.
// link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE glNewList
#include "tests/x11/viewer_input_x11.h"

#include <GL/gl.h>
#include <X11/keysym.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "viewer/view_limits.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // in the sanitizer's runtime; g++ has no header for it
#endif

namespace {
uint64_t g_lists = 0;  // display lists compiled
}  // namespace

extern "C" void __real_glNewList(GLuint list, GLenum mode);
extern "C" void __wrap_glNewList(GLuint list, GLenum mode) {
    ++g_lists;
    __real_glNewList(list, mode);
}

using namespace viewertest;

namespace {

// Under AddressSanitizer every frame costs about three times as much; there
// the storm is shorter, so that it stays well inside a test's time on a busy
// machine (the memory it measures is exact there).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kInputs = 4000;
#else
constexpr int kInputs = 10000;
#endif
constexpr int kWarmUp = 1000;  // shows the help, lights the scene, draws every kind of frame once
constexpr int kCheckEvery = 100;
// A small screen keeps the frames cheap: every input draws one or two.
constexpr int kWidth = 160, kHeight = 120;

// Heap bytes in use: the allocator's own count (AddressSanitizer's, else
// glibc's), which neither page rounding nor freed blocks kept back disturb.
size_t MemoryInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Handles everything the server has for the viewer, including what the
// viewer's own requests bring back (a warped pointer moves the pointer too).
void Drain() {
    ::Display* d = platform::x11::Dpy();
    for (int round = 0; round < 100; ++round) {
        XSync(d, False);
        if (XEventsQueued(d, QueuedAlready) == 0) return;
        while (XEventsQueued(d, QueuedAlready) > 0) platform::x11::PumpOne(0);
    }
}

// What Mesa keeps per compile of the sphere's list, in bytes: list 1
// compiled anew a few hundred times with nothing of the program around it.
double MesaBytesPerList(Form1& f) {
    constexpr int kCompiles = 400;
    size_t before = MemoryInUse();
    for (int i = 0; i < kCompiles; ++i) {
        glNewList(1, GL_COMPILE);
        f.Objekt();
        glEndList();
    }
    glFinish();
    size_t after = MemoryInUse();
    f.FullRedraw();  // list 1 as the program had it
    return after > before ? static_cast<double>(after - before) / kCompiles : 0.0;
}

class InputStorm : public ViewerTest {
protected:
    spinetest::ScreenSize Size() const override { return {kWidth, kHeight}; }
};

TEST_F(InputStorm, ThousandsOfRandomKeysMovesAndWheelTurnsKeepTheViewInBoundsAndTheMemoryFlat) {
    Form1& f = *form;
    Display* o = other();
    const char* seedText = std::getenv("VELMORA_STORM_SEED");
    unsigned seed = seedText ? static_cast<unsigned>(std::atoi(seedText)) : 20261214u;
    std::mt19937 random(seed);
    SCOPED_TRACE("VELMORA_STORM_SEED=" + std::to_string(seed));

    const KeySym keys[] = {XK_Left,  XK_Right,  XK_Up,    XK_Down,      XK_Prior,  XK_Next,     XK_Home,
                           XK_End,   XK_F1,     XK_F2,    XK_F3,        XK_F4,     XK_F5,       XK_F6,
                           XK_F7,    XK_F8,     XK_F9,    XK_F11,       XK_F12,    XK_Return,   XK_space,
                           XK_Tab,   XK_BackSpace, XK_Insert, XK_Delete, XK_a,      XK_z,        XK_1,
                           XK_KP_Add, XK_KP_Subtract, XK_KP_8, XK_Shift_L, XK_Control_L};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto press = [&](KeySym key, bool down) { XTestFakeKeyEvent(o, XKeysymToKeycode(o, key), down, CurrentTime); };

    size_t memoryAfterWarmUp = 0;
    uint64_t framesBefore = Frames(), listsAfterWarmUp = 0;
    double mesaPerList = 0;
    for (int i = 1; i <= kInputs; ++i) {
        int kind = pick(20);
        if (kind < 9) {  // a key, now and then with Shift or Ctrl held
            KeySym key = keys[pick(static_cast<int>(std::size(keys)))];
            KeySym held = kind == 0 ? XK_Shift_L : kind == 1 ? XK_Control_L : NoSymbol;
            if (held != NoSymbol) press(held, true);
            press(key, true);
            press(key, false);
            if (held != NoSymbol) press(held, false);
        } else if (kind < 19) {  // the pointer somewhere on the screen
            XTestFakeMotionEvent(o, DefaultScreen(o), pick(kWidth), pick(kHeight), CurrentTime);
        } else {  // a step of the wheel, either way
            unsigned button = pick(2) ? 4 : 5;
            XTestFakeButtonEvent(o, button, True, CurrentTime);
            XTestFakeButtonEvent(o, button, False, CurrentTime);
        }
        if (i % kCheckEvery != 0) continue;
        XSync(o, False);
        Drain();
        ASSERT_GE(f.FieldOfView, viewlimits::kNarrowest) << "after input " << i;
        ASSERT_LE(f.FieldOfView, viewlimits::kWidest) << "after input " << i;
        ASSERT_GE(f.ZoomScale, viewlimits::kSmallestScale) << "after input " << i;
        ASSERT_LE(f.ZoomScale, viewlimits::kLargestScale) << "after input " << i;
        ASSERT_TRUE(std::isfinite(f.RotX) && std::isfinite(f.RotY)) << "after input " << i;
        ASSERT_EQ(f.RotZ, 0.0f) << "after input " << i;
        ASSERT_GE(f.IdleTicks, 0) << "after input " << i;
        ASSERT_LE(f.IdleTicks, 3500) << "after input " << i;
        if (i == kWarmUp) {
            mesaPerList = MesaBytesPerList(f);
            memoryAfterWarmUp = MemoryInUse();
            listsAfterWarmUp = g_lists;
        }
    }
    size_t memoryAtEnd = MemoryInUse();
    uint64_t lists = g_lists - listsAfterWarmUp;
    // The inputs reached the viewer: keys, moves and the wheel all draw.
    EXPECT_GT(Frames() - framesBefore, uint64_t{kInputs / 2});
    // Room for Mesa's bytes per list (and a tenth more), and a little for
    // what the allocators keep in hand.
    size_t allowed = memoryAfterWarmUp + static_cast<size_t>(1.1 * mesaPerList * static_cast<double>(lists)) +
                     (size_t{512} << 10);
    EXPECT_LE(memoryAtEnd, allowed) << "grew from " << memoryAfterWarmUp << " to " << memoryAtEnd << " bytes over "
                                    << kInputs - kWarmUp << " inputs, " << lists << " lists compiled, Mesa keeping "
                                    << mesaPerList << " bytes a list";
    std::printf("memory in use %zu after the warm-up, %zu at the end; %llu lists at %.0f bytes each\n",
                memoryAfterWarmUp, memoryAtEnd, static_cast<unsigned long long>(lists), mesaPerList);
    // Still the running viewer: a key still draws.
    EXPECT_EQ(FramesOf([] { Key(39); }), 1u);
}

}  // namespace
