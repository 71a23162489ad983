// Message boxes, the default handling of a failure a handler lets through,
// and the end of the process. A box is modal: the test acts on it as a user
// would, from a second thread with the second client (keys through XTest,
// the close button as a window manager sends it). What ends the process runs
// in a child: this program again, running the scenario named in its
// environment.
#include "tests/x11/toolkit_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace toolkittest {
namespace {

// --- The child's scenarios --------------------------------------------------

void Mark(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
}

struct MarksItsDestructor {
    ~MarksItsDestructor() { Mark("destructor ran"); }
};

int RunScenario(const std::string& scenario) {
    FormDesign d;
    d.Caption = "Child";
    d.Scale = ScaleMode::Pixels;
    Form form(d);
    Timer timer(form, 10, true);
    form.OnUnload = [](int16_t&) { Mark("unload ran"); };
    form.OnTerminate = [] { Mark("terminate ran"); };
    form.OnDeactivate = [] { Mark("deactivate ran"); };

    if (scenario == "failure-in-load") {
        form.OnLoad = [] { Raise(kOverflow, "Overflow"); };
        form.Show();
        Mark("after the failing handler");
    } else if (scenario == "failure-in-timer") {
        timer.OnTimer = [] { Raise(kDivisionByZero, "Division by zero"); };
        form.Show();
        App::RunApplication();
        Mark("after the loop");
    } else if (scenario == "end") {
        static MarksItsDestructor object;
        std::atexit([] { Mark("atexit ran"); });
        MarksItsDestructor local;
        timer.OnTimer = [] {
            // Left in Xlib's buffer: End must send it before the process goes.
            ::Display* d = x11::Dpy();
            long one = 1;
            XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_VELMORA_TEST_SENT", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(&one), 1);
            End();
        };
        form.Show();
        App::RunApplication();
        Mark("after the loop");
    } else if (scenario == "msgbox-without-display") {
        int result = MsgBox("Nothing to show it on", MB_ICONERROR, "Velmora");
        std::printf("returned %d\n", result);
        std::fflush(stdout);
        _exit(0);
    } else if (scenario == "failure-without-display") {
        try {
            Raise(kOverflow, "Overflow");
        } catch (const Failure& f) {
            DefaultFailureHandling(f);
        }
    }
    return 3;  // a scenario that came back where it should not have
}

TEST(Child, RunsTheScenarioNamedInItsEnvironment) {
    const char* scenario = std::getenv("VELMORA_TOOLKIT_CHILD");
    if (!scenario || !*scenario) GTEST_SKIP() << "only as a child of the other tests";
    std::fflush(stdout);
    _exit(RunScenario(scenario));
}

// --- Acting on a box from the second client ---------------------------------

// What a user sees of a box. Only the second client is used here: the
// program's own connection belongs to the thread inside MsgBox.
struct SeenBox {
    Window window = 0;
    std::string wmName, netWmName, text, instance, className;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<long> state, type;
    Window transientFor = 0;
    bool hadFocus = false;
};

bool WindowExists(::Display* d, Window w) {
    auto old = XSetErrorHandler(hosttest::IgnoreXErrors);
    XWindowAttributes a;
    Status ok = XGetWindowAttributes(d, w, &a);
    XSync(d, False);
    XSetErrorHandler(old);
    return ok != 0;
}

// Waits for a viewable box with the keyboard, and reads it.
SeenBox WaitForBox(int timeoutMs = 5000) {
    ::Display* d = Other();
    SeenBox seen;
    testsupport::WaitFor(
        [&] {
            for (Window w : TopLevelsOfClass("velmora-msgbox")) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) continue;
                Window focus;
                int revert;
                XGetInputFocus(d, &focus, &revert);
                if (focus != w) continue;
                seen.window = w;
                seen.hadFocus = true;
                seen.x = a.x;
                seen.y = a.y;
                seen.width = a.width;
                seen.height = a.height;
                return true;
            }
            return false;
        },
        timeoutMs);
    if (!seen.window) return seen;
    char* name = nullptr;
    if (XFetchName(d, seen.window, &name) && name) {
        seen.wmName = name;
        XFree(name);
    }
    seen.netWmName = TextPropertyOf(d, seen.window, "_NET_WM_NAME", "UTF8_STRING");
    seen.text = TextPropertyOf(d, seen.window, "_VELMORA_MESSAGE_TEXT", "UTF8_STRING");
    XClassHint hint{};
    if (XGetClassHint(d, seen.window, &hint)) {
        seen.instance = hint.res_name;
        seen.className = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    seen.state = LongPropertyOf(d, seen.window, "_NET_WM_STATE", XA_ATOM);
    seen.type = LongPropertyOf(d, seen.window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    XGetTransientForHint(d, seen.window, &seen.transientFor);
    return seen;
}

void PressKey(KeySym keysym) {
    ::Display* d = Other();
    KeyCode code = XKeysymToKeycode(d, keysym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
}

void ClickAt(int x, int y) {
    ::Display* d = Other();
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
}

// Whether the box went; if it did not, it is closed by its close button, so
// that a box that ignores a key fails the test instead of hanging it.
bool Gone(Window w) {
    if (testsupport::WaitFor([&] { return !WindowExists(Other(), w); }, 3000)) return true;
    SendDelete(w);
    return false;
}

class MessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        Server();
        Other();
        x11::Dpy();
    }
    // Runs MsgBox on this thread while `act` runs on another; returns MsgBox's result.
    template <class Act>
    int WithBox(const std::string& text, UINT style, const std::string& title, Act act) {
        std::thread user(act);
        int result = MsgBox(text, style, title);
        user.join();
        return result;
    }
};

