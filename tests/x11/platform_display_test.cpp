// The connection: a missing display is one clear line and status 1; a server
// that goes away mid-run is one line and status 1, without a core; an X error
// nobody trapped is one line, and the program goes on.
#include <gtest/gtest.h>  // before Xlib, whose macros it would trip over
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/x11.h"
#include "tests/support/xvfb.h"

namespace {

using namespace platform;

// The cases that open the layer's connection without a death test share
// one server, since the connection is opened once per process.
void UseServer() {
    static testsupport::Xvfb server;
    server.UseForThisProcess();
}

class Display : public ::testing::Test {
protected:
    // Each case in a fresh process: the layer opens its connection once.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Display, WithoutDisplayVariableTheProgramEndsWithOneClearLine) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            x11::Dpy();
        },
        ::testing::ExitedWithCode(1), "^Velmora: no X display to show on \\(DISPLAY is not set\\)\n$");
}

TEST_F(Display, WithoutAServerTheProgramEndsWithOneLineNamingTheDisplay) {
    EXPECT_EXIT(
        {
            setenv("DISPLAY", ":59999", 1);
            x11::Dpy();
        },
        ::testing::ExitedWithCode(1), "^Velmora: cannot open the X display \":59999\"\n$");
}

TEST_F(Display, HaveDisplayAnswersFalseInsteadOfEndingTheProgram) {
    if (x11::DisplayIfOpen()) GTEST_SKIP() << "this process has opened its display already";
    unsetenv("DISPLAY");
    EXPECT_FALSE(x11::HaveDisplay());
    EXPECT_EQ(IsWindow(1234), 0);
    EXPECT_EQ(FindWindowA(nullptr, "anything"), 0);
    EXPECT_EQ(GetActiveWindow(), 0);
    POINT p{};
    EXPECT_EQ(GetCursorPos(&p), 0);
    // The count needs no display.
    EXPECT_EQ(ShowCursor(0), -1);
    EXPECT_EQ(ShowCursor(1), 0);
}

TEST_F(Display, LosingTheServerEndsTheProgramWithOneLineAndStatusOne) {
    EXPECT_EXIT(
        {
            testsupport::Xvfb server;
            server.UseForThisProcess();
            HWND form = x11::CreateWindowX(0, 0, 0, 10, 10, [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
            x11::SetTimer(form, 1, 10);
            server.Kill();
            for (;;) x11::PumpOne(100);
        },
        ::testing::ExitedWithCode(1), "^Velmora: lost the connection to the X display\n$");
}

TEST_F(Display, AnUntrappedXErrorIsOneLineAndTheProgramGoesOn) {
    UseServer();
    ::testing::internal::CaptureStderr();
    XMapWindow(x11::Dpy(), 0x1ff0ff0);
    XSync(x11::Dpy(), False);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("Velmora: X error: BadWindow", 0), 0u) << said;
    // Trapped, the same error is the trap's alone.
    ::testing::internal::CaptureStderr();
    {
        x11::ErrorTrap trap;
        XMapWindow(x11::Dpy(), 0x1ff0ff0);
        EXPECT_TRUE(trap.Failed());
    }
    {
        x11::ErrorTrap trap;
        XNoOp(x11::Dpy());
        EXPECT_FALSE(trap.Failed());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(IsWindow(static_cast<HWND>(x11::Root())), 1);
}

TEST_F(Display, AnErrorOfARequestMadeBeforeATrapIsNotTheTraps) {
    UseServer();
    ::testing::internal::CaptureStderr();
    XMapWindow(x11::Dpy(), 0x1ff0ff0);  // not yet answered when the trap starts
    {
        x11::ErrorTrap trap;
        XNoOp(x11::Dpy());
        EXPECT_FALSE(trap.Failed());
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
