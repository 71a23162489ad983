// The screen-saver modes on a desktop: under each real window manager the
// program meets (openbox, icewm, metacity) and under none, with a panel on
// the screen as desktops have, another program that wants the keyboard, and
// a screen that changes size.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "platform/password.h"
#include "tests/support/window_manager.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::Rect;
using testsupport::WaitFor;
using testsupport::Wm;

namespace {

// A shown window with the title (the program's caption unless said): a
// child of the root, or a client inside a manager's frame.
Window ShownTitled(Display* d, const std::string& title = kCaption) {
    std::vector<Window> level = Children(d, DefaultRootWindow(d));
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            if (Lower(Title(d, w)) == Lower(title) && Viewable(d, w)) return w;
            for (Window c : Children(d, w)) next.push_back(c);
        }
        level.swap(next);
    }
    return 0;
}
Window WaitForShownTitled(Display* d, const std::string& title = kCaption) {
    Window found = 0;
    WaitFor([&] { return (found = ShownTitled(d, title)) != 0; }, kPatienceMs);
    return found;
}

constexpr int kWidth = 800, kHeight = 600;
constexpr unsigned long kPanelRgb = 0xFF0000;
constexpr int kPanelHeight = 40;

class UnderEachWindowManager : public ::testing::TestWithParam<Wm> {
protected:
    testsupport::Xvfb x{kWidth, kHeight};
    testsupport::TempDir data;
    Display* d = Connect(x);
    testsupport::WindowManager wm{x, GetParam()};

    std::unique_ptr<Process> Start(std::initializer_list<std::string> args) {
        return std::make_unique<Process>(Args(args), ProgramEnv(x, data));
    }

    // Every request the program made carried a time (metacity names a
    // client that sends none as buggy).
    void TearDown() override {
        EXPECT_EQ(wm.Stderr().find("timestamp of 0"), std::string::npos) << wm.Stderr();
    }

    // A top-level window of the test's own, as another program's, shown.
    Window OtherProgramsWindow(int x, int y, int width, int height) {
        Window w = MakePreviewWindow(d, x, y, width, height);
        WaitFor([&] { return Viewable(d, w); }, kPatienceMs);
        return w;
    }

    // Ends normally, with nothing on standard error.
    void ExpectCleanEnd(Process& p, const char* what) {
        int status = -1;
        ASSERT_TRUE(p.Wait(kPatienceMs, &status)) << what << " did not end " << p.Stderr();
        EXPECT_EQ(status, 0) << what;
        EXPECT_EQ(p.Stderr(), "") << what;
    }

    Window ShownCaption(const std::string& title = kCaption) { return ShownTitled(d, title); }
    Window WaitForShownCaption() { return WaitForShownTitled(d); }

    // The keyboard is on w (or, under a manager that focuses its frames, on
    // w's frame).
    bool HasFocus(Window w) {
        Window focus;
        int revert;
        XGetInputFocus(d, &focus, &revert);
        return focus == w || (focus != DefaultRootWindow(d) && focus == testsupport::FrameOf(d, w));
    }

    // The top-level of `above` lies higher in the root's stacking order than
    // that of `below`.
    bool StackedAbove(Window above, Window below) {
        Window a = testsupport::FrameOf(d, above), b = testsupport::FrameOf(d, below);
        std::vector<Window> order = Children(d, DefaultRootWindow(d));  // bottom first
        auto ia = std::find(order.begin(), order.end(), a), ib = std::find(order.begin(), order.end(), b);
        return ia != order.end() && ib != order.end() && ia > ib;
    }
};

std::string RowName(const ::testing::TestParamInfo<Wm>& info) { return testsupport::NameOf(info.param); }

