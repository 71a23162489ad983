// Real input, sent with XTest as a user would, arrives as the messages the
// program expects: wheel, keys, pointer moves and buttons; and a host's
// WM_DELETE_WINDOW arrives as WM_CLOSE, on a child window too.
#include "tests/x11/platform_fixture.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <tuple>

namespace platformtest {
namespace {

// Every test starts from the layout SetUp builds, with the record emptied; the helpers below drive
// the server through the Other() connection, so the layer receives the input as it would from any
// other client.
class Input : public LayerTest {
protected:
    // A top-level window at (0, 0) with a child that holds the focus, the
    // pointer resting over the child.
    void SetUp() override {
        LayerTest::SetUp();
        // A parent of 0 makes a top-level window; picture then fills all of it, so any point
        // inside top is also over picture.
        top = Make(0, 0, 0, 400, 300);
        picture = Make(top, 0, 0, 400, 300);
        // Both windows are mapped and shown before focus and pointer are set, so these have a
        // viewable window to land on.
        MapAndWait(top);
        MapAndWait(picture);
        SetFocus(picture);
        Pointer(100, 50);
        // Messages from creating, mapping, focusing and the first pointer move are handled, then
        // dropped, so each test sees only the input it sends itself.
        PumpPending();
        Recorded().clear();
    }
    void Pointer(int x, int y) {
        // Passing the screen number makes this an absolute move in screen coordinates; XSync
        // returns only once the server has handled it, so the next pump can find the resulting
        // events.
        XTestFakeMotionEvent(Other(), DefaultScreen(Other()), x, y, CurrentTime);
        XSync(Other(), False);
    }
    void Button(unsigned button, bool down) {
        // X button numbers: 1 left, 2 middle, 3 right, and 4 and 5 the two wheel directions.
        XTestFakeButtonEvent(Other(), button, down, CurrentTime);
        XSync(Other(), False);
    }
    void Key(KeySym keysym, bool down) {
        // The server receives a keycode, not a keysym, so the keysym the layer reads back depends
        // on the current modifiers and the keymap.
        XTestFakeKeyEvent(Other(), XKeysymToKeycode(Other(), keysym), down, CurrentTime);
        XSync(Other(), False);
    }
    void Tap(KeySym keysym) {
        Key(keysym, true);
        Key(keysym, false);
    }
    // The result holds every recorded message of that kind, which may be more than count, or fewer
    // if PumpUntil gave up; that is why callers assert the size.
    std::vector<Message> Arrived(UINT message, size_t count) {
        PumpUntil([&] { return RecordedOf(message).size() >= count; });
        return RecordedOf(message);
    }

    HWND top = 0, picture = 0;
};

// High reads bits 16 to 31 as signed: for a wParam of 0xFF880000 the word is 0xFF88, which is
// -120. Low returns bits 0 to 15, where the MK_ flags sit.
int16_t High(WPARAM w) { return static_cast<int16_t>(static_cast<uint32_t>(w) >> 16); }
uint16_t Low(WPARAM w) { return static_cast<uint16_t>(static_cast<uint32_t>(w) & 0xFFFF); }

TEST_F(Input, WheelAwayFromTheUserIsPlus120AndTowardsIsMinus120ToTheFocusWindow) {
    // Button 4 is the wheel turned away from the user, and it is sent first, so it should be
    // wheel[0] with +120.
    Button(4, true);
    Button(4, false);
    Button(5, true);
    Button(5, false);
    auto wheel = Arrived(WM_MOUSEWHEEL, 2);
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].hWnd, picture);
    EXPECT_EQ(High(wheel[0].wParam), 120);
    // The whole wParam is compared as well, so a negative delta has to make the value itself
    // negative, not only its high word.
    EXPECT_GT(wheel[0].wParam, 0);
    EXPECT_EQ(High(wheel[1].wParam), -120);
    EXPECT_LT(wheel[1].wParam, 0);
    // Nothing is held, so the low word carries no MK_ flags.
    EXPECT_EQ(Low(wheel[0].wParam), 0);
    // lParam: the pointer's screen position.
    EXPECT_EQ(wheel[0].lParam & 0xFFFF, 100);
    // The pointer is still where SetUp left it, at (100, 50), with x in the low word and y in the
    // high word.
    EXPECT_EQ(wheel[0].lParam >> 16, 50);
    // Releases of the wheel buttons are no messages at all.
    EXPECT_TRUE(RecordedOf(WM_LBUTTONUP).empty());
}

