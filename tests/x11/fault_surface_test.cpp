// Another client takes the viewer's drawing surface away while it runs: it
// closes or destroys Picture1's window or the form's window, or kills the
// viewer's connection. The viewer ends at once, through its teardown (the
// form's Unload), and leaves no window behind: never a white screen that no
// key removes, still drawing on a window that is gone.
//
// The viewer runs once as the real program ("/S"), watched from outside, and
// once in a child of this test, whose end says whether the teardown ran.
// link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE
#include "tests/x11/viewer_input_x11.h"

#include <functional>

#include "tests/x11/fault_x11.h"
#include "tests/x11/host_x11.h"

using namespace viewertest;

namespace {

// Picture1: the child of the viewer's window that covers all of it.
Window SurfaceOf(Display* d, Window viewer) {
    hosttest::Geometry whole = hosttest::GeometryOf(d, viewer);
    for (Window w : hosttest::Children(d, viewer)) {
        hosttest::Geometry g = hosttest::GeometryOf(d, w);
        if (g.width == whole.width && g.height == whole.height) return w;
    }
    return 0;
}

struct Loss {
    const char* name;
    bool picture;  // Picture1's window, else the form's
    std::function<void(Display*, Window)> take;
};
void PrintTo(const Loss& l, std::ostream* os) { *os << l.name; }

const Loss kLosses[] = {
    {"ClosePicture1", true, [](Display* d, Window w) { hosttest::SendDeleteWindow(d, w); }},
    {"DestroyPicture1", true, [](Display* d, Window w) { XDestroyWindow(d, w); }},
    {"CloseTheForm", false, [](Display* d, Window w) { hosttest::SendDeleteWindow(d, w); }},
    {"DestroyTheForm", false, [](Display* d, Window w) { XDestroyWindow(d, w); }},
};

class SurfaceLost : public ::testing::TestWithParam<Loss> {};

// The bound is the behaviour, the end "at once", with room for a loaded
// machine under the sanitizers; the fault ran for ever.
constexpr int kAtOnceMs = 5000;

TEST_P(SurfaceLost, TheProgramEndsAtOnceWithNoWindowLeft) {
    const Loss& loss = GetParam();
    testsupport::Xvfb x(640, 480);
    testsupport::TempDir data;
    Display* d = hosttest::Connect(x);
    faulttest::Before before(data);
    testsupport::Process program(testsupport::Args({"/S"}), testsupport::ProgramEnv(x, data));
    Window viewer = hosttest::ShownViewer(d);
    ASSERT_NE(viewer, 0u) << program.Stderr();
    Window surface = SurfaceOf(d, viewer);
    ASSERT_NE(surface, 0u);
    testsupport::SleepMs(300);  // the viewer at work: frames of its tour, its watch
    loss.take(d, loss.picture ? surface : viewer);
    XSync(d, False);
    auto start = std::chrono::steady_clock::now();
    int status = -1;
    ASSERT_TRUE(program.Wait(kAtOnceMs, &status)) << "still running after the surface went";
    std::printf("ended %ld ms after the loss\n", hosttest::MsSince(start));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.Stderr(), "");
    EXPECT_TRUE(hosttest::TopLevelsTitled(d, hosttest::kCaption).empty());
    before.ExpectNothingLeftBehind();
}

TEST_P(SurfaceLost, TheViewerEndsThroughItsTeardown) {
    const Loss& loss = GetParam();
    ExpectViewerEnds(
        320, 240,
        [&](testsupport::Xvfb& server) {
            Display* other = XOpenDisplay(server.display().c_str());
            if (!other) _exit(2);
            XSetErrorHandler(hosttest::IgnoreXErrors);
            Form1& f = TheForm1();
            Window target = static_cast<Window>(loss.picture ? f.Picture1.hWnd() : f.hWnd());
            loss.take(other, target);
            XSync(other, False);
            platform::x11::PumpOne(0);
            spinetest::Pump(hosttest::kPatienceMs);
        },
        kAfterTeardown);
}

INSTANTIATE_TEST_SUITE_P(Losses, SurfaceLost, ::testing::ValuesIn(kLosses),
                         [](const auto& info) { return std::string(info.param.name); });

// The server drops the viewer's connection: the same end as a server that
// goes away, one line and status 1, and nothing of it left on the screen.
TEST(SurfaceLost_, KillingTheViewersClientEndsItWithOneLine) {
    testsupport::Xvfb x(640, 480);
    testsupport::TempDir data;
    Display* d = hosttest::Connect(x);
    testsupport::Process program(testsupport::Args({"/S"}), testsupport::ProgramEnv(x, data));
    Window viewer = hosttest::ShownViewer(d);
    ASSERT_NE(viewer, 0u) << program.Stderr();
    XKillClient(d, viewer);
    XSync(d, False);
    int status = -1;
    ASSERT_TRUE(program.Wait(kAtOnceMs, &status)) << "still running after its connection was killed";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(program.Stderr(), "Velmora: lost the connection to the X display\n");
    EXPECT_TRUE(hosttest::TopLevelsTitled(d, hosttest::kCaption).empty());
}

}  // namespace
