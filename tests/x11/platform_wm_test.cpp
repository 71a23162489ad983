// Under a window manager: our top-level window lives in a frame, the window
// manager decides stacking and focus, and EWMH carries our wishes to it. A
// small stand-in window manager (another client holding the root's
// redirection) plays that part here.
#include "tests/x11/platform_fixture.h"

#include <X11/Xatom.h>

#include "tests/support/window_manager.h"

namespace platformtest {
namespace {

class StandInWindowManager {
public:
    explicit StandInWindowManager(::Display* d) : d_(d), root_(DefaultRootWindow(d)) {
        check_ = XCreateSimpleWindow(d_, root_, -10, -10, 1, 1, 0, 0, 0);
        Atom checkAtom = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
        XChangeProperty(d_, root_, checkAtom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check_),
                        1);
        XChangeProperty(d_, check_, checkAtom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check_),
                        1);
        XSelectInput(d_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(d_, False);
    }
    ~StandInWindowManager() {
        XSelectInput(d_, root_, NoEventMask);
        XDeleteProperty(d_, root_, XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(d_, False);
    }

    // Handles what has come so far: frames and maps windows asking to be
    // mapped (giving them the focus), grants configure requests, and keeps
    // the client messages sent to the root.
    void Serve() {
        XSync(d_, False);
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == MapRequest) Manage(e.xmaprequest.window);
            if (e.type == ConfigureRequest) {
                XWindowChanges c{};
                c.x = e.xconfigurerequest.x;
                c.y = e.xconfigurerequest.y;
                c.width = e.xconfigurerequest.width;
                c.height = e.xconfigurerequest.height;
                XConfigureWindow(d_, e.xconfigurerequest.window,
                                 static_cast<unsigned>(e.xconfigurerequest.value_mask) & (CWX | CWY | CWWidth | CWHeight),
                                 &c);
                if (e.xconfigurerequest.value_mask & CWStackMode) ++restacks;
            }
            if (e.type == ClientMessage) messages.push_back(e.xclient);
        }
        XSync(d_, False);
    }

    Window frame = 0;
    int restacks = 0;
    std::vector<XClientMessageEvent> messages;

private:
    void Manage(Window client) {
        XWindowAttributes a;
        XGetWindowAttributes(d_, client, &a);
        frame = XCreateSimpleWindow(d_, root_, 20, 30, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height) + 20,
                                    0, 0, 0);
        // Some window managers title their frames too; the client must win.
        char* name = nullptr;
        if (XFetchName(d_, client, &name) && name) {
            XStoreName(d_, frame, name);
            XFree(name);
        }
        // As window managers do, the client's own configure requests come
        // to us from inside the frame as well.
        XSelectInput(d_, frame, SubstructureRedirectMask);
        XReparentWindow(d_, client, frame, 0, 20);
        Atom wmState = XInternAtom(d_, "WM_STATE", False);
        long state[2] = {NormalState, None};
        XChangeProperty(d_, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
        XMapWindow(d_, client);
        XMapWindow(d_, frame);
        XSync(d_, False);
        XSetInputFocus(d_, client, RevertToParent, CurrentTime);
    }

    ::Display* d_;
    Window root_;
    Window check_;
};

class UnderAWindowManager : public LayerTest {};