// Each case holds either a key or a button, never both; the one not used is NoSymbol or 0.
TEST_F(Input, AHeldButtonOrModifierChangesOnlyTheLowWordOfTheWheel) {
    struct Case {
        const char* held;
        KeySym key;       // or
        unsigned button;  // held while the wheel turns
        WPARAM mk;
    } cases[] = {
        {"left button", NoSymbol, 1, MK_LBUTTON},
        {"right button", NoSymbol, 3, MK_RBUTTON},
        {"middle button", NoSymbol, 2, MK_MBUTTON},
        {"shift", XK_Shift_L, 0, MK_SHIFT},
        {"control", XK_Control_L, 0, MK_CONTROL},
    };
    for (const Case& c : cases) {
        Recorded().clear();
        if (c.button) Button(c.button, true);
        if (c.key != NoSymbol) Key(c.key, true);
        // Here the wheel turns towards the user first, so the expected deltas are -120 and then
        // +120.
        Button(5, true);
        Button(5, false);
        Button(4, true);
        Button(4, false);
        // The held input is let go only after both turns, so both wheel messages should carry its
        // flag.
        if (c.button) Button(c.button, false);
        if (c.key != NoSymbol) Key(c.key, false);
        auto wheel = Arrived(WM_MOUSEWHEEL, 2);
        ASSERT_EQ(wheel.size(), 2u) << c.held;
        EXPECT_EQ(High(wheel[0].wParam), -120) << c.held;
        EXPECT_LT(wheel[0].wParam, 0) << c.held;
        EXPECT_EQ(High(wheel[1].wParam), 120) << c.held;
        EXPECT_EQ(Low(wheel[0].wParam), c.mk) << c.held;
        EXPECT_EQ(Low(wheel[1].wParam), c.mk) << c.held;
        // Handles the releases before the next case begins, so no button or modifier still counts
        // as held in the layer when the next case starts.
        PumpPending();
    }
}

TEST_F(Input, KeysArriveAsVirtualKeyCodesAtTheFocusWindowAndF10AsASystemKey) {
    struct Case {
        KeySym key;
        int vk;
        UINT down, up;
    } cases[] = {
        {XK_a, 'A', WM_KEYDOWN, WM_KEYUP},          {XK_7, '7', WM_KEYDOWN, WM_KEYUP},
        {XK_F1, 0x70, WM_KEYDOWN, WM_KEYUP},        {XK_F9, 0x78, WM_KEYDOWN, WM_KEYUP},
        {XK_F10, 0x79, WM_SYSKEYDOWN, WM_SYSKEYUP}, {XK_Escape, 0x1B, WM_KEYDOWN, WM_KEYUP},
        {XK_Prior, 0x21, WM_KEYDOWN, WM_KEYUP},     {XK_Next, 0x22, WM_KEYDOWN, WM_KEYUP},
        {XK_Home, 0x24, WM_KEYDOWN, WM_KEYUP},      {XK_End, 0x23, WM_KEYDOWN, WM_KEYUP},
        {XK_Left, 0x25, WM_KEYDOWN, WM_KEYUP},      {XK_Down, 0x28, WM_KEYDOWN, WM_KEYUP},
    };
    for (const auto& c : cases) {
        Recorded().clear();
        Tap(c.key);
        // The checks use indices 0 and 1 of Recorded(), so the down and the up must be the only
        // two messages the tap causes.
        ASSERT_TRUE(PumpUntil([&] { return Recorded().size() >= 2; })) << c.vk;
        EXPECT_EQ(Recorded()[0].message, c.down) << c.vk;
        EXPECT_EQ(Recorded()[0].wParam, c.vk);
        EXPECT_EQ(Recorded()[0].hWnd, picture) << c.vk;
        // Bit 30 of lParam is the previous key state; a first press has it clear.
        EXPECT_EQ(Recorded()[0].lParam & (1 << 30), 0) << c.vk;  // not a repeat
        EXPECT_EQ(Recorded()[1].message, c.up) << c.vk;
        EXPECT_EQ(Recorded()[1].wParam, c.vk);
    }
}

