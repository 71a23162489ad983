// The life of a form: Load (hidden, timers running) -> Show -> Resize ->
// Activate; Unload and its Cancel; the window's close button; the default
// close of a picture box; Resize only while shown; Deactivate only when the
// keyboard leaves the program; timers; Terminate.
#include "tests/x11/toolkit_fixture.h"

#include <unistd.h>

#include <thread>

namespace toolkittest {
namespace {

class LifeForm : public Form {
public:
    static FormDesign Design() {
        FormDesign d;
        d.Caption = "Life";
        d.Scale = ScaleMode::Pixels;
        d.ClientWidth = 4500;  // 300 x 200 pixels at 15 twips per pixel
        d.ClientHeight = 3000;
        return d;
    }

    explicit LifeForm(bool tickFromDesign = true)
        : Form(Design()),
          Tick(*this, 20, tickFromDesign),
          Box(*this, nullptr,
              PictureBoxDesign{.Left = 10, .Top = 10, .Width = 100, .Height = 80, .Scale = ScaleMode::Pixels}) {
        OnLoad = [this] {
            Log().push_back("Load");
            auto g = GeometryOf(hWnd());
            loadSawHiddenWindow = g && !g->viewable;
            loadSawBoxWindow = Box.hWnd() != 0;
            if (onLoad) onLoad();
        };
        OnResize = [this] {
            Log().push_back("Resize " + std::to_string(static_cast<int>(ScaleWidth())) + "x" +
                            std::to_string(static_cast<int>(ScaleHeight())));
        };
        OnActivate = [this] { Log().push_back("Activate " + Design().Caption); };
        OnDeactivate = [this] { Log().push_back("Deactivate " + Design().Caption); };
        OnUnload = [this](int16_t& Cancel) {
            Log().push_back("Unload");
            Cancel = cancel;
        };
        OnTerminate = [] { Log().push_back("Terminate"); };
        Tick.OnTimer = [this] { ++ticks; };
    }

    Timer Tick;
    PictureBox Box;
    int16_t cancel = 0;
    int ticks = 0;
    bool loadSawHiddenWindow = false;
    bool loadSawBoxWindow = false;
    std::function<void()> onLoad;
};

class FormLife : public ::testing::Test {
protected:
    void SetUp() override {
        Server();
        Log().clear();
    }
    static bool ActivatedTimes(int n, const std::string& caption = "Life") {
        return PumpUntil([&] { return CountLogged("Activate " + caption) >= n; });
    }
};

TEST_F(FormLife, AShownFormRaisesLoadWhileHiddenThenResizeThenActivate) {
    LifeForm f;
    f.Show();
    ASSERT_TRUE(ActivatedTimes(1));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Load", "Resize 300x200", "Activate Life"}));
    EXPECT_TRUE(f.loadSawHiddenWindow);
    EXPECT_TRUE(f.loadSawBoxWindow);
    auto g = GeometryOf(f.hWnd());
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->viewable);
    EXPECT_EQ(g->width, 300);
    EXPECT_EQ(g->height, 200);
}

TEST_F(FormLife, ATimerEnabledInTheDesignTicksFromBeforeLoad) {
    LifeForm f;
    LifeForm quiet(false);
    int ticksDuringLoad = -1;
    f.onLoad = [&] {
        // Longer than the interval: the tick is due if the timer already runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        for (int i = 0; i < 20 && f.ticks == 0; ++i) x11::PumpOne(0);
        ticksDuringLoad = f.ticks;
    };
    f.Load();
    quiet.Load();
    EXPECT_GE(ticksDuringLoad, 1);
    PumpFor(80);
    EXPECT_EQ(quiet.ticks, 0);
    quiet.Tick.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return quiet.ticks > 0; }));
}

TEST_F(FormLife, ATimerTicksOnlyWhileEnabledWithAnIntervalAndItsFormLoaded) {
    LifeForm f;
    f.Show();
    ASSERT_TRUE(PumpUntil([&] { return f.ticks >= 2; }));
    f.Tick.SetEnabled(false);
    int before = f.ticks;
    PumpFor(100);
    EXPECT_EQ(f.ticks, before);

    f.Tick.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return f.ticks > before; }));
    f.Tick.SetInterval(0);
    before = f.ticks;
    PumpFor(100);
    EXPECT_EQ(f.ticks, before);

    f.Tick.SetInterval(20);
    ASSERT_TRUE(PumpUntil([&] { return f.ticks > before; }));
    f.Unload();
    before = f.ticks;
    PumpFor(100);
    EXPECT_EQ(f.ticks, before);
}