// Another program that will not let go of the keyboard: whenever its window
// has lost the focus, it takes it back within a few milliseconds. It runs in
// a process of its own, with its own connection, until the object goes.
class KeyboardThief {
public:
    explicit KeyboardThief(const std::string& display) {
        pid_ = fork();
        if (pid_ == 0) Run(display);  // never returns
    }
    ~KeyboardThief() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    KeyboardThief(const KeyboardThief&) = delete;
    KeyboardThief& operator=(const KeyboardThief&) = delete;

    static constexpr const char* kTitle = "keyboard thief";

private:
    [[noreturn]] static void Run(const std::string& display) {
        Display* t = XOpenDisplay(display.c_str());
        if (!t) _exit(1);
        XSetErrorHandler(hosttest::IgnoreXErrors);  // a focus asked for before its window shows
        Window w = XCreateSimpleWindow(t, DefaultRootWindow(t), 20, 20, 300, 200, 0, 0, WhitePixel(t, DefaultScreen(t)));
        XStoreName(t, w, kTitle);
        XSelectInput(t, w, FocusChangeMask | StructureNotifyMask);
        XMapWindow(t, w);
        XFlush(t);
        for (;;) {
            pollfd p{ConnectionNumber(t), POLLIN, 0};
            poll(&p, 1, 5);
            while (XPending(t)) {
                XEvent e;
                XNextEvent(t, &e);
            }
            Window focus;
            int revert;
            XGetInputFocus(t, &focus, &revert);
            if (focus != w) {
                XSetInputFocus(t, w, RevertToParent, CurrentTime);
                XSync(t, False);
            }
        }
    }

    pid_t pid_ = -1;
};

// Whether a rectangle of the screen is covered: no panel-red pixel left in
// it, and (for a panel of the manager's own) hardly a pixel as it was.
bool Covered(Display* d, const Rect& r, const Shot* before) {
    Shot now(d, r.x, r.y, r.width, r.height);
    if (!now.ok()) return false;
    if (now.Count(0, 0, r.width, r.height, IsRed) > 0) return false;
    if (!before) return true;
    int same = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            Rgb p = now.at(x, y), b = before->at(x, y);
            same += p.r == b.r && p.g == b.g && p.b == b.b;
        }
    return same * 20 < r.width * r.height;
}

TEST_P(UnderEachWindowManager, TheViewerCoversEveryPanel) {
    Window dock = testsupport::MakeDockPanel(d, kPanelHeight, kPanelRgb);
    // A compositing manager (metacity) shows the panel a little after it is mapped.
    ASSERT_TRUE(WaitFor([&] { return Shot(d, 0, 0, kWidth, kPanelHeight).Count(0, 0, kWidth, kPanelHeight, IsRed) > 0; },
                        kPatienceMs))
        << "the panel shows";
    std::vector<Rect> ownPanels = wm.OwnPanels();
    if (GetParam() == Wm::Icewm) {
        ASSERT_FALSE(ownPanels.empty()) << "icewm shows its task bar";
    }
    std::vector<Shot> before;
    for (const Rect& r : ownPanels) before.emplace_back(d, r.x, r.y, r.width, r.height);

    auto viewer = Start({"/S"});
    Window shown = WaitForShownCaption();
    ASSERT_NE(shown, 0u) << viewer->Stderr();
    ASSERT_TRUE(WaitFor([&] { return HasFocus(shown); }, kPatienceMs));
    // The viewer asks to be topmost as it becomes active; give the manager
    // time to act on that before looking.
    testsupport::SleepMs(500);
    auto everyPanelCovered = [&] {
        if (!Covered(d, {0, 0, kWidth, kPanelHeight}, nullptr)) return false;
        for (size_t i = 0; i < ownPanels.size(); ++i)
            if (!Covered(d, ownPanels[i], &before[i])) return false;
        return true;
    };
    EXPECT_TRUE(WaitFor(everyPanelCovered, kPatienceMs));
    EXPECT_TRUE(StackedAbove(shown, dock));
    Window child;
    int rx = -1, ry = -1;
    XTranslateCoordinates(d, shown, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    Geometry g = GeometryOf(d, shown);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);
    EXPECT_TRUE(viewer->Running()) << viewer->Stderr();
    EXPECT_TRUE(wm.Running()) << wm.Stderr();
}