TEST_F(Input, AnotherFormOfOursHoldingTheKeyboardGetsTheKeysItself) {
    HWND box = Make(0, 500, 400, 100, 60);
    MapAndWait(box);
    // The X focus moves straight to box through the other connection, without going through
    // SetFocus.
    XSetInputFocus(Other(), static_cast<Window>(box), RevertToParent, CurrentTime);
    XSync(Other(), False);
    Tap(XK_Return);
    auto downs = Arrived(WM_KEYDOWN, 1);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hWnd, box);
    EXPECT_EQ(downs[0].wParam, 0x0D);
    // The key went to box, yet GetFocus still reports picture, so the X focus moving does not
    // change the focus the layer reports.
    EXPECT_EQ(GetFocus(), picture);
}

TEST_F(Input, AShiftedLetterIsStillItsLetterAndAltMakesASystemKey) {
    Key(XK_Shift_L, true);
    Tap(XK_q);
    Key(XK_Shift_L, false);
    Key(XK_Alt_L, true);
    Tap(XK_x);
    Key(XK_Alt_L, false);
    // The two WM_SYSKEYUPs, for X and then for Alt, are the last messages expected, so waiting for
    // them means the whole sequence is in.
    PumpUntil([] { return RecordedOf(WM_SYSKEYUP).size() >= 2; });
    std::vector<std::pair<UINT, WPARAM>> seen;
    // The entire record is compared, so any extra message would make the test fail.
    for (const Message& m : Recorded()) seen.push_back({m.message, m.wParam});
    std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 0x10}, {WM_KEYDOWN, 'Q'},     {WM_KEYUP, 'Q'},        {WM_KEYUP, 0x10},
        {WM_SYSKEYDOWN, 0x12}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSKEYUP, 'X'}, {WM_SYSKEYUP, 0x12},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(Input, NumLockTurnsTheKeypadFromArrowsIntoDigits) {
    // The keycode is looked up once and reused, so both taps press the same physical key and only
    // the Num Lock state differs between them.
    KeyCode seven = XKeysymToKeycode(Other(), XK_KP_Home);
    auto tap = [&] {
        XTestFakeKeyEvent(Other(), seven, True, CurrentTime);
        XTestFakeKeyEvent(Other(), seven, False, CurrentTime);
        XSync(Other(), False);
    };
    tap();
    Tap(XK_Num_Lock);
    tap();
    // The second Num Lock tap turns the state back off, so the toggle does not carry over into
    // later tests.
    Tap(XK_Num_Lock);
    auto downs = Arrived(WM_KEYDOWN, 4);
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].wParam, 0x24);  // Home
    EXPECT_EQ(downs[1].wParam, 0x90);  // Num Lock
    EXPECT_EQ(downs[2].wParam, 0x67);  // keypad 7
}

