// A burst of pointer motion, as a fast mouse over a slow frame makes it, then
// F10: the moves queued for the viewer come as one mouse-look step, and F10
// behind them ends the viewer a frame or two later, not after one frame per
// move. Seen twice: by the frames the viewer draws in this process, and from
// outside, by the time the real program takes to end on a full-HD screen,
// where a frame is dear.
// link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE
#include "tests/x11/viewer_input_x11.h"

#include <X11/keysym.h>

#include "tests/x11/host_x11.h"

using namespace viewertest;

namespace {

constexpr int kMoves = 1500;

// The moves, all over the screen, then F10 pressed and let go: the order a
// user's hand gives them, sent in one go.
void Burst(Display* d) {
    int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    for (int i = 0; i < kMoves; ++i)
        XTestFakeMotionEvent(d, DefaultScreen(d), 10 + (i * 37) % (width - 20), 10 + (i * 53) % (height - 20),
                             CurrentTime);
    KeyCode f10 = XKeysymToKeycode(d, XK_F10);
    XTestFakeKeyEvent(d, f10, True, CurrentTime);
    XTestFakeKeyEvent(d, f10, False, CurrentTime);
    XSync(d, False);
}

TEST(PointerBurst, F10BehindAThousandAndAHalfQueuedMovesEndsTheViewerWithinAFewFrames) {
    // The mouse look draws one frame per step; re-centring the pointer may
    // bring one more move of the viewer's own.
    constexpr uint64_t kFewFrames = 4;
    ExpectViewerEnds(
        320, 240,
        [](testsupport::Xvfb& server) {
            Display* hand = XOpenDisplay(server.display().c_str());
            if (!hand) _exit(2);
            Burst(hand);  // every move and F10 wait for the viewer before it looks again
            uint64_t before = Frames();
            auto start = std::chrono::steady_clock::now();
            while (Frames() - before <= kFewFrames && hosttest::MsSince(start) < hosttest::kPatienceMs)
                platform::x11::PumpOne(5);
            std::fprintf(stderr, "still running after %llu frames\n",
                         static_cast<unsigned long long>(Frames() - before));
        },
        kAfterTeardown);
}

TEST(PointerBurst, TheProgramEndsPromptlyOnF10AfterABurstOnAFullHdScreen) {
    // One frame per move took over ten seconds here (eight milliseconds a
    // frame); merged, the end comes well under a second after the burst. The
    // bound leaves room for a loaded machine and the sanitizers.
    constexpr long kPromptMs = 5000;
    testsupport::Xvfb x(1920, 1080);
    testsupport::TempDir data;
    Display* d = hosttest::Connect(x);
    testsupport::Process program(testsupport::Args({"/S"}), testsupport::ProgramEnv(x, data));
    ASSERT_NE(hosttest::ShownViewer(d), 0u) << "the viewer never took the keyboard: " << program.Stderr();

    auto start = std::chrono::steady_clock::now();
    Burst(d);
    int status = -1;
    bool ended = program.Wait(kPromptMs, &status);
    long took = hosttest::MsSince(start);
    EXPECT_TRUE(ended) << "still running " << took << " ms after the burst and F10";
    if (ended) {
        EXPECT_EQ(status, 0);
    }
    if (ended) std::printf("ended %ld ms after the burst of %d moves and F10\n", took, kMoves);
    EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
