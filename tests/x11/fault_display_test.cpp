// The X server going away under the running program: the full-screen viewer
// ("/S"), the preview card ("/P"), and the viewer at any moment of its start.
// Each time the program ends at once with one line on standard error and
// status 1, never by a signal (so never with a core), leaving nothing behind.
// And a server without GLX: the fatal message, then the same clean end
// (viewer_spine_setup_failure_test has the message box itself).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/x11/fault_x11.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using faulttest::Before;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;

namespace {

const std::string kLost = "Velmora: lost the connection to the X display\n";

// Kills the server and expects the program to end with status 1 and one line
// on standard error; returns that line. A program waiting for events sees
// the server go at once; one still busy starting up (decoding and writing
// the panorama touches no server) or drawing a frame sees it when that is
// done, which a loaded machine may make long.
std::string ExpectEndsWithTheServer(testsupport::Xvfb& x, Process& program, int withinMs) {
    x.Kill();
    int status = -1;
    EXPECT_TRUE(program.Wait(withinMs, &status)) << "still running without its server";
    program.Kill();
    EXPECT_EQ(status, 1) << "128 + n is the signal n";
    std::string err = program.Stderr();
    EXPECT_TRUE(faulttest::OneLine(err)) << err;
    return err;
}

// A client of the test's own that it closes before the server goes (Xvfb's
// own connections would be closed on a dead server, which ends the test).
struct Client {
    explicit Client(testsupport::Xvfb& x) : d(XOpenDisplay(x.display().c_str())) { XSetErrorHandler(IgnoreXErrors); }
    ~Client() { Close(); }
    void Close() {
        if (d) XCloseDisplay(d);
        d = nullptr;
    }
    Display* d;
};

bool CaptionShows(Display* d) {
    for (Window w : TopLevelsTitled(d, kCaption))
        if (Viewable(d, w)) return true;
    return false;
}

TEST(ServerGone, UnderTheViewer) {
    testsupport::Xvfb x;
    testsupport::TempDir data;
    faulttest::StorePassword(data);
    Before before(data);
    Client client(x);
    Process program(Args({"/S"}), ProgramEnv(x, data));
    ASSERT_TRUE(WaitFor([&] { return CaptionShows(client.d); }, kPatienceMs)) << program.Stderr();
    client.Close();
    testsupport::SleepMs(300);  // frames, the tour's ticks, the banner's timer
    EXPECT_EQ(ExpectEndsWithTheServer(x, program, kPatienceMs), kLost);
    before.ExpectNothingLeftBehind();
}

TEST(ServerGone, UnderThePreviewCard) {
    testsupport::Xvfb x;
    testsupport::TempDir data;
    faulttest::StorePassword(data);
    Before before(data);
    // The preview window outlives the test's connection, as if its chooser
    // were still there, so the server's end is what the preview meets.
    Client chooser(x);
    XSetCloseDownMode(chooser.d, RetainPermanent);
    Window host = MakePreviewWindow(chooser.d, 40, 40, 200, 150);
    Process program(Args({"/P", std::to_string(host)}), ProgramEnv(x, data));
    ASSERT_TRUE(WaitFor([&] { return Children(chooser.d, host).size() == 1; }, kPatienceMs)) << program.Stderr();
    chooser.Close();
    testsupport::SleepMs(500);  // at least one look of the preview's watch
    ASSERT_TRUE(program.Running()) << program.Stderr();
    EXPECT_EQ(ExpectEndsWithTheServer(x, program, kPatienceMs), kLost);
    before.ExpectNothingLeftBehind();
}

// Whatever the start is doing (connecting, choosing the visual, making the
// GL context, writing and reading the picture, showing the form): one line.
TEST(ServerGone, AtAnyMomentOfTheViewersStart) {
    for (int delayMs : {0, 15, 40, 80, 150, 250, 400, 700}) {
        SCOPED_TRACE("server killed " + std::to_string(delayMs) + " ms after the start");
        testsupport::Xvfb x;
        testsupport::TempDir data;
        Before before(data);
        Process program(Args({"/S"}), ProgramEnv(x, data));
        testsupport::SleepMs(delayMs);
        std::string line = ExpectEndsWithTheServer(x, program, kPatienceMs);
        if (line != kLost) {
            EXPECT_EQ(line.rfind("Velmora: cannot open the X display", 0), 0u) << line;
        }
        // Ended halfway through the texture, the picture may be on drive C:
        // still; that is a fault only if it is still there after the next
        // start, which deletes it first.
        std::error_code ec;
        if (std::filesystem::exists(faulttest::TempFile(data), ec)) {
            testsupport::Xvfb again;
            Client client(again);
            Process next(Args({"/S"}), ProgramEnv(again, data));
            ASSERT_TRUE(WaitFor([&] { return CaptionShows(client.d); }, kPatienceMs)) << next.Stderr();
            client.Close();
            EXPECT_FALSE(std::filesystem::exists(faulttest::TempFile(data), ec));
            again.Kill();
            next.Wait(2000);
            continue;
        }
        before.ExpectNothingLeftBehind();
    }
}

TEST(NoGlx, TheFatalMessageThenAnEndThatLeavesNothingBehind) {
    testsupport::Xvfb x(1024, 768, /*glx=*/false);
    testsupport::TempDir data;
    faulttest::StorePassword(data);
    Before before(data);
    Display* d = Connect(x);
    Process program(Args({"/S"}), ProgramEnv(x, data));
    Window box = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (Window w : TopLevelsTitled(d, "Fatal Error In Velmora"))
                if (Viewable(d, w)) box = w;
            return box != 0;
        },
        kPatienceMs))
        << program.Stderr();
    EXPECT_EQ(faulttest::MessageText(d, box), "Fatal Error: Could not retrieve pixel format!");
    EXPECT_FALSE(CaptionShows(d));
    SendDeleteWindow(d, box);
    int status = -1;
    ASSERT_TRUE(program.Wait(kPatienceMs, &status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(program.Stderr(), "Velmora: the X display has no OpenGL visual to draw on (GLX, RGBA, depth buffer)\n");
    before.ExpectNothingLeftBehind();
}

}  // namespace