TEST_F(Input, PointerMovesAndButtonsGoToTheWindowUnderThePointerInClientCoordinates) {
    // corner sits at (200, 100) inside picture, and picture sits at the screen origin, so screen
    // point (250, 130) is (50, 30) in corner.
    HWND corner = Make(picture, 200, 100, 100, 100);
    MapAndWait(corner);
    Recorded().clear();
    Pointer(250, 130);
    Button(1, true);
    Button(1, false);
    Button(3, true);
    Button(3, false);
    PumpUntil([] { return !RecordedOf(WM_RBUTTONUP).empty(); });
    auto moves = RecordedOf(WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().hWnd, corner);
    // Client coordinates packed as x in the low word and y in the high word: 50 | (30 << 16).
    EXPECT_EQ(moves.back().lParam, 50 | (30 << 16));
    EXPECT_EQ(moves.back().wParam, 0);
    auto down = RecordedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].hWnd, corner);
    EXPECT_EQ(down[0].wParam, MK_LBUTTON);  // the state after the press, as Windows gives it
    // After the release, no button is held any more.
    EXPECT_EQ(RecordedOf(WM_LBUTTONUP).at(0).wParam, 0);
    EXPECT_EQ(RecordedOf(WM_RBUTTONDOWN).size(), 1u);

    // A move with the left button held says so.
    Recorded().clear();
    Button(1, true);
    Pointer(260, 140);
    Button(1, false);
    PumpUntil([] { return !RecordedOf(WM_LBUTTONUP).empty(); });
    moves = RecordedOf(WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().wParam, MK_LBUTTON);
}

// Moves queued for a window come as one message, the last of them, as a
// window system merges them; a key or a button between two runs of moves
// keeps its place, and the moves over another window are a run of their own.
TEST_F(Input, QueuedPointerMovesComeAsOneMessageAndNeverPassAKeyOrAButton) {
    HWND corner = Make(picture, 300, 200, 100, 100);
    MapAndWait(corner);
    Recorded().clear();
    // For example, run(10, 20, 200) moves along x from 10 to 209 at y = 20, so the merged move
    // carries 209 | (20 << 16).
    auto run = [&](int x0, int y0, int n) {  // n moves, the last to (x0 + n - 1, y0)
        for (int i = 0; i < n; ++i) XTestFakeMotionEvent(Other(), DefaultScreen(Other()), x0 + i, y0, CurrentTime);
    };
    KeyCode a = XKeysymToKeycode(Other(), XK_a);
    run(10, 20, 200);
    XTestFakeKeyEvent(Other(), a, True, CurrentTime);
    run(10, 30, 100);
    XTestFakeKeyEvent(Other(), a, False, CurrentTime);
    run(10, 40, 50);
    // The press happens where the previous run ended, at (59, 40), and the button messages carry
    // that position.
    XTestFakeButtonEvent(Other(), 1, True, CurrentTime);
    run(10, 50, 60);
    XTestFakeButtonEvent(Other(), 1, False, CurrentTime);
    // The moves go from 305 to 344 along x at y = 250; corner is at (300, 200), so its merged move
    // is 44 | (50 << 16) in client coordinates.
    run(305, 250, 40);  // over the corner window
    run(10, 60, 20);
    // Every event is in the server before any pumping starts, so all the runs are already queued
    // together.
    XSync(Other(), False);
    PumpPending();  // everything above is queued before the loop looks

    std::vector<std::tuple<HWND, UINT, LPARAM>> seen;
    // Key messages are stored with lParam 0, because only their place in the order is being
    // checked.
    for (const Message& m : Recorded()) {
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP)
            seen.push_back({m.hWnd, m.message, m.lParam});
        else if (m.message == WM_KEYDOWN || m.message == WM_KEYUP)
            seen.push_back({m.hWnd, m.message, 0});
    }
    std::vector<std::tuple<HWND, UINT, LPARAM>> expected = {
        {picture, WM_MOUSEMOVE, 209 | (20 << 16)},   {picture, WM_KEYDOWN, 0},
        {picture, WM_MOUSEMOVE, 109 | (30 << 16)},   {picture, WM_KEYUP, 0},
        {picture, WM_MOUSEMOVE, 59 | (40 << 16)},    {picture, WM_LBUTTONDOWN, 59 | (40 << 16)},
        {picture, WM_MOUSEMOVE, 69 | (50 << 16)},    {picture, WM_LBUTTONUP, 69 | (50 << 16)},
        {corner, WM_MOUSEMOVE, 44 | (50 << 16)},     {picture, WM_MOUSEMOVE, 29 | (60 << 16)},
    };
    EXPECT_EQ(seen, expected);
    // The merged move carries the state of its last event: the button held.
    auto moves = RecordedOf(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 6u);
    // moves[3] is the run made while button 1 was held; moves[4] is the run over corner after the
    // release.
    EXPECT_EQ(moves[3].wParam, MK_LBUTTON);
    EXPECT_EQ(moves[4].wParam, 0);
}