TEST_P(UnderEachWindowManager, TheWatchEndsTheViewerOnlyWhenAnotherProgramIsActivated) {
    auto viewer = Start({"/S"});
    Window shown = WaitForShownCaption();
    ASSERT_NE(shown, 0u) << viewer->Stderr();
    ASSERT_TRUE(WaitFor([&] { return HasFocus(shown); }, kPatienceMs));

    // The keyboard on the frame around the viewer is still the viewer's.
    // (openbox answers a focus on its frame by taking the keyboard to a
    // window of its own, which is another program's: not tried there.)
    Window frame = testsupport::FrameOf(d, shown);
    if (frame != shown && GetParam() != Wm::Openbox) {
        XSetInputFocus(d, frame, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    testsupport::SleepMs(600);
    ASSERT_TRUE(viewer->Running()) << "ended while nothing else was activated";

    Window other = OtherProgramsWindow(50, 50, 200, 100);
    testsupport::ActivateAsTheUser(d, other, GetParam());
    ExpectCleanEnd(*viewer, "the viewer");
}

// The viewer comes up while another program holds the keyboard and takes it
// back at once: F10 cannot reach the viewer, which ends by itself instead of
// covering the screen for ever.
TEST_P(UnderEachWindowManager, AProgramThatTakesTheKeyboardBackEndsTheViewer) {
    KeyboardThief thief(x.display());
    Window thiefWindow = 0;
    ASSERT_TRUE(WaitFor([&] { return (thiefWindow = ShownCaption(KeyboardThief::kTitle)) && HasFocus(thiefWindow); },
                        kPatienceMs))
        << "the other program holds the keyboard";
    auto viewer = Start({"/S"});
    ExpectCleanEnd(*viewer, "the viewer");
    EXPECT_TRUE(HasFocus(thiefWindow));
}

TEST_P(UnderEachWindowManager, TheDialogIsCentredAndItsCloseButtonEndsIt) {
    auto dialog = Start({"/C"});
    Window shown = WaitForShownCaption();
    ASSERT_NE(shown, 0u) << dialog->Stderr();
    Window frame = testsupport::FrameOf(d, shown);
    if (GetParam() != Wm::NoManager) {
        EXPECT_NE(frame, shown) << "the dialog has a frame";
    }
    // Centred with its frame, the frame's edges as the manager says them: a
    // busy manager may tell them only after the dialog shows, and the dialog
    // then moves to the middle.
    std::vector<long> extents(4, 0);
    int outerX = 0, outerY = 0, outerW = 0, outerH = 0;
    auto centred = [&] {
        if (GetParam() != Wm::NoManager) {
            Atom type;
            int format;
            unsigned long n = 0, after;
            unsigned char* bytes = nullptr;
            if (XGetWindowProperty(d, shown, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                                   &type, &format, &n, &after, &bytes) == Success &&
                bytes && n == 4)
                extents.assign(reinterpret_cast<long*>(bytes), reinterpret_cast<long*>(bytes) + 4);
            if (bytes) XFree(bytes);
            if (n != 4) return false;
        }
        Window child;
        int rx = 0, ry = 0;
        XTranslateCoordinates(d, shown, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        Geometry g = GeometryOf(d, shown);
        outerX = rx - static_cast<int>(extents[0]);
        outerY = ry - static_cast<int>(extents[2]);
        outerW = g.width + static_cast<int>(extents[0] + extents[1]);
        outerH = g.height + static_cast<int>(extents[2] + extents[3]);
        return std::abs(outerX - (kWidth - outerW) / 2) <= 1 && std::abs(outerY - (kHeight - outerH) / 2) <= 1;
    };
    WaitFor(centred, kPatienceMs);
    EXPECT_NEAR(outerX, (kWidth - outerW) / 2, 1);
    EXPECT_NEAR(outerY, (kHeight - outerH) / 2, 1);

    // The close button: the manager sends the dialog the close request.
    testsupport::CloseAsTheUser(d, shown, GetParam());
    ExpectCleanEnd(*dialog, "the dialog");
}

TEST_P(UnderEachWindowManager, ThePreviewFillsAManagedHostWindowAndEndsWithIt) {
    Window host = OtherProgramsWindow(100, 80, 180, 140);
    auto preview = Start({"/P", std::to_string(host)});
    Window card = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            auto c = Children(d, host);
            card = c.size() == 1 ? c[0] : 0;
            return card && Viewable(d, card);
        },
        kPatienceMs))
        << preview->Stderr();
    Geometry g = GeometryOf(d, card);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 180);
    EXPECT_EQ(g.height, 140);
    // Black where the white host window was, wherever the manager put it.
    Window child;
    int hx = 0, hy = 0;
    XTranslateCoordinates(d, host, DefaultRootWindow(d), 0, 0, &hx, &hy, &child);
    EXPECT_TRUE(WaitFor([&] { return Shot(d, hx, hy, 180, 140).Count(0, 0, 180, 140, IsBlack) > 180 * 140 / 2; },
                        kPatienceMs));
    XDestroyWindow(d, host);
    XSync(d, False);
    ExpectCleanEnd(*preview, "the preview");
}

