// Window timers: never faster than every 10 ms, never queued up behind a
// slow handler, and always behind any message that is waiting.
#include "tests/x11/platform_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

namespace platformtest {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<Clock::time_point> ticks;      // when each tick's handler began
// For each tick, when the PumpOne call that handed it out was made: no later
// than the layer's own moment of handing it out.
std::vector<Clock::time_point> handedOut;
Clock::time_point pumpCalled;
int slowTicksLeft = 0;       // that many ticks take 60 ms each
std::function<void()> duringTick;  // runs inside the next tick's handler

LRESULT TimerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder(hWnd, message, wParam, lParam);
    if (message == WM_TIMER) {
        ticks.push_back(Clock::now());
        handedOut.push_back(pumpCalled);
        if (duringTick) {
            auto f = std::move(duringTick);
            duringTick = nullptr;
            f();
        }
        if (slowTicksLeft > 0) {
            --slowTicksLeft;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    return 0;
}

class Timers : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        ticks.clear();
        handedOut.clear();
        slowTicksLeft = 0;
        duringTick = nullptr;
        window = Make(0, 0, 0, 100, 100, TimerProc);
    }
    void PumpFor(int ms) {
        auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            pumpCalled = Clock::now();
            x11::PumpOne(5);
        }
    }
    // Pumps until n ticks have come; false if they took more than ten seconds.
    bool PumpUntilTicks(size_t n) {
        auto end = Clock::now() + std::chrono::seconds(10);
        while (ticks.size() < n) {
            if (Clock::now() >= end) return false;
            pumpCalled = Clock::now();
            x11::PumpOne(5);
        }
        return true;
    }
    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
    // The time between tick i-1 and tick i as the layer spaced them: from the
    // pump call that handed out the one to the handler of the other. Taken
    // between the handlers alone, a handler the scheduler started late would
    // make the next gap look short.
    static double Gap(size_t i) { return Ms(ticks[i] - handedOut[i - 1]); }
    HWND window = 0;
};

TEST_F(Timers, AOneMillisecondTimerTicksNoFasterThanEveryTenMilliseconds) {
    x11::SetTimer(window, 7, 1);
    PumpFor(200);
    ASSERT_GE(ticks.size(), 5u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(Gap(i), 9.5) << "tick " << i;
    for (const Message& m : RecordedOf(WM_TIMER)) {
        EXPECT_EQ(m.hWnd, window);
        EXPECT_EQ(m.wParam, 7);
    }
}

TEST_F(Timers, TicksMissedWhileAHandlerRunsLongAreNotMadeUp) {
    x11::SetTimer(window, 1, 1);
    slowTicksLeft = 3;
    // Three 60 ms handlers missed some fifteen ticks; none comes in a burst
    // after them. Counted in ticks, not in time: a loaded machine may run
    // fewer in a given time.
    ASSERT_TRUE(PumpUntilTicks(16));
    for (size_t i = 4; i < ticks.size(); ++i) EXPECT_GE(Gap(i), 9.5) << "tick " << i;
}

TEST_F(Timers, EachTimerKeepsItsOwnIntervalAndKillTimerStopsOnlyThatOne) {
    x11::SetTimer(window, 1, 10);
    x11::SetTimer(window, 2, 100);
    PumpFor(250);
    size_t fast = 0, slow = 0;
    for (const Message& m : RecordedOf(WM_TIMER)) (m.wParam == 1 ? fast : slow)++;
    EXPECT_GE(fast, 5u);
    EXPECT_GE(slow, 1u);
    EXPECT_LE(slow, 2u);
    x11::KillTimer(window, 1);
    Recorded().clear();
    PumpFor(150);
    for (const Message& m : RecordedOf(WM_TIMER)) EXPECT_EQ(m.wParam, 2);
    EXPECT_FALSE(RecordedOf(WM_TIMER).empty());
}

TEST_F(Timers, AWaitingInputMessageOrPostedMessageIsHandledBeforeTheNextTick) {
    HWND picture = Make(window, 0, 0, 100, 100, TimerProc);
    MapAndWait(window);
    MapAndWait(picture);
    SetFocus(picture);
    PumpPending();
    x11::SetTimer(window, 1, 1);
    // While a tick's handler runs long, a key comes in from the user and the
    // program posts itself a message; both are due before the next tick.
    duringTick = [&] {
        KeyCode key = XKeysymToKeycode(Other(), XK_F5);
        XTestFakeKeyEvent(Other(), key, True, CurrentTime);
        XSync(Other(), False);
        PostMessageA(picture, WM_CLOSE, 0, 0);
    };
    slowTicksLeft = 1;
    ASSERT_TRUE(PumpUntil([] { return ticks.size() >= 2; }));
    std::vector<UINT> order;
    for (const Message& m : Recorded())
        if (m.message == WM_TIMER || m.message == WM_KEYDOWN || m.message == WM_CLOSE) order.push_back(m.message);
    std::vector<UINT> expected = {WM_TIMER, WM_CLOSE, WM_KEYDOWN, WM_TIMER};
    EXPECT_EQ(order, expected);
    XTestFakeKeyEvent(Other(), XKeysymToKeycode(Other(), XK_F5), False, CurrentTime);
    XSync(Other(), False);
}

TEST_F(Timers, ATimerGoesWithItsWindow) {
    HWND other = Make(0, 0, 0, 10, 10, TimerProc);
    x11::SetTimer(other, 3, 10);
    x11::DestroyWindowX(other);
    PumpFor(60);
    EXPECT_TRUE(RecordedOf(WM_TIMER).empty());
}

TEST_F(Timers, PumpOneWaitsNoLongerThanItsTimeoutWhenNothingComes) {
    PumpPending();
    auto start = Clock::now();
    EXPECT_FALSE(x11::PumpOne(50));
    EXPECT_GE(Ms(Clock::now() - start), 45.0);
}

}  // namespace
}  // namespace platformtest
