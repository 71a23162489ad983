// The tests of the tour, the mouse look and the keys, on top of the viewer's
// shared X11 test support: the viewer shown in this process on a private
// server, with the quality banner taken away so that it covers nothing.
//
// Each test file that includes this wraps the end of the process and the
// toolkit's default failure handling:
//   // link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE
// so that a program end is an exit status that says what the viewer left
// behind (ExitCode), and a failure in a handler ends the test instead of
// waiting on a message box.
#pragma once

#include "tests/x11/viewer_spine_support.h"

#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "viewer/GLinicializace.h"

namespace viewertest {

using spinetest::Pump;
using spinetest::PumpUntil;

// What the viewer left behind when the process ended: the exit status is
// kEnded, plus kPointerShown when the pointer's display count was 0 or more,
// plus kHookOff when Picture1 no longer had the wheel hook.
inline constexpr int kEnded = 40;
inline constexpr int kPointerShown = 1;
inline constexpr int kHookOff = 2;
inline constexpr int kAfterTeardown = kEnded + kPointerShown + kHookOff;
// The status of a child whose viewer was still running when its body ended.
inline constexpr int kStillRunning = 3;

inline int ExitCode() {
    Form1& form = TheForm1();
    int countBefore = platform::ShowCursor(0) + 1;  // the count cannot be read without changing it
    bool hooked = platform::GetWindowLongA(form.Picture1.hWnd(), platform::GWL_WNDPROC) ==
                  platform::AddressOf(GLinicializace::WheelWndProc);
    return kEnded + (countBefore >= 0 ? kPointerShown : 0) + (hooked ? 0 : kHookOff);
}

// Shows the viewer and takes the banner away at once.
inline Form1& ShowViewer() {
    Form1& f = spinetest::ShowViewer();
    f.Timer2_Timer();
    Pump(100);
    return f;
}

// One viewer per process, on a screen of Size(); a second case in the same
// process is skipped (ctest runs each case on its own).
class ViewerTest : public spinetest::ViewerTest {
protected:
    void SetUp() override {
        spinetest::ViewerTest::SetUp();
        if (IsSkipped()) return;
        form->Timer2_Timer();
        Pump(100);
    }
    Display* other() { return session->other; }
};

// Shows the viewer in a child process (gtest's EXPECT_EXIT) on a server of its
// own and runs body(server) there; the body is to end the program with the
// given exit status, having written what stderrRegex looks for.
template <class Body>
void ExpectViewerEnds(int width, int height, Body body, int status, const std::string& stderrRegex = "") {
    spinetest::Session session(width, height);
    EXPECT_EXIT(
        {
            ShowViewer();
            body(session.server);
            _exit(kStillRunning);
        },
        ::testing::ExitedWithCode(status), stderrRegex);
}

// Another program's window, mapped, with the keyboard focus.
inline Window FocusForeignWindow(Display* other) {
    Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(other, w);
    XSync(other, False);
    XSetInputFocus(other, w, RevertToParent, CurrentTime);
    XSync(other, False);
    return w;
}

// Frames handed to GLX since the process started.
inline uint64_t Frames() { return platform::x11::FramesPresented(); }

// Frames a call presents.
template <class Call>
uint64_t FramesOf(Call&& call) {
    uint64_t before = Frames();
    call();
    return Frames() - before;
}

// A key as the toolkit delivers it to the picture box with the focus (F10
// comes as a system key).
inline void Key(int vk) {
    platform::HWND box = TheForm1().Picture1.hWnd();
    platform::SendMessageA(box, vk == 121 ? platform::WM_SYSKEYDOWN : platform::WM_KEYDOWN, vk, 1);
}

// The whole screen as the user sees it.
inline hosttest::Shot WholeScreen(Display* d) {
    return hosttest::Shot(d, 0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
}

}  // namespace viewertest

// The program's end and the default handling of an untrapped failure, as the
// tests see them (see the top of this file).
extern "C" [[noreturn]] void __wrap__ZN8platform3EndEv() {
    std::fflush(nullptr);
    int code = viewertest::ExitCode();
    XFlush(platform::x11::Dpy());
    _exit(code);
}
extern "C" [[noreturn]] void __wrap__ZN8platform22DefaultFailureHandlingERKNS_7FailureE(
    const platform::Failure& failure) {
    std::fprintf(stderr, "untrapped failure %d: %s\n", failure.Number, failure.what());
    std::fflush(nullptr);
    _exit(1);
}