TEST_P(UnderEachWindowManager, ThePasswordDialogTakesTypedKeysAtOnce) {
    std::map<std::string, std::string> env = ProgramEnv(x, data);
    setenv("XDG_CONFIG_HOME", env["XDG_CONFIG_HOME"].c_str(), 1);
    Window owner = OtherProgramsWindow(100, 80, 500, 350);
    Process program(Args({"/A", std::to_string(owner)}), env);
    Window dialog = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = ShownCaption("Change Screen Saver Password");
            return dialog && HasFocus(dialog);
        },
        kPatienceMs))
        << "the dialog did not come up with the keyboard " << program.Stderr();
    // Typed as soon as it shows, with nothing clicked first.
    for (const char* keys : {"abc123", "\t", "abc123", "\n"}) {
        std::string text = keys;
        if (text == "\t" || text == "\n") {
            KeyCode code = XKeysymToKeycode(d, text == "\t" ? XK_Tab : XK_Return);
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            continue;
        }
        for (char c : text) {
            KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(c));
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
        }
    }
    XSync(d, False);
    ExpectCleanEnd(program, "the password dialog");
    EXPECT_TRUE(platform::CheckScreenSavePassword("abc123"));
}

TEST_P(UnderEachWindowManager, ThePasswordDialogIsAFixedSizeDialogOverItsOwner) {
    Window owner = OtherProgramsWindow(60, 120, 600, 400);
    Process program(Args({"/A", std::to_string(owner)}), ProgramEnv(x, data));
    Window dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = ShownCaption("Change Screen Saver Password")) != 0; }, kPatienceMs))
        << program.Stderr();
    Window transientFor = 0;
    XGetTransientForHint(d, dialog, &transientFor);
    EXPECT_EQ(transientFor, owner);
    // Over the owner's middle, give or take what a manager does with the frame.
    auto centre = [&](Window w) {
        Window child;
        int rx = 0, ry = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
        Geometry g = GeometryOf(d, w);
        return std::pair{rx + g.width / 2, ry + g.height / 2};
    };
    auto [ownerX, ownerY] = centre(owner);
    auto [dialogX, dialogY] = centre(dialog);
    EXPECT_NEAR(dialogX, ownerX, 40);
    EXPECT_NEAR(dialogY, ownerY, 40);
    if (GetParam() != Wm::NoManager) {
        // What the manager offers the user: moving and closing, never resizing.
        std::vector<std::string> actions;
        WaitFor(
            [&] {
                Atom type;
                int format;
                unsigned long n = 0, after;
                unsigned char* bytes = nullptr;
                actions.clear();
                if (XGetWindowProperty(d, dialog, XInternAtom(d, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False,
                                       XA_ATOM, &type, &format, &n, &after, &bytes) == Success && bytes) {
                    for (unsigned long i = 0; i < n; ++i) {
                        char* name = XGetAtomName(d, reinterpret_cast<Atom*>(bytes)[i]);
                        actions.emplace_back(name);
                        XFree(name);
                    }
                }
                if (bytes) XFree(bytes);
                return !actions.empty();
            },
            kPatienceMs);
        auto offered = [&](const char* action) {
            return std::find(actions.begin(), actions.end(), action) != actions.end();
        };
        EXPECT_TRUE(offered("_NET_WM_ACTION_MOVE"));
        for (const char* never :
             {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            EXPECT_FALSE(offered(never)) << never;
        }
    }
    testsupport::CloseAsTheUser(d, dialog, GetParam());
    ExpectCleanEnd(program, "the password dialog");
}

// The screen changes size while the viewer shows (RandR, as a display settings
// tool or a monitor that comes and goes changes it): the viewer covers the whole
// screen as it is now, with the picture filling it. The largest size the
// test's server can take; it starts smaller.
constexpr int kLargeWidth = 1920, kLargeHeight = 1080;
constexpr int kSmallWidth = 1280, kSmallHeight = 720;

// Sets the screen's size as a display settings tool does: the server's one
// output shows a mode of that size and the screen takes the size, at 96 DPI.
// Xvfb keeps a mode that a client made only while that client stays
// connected, so `d` stays open for as long as the size is to last.
void SetScreenSize(Display* d, int width, int height) {
    Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResources(d, root);
    ASSERT_TRUE(resources && resources->ncrtc > 0 && resources->noutput > 0);
    RRMode mode = None;
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].width == static_cast<unsigned>(width) &&
            resources->modes[i].height == static_cast<unsigned>(height))
            mode = resources->modes[i].id;
    if (mode == None) {
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XRRModeInfo info{};
        info.width = static_cast<unsigned>(width);
        info.height = static_cast<unsigned>(height);
        info.hTotal = info.width;
        info.vTotal = info.height;
        info.dotClock = 60ul * info.width * info.height;
        info.name = name.data();
        info.nameLength = static_cast<unsigned>(name.size());
        mode = XRRCreateMode(d, root, &info);
        XRRAddOutputMode(d, resources->outputs[0], mode);
    }
    // The output off, the screen to its new size, the output on with the
    // mode: in one grab, so that other clients see one change.
    XGrabServer(d);
    XRRSetCrtcConfig(d, resources, resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(d, root, width, height, static_cast<int>(width * 25.4 / 96), static_cast<int>(height * 25.4 / 96));
    XRRSetCrtcConfig(d, resources, resources->crtcs[0], CurrentTime, 0, 0, mode, RR_Rotate_0, resources->outputs, 1);
    XUngrabServer(d);
    XSync(d, False);
    XRRFreeScreenResources(resources);
}