TEST_F(FormLife, UnloadWithCancelKeepsTheFormAndItsWindows) {
    LifeForm f;
    f.Show();
    HWND form = f.hWnd(), box = f.Box.hWnd();
    f.cancel = 1;
    f.Unload();
    EXPECT_TRUE(f.Loaded());
    EXPECT_EQ(f.hWnd(), form);
    EXPECT_TRUE(IsWindow(form));
    EXPECT_TRUE(IsWindow(box));
    int ticks = f.ticks;
    EXPECT_TRUE(PumpUntil([&] { return f.ticks > ticks; }));

    f.cancel = 0;
    f.Unload();
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(f.hWnd(), 0);
    EXPECT_EQ(f.Box.hWnd(), 0);
    EXPECT_FALSE(IsWindow(form));
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(CountLogged("Unload"), 2);
    ticks = f.ticks;
    PumpFor(80);
    EXPECT_EQ(f.ticks, ticks);
}

TEST_F(FormLife, TheWindowsCloseButtonUnloadsTheFormAndTheMessageLoopReturns) {
    LifeForm f;
    f.Show();
    ASSERT_TRUE(ActivatedTimes(1));
    HWND form = f.hWnd();
    SendDelete(static_cast<Window>(form));
    alarm(20);  // a loop that never returns fails the test instead of hanging it
    App::RunApplication();
    alarm(0);
    EXPECT_FALSE(f.Loaded());
    EXPECT_TRUE(Logged("Unload"));
    EXPECT_FALSE(IsWindow(form));
}

TEST_F(FormLife, ACloseThatUnloadCancelsKeepsTheFormLoaded) {
    LifeForm f;
    f.cancel = 1;
    f.Show();
    SendDelete(static_cast<Window>(f.hWnd()));
    ASSERT_TRUE(PumpUntil([] { return Logged("Unload"); }));
    EXPECT_TRUE(f.Loaded());
    EXPECT_TRUE(IsWindow(f.hWnd()));
}

TEST_F(FormLife, TheMessageLoopReturnsAtOnceWhenNoFormIsLoaded) {
    LifeForm notLoaded;
    alarm(20);
    App::RunApplication();
    alarm(0);
    EXPECT_TRUE(Log().empty());
}

LONG savedBoxProcedure = 0;
LRESULT KeepOnClose(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        Log().push_back("kept");
        return 0;
    }
    return CallWindowProcA(savedBoxProcedure, hWnd, message, wParam, lParam);
}

TEST_F(FormLife, APictureBoxAskedToCloseDestroysItsWindowAndTakesItsFormUnlessItsProcedureIsReplaced) {
    LifeForm f;
    f.Show();
    HWND box = f.Box.hWnd(), form = f.hWnd();
    savedBoxProcedure = SetWindowLongA(box, GWL_WNDPROC, AddressOf(KeepOnClose));
    ASSERT_NE(savedBoxProcedure, 0);
    SendDelete(static_cast<Window>(box));
    ASSERT_TRUE(PumpUntil([] { return Logged("kept"); }));
    EXPECT_TRUE(IsWindow(box));
    EXPECT_EQ(f.Box.hWnd(), box);
    EXPECT_TRUE(f.Loaded());

    SetWindowLongA(box, GWL_WNDPROC, savedBoxProcedure);
    SendDelete(static_cast<Window>(box));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box); }));
    EXPECT_EQ(f.Box.hWnd(), 0);
    // The form cannot go on without it: unloaded, with its Unload raised.
    EXPECT_FALSE(f.Loaded());
    EXPECT_EQ(CountLogged("Unload"), 1);
    EXPECT_FALSE(IsWindow(form));
}

// A window of the form destroyed by another client unloads the form: Unload
// is raised once, a cancel cannot keep a form whose window is gone, and the
// rest of its windows go. A box lent to another client's window that goes
// with that window is the program's to notice (the preview watches its host);
// lost while that window stays, it ends its form too.
TEST_F(FormLife, AWindowOfTheFormDestroyedByAnotherClientUnloadsTheFormWhateverItsUnloadSays) {
    for (bool boxWindow : {true, false}) {
        SCOPED_TRACE(boxWindow ? "the box's window" : "the form's window");
        Log().clear();
        LifeForm f;
        f.Show();
        ASSERT_TRUE(ActivatedTimes(1));
        f.cancel = -1;
        HWND box = f.Box.hWnd(), form = f.hWnd();
        XDestroyWindow(Other(), static_cast<Window>(boxWindow ? box : form));
        XSync(Other(), False);
        ASSERT_TRUE(PumpUntil([&] { return !f.Loaded(); }));
        EXPECT_EQ(CountLogged("Unload"), 1);
        EXPECT_EQ(f.hWnd(), 0);
        EXPECT_EQ(f.Box.hWnd(), 0);
        EXPECT_FALSE(IsWindow(form));
        EXPECT_FALSE(IsWindow(box));
    }

    Log().clear();
    LifeForm f;
    f.Show();
    Window host = XCreateSimpleWindow(Other(), DefaultRootWindow(Other()), 0, 0, 50, 50, 0, 0, 0);
    XSync(Other(), False);
    ASSERT_NE(SetParent(f.Box.hWnd(), static_cast<HWND>(host)), 0);
    XDestroyWindow(Other(), host);
    XSync(Other(), False);
    ASSERT_TRUE(PumpUntil([&] { return f.Box.hWnd() == 0; }));
    PumpFor(50);
    EXPECT_TRUE(f.Loaded());
    EXPECT_EQ(CountLogged("Unload"), 0);
    f.Unload();

    // Destroyed by itself while that window stays: lost, as in its form.
    Log().clear();
    LifeForm g;
    g.Show();
    host = XCreateSimpleWindow(Other(), DefaultRootWindow(Other()), 0, 0, 50, 50, 0, 0, 0);
    XSync(Other(), False);
    ASSERT_NE(SetParent(g.Box.hWnd(), static_cast<HWND>(host)), 0);
    XDestroyWindow(Other(), static_cast<Window>(g.Box.hWnd()));
    XSync(Other(), False);
    ASSERT_TRUE(PumpUntil([&] { return !g.Loaded(); }));
    EXPECT_EQ(CountLogged("Unload"), 1);
    XDestroyWindow(Other(), host);
}

