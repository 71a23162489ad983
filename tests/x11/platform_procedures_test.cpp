// Window procedures: every message to a window of ours passes through its
// current procedure; a replacement sees each message first and can hand it on
// unchanged to the procedure it replaced.
#include "tests/x11/platform_fixture.h"

namespace platformtest {
namespace {

// The messages PassingHook saw, in order, and the token of the procedure it hands them on to;
// SetUp resets both.
std::vector<Message> seenByHook;
LONG replacedByHook = 0;

// Records, then hands every message on, as the viewer's wheel hook does.
LRESULT PassingHook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seenByHook.push_back({hWnd, message, wParam, lParam});
    // The hook returns whatever the replaced procedure returns, so the caller gets that result
    // back unchanged.
    return CallWindowProcA(replacedByHook, hWnd, message, wParam, lParam);
}

// Returns a result that is easy to recognise, to show that a procedure's own result makes it back
// through the hook.
LRESULT Answers42(HWND, UINT, WPARAM, LPARAM) { return 42; }

class Procedures : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        seenByHook.clear();
        replacedByHook = 0;
    }
};

TEST_F(Procedures, TokensAreStableNonZeroAndDistinct) {
    LONG recorder = AddressOf(Recorder);
    EXPECT_NE(recorder, 0);
    EXPECT_EQ(AddressOf(Recorder), recorder);
    EXPECT_NE(AddressOf(PassingHook), recorder);
    // A null procedure maps to 0, the same value the calls below return when they fail.
    EXPECT_EQ(AddressOf(nullptr), 0);
}

TEST_F(Procedures, TheFirstProcedureIsTheOneGivenAtCreation) {
    HWND top = Make(0, 0, 0, 100, 100);
    EXPECT_EQ(GetWindowLongA(top, GWL_WNDPROC), AddressOf(Recorder));
    // No pumping happens first, so SendMessageA must call the procedure directly.
    EXPECT_EQ(SendMessageA(top, WM_CLOSE, 5, 6), 0);
    ASSERT_EQ(RecordedOf(WM_CLOSE).size(), 1u);
    EXPECT_EQ(RecordedOf(WM_CLOSE)[0].hWnd, top);
}

TEST_F(Procedures, TheReplacedProcedureGetsEveryMessageUnchangedAndItsResultComesBack) {
    HWND top = Make(0, 0, 0, 200, 150);
    HWND picture = Make(top, 0, 0, 200, 150, Answers42);
    // SetWindowLongA returns the token that was in place before the change.
    replacedByHook = SetWindowLongA(picture, GWL_WNDPROC, AddressOf(PassingHook));
    ASSERT_EQ(replacedByHook, AddressOf(Answers42));

    // Synchronous, posted and X-born messages all take the same road.
    EXPECT_EQ(SendMessageA(picture, WM_MOUSEWHEEL, static_cast<WPARAM>(0xFF880001u), 0x00640032), 42);
    // A return of 1 means the message was queued; it is handled only when the loop pumps.
    EXPECT_EQ(PostMessageA(picture, WM_KEYDOWN, 0x79, -7), 1);
    MapAndWait(top);
    // Mapping picture makes the server expose it, which should give a WM_PAINT that also passes
    // through the hook.
    XMapWindow(x11::Dpy(), static_cast<Window>(picture));
    ASSERT_TRUE(PumpUntil([] {
        for (const Message& m : seenByHook)
            if (m.message == WM_PAINT) return true;
        return false;
    }));
    ASSERT_GE(seenByHook.size(), 3u);
    // The sent message was handled at once, so it comes before the posted one.
    EXPECT_EQ(seenByHook[0].message, WM_MOUSEWHEEL);
    EXPECT_EQ(seenByHook[0].wParam, static_cast<WPARAM>(0xFF880001u));
    EXPECT_EQ(seenByHook[0].lParam, 0x00640032);
    EXPECT_EQ(seenByHook[1].message, WM_KEYDOWN);
    EXPECT_EQ(seenByHook[1].wParam, 0x79);
    EXPECT_EQ(seenByHook[1].lParam, -7);

    // Putting the old procedure back takes the hook out of the road.
    EXPECT_EQ(SetWindowLongA(picture, GWL_WNDPROC, replacedByHook), AddressOf(PassingHook));
    size_t before = seenByHook.size();
    EXPECT_EQ(SendMessageA(picture, WM_CLOSE, 0, 0), 42);
    // The count is unchanged and 42 still comes back, so Answers42 is now called directly, without
    // the hook.
    EXPECT_EQ(seenByHook.size(), before);
}

TEST_F(Procedures, ReplacingFailsWithZeroWhereThereIsNothingToReplace) {
    HWND top = Make(0, 0, 0, 50, 50);
    Window foreign = Foreign("someone else's");
    struct Case {
        const char* what;
        HWND hWnd;
        int index;
        LONG token;
    } cases[] = {
        {"no window", 0, GWL_WNDPROC, AddressOf(PassingHook)},
        {"another client's window", static_cast<HWND>(foreign), GWL_WNDPROC, AddressOf(PassingHook)},
        {"an index other than the procedure", top, -16, AddressOf(PassingHook)},
        {"a token no procedure has", top, GWL_WNDPROC, 12345},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetWindowLongA(c.hWnd, c.index, c.token), 0) << c.what;
    }
    // None of the failed calls changed the procedure of top.
    EXPECT_EQ(GetWindowLongA(top, GWL_WNDPROC), AddressOf(Recorder));
    // A token that belongs to no procedure calls nothing and returns 0.
    EXPECT_EQ(CallWindowProcA(12345, top, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(SendMessageA(static_cast<HWND>(foreign), WM_CLOSE, 0, 0), 0);
    // The layer neither calls nor queues anything for another client's window.
    EXPECT_EQ(PostMessageA(static_cast<HWND>(foreign), WM_CLOSE, 0, 0), 0);
}

TEST_F(Procedures, DestroyingAWindowSendsWmDestroyToItAndItsChildrenAndForgetsThem) {
    HWND top = x11::CreateWindowX(0, 0, 0, 80, 80, Recorder);
    HWND child = x11::CreateWindowX(top, 0, 0, 40, 40, Recorder);
    // The message is posted to child before it is destroyed, so it is still in the queue when the
    // windows go.
    PostMessageA(child, WM_CLOSE, 0, 0);
    x11::DestroyWindowX(top);
    auto destroyed = RecordedOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 2u);
    // The parent gets WM_DESTROY before its child.
    EXPECT_EQ(destroyed[0].hWnd, top);
    EXPECT_EQ(destroyed[1].hWnd, child);
    EXPECT_FALSE(x11::IsOurs(top));
    EXPECT_FALSE(x11::IsOurs(child));
    EXPECT_EQ(IsWindow(top), 0);
    // A message posted to a window that went is dropped.
    PumpPending();
    EXPECT_TRUE(RecordedOf(WM_CLOSE).empty());
}

}  // namespace
}  // namespace platformtest