TEST_F(Input, AHeldKeyRepeatsWithThePreviousStateBitSetAndNoKeyUpBetween) {
    // Sets autorepeat to begin 30 ms after a press and then repeat every 20 ms, so three downs
    // arrive soon after the key is held.
    XkbSetAutoRepeatRate(Other(), XkbUseCoreKbd, 30, 20);
    Key(XK_Right, true);
    auto downs = Arrived(WM_KEYDOWN, 3);
    Key(XK_Right, false);
    // ups holds every WM_KEYUP recorded, so a size of one shows that no key-up came between the
    // repeated downs.
    auto ups = Arrived(WM_KEYUP, 1);
    ASSERT_GE(downs.size(), 3u);
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
    EXPECT_NE(downs[1].lParam & (1 << 30), 0);
    EXPECT_NE(downs[2].lParam & (1 << 30), 0);
    ASSERT_EQ(ups.size(), 1u);
    // The key-up is the last message, so no repeated down arrived after the release.
    EXPECT_EQ(Recorded().back().message, WM_KEYUP);
}

TEST_F(Input, WmDeleteWindowFromAnotherClientArrivesAsWmCloseAtATopLevelOrChildWindow) {
    for (HWND target : {picture, top}) {
        Recorded().clear();
        // The message is built the way a window manager sends one: type WM_PROTOCOLS, format 32,
        // and the WM_DELETE_WINDOW atom in data.l[0].
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(target);
        event.xclient.message_type = XInternAtom(Other(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(Other(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask, XSendEvent delivers the event to the client that created
        // target, which is the layer.
        XSendEvent(Other(), static_cast<Window>(target), False, NoEventMask, &event);
        XSync(Other(), False);
        auto closes = Arrived(WM_CLOSE, 1);
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].hWnd, target);
    }
}

TEST_F(Input, TheTopLevelIsActivatedWhenItTakesTheKeyboardAndDeactivatedWhenItGoes) {
    HWND second = Make(0, 50, 50, 100, 100);
    MapAndWait(second);
    // SetFocus in SetUp gave `top` the keyboard.
    EXPECT_EQ(GetActiveWindow(), top);
    // Foreign makes a window that belongs to the other connection, not to the layer.
    Window foreign = Foreign("elsewhere");
    XMapWindow(Other(), foreign);
    XSync(Other(), False);
    Recorded().clear();
    XSetInputFocus(Other(), foreign, RevertToParent, CurrentTime);
    XSync(Other(), False);
    auto activations = Arrived(WM_ACTIVATE, 1);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].hWnd, top);
    // A wParam of 0 means the window is being deactivated.
    EXPECT_EQ(activations[0].wParam, 0);
    EXPECT_EQ(GetActiveWindow(), 0);

    XSetInputFocus(Other(), static_cast<Window>(second), RevertToParent, CurrentTime);
    XSync(Other(), False);
    // Recorded() was not cleared, so the earlier deactivation counts as the first of the two.
    activations = Arrived(WM_ACTIVATE, 2);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[1].hWnd, second);
    EXPECT_EQ(activations[1].wParam, 1);
    EXPECT_EQ(GetActiveWindow(), second);
}

}  // namespace
}  // namespace platformtest
