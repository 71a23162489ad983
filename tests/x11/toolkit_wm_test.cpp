// Forms and message boxes under a window manager that follows EWMH: a small
// one of the test's own, on its own connection and thread, that frames
// windows, honours _NET_WM_STATE_FULLSCREEN when a window is mapped, answers
// _NET_ACTIVE_WINDOW and _NET_WM_STATE requests, and writes down what it was
// asked.
#include "tests/x11/toolkit_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace toolkittest {
namespace {

class FakeWindowManager {
public:
    // Frame thickness in pixels on each side.
    static constexpr int kLeft = 4, kRight = 4, kTop = 24, kBottom = 4;

    FakeWindowManager() : d_(XOpenDisplay(Server().display().c_str())) {
        Window root = DefaultRootWindow(d_);
        // Selecting SubstructureRedirectMask on the root is what makes other clients' top-level
        // map and configure requests arrive here as MapRequest and ConfigureRequest, instead of
        // being carried out by the server.
        XSelectInput(d_, root, SubstructureRedirectMask | SubstructureNotifyMask);
        // A 1 by 1 window off screen. Both the root and the window itself point to it through
        // _NET_SUPPORTING_WM_CHECK, which is how clients detect a running EWMH manager.
        check_ = XCreateSimpleWindow(d_, root, -10, -10, 1, 1, 0, 0, 0);
        long c = static_cast<long>(check_);
        for (Window w : {root, check_})
            XChangeProperty(d_, w, A("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&c), 1);
        // Among what it supports: telling a client its frame before mapping it.
        long supported = static_cast<long>(A("_NET_REQUEST_FRAME_EXTENTS"));
        XChangeProperty(d_, root, A("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&supported), 1);
        // Flushes the properties to the server before the event thread starts and before any test
        // builds a form.
        XSync(d_, False);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeWindowManager() {
        // The thread must stop before the connection is used here or closed, since the two never
        // share it at the same time.
        stop_ = true;
        thread_.join();
        XDeleteProperty(d_, DefaultRootWindow(d_), A("_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(d_, DefaultRootWindow(d_), A("_NET_SUPPORTED"));
        XCloseDisplay(d_);  // the frames go with the connection; the clients go back to the root
    }

    // Returns a copy, so callers can iterate without holding the lock while the thread keeps
    // noting.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Requests are handled on the manager's thread, so this polls for up to 2000 for a recorded
    // line equal to the given one.
    bool Asked(const std::string& request) {
        return testsupport::WaitFor(
            [&] {
                for (const std::string& r : Requests())
                    if (r == request) return true;
                return false;
            },
            2000);
    }
    // The times that _NET_ACTIVE_WINDOW requests carried, in order.
    std::vector<Time> ActivationTimes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return activationTimes_;
    }
    // The numeric window id, in the same form Note writes, so test strings match the recorded
    // requests.
    static std::string Id(HWND w) { return std::to_string(static_cast<unsigned long>(w)); }

private:
    Atom A(const char* name) { return XInternAtom(d_, name, False); }
    void Note(std::string r) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(r));
    }
    // Reads up to 64 atoms of the window's state. It comes back empty when the property is missing
    // or not of atom type, in which case data stays null.
    std::vector<Atom> States(Window w) {
        std::vector<Atom> out;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, w, A("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) ==
                Success &&
            data) {
            out.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + n);
            XFree(data);
        }
        return out;
    }
    void SetStates(Window w, const std::vector<Atom>& states) {
        // Format-32 property data is handed to Xlib as an array of long, so the atoms are copied
        // into longs first.
        std::vector<long> v(states.begin(), states.end());
        XChangeProperty(d_, w, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(v.data()), static_cast<int>(v.size()));
    }
    void SetExtents(Window w, long l, long r, long t, long b) {
        // Order is left, right, top, bottom, as _NET_FRAME_EXTENTS defines it.
        long e[4] = {l, r, t, b};
        XChangeProperty(d_, w, A("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(e), 4);
    }
    // Takes a client out of any frame back onto the root, sizes it to the whole display, and
    // reports zero extents so the client knows nothing surrounds it.
    void FullScreen(Window client) {
        int s = DefaultScreen(d_);
        auto frame = frames_.find(client);
        if (frame != frames_.end()) {
            XReparentWindow(d_, client, DefaultRootWindow(d_), 0, 0);
            XDestroyWindow(d_, frame->second);
            frames_.erase(frame);
        }
        XMoveResizeWindow(d_, client, 0, 0, DisplayWidth(d_, s), DisplayHeight(d_, s));
        SetExtents(client, 0, 0, 0, 0);
    }

    void Map(Window client) {
        Note("map " + std::to_string(client));
        std::vector<Atom> states = States(client);
        // A client already marked fullscreen when it maps is never framed.
        bool full = std::find(states.begin(), states.end(), A("_NET_WM_STATE_FULLSCREEN")) != states.end();
        if (full) {
            FullScreen(client);
            XMapWindow(d_, client);
            return;
        }
        // Only the first map builds a frame; later maps reuse the one in frames_.
        if (!frames_.count(client)) {
            XWindowAttributes a;
            XGetWindowAttributes(d_, client, &a);
            // The client asked for its frame's top-left corner (north-west gravity).
            Window frame = XCreateSimpleWindow(d_, DefaultRootWindow(d_), a.x, a.y, a.width + kLeft + kRight,
                                               a.height + kTop + kBottom, 0, 0, 0x808080);
            XSelectInput(d_, frame, SubstructureRedirectMask | SubstructureNotifyMask);
            // The save set puts the client back on the root when this connection closes and its
            // frames are destroyed.
            XAddToSaveSet(d_, client);
            XReparentWindow(d_, client, frame, kLeft, kTop);
            frames_[client] = frame;
            SetExtents(client, kLeft, kRight, kTop, kBottom);
        }
        XMapWindow(d_, client);
        XMapWindow(d_, frames_[client]);
    }

    // Unframed windows get the request exactly as asked. For framed ones, the requested x,y moves
    // the frame's corner, and fields missing from value_mask keep their current values. Only the
    // client's size changes; it stays at kLeft, kTop inside the frame.
    void Configure(const XConfigureRequestEvent& e) {
        auto frame = frames_.find(e.window);
        if (frame == frames_.end()) {
            XWindowChanges c{e.x, e.y, e.width, e.height, 0, e.above, e.detail};
            XConfigureWindow(d_, e.window, static_cast<unsigned>(e.value_mask), &c);
            return;
        }
        XWindowAttributes a;
        XGetWindowAttributes(d_, frame->second, &a);
        int x = e.value_mask & CWX ? e.x : a.x, y = e.value_mask & CWY ? e.y : a.y;
        XWindowAttributes ca;
        XGetWindowAttributes(d_, e.window, &ca);
        int w = e.value_mask & CWWidth ? e.width : ca.width, h = e.value_mask & CWHeight ? e.height : ca.height;
        XMoveResizeWindow(d_, frame->second, x, y, w + kLeft + kRight, h + kTop + kBottom);
        XResizeWindow(d_, e.window, w, h);
    }

    void Message(const XClientMessageEvent& e) {
        if (e.message_type == A("_NET_REQUEST_FRAME_EXTENTS")) {
            Note("frame extents " + std::to_string(e.window));
            // Answers with the same extents Map will use, before any frame exists, so a client can
            // size and centre its outer window in advance.
            SetExtents(e.window, kLeft, kRight, kTop, kBottom);
        } else if (e.message_type == A("_NET_ACTIVE_WINDOW")) {
            Note("active " + std::to_string(e.window));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // data.l[1] is the timestamp field of an activation request, kept in order for the
                // timestamp test.
                activationTimes_.push_back(static_cast<Time>(e.data.l[1]));
            }
            // Every activation request is obeyed at once whatever time it carries. A late request
            // from the form would therefore take the keyboard back, which the focus tests rule
            // out.
            XSetInputFocus(d_, e.window, RevertToParent, CurrentTime);
        } else if (e.message_type == A("_NET_WM_STATE")) {
            std::vector<Atom> states = States(e.window);
            // data.l[0] == 1 means add, and any other action is handled as remove. l[1] and l[2]
            // each name one state, with zero meaning none. Erasing before adding keeps an atom
            // from appearing twice.
            for (int i = 1; i <= 2; ++i) {
                Atom s = static_cast<Atom>(e.data.l[i]);
                if (!s) continue;
                char* name = XGetAtomName(d_, s);
                Note(std::string(e.data.l[0] == 1 ? "add " : "remove ") + name + " " + std::to_string(e.window));
                XFree(name);
                std::erase(states, s);
                if (e.data.l[0] == 1) states.push_back(s);
                // Adding fullscreen to an already mapped window unframes it on the spot.
                if (e.data.l[0] == 1 && s == A("_NET_WM_STATE_FULLSCREEN")) FullScreen(e.window);
            }
            SetStates(e.window, states);
        }
    }

    void Run() {
        while (!stop_) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                // Errors are ignored while one event is handled, since a client window may be gone
                // by the time its request is acted on.
                auto old = XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
                switch (e.type) {
                case MapRequest: Map(e.xmaprequest.window); break;
                case ConfigureRequest: Configure(e.xconfigurerequest); break;
                case ClientMessage: Message(e.xclient); break;
                case UnmapNotify:
                    // A client that withdraws takes its frame off the screen.
                    if (e.xunmap.send_event && frames_.count(e.xunmap.window))
                        XUnmapWindow(d_, frames_[e.xunmap.window]);
                    break;
                // Drops the frame of a destroyed client so frames_ holds no stale ids.
                case DestroyNotify:
                    if (frames_.count(e.xdestroywindow.window)) {
                        XDestroyWindow(d_, frames_[e.xdestroywindow.window]);
                        frames_.erase(e.xdestroywindow.window);
                    }
                    break;
                default: break;
                }
                // Syncing before the old handler returns makes any error from this event's
                // requests arrive while errors are still ignored.
                XSync(d_, False);
                XSetErrorHandler(old);
            }
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            // Sleeps until the connection has input or 10 pass, so stop_ is checked at least that
            // often.
            poll(&p, 1, 10);
        }
    }

    ::Display* d_;
    Window check_ = 0;
    // Touched only by the manager's thread once it runs.
    std::map<Window, Window> frames_;  // client -> frame
    // Atomic because the destructor writes it on the test thread while Run reads it on the
    // manager's.
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<Time> activationTimes_;
    std::thread thread_;
};

class UnderAWindowManager : public ::testing::Test {
protected:
    // Opens the server, the second connection and the toolkit's own display, and clears the log,
    // all before the manager starts.
    void SetUp() override {
        Server();
        Other();
        x11::Dpy();
        Log().clear();
        wm = std::make_unique<FakeWindowManager>();
    }
    // Destroying the manager after each test leaves later tests with no manager and unframed
    // windows.
    void TearDown() override { wm.reset(); }
    std::unique_ptr<FakeWindowManager> wm;
};

// Under the manager, fullscreen comes from the state present when the form maps, not from the form
// sizing itself. The form must still report exactly one resize, at full screen, and be activated
// through the manager.
TEST_F(UnderAWindowManager, AMaximizedBorderlessFormIsFullScreenActiveAndOutOfTheTaskList) {
    FormDesign d;
    d.Caption = "Full";
    d.Border = kNoBorder;
    d.State = WindowState::Maximized;
    d.Scale = ScaleMode::Pixels;
    d.ShowInTaskbar = false;
    Form form(d);
    form.OnResize = [&] {
        Log().push_back("Resize " + std::to_string(int(form.ScaleWidth())) + "x" + std::to_string(int(form.ScaleHeight())));
    };
    form.OnActivate = [] { Log().push_back("Activate"); };
    form.OnLoad = [&] {
        form.SetHeight(0);
        form.SetWidth(0);
        form.Move(0, 0, Screen::Width(), Screen::Height());
    };
    form.Show();
    ASSERT_TRUE(PumpUntil([] { return Logged("Activate"); }));
    // The full-screen resize is the first thing logged, before Activate; the sizes set in OnLoad
    // produce none.
    EXPECT_EQ(Log().front(), "Resize 1024x768");
    EXPECT_EQ(CountLogged("Resize 1024x768"), 1);
    std::string id = FakeWindowManager::Id(form.hWnd());
    EXPECT_TRUE(wm->Asked("map " + id));
    EXPECT_TRUE(wm->Asked("active " + id));
    auto g = GeometryOf(form.hWnd());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->width, 1024);
    EXPECT_EQ(g->height, 768);
    std::vector<long> state = LongProperty(static_cast<Window>(form.hWnd()), "_NET_WM_STATE", XA_ATOM);
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_SKIP_PAGER"));
}

// The server's time now, read the way a client reads it: a zero-length
// append to a property and the PropertyNotify it brings.
Time ServerTime(::Display* d) {
    // Created once, on the first display passed, and watched for property changes.
    static Window w = 0;
    if (!w) {
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, 0);
        XSelectInput(d, w, PropertyChangeMask);
    }
    // A zero-length append changes nothing but still produces a PropertyNotify stamped with the
    // server's current time. XWindowEvent blocks until that event arrives.
    XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(d, w, PropertyChangeMask, &e);
    return e.xproperty.time;
}

// The form's activation requests must carry the time of the last event it handled: the server time
// at Show for the first request, and the key's time for the second.
TEST_F(UnderAWindowManager, ActivationRequestsCarryTheTimeOfTheLastEventHandled) {
    FormDesign d;
    d.Caption = "Stamped";
    Form form(d);
    form.OnActivate = [] { Log().push_back("Activate"); };
    ::Display* o = Other();
    Time beforeShow = ServerTime(o);
    form.Show();
    ASSERT_TRUE(PumpUntil([] { return Logged("Activate"); }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !wm->ActivationTimes().empty(); }, 2000));
    // The first request: nothing with a time has been handled yet, so the
    // server's time as the form is shown.
    Time first = wm->ActivationTimes().front();
    EXPECT_GE(first, beforeShow);
    EXPECT_LE(first, ServerTime(o));