Geometry RootSize(Display* d) { return GeometryOf(d, DefaultRootWindow(d)); }

class ScreenSizeUnderEachWindowManager : public ::testing::TestWithParam<Wm> {
protected:
    testsupport::Xvfb x{kLargeWidth, kLargeHeight};
    testsupport::TempDir data;
    Display* d = Connect(x);
    // The window manager starts on the smaller screen.
    bool small = (SetScreenSize(d, kSmallWidth, kSmallHeight), true);
    testsupport::WindowManager wm{x, GetParam()};

    // The viewer's window, its place on the screen and size, and the size of
    // the child window (the picture) that lies at its corner.
    struct Seen {
        Geometry window, picture;
    };
    Seen Look(Window shown) {
        Seen seen;
        seen.window = GeometryOf(d, shown);
        Window child;
        XTranslateCoordinates(d, shown, DefaultRootWindow(d), 0, 0, &seen.window.x, &seen.window.y, &child);
        for (Window c : Children(d, shown)) {
            Geometry g = GeometryOf(d, c);
            if (Viewable(d, c) && g.x == 0 && g.y == 0 && g.width * g.height > seen.picture.width * seen.picture.height)
                seen.picture = g;
        }
        return seen;
    }
    bool Covers(Window shown, int width, int height) {
        Seen s = Look(shown);
        return s.window.x == 0 && s.window.y == 0 && s.window.width == width && s.window.height == height &&
               s.picture.width == width && s.picture.height == height;
    }
};

