// The OpenGL set-up that cannot go on: a server without GLX has no pixel
// format (the real program, started with "/S"), and a failure raised during
// the set-up (a rendering context that cannot be made, stood in for here).
// Each shows exactly one message box and then the process ends; the viewer
// form never shows.
//
// link-wrap: _ZN8platform16wglCreateContextEi
// link-wrap: _ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_
#include "tests/x11/viewer_spine_support.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/win.h"

using namespace spinetest;
using namespace platform;

extern "C" {
int __real__ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_(const std::string&,
                                                                                          unsigned,
                                                                                          const std::string&);
int __wrap__ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_(const std::string& text,
                                                                                           unsigned style,
                                                                                           const std::string& title) {
    std::fprintf(stderr, "message box, style %u\n", style);
    return __real__ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_(text, style, title);
}
HGLRC __wrap__ZN8platform16wglCreateContextEi(HDC) { Raise(kCantLoadDll, "Can't find DLL entry point wglCreateContext"); }
}

namespace {

// The message boxes on the screen with this title, once there is at least one.
std::vector<Window> MessageBoxes(Display* d, const std::string& title) {
    std::vector<Window> shown;
    testsupport::WaitFor(
        [&] {
            shown.clear();
            for (Window w : hosttest::TopLevelsTitled(d, title))
                if (hosttest::Viewable(d, w)) shown.push_back(w);
            return !shown.empty();
        },
        10000);
    return shown;
}

bool ViewerShows(Display* d) {
    for (Window w : hosttest::TopLevelsTitled(d, hosttest::kCaption))
        if (hosttest::Viewable(d, w)) return true;
    return false;
}

TEST(SetUpFailure, WithoutAPixelFormatOneFatalMessageThenTheEnd) {
    Session session(1024, 768, /*glx=*/false);
    testsupport::TempDir data;
    testsupport::Process program(testsupport::Args({"/S"}), testsupport::ProgramEnv(session.server, data));
    Display* d = session.other;
    std::vector<Window> boxes = MessageBoxes(d, "Fatal Error In Velmora");
    ASSERT_EQ(boxes.size(), 1u) << program.Stderr();
    EXPECT_EQ(Utf8Property(d, boxes[0], "_VELMORA_MESSAGE_TEXT"), "Fatal Error: Could not retrieve pixel format!");
    EXPECT_FALSE(ViewerShows(d));
    hosttest::SendDeleteWindow(d, boxes[0]);
    int code = -1;
    ASSERT_TRUE(program.Wait(5000, &code));
    // A failure, not a run that ended well: whoever started it hears why.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(program.Stderr(), "Velmora: the X display has no OpenGL visual to draw on (GLX, RGBA, depth buffer)\n");
}

TEST(SetUpFailure, AFailureDuringTheSetUpGivesOneMessageThenTheEnd) {
    Session session(1024, 768);
    Child child([] { ShowViewer(); });
    Display* d = session.other;
    std::vector<Window> boxes = MessageBoxes(d, "Velmora");
    ASSERT_EQ(boxes.size(), 1u) << child.Stderr();
    EXPECT_EQ(Utf8Property(d, boxes[0], "_VELMORA_MESSAGE_TEXT"),
              "Hata Oluştu - +1 212 555 0147 Telefona bildire bildirebilirsiniz?");
    EXPECT_FALSE(ViewerShows(d));
    // Closed with the keyboard, as a user would.
    XSetInputFocus(d, boxes[0], RevertToParent, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, CurrentTime);
    XSync(d, False);
    int code = -1;
    ASSERT_TRUE(child.Wait(5000, &code));
    EXPECT_EQ(code, 0);  // not 99: the set-up never came back to Load
    EXPECT_EQ(child.Stderr(), "message box, style 0\n");
}

}  // namespace