    // A key the user types: the next request carries its time.
    testsupport::SleepMs(20);
    Time beforeKey = ServerTime(o);
    testsupport::SleepMs(20);
    KeyCode shift = XKeysymToKeycode(o, XK_Shift_L);
    // A Shift press and release give the form a timed key event without typing any text.
    XTestFakeKeyEvent(o, shift, True, 0);
    XTestFakeKeyEvent(o, shift, False, 0);
    XSync(o, False);
    // Lets the form's connection take in the key events, so their time becomes the last one
    // handled.
    PumpFor(100);
    testsupport::SleepMs(20);
    Time afterKey = ServerTime(o);
    // Showing the form again makes a second activation request, the one whose time is checked.
    form.Show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return wm->ActivationTimes().size() >= 2; }, 2000));
    Time second = wm->ActivationTimes()[1];
    EXPECT_GT(second, beforeKey);
    EXPECT_LT(second, afterKey);
}

// The user activates another program while a form still comes up, during its
// first Resize (which may draw for long on a busy machine). The form asked for
// the keyboard as it was shown, so neither the manager nor the server hands
// it back to the form: the later choice stands. `activate` is how the user's
// choice is made; `settle` returns once whatever the form asked for has been
// acted on.
template <class Activate, class Settle>
void AProgramActivatedWhileAFormComesUpKeepsTheKeyboard(Activate activate, Settle settle) {
    ::Display* o = Other();
    // A window of another client that the user will choose. Under the manager its map goes through
    // the manager, hence the wait until it is viewable.
    Window other = XCreateSimpleWindow(o, DefaultRootWindow(o), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(o, other);
    XSync(o, False);
    ASSERT_TRUE(testsupport::WaitFor([&] { return hosttest::Viewable(o, other); }, 5000));
    auto focus = [o] {
        Window f;
        int revert;
        XGetInputFocus(o, &f, &revert);
        return f;
    };
    FormDesign d;
    d.Caption = "Coming up";
    Form form(d);
    bool chosen = false;
    // The choice is made once, inside the form's first Resize, while Show is still running. The
    // handler waits until the focus has really moved, so the form carries on starting up only
    // after the user's choice.
    form.OnResize = [&] {
        if (chosen) return;
        chosen = true;
        activate(other);
        EXPECT_TRUE(testsupport::WaitFor([&] { return focus() == other; }, 5000));
    };
    form.Show();
    // Proves OnResize ran during Show.
    ASSERT_TRUE(chosen);
    settle();
    PumpFor(50);
    EXPECT_EQ(focus(), other);
    // No form of the toolkit counts as active once the other window holds the keyboard.
    EXPECT_EQ(GetActiveWindow(), 0);
}

TEST(WithoutAWindowManager, AProgramActivatedWhileAFormComesUpKeepsTheKeyboard) {
    Server();
    x11::Dpy();
    AProgramActivatedWhileAFormComesUpKeepsTheKeyboard(
        [](Window other) {
            // With no manager, the user's choice is the focus set directly on the server.
            XSetInputFocus(Other(), other, RevertToParent, CurrentTime);
            XSync(Other(), False);
        },
        [] {});  // the form's focus request was answered before Show returned
}

TEST_F(UnderAWindowManager, AProgramActivatedWhileAFormComesUpKeepsTheKeyboard) {
    AProgramActivatedWhileAFormComesUpKeepsTheKeyboard(
        [](Window other) {
            ::Display* o = Other();
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = other;
            e.xclient.message_type = XInternAtom(o, "_NET_ACTIVE_WINDOW", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // on the user's behalf, as a pager asks
            // Stamped with the current server time, so this request is later than anything the
            // form asked for before.
            e.xclient.data.l[1] = static_cast<long>(ServerTime(o));
            XSendEvent(o, DefaultRootWindow(o), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XSync(o, False);
        },
        [this] {
            // The manager handles requests in order: once it has answered one
            // made now, it has acted on every request the form made before.
            ::Display* o = Other();
            // An unmapped window that exists only to carry one request. Once its request is noted,
            // the manager has also handled every earlier request from the form.
            Window probe = XCreateSimpleWindow(o, DefaultRootWindow(o), 0, 0, 10, 10, 0, 0, 0);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = probe;
            e.xclient.message_type = XInternAtom(o, "_NET_REQUEST_FRAME_EXTENTS", False);
            e.xclient.format = 32;
            XSendEvent(o, DefaultRootWindow(o), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            XSync(o, False);
            EXPECT_TRUE(wm->Asked("frame extents " + std::to_string(probe)));
            XSync(Other(), False);
        });
}

// A framed form reports a window of the client size, 300 by 200, while its Left and Top give the
// frame's corner and its Width and Height include the frame. That is (300 + 8) * 15 = 4620 by (200
// + 28) * 15 = 3420 twips, while ScaleWidth stays the inner 4500.
TEST_F(UnderAWindowManager, AFramedFormsPlaceAndSizeCountTheFrame) {
    FormDesign d;
    d.Caption = "Framed";
    d.ClientWidth = 4500;  // 300 x 200
    d.ClientHeight = 3000;
    Form form(d);
    form.OnActivate = [] { Log().push_back("Activate"); };
    form.Show();
    ASSERT_TRUE(PumpUntil([] { return Logged("Activate"); }));
    auto g = GeometryOf(form.hWnd());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 300);
    EXPECT_EQ(g->height, 200);
    const int l = FakeWindowManager::kLeft, r = FakeWindowManager::kRight;
    const int t = FakeWindowManager::kTop, b = FakeWindowManager::kBottom;
    EXPECT_FLOAT_EQ(form.Left(), (g->x - l) * 15.0f);
    EXPECT_FLOAT_EQ(form.Top(), (g->y - t) * 15.0f);
    EXPECT_FLOAT_EQ(form.Width(), (300 + l + r) * 15.0f);
    EXPECT_FLOAT_EQ(form.Height(), (200 + t + b) * 15.0f);
    EXPECT_FLOAT_EQ(form.ScaleWidth(), 4500);

    // The program's outer place and size: the frame's corner where it asked,
    // the inside smaller by the frame.
    form.Move(1500, 1500, 6000, 4500);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            auto now = GeometryOf(form.hWnd());
            return now && now->x == 100 + l && now->y == 100 + t && now->width == 400 - l - r &&
                   now->height == 300 - t - b;
        },
        2000));
    // Lets the form take in the resulting events before its place and size are read back.
    PumpFor(50);
    EXPECT_FLOAT_EQ(form.Left(), 1500);
    EXPECT_FLOAT_EQ(form.Top(), 1500);
    EXPECT_FLOAT_EQ(form.Width(), 6000);
    EXPECT_FLOAT_EQ(form.Height(), 4500);
}

