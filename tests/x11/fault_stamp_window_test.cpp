// The window the program reads the server's time through, destroyed by
// another client while the "/A" dialog shows. The dialog is then hidden and
// shown again (as a window manager's iconify and restore does, or a client
// that plays with it): its focus request asks the server's time anew, which
// must not wait for ever for an answer that cannot come. The dialog still
// takes the keyboard and Escape still ends it, quietly, under each window
// manager and under none.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/window_manager.h"
#include "tests/x11/fault_x11.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using faulttest::Before;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;
using testsupport::Wm;

namespace {

constexpr const char* kDialogTitle = "Change Screen Saver Password";

class StampWindowGone : public ::testing::TestWithParam<Wm> {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);
    testsupport::WindowManager wm{x, GetParam()};

    // The dialog's own window: a child of the root, or a client in a frame.
    Window Dialog() {
        std::vector<Window> level = Children(d, DefaultRootWindow(d));
        for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window w : level) {
                if (Title(d, w) == kDialogTitle) return w;
                for (Window c : Children(d, w)) next.push_back(c);
            }
            level.swap(next);
        }
        return 0;
    }
    bool ShownWithTheKeyboard(Window dialog) {
        return Viewable(d, dialog) && FocusInside(d, testsupport::FrameOf(d, dialog));
    }
};

TEST_P(StampWindowGone, ThePasswordDialogShownAgainTakesTheKeyboardAndEscapeEndsIt) {
    faulttest::StorePassword(data);
    Before before(data);
    Process program(Args({"/A"}), ProgramEnv(x, data));
    Window dialog = 0, stamp = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = Dialog();
            stamp = dialog ? StampWindowOf(d, dialog) : 0;
            return dialog && stamp && ShownWithTheKeyboard(dialog);
        },
        kPatienceMs))
        << "the dialog did not come up with the keyboard, or without a time-stamp window " << program.Stderr();

    XDestroyWindow(d, stamp);
    XUnmapWindow(d, dialog);
    XSync(d, False);
    // Hidden, and given back to the root by the manager that framed it.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !Viewable(d, dialog) && testsupport::FrameOf(d, dialog) == dialog;
        },
        kPatienceMs));
    XMapWindow(d, dialog);
    XSync(d, False);
    ASSERT_TRUE(WaitFor([&] { return ShownWithTheKeyboard(dialog); }, kPatienceMs))
        << "the dialog shown again did not take the keyboard";

    KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XSync(d, False);
    int status = -1;
    ASSERT_TRUE(program.Wait(kPatienceMs, &status)) << "Escape did not end the dialog";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.Stderr(), "");
    before.ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StampWindowGone, ::testing::ValuesIn(testsupport::AllWindowManagers()),
                         [](const auto& info) { return testsupport::NameOf(info.param); });

}  // namespace
