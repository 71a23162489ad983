// The viewer's teardown: the form's Unload, Deactivate and Terminate, each
// raised as the system raises it, put Picture1's window procedure back, show
// the pointer and end the process; the first exit handler is the only one.
// The viewer runs in a child process; the end of the process reports, on
// standard error, the state it finds.
//
// link-wrap: _ZN8platform3EndEv
#include "tests/x11/viewer_spine_support.h"

#include <X11/Xatom.h>

#include <cstdio>
#include <string>

#include "platform/win.h"
#include "viewer/GLinicializace.h"

using namespace spinetest;
using namespace platform;

namespace {
Form1* g_form = nullptr;
}

extern "C" [[noreturn]] void __real__ZN8platform3EndEv();
extern "C" [[noreturn]] void __wrap__ZN8platform3EndEv() {
    if (g_form) {
        LONG procedure = GetWindowLongA(g_form->Picture1.hWnd(), GWL_WNDPROC);
        bool restored = procedure == GLinicializace::SavedWheelProc &&
                        procedure != AddressOf(GLinicializace::WheelWndProc);
        int count = ShowCursor(0) + 1;
        std::fprintf(stderr, "end: procedure %s, pointer count %d\n", restored ? "restored" : "hooked", count);
    }
    __real__ZN8platform3EndEv();
}

namespace {

// A mark the test sets on the root window when the child may go on.
bool WindowHasGoMark(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, XInternAtom(d, "_VELMORA_TEST_GO", False), 0, 1, False, AnyPropertyType, &type, &format,
                       &n, &after, &data);
    if (data) XFree(data);
    return n > 0;
}
void SetGoMark(Display* d) {
    long one = 1;
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_VELMORA_TEST_GO", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&one), 1);
    XSync(d, False);
}

void RunViewer() {
    g_form = &ShowViewer();
    App::RunApplication();
}

const char kOneCleanEnd[] = "end: procedure restored, pointer count 0\n";

struct ExitCase {
    const char* name;
    std::function<void()> child;                    // runs the viewer
    std::function<void(Session&, Window)> trigger;  // what happens to it
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class Teardown : public ::testing::TestWithParam<ExitCase> {};

TEST_P(Teardown, PutsTheProcedureBackShowsThePointerAndEndsTheProcessOnce) {
    Session session(1024, 768);
    Child child(GetParam().child);
    Window viewer = hosttest::ShownViewer(session.other);
    ASSERT_NE(viewer, 0u) << child.Stderr();
    GetParam().trigger(session, viewer);
    int code = -1;
    ASSERT_TRUE(child.Wait(5000, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(child.Stderr(), kOneCleanEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, Teardown,
    ::testing::Values(
        ExitCase{"Unload_OnTheCloseRequest", RunViewer,
                 [](Session& s, Window viewer) { hosttest::SendDeleteWindow(s.other, viewer); }},
        ExitCase{"Deactivate_WhenAnotherFormOfTheProgramBecomesActive",
                 [] {
                     g_form = &ShowViewer();
                     PumpUntil([] { return WindowHasGoMark(x11::Dpy(), x11::Root()); }, 10000);
                     FormDesign design;
                     design.Caption = "Another form";
                     static Form another(design);
                     another.Show();
                     App::RunApplication();
                 },
                 [](Session& s, Window) { SetGoMark(s.other); }},
        ExitCase{"Terminate_WhenTheFormObjectGoes",
                 [] {
                     static char name[] = "velmora";
                     static char* argv[] = {name, nullptr};
                     App::Init(1, argv);
                     g_form = new Form1();
                     g_form->Show();
                     // Until the test has seen it: a mark on the root window.
                     PumpUntil([] { return WindowHasGoMark(x11::Dpy(), x11::Root()); }, 10000);
                     delete g_form;
                 },
                 [](Session& s, Window) { SetGoMark(s.other); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Teardown_, TheProgramStartedWithSCoversTheScreenAndEndsOnTheCloseRequest) {
    Session session(1024, 768);
    testsupport::TempDir data;
    testsupport::Process program(testsupport::Args({"/S"}), testsupport::ProgramEnv(session.server, data));
    Window viewer = hosttest::ShownViewer(session.other);
    ASSERT_NE(viewer, 0u) << program.Stderr();
    hosttest::Geometry g = OnScreen(session.other, viewer);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 1024);
    EXPECT_EQ(g.height, 768);
    EXPECT_TRUE(PointerIsBlank(session.other));
    hosttest::SendDeleteWindow(session.other, viewer);
    int code = -1;
    ASSERT_TRUE(program.Wait(5000, &code));
    EXPECT_EQ(code, 0);
}

}  // namespace