// The form asks for its frame extents before it maps. The outer 308 by 232 pixels then centre at
// (1024 - 308) / 2 = 358 and (768 - 232) / 2 = 268, and the client sits at 362,292.
TEST_F(UnderAWindowManager, ACentredFormIsCentredWithItsFrame) {
    FormDesign d;
    d.Caption = "Centred";
    d.Border = BorderStyle::FixedSingle;
    d.ClientWidth = 4500;  // 300 x 200
    d.ClientHeight = 3000;
    Form form(d);
    form.Show();
    EXPECT_TRUE(wm->Asked("frame extents " + FakeWindowManager::Id(form.hWnd())));
    auto g = GeometryOf(form.hWnd());
    ASSERT_TRUE(g);
    const int outerW = 300 + FakeWindowManager::kLeft + FakeWindowManager::kRight;
    const int outerH = 200 + FakeWindowManager::kTop + FakeWindowManager::kBottom;
    EXPECT_EQ(g->x - FakeWindowManager::kLeft, (1024 - outerW) / 2);
    EXPECT_EQ(g->y - FakeWindowManager::kTop, (768 - outerH) / 2);
}

// For a form already shown, leaving the task list goes to the manager as _NET_WM_STATE add
// requests, each of which the manager notes.
TEST_F(UnderAWindowManager, LeavingTheTaskListAsksTheWindowManagerForAShownForm) {
    FormDesign d;
    d.Caption = "Listed";
    Form form(d);
    form.Show();
    App::SetTaskVisible(false);
    std::string id = FakeWindowManager::Id(form.hWnd());
    EXPECT_TRUE(wm->Asked("add _NET_WM_STATE_SKIP_TASKBAR " + id));
    EXPECT_TRUE(wm->Asked("add _NET_WM_STATE_SKIP_PAGER " + id));
    App::SetTaskVisible(true);
}