// What a part of the screen shows is the panorama, not a plain colour (the
// form's own background, the GL view's clear colour, the root): a picture
// has many colours.
// The highest child of the root that shows something on the screen.
Window TopmostShown(Display* d) {
    Geometry screen = RootSize(d);
    Window top = 0;
    for (Window w : Children(d, DefaultRootWindow(d))) {  // bottom first
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.c_class == InputOutput &&
            a.x + a.width > 0 && a.y + a.height > 0 && a.x < screen.width && a.y < screen.height)
            top = w;
    }
    return top;
}

int Colours(Display* d, int x, int y, int width, int height) {
    Shot shot(d, x, y, width, height);
    std::set<int> seen;
    for (int j = 0; j < height; j += 2)
        for (int i = 0; i < width; i += 2) {
            Rgb p = shot.at(i, j);
            seen.insert(p.r << 16 | p.g << 8 | p.b);
        }
    return static_cast<int>(seen.size());
}

TEST_P(ScreenSizeUnderEachWindowManager, TheViewerFollowsTheScreenToItsNewSize) {
    ASSERT_EQ(RootSize(d).width, kSmallWidth);
    Process viewer(Args({"/S"}), ProgramEnv(x, data));
    Window shown = WaitForShownTitled(d);
    ASSERT_NE(shown, 0u) << viewer.Stderr();
    ASSERT_TRUE(WaitFor([&] { return Covers(shown, kSmallWidth, kSmallHeight); }, kPatienceMs));

    SetScreenSize(d, kLargeWidth, kLargeHeight);
    ASSERT_EQ(RootSize(d).width, kLargeWidth);
    bool covers = WaitFor([&] { return Covers(shown, kLargeWidth, kLargeHeight); }, kPatienceMs);
    Seen seen = Look(shown);
    EXPECT_TRUE(covers) << "window " << seen.window.x << "," << seen.window.y << " " << seen.window.width << "x"
                        << seen.window.height << ", picture " << seen.picture.width << "x" << seen.picture.height;
    // What the screen gained, right and below the old corner, shows the view.
    const int gainedW = kLargeWidth - kSmallWidth, gainedH = kLargeHeight - kSmallHeight;
    EXPECT_TRUE(WaitFor([&] { return Colours(d, kSmallWidth, kSmallHeight, gainedW, gainedH) > 100; }, kPatienceMs))
        << Colours(d, kSmallWidth, kSmallHeight, gainedW, gainedH) << " colours";
    // Still over everything else on the screen (icewm's task bar among it).
    EXPECT_TRUE(WaitFor([&] { return TopmostShown(d) == testsupport::FrameOf(d, shown); }, kPatienceMs));
    EXPECT_TRUE(viewer.Running()) << viewer.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Desktops, UnderEachWindowManager, ::testing::ValuesIn(testsupport::AllWindowManagers()),
                         RowName);
INSTANTIATE_TEST_SUITE_P(Desktops, ScreenSizeUnderEachWindowManager,
                         ::testing::ValuesIn(testsupport::AllWindowManagers()), RowName);

}  // namespace