TEST_F(FormLife, ResizeIsRaisedOnlyWhileTheFormShows) {
    LifeForm f;
    f.onLoad = [&] {
        f.SetHeight(0);
        f.SetWidth(0);
    };
    f.Load();
    EXPECT_EQ(f.ScaleWidth(), 0);
    EXPECT_EQ(f.ScaleHeight(), 0);
    f.Move(1500, 1500, 6000, 4500);  // 400 x 300 pixels
    PumpFor(50);
    EXPECT_EQ(Log(), std::vector<std::string>{"Load"});

    f.Show();
    ASSERT_TRUE(ActivatedTimes(1));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Load", "Resize 400x300", "Activate Life"}));
    auto g = GeometryOf(f.hWnd());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 100);  // moved by the program: not centred
    EXPECT_EQ(g->y, 100);

    f.SetWidth(7500);
    EXPECT_EQ(Log().back(), "Resize 500x300");
    // Resized by someone else, as a user does through a window manager.
    XResizeWindow(Other(), static_cast<Window>(f.hWnd()), 320, 240);
    XSync(Other(), False);
    EXPECT_TRUE(PumpUntil([] { return Logged("Resize 320x240"); }));

    size_t seen = Log().size();
    f.Hide();
    f.SetWidth(3000);
    PumpFor(50);
    for (size_t i = seen; i < Log().size(); ++i) EXPECT_NE(Log()[i].rfind("Resize", 0), 0u) << Log()[i];
}

TEST_F(FormLife, DeactivateComesOnlyWhenAnotherFormOfTheProgramTakesTheKeyboard) {
    LifeForm f;
    f.Show();
    ASSERT_TRUE(ActivatedTimes(1));

    // To a control of the form: nothing.
    f.Box.SetFocus();
    XSetInputFocus(x11::Dpy(), static_cast<Window>(f.Box.hWnd()), RevertToParent, CurrentTime);
    PumpFor(80);
    EXPECT_FALSE(Logged("Deactivate Life"));

    // To another program's window: the program is inactive, but this form
    // stays its active form, so neither Deactivate now nor Activate on return.
    ::Display* o = Other();
    Window foreign = XCreateSimpleWindow(o, DefaultRootWindow(o), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(o, foreign);
    XSync(o, False);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            XWindowAttributes a;
            XGetWindowAttributes(o, foreign, &a);
            return a.map_state == IsViewable;
        },
        2000));
    XSetInputFocus(o, foreign, RevertToParent, CurrentTime);
    XSync(o, False);
    PumpFor(150);
    EXPECT_FALSE(Logged("Deactivate Life"));
    XSetInputFocus(o, static_cast<Window>(f.hWnd()), RevertToParent, CurrentTime);
    XSync(o, False);
    PumpFor(150);
    EXPECT_EQ(CountLogged("Activate Life"), 1);
    XDestroyWindow(o, foreign);
    XSync(o, False);

    // To another form of the program: that one activates, this one deactivates.
    FormDesign d2 = LifeForm::Design();
    d2.Caption = "Second";
    Form second(d2);
    second.OnActivate = [] { Log().push_back("Activate Second"); };
    second.Show();
    ASSERT_TRUE(ActivatedTimes(1, "Second"));
    EXPECT_TRUE(PumpUntil([] { return Logged("Deactivate Life"); }));

    // And back: Activate again.
    XSetInputFocus(x11::Dpy(), static_cast<Window>(f.hWnd()), RevertToParent, CurrentTime);
    EXPECT_TRUE(ActivatedTimes(2));
    second.Unload();
}

TEST_F(FormLife, TerminateIsRaisedWhenAFormThatWasLoadedGoes) {
    {
        LifeForm never;
    }
    EXPECT_TRUE(Log().empty());
    {
        LifeForm f;
        f.Load();
        f.Unload();
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"Load", "Unload", "Terminate"}));
    Log().clear();
    HWND window = 0;
    {
        LifeForm stillLoaded;
        stillLoaded.Show();
        window = stillLoaded.hWnd();
    }
    EXPECT_EQ(Log().back(), "Terminate");
    EXPECT_FALSE(Logged("Unload"));
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace toolkittest