// MsgBox blocks until answered, so a second thread plays the user. It waits until a top-level of
// the message-box class holds the keyboard, reads that box's transient-for and state while the box
// still exists, then presses Return.
TEST_F(UnderAWindowManager, AMessageBoxIsADialogOfTheActiveFormAboveEverything) {
    FormDesign d;
    d.Caption = "Owner";
    d.Border = kNoBorder;
    d.State = WindowState::Maximized;
    Form form(d);
    form.OnActivate = [] { Log().push_back("Activate"); };
    form.Show();
    ASSERT_TRUE(PumpUntil([] { return Logged("Activate"); }));
    ASSERT_EQ(GetActiveWindow(), form.hWnd());

    Window box = 0, transientFor = 0;
    std::vector<long> state;
    bool focused = false;
    std::thread user([&] {
        ::Display* o = Other();
        testsupport::WaitFor(
            [&] {
                // Keeps the last top-level of that class found.
                for (Window w : TopLevelsOfClass("velmora-msgbox")) box = w;
                if (!box) return false;
                Window f;
                int rev;
                XGetInputFocus(o, &f, &rev);
                focused = f == box;
                return focused;
            },
            5000);
        if (!box) return;
        XGetTransientForHint(o, box, &transientFor);
        state = LongPropertyOf(o, box, "_NET_WM_STATE", XA_ATOM);
        KeyCode code = XKeysymToKeycode(o, XK_Return);
        XTestFakeKeyEvent(o, code, True, 0);
        XTestFakeKeyEvent(o, code, False, 0);
        XSync(o, False);
    });
    int result = MsgBox("Under a manager", MB_ICONERROR, "Velmora");
    user.join();
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(focused);
    // The box is transient for the form that was active when MsgBox was called.
    EXPECT_EQ(transientFor, static_cast<Window>(form.hWnd()));
    EXPECT_TRUE(wm->Asked("map " + std::to_string(box)));
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_MODAL"));
}

}  // namespace
}  // namespace toolkittest