TEST_F(UnderAWindowManager, OurFramedWindowIsFoundActivatedAndMadeTopMostThroughEwmh) {
    StandInWindowManager wm(Server().Connect());
    EXPECT_TRUE(x11::WindowManagerRunning());
    HWND form = Make(0, 0, 0, 200, 120);
    x11::SetWindowTitle(form, "Velmora Ekran Koruyucusu");
    XMapWindow(x11::Dpy(), static_cast<Window>(form));
    XSync(x11::Dpy(), False);
    wm.Serve();
    ASSERT_NE(wm.frame, 0u);
    ASSERT_TRUE(PumpUntil([&] {
        for (const Message& m : RecordedOf(WM_ACTIVATE))
            if (m.hWnd == form && m.wParam == 1) return true;
        return false;
    }));

    EXPECT_EQ(GetActiveWindow(), form);
    EXPECT_EQ(FindWindowA(nullptr, "VELMORA EKRAN KORUYUCUSU"), form);

    // Topmost while managed: asked of the window manager, not written by us.
    int restacksBefore = wm.restacks;
    EXPECT_EQ(SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW),
              1);
    XSync(x11::Dpy(), False);
    wm.Serve();
    Atom netWmState = XInternAtom(Other(), "_NET_WM_STATE", False);
    Atom above = XInternAtom(Other(), "_NET_WM_STATE_ABOVE", False);
    bool asked = false;
    for (const XClientMessageEvent& m : wm.messages)
        if (m.window == static_cast<Window>(form) && m.message_type == netWmState && m.data.l[0] == 1 &&
            static_cast<Atom>(m.data.l[1]) == above)
            asked = true;
    EXPECT_TRUE(asked);
    EXPECT_GT(wm.restacks, restacksBefore);
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(Other(), static_cast<Window>(form), netWmState, 0, 8, False, XA_ATOM, &type, &format, &count,
                       &after, &data);
    if (data) XFree(data);
    EXPECT_EQ(type, None) << "the window manager owns _NET_WM_STATE of a mapped window";

    // Another program's window takes the keyboard: we are inactive.
    Window other = Foreign("other program");
    XMapWindow(Other(), other);
    XSync(Other(), False);
    wm.Serve();
    ASSERT_TRUE(PumpUntil([&] {
        auto activations = RecordedOf(WM_ACTIVATE);
        return !activations.empty() && activations.back().wParam == 0;
    }));
    EXPECT_EQ(GetActiveWindow(), 0);
}

// The real window managers: each frames our window and hands the keyboard
// around as it likes; some give it to the frame rather than to the window.
class UnderARealWindowManager : public LayerTest, public ::testing::WithParamInterface<testsupport::Wm> {};

bool Activated(HWND hWnd, WPARAM state) {
    auto activations = RecordedOf(WM_ACTIVATE);
    return !activations.empty() && activations.back().hWnd == hWnd && activations.back().wParam == state;
}

TEST_P(UnderARealWindowManager, TheActiveWindowIsOursWhileTheKeyboardIsOnItOrOnItsFrame) {
    testsupport::WindowManager wm(Server(), GetParam());
    ::Display* o = Other();
    HWND form = Make(0, 100, 100, 200, 120);
    x11::SetWindowTitle(form, "Velmora Ekran Koruyucusu");
    XMapWindow(x11::Dpy(), static_cast<Window>(form));
    XSync(x11::Dpy(), False);
    // Shown and activated through the manager, as a form is.
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(x11::Dpy(), static_cast<Window>(form), &a) && a.map_state == IsViewable;
    }, 10000));
    SetWindowPos(form, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] { return Activated(form, 1); }, 10000)) << wm.Stderr();
    EXPECT_EQ(GetActiveWindow(), form);

    Window frame = testsupport::FrameOf(o, static_cast<Window>(form));
    ASSERT_NE(frame, static_cast<Window>(form)) << "the manager frames a normal window";
    // openbox answers a focus on one of its frames by taking the keyboard on
    // to a window of its choice, sooner or later: frames are tried under the
    // others.
    const bool framesKeepTheKeyboard = GetParam() != testsupport::Wm::Openbox;
    if (framesKeepTheKeyboard) {
        XSetInputFocus(o, frame, RevertToParent, CurrentTime);
        XSync(o, False);
        ASSERT_TRUE(PumpUntil([&] { return Activated(form, 0); }));
        EXPECT_EQ(GetActiveWindow(), form);
    }

    // Another program's window, and then its frame, hold the keyboard: not ours.
    Window other = Foreign("other program");
    XMapWindow(o, other);
    XSync(o, False);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(o, other, &a) && a.map_state == IsViewable;
    }, 10000));
    XSetInputFocus(o, other, RevertToParent, CurrentTime);
    XSync(o, False);
    PumpPending();
    EXPECT_EQ(GetActiveWindow(), 0);
    if (framesKeepTheKeyboard) {
        XSetInputFocus(o, testsupport::FrameOf(o, other), RevertToParent, CurrentTime);
        XSync(o, False);
        PumpPending();
        EXPECT_EQ(GetActiveWindow(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, UnderARealWindowManager,
                         ::testing::Values(testsupport::Wm::Openbox, testsupport::Wm::Icewm, testsupport::Wm::Metacity),
                         [](const auto& info) { return testsupport::NameOf(info.param); });

}  // namespace
}  // namespace platformtest