TEST_F(MessageBox, ShowsItsTitleAndTextCentredAboveEverythingAndClosesOnReturn) {
    SeenBox seen;
    bool goneAfterReturn = false;
    const std::string text = "Hata Oluştu - Çok uzun bir ileti: ğüşıöç ĞÜŞİÖÇ";
    int result = WithBox(text, MB_ICONERROR, "Fatal Error In Velmora", [&] {
        seen = WaitForBox();
        if (!seen.window) return;
        PressKey(XK_Return);
        goneAfterReturn = Gone(seen.window);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(seen.window, 0u) << "no message box came up with the keyboard";
    EXPECT_EQ(seen.wmName, "Fatal Error In Velmora");
    EXPECT_EQ(seen.netWmName, "Fatal Error In Velmora");
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.instance, "velmora-msgbox");
    EXPECT_EQ(seen.className, "Velmora");
    EXPECT_NEAR(seen.x, (1024 - seen.width) / 2, 1);
    EXPECT_NEAR(seen.y, (768 - seen.height) / 2, 1);
    EXPECT_TRUE(HasAtom(seen.state, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(HasAtom(seen.type, "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(goneAfterReturn);
}

struct CloseCase {
    const char* name;
    std::function<void(const SeenBox&)> close;
};

class MessageBoxCloses : public MessageBox, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MessageBoxCloses, AndReturnsOk) {
    SeenBox seen;
    bool openAfterOtherKey = false, gone = false;
    int result = WithBox("Text", MB_OK, "Title", [&] {
        seen = WaitForBox();
        if (!seen.window) return;
        PressKey(XK_a);  // not one of the box's keys
        testsupport::SleepMs(100);
        openAfterOtherKey = WindowExists(Other(), seen.window);
        GetParam().close(seen);
        gone = Gone(seen.window);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_NE(seen.window, 0u);
    EXPECT_TRUE(openAfterOtherKey);
    EXPECT_TRUE(gone);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MessageBoxCloses,
    ::testing::Values(CloseCase{"Return", [](const SeenBox&) { PressKey(XK_Return); }},
                      CloseCase{"KeypadEnter", [](const SeenBox&) { PressKey(XK_KP_Enter); }},
                      CloseCase{"Escape", [](const SeenBox&) { PressKey(XK_Escape); }},
                      CloseCase{"Space", [](const SeenBox&) { PressKey(XK_space); }},
                      CloseCase{"CloseButton", [](const SeenBox& s) { SendDelete(s.window); }},
                      CloseCase{"ClickOnOk",
                                [](const SeenBox& s) {
                                    // The OK button sits in the middle of the strip at the bottom.
                                    ClickAt(s.x + s.width / 2, s.y + s.height - 21);
                                }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(MessageBox, WhileOpenOnlyRepaintsReachTheProgramsOtherWindows) {
    FormDesign d;
    d.Caption = "Behind";
    d.Scale = ScaleMode::Pixels;
    Form form(d);
    Timer timer(form, 10, true);
    PictureBox box(form, nullptr, PictureBoxDesign{.Width = 200, .Height = 150, .Scale = ScaleMode::Pixels});
    std::atomic<int> ticks = 0, paints = 0, keys = 0;
    timer.OnTimer = [&] { ++ticks; };
    box.OnPaint = [&] { ++paints; };
    box.OnKeyDown = [&](int16_t&, int16_t) { ++keys; };
    form.Show();
    ASSERT_TRUE(PumpUntil([&] { return ticks > 2 && paints > 0; }));
    box.SetFocus();
    Window boxWindow = static_cast<Window>(box.hWnd());
    Window formWindow = static_cast<Window>(form.hWnd());

    int ticksAtOpen = ticks, paintsAtOpen = paints, ticksWhileOpen = -1, paintsWhileOpen = -1;
    bool formStillThere = false;
    WithBox("Modal", MB_OK, "Title", [&] {
        SeenBox seen = WaitForBox();
        if (!seen.window) return;
        ::Display* o = Other();
        // Input for the form: a key sent to its box, a close request.
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.window = boxWindow;
        key.xkey.root = DefaultRootWindow(o);
        key.xkey.keycode = XKeysymToKeycode(o, XK_F1);
        key.xkey.same_screen = True;
        XSendEvent(o, boxWindow, False, KeyPressMask, &key);
        SendDelete(formWindow);
        // Uncover part of the form: it must repaint while the box is open.
        Window cover = XCreateSimpleWindow(o, DefaultRootWindow(o), 0, 0, 1024, 768, 0, 0, 0);
        XMapWindow(o, cover);
        XSync(o, False);
        testsupport::SleepMs(100);
        XDestroyWindow(o, cover);
        XSync(o, False);
        testsupport::SleepMs(150);
        ticksWhileOpen = ticks - ticksAtOpen;
        paintsWhileOpen = paints - paintsAtOpen;
        PressKey(XK_Return);
        Gone(seen.window);
    });
    formStillThere = form.Loaded();
    EXPECT_EQ(ticksWhileOpen, 0);
    EXPECT_GT(paintsWhileOpen, 0);
    PumpFor(100);
    EXPECT_EQ(keys, 0);
    EXPECT_TRUE(formStillThere);
    EXPECT_TRUE(form.Loaded());
    EXPECT_GT(ticks, ticksAtOpen);  // the timer goes on once the box has gone
}

// --- What ends the process ------------------------------------------------

class ProcessEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Server();
        Other();
    }
    static std::vector<std::string> ChildArgs() {
        std::vector<std::string> a = SelfArgs();
        a.push_back("--gtest_filter=Child.RunsTheScenarioNamedInItsEnvironment");
        return a;
    }
};

TEST_F(ProcessEnd, AFailureAHandlerLetsThroughShowsTheRunTimeErrorAndEndsTheProcess) {
    for (const char* scenario : {"failure-in-load", "failure-in-timer"}) {
        SCOPED_TRACE(scenario);
        testsupport::Process child(ChildArgs(), ChildEnv(scenario));
        SeenBox seen = WaitForBox();
        ASSERT_NE(seen.window, 0u) << child.Stderr();
        EXPECT_EQ(seen.netWmName, "Velmora");
        if (std::string(scenario) == "failure-in-load")
            EXPECT_EQ(seen.text, "Run-time error '6':\n\nOverflow");
        else
            EXPECT_EQ(seen.text, "Run-time error '11':\n\nDivision by zero");
        EXPECT_TRUE(child.Running());
        PressKey(XK_Return);
        int code = -1;
        ASSERT_TRUE(child.Wait(5000, &code));
        EXPECT_EQ(code, 1);
        std::string err = child.Stderr();
        for (const char* marker : {"after", "unload ran", "terminate ran", "deactivate ran"})
            EXPECT_EQ(err.find(marker), std::string::npos) << marker << " in: " << err;
    }
}

TEST_F(ProcessEnd, EndStopsAtOnceWithNoDestructorOrHandlerAndSendsWhatWasDrawn) {
    ::Display* o = Other();
    Atom sent = XInternAtom(o, "_VELMORA_TEST_SENT", False);
    XDeleteProperty(o, DefaultRootWindow(o), sent);
    XSync(o, False);
    testsupport::Process child(ChildArgs(), ChildEnv("end"));
    int code = -1;
    ASSERT_TRUE(child.Wait(10000, &code));
    EXPECT_EQ(code, 0);
    std::string err = child.Stderr();
    for (const char* marker : {"destructor ran", "atexit ran", "after the loop", "unload ran", "terminate ran"})
        EXPECT_EQ(err.find(marker), std::string::npos) << marker << " in: " << err;
    // What the child wrote before it went may still wait in its socket when
    // our request is served: the server reads the two clients in its own order.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return LongProperty(DefaultRootWindow(o), "_VELMORA_TEST_SENT", XA_CARDINAL) == std::vector<long>{1}; },
        5000));
}

TEST_F(ProcessEnd, WithoutADisplayTheTextGoesToStandardError) {
    {
        testsupport::Process child(ChildArgs(), ChildEnv("msgbox-without-display", false));
        int code = -1;
        ASSERT_TRUE(child.Wait(10000, &code));
        EXPECT_EQ(code, 0);
        EXPECT_NE(child.Stderr().find("Velmora: Nothing to show it on\n"), std::string::npos) << child.Stderr();
        EXPECT_NE(child.Stdout().find("returned 1"), std::string::npos);
    }
    {
        testsupport::Process child(ChildArgs(), ChildEnv("failure-without-display", false));
        int code = -1;
        ASSERT_TRUE(child.Wait(10000, &code));
        EXPECT_EQ(code, 1);
        EXPECT_NE(child.Stderr().find("Velmora: Run-time error '6': Overflow\n"), std::string::npos)
            << child.Stderr();
    }
}

}  // namespace
}  // namespace toolkittest
