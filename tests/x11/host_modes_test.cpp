// The four screen-saver modes as a screen-saver host starts them: the viewer
// and its single-instance test, the information dialog, and what a bad
// command line or a missing display gets.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;

namespace {

class Modes : public ::testing::Test {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);

    std::unique_ptr<Process> Start(std::initializer_list<std::string> args) {
        return std::make_unique<Process>(Args(args), ProgramEnv(x, data));
    }

    // A shown top-level window bearing the program's caption.
    Window WaitForShownCaption() {
        Window found = 0;
        WaitFor(
            [&] {
                for (Window w : TopLevelsTitled(d, kCaption))
                    if (Viewable(d, w)) found = w;
                return found != 0;
            },
            kPatienceMs);
        return found;
    }

    // Waits until w or a window inside it holds the keyboard: the last step
    // of a start, by which the program has made all its windows.
    bool WaitUntilItHoldsTheKeyboard(Window w) {
        return WaitFor(
            [&] {
                Window focus, root, parent, *children = nullptr;
                int revert;
                unsigned n;
                XGetInputFocus(d, &focus, &revert);
                while (focus != w && focus != None && focus != PointerRoot && focus != DefaultRootWindow(d)) {
                    if (!XQueryTree(d, focus, &root, &parent, &children, &n)) return false;
                    if (children) XFree(children);
                    focus = parent;
                }
                return focus == w;
            },
            kPatienceMs);
    }

    // A start that the single-instance test (or an unknown mode) turns away:
    // it ends at once, normally and silently, and no window of it appears.
    // (Windows, not their stacking: a running viewer may still raise itself.)
    void ExpectEndsAtOnceWithNoWindow(std::initializer_list<std::string> args) {
        auto topLevels = [&] {
            auto windows = Children(d, DefaultRootWindow(d));
            return std::set<Window>(windows.begin(), windows.end());
        };
        auto before = topLevels();
        auto p = Start(args);
        bool windowAppeared = false;
        auto start = std::chrono::steady_clock::now();
        while (p->Running() && MsSince(start) < kPatienceMs) {
            windowAppeared = windowAppeared || topLevels() != before;
            testsupport::SleepMs(2);
        }
        int status = -1;
        ASSERT_TRUE(p->Wait(100, &status)) << "still running";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p->Stderr(), "");
        EXPECT_FALSE(windowAppeared);
    }
};

TEST_F(Modes, SaverShowsTheViewer) {
    for (auto args : {std::initializer_list<std::string>{"/S"}, {}}) {
        auto p = Start(args);
        Window viewer = WaitForShownCaption();
        EXPECT_NE(viewer, 0u) << p->Stderr();
        p->Kill();
        WaitFor([&] { return TopLevelsTitled(d, kCaption).empty(); }, 2000);
    }
}

TEST_F(Modes, ASecondSaverStartEndsAtOnceWhileTheViewerRuns) {
    auto first = Start({"/S"});
    Window viewer = WaitForShownCaption();
    ASSERT_NE(viewer, 0u) << first->Stderr();
    ASSERT_TRUE(WaitUntilItHoldsTheKeyboard(viewer));
    ExpectEndsAtOnceWithNoWindow({"/S"});
    ExpectEndsAtOnceWithNoWindow({});
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(TopLevelsTitled(d, kCaption).size(), 1u);
}

TEST_F(Modes, SaverStaysAwayWhileAPreviewRuns) {
    Window host = MakePreviewWindow(d, 10, 10, 150, 110);
    auto preview = Start({"/P", std::to_string(host)});
    ASSERT_TRUE(WaitFor([&] { return !Children(d, host).empty(); }, kPatienceMs)) << preview->Stderr();
    // The preview's own form is hidden, and still counts.
    ExpectEndsAtOnceWithNoWindow({"/S"});
    EXPECT_TRUE(preview->Running());
}

TEST_F(Modes, SaverStaysAwayWhileTheDialogIsOpen) {
    auto dialog = Start({"/C"});
    Window shown = WaitForShownCaption();
    ASSERT_NE(shown, 0u) << dialog->Stderr();
    ASSERT_TRUE(WaitUntilItHoldsTheKeyboard(shown));
    ExpectEndsAtOnceWithNoWindow({"/S"});
    EXPECT_TRUE(dialog->Running());
}

TEST_F(Modes, SaverStaysAwayFromAnotherProgramsWindowWithTheCaptionInAnyCase) {
    for (bool mapped : {true, false}) {
        for (const char* title : {"velmora ekran koruyucusu", "VELMORA EKRAN KORUYUCUSU"}) {
            SCOPED_TRACE(title);
            Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
            XStoreName(d, w, title);
            if (mapped) XMapWindow(d, w);
            XSync(d, False);
            ExpectEndsAtOnceWithNoWindow({"/s"});
            XDestroyWindow(d, w);
            XSync(d, False);
        }
    }
}

TEST_F(Modes, TheOtherModesAreNeverRefused) {
    Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(d, other, kCaption);
    XSync(d, False);

    auto dialog = Start({"/C"});
    ASSERT_NE(WaitForShownCaption(), 0u) << dialog->Stderr();
    auto secondDialog = Start({"/c"});
    EXPECT_TRUE(WaitFor(
        [&] {
            int shown = 0;
            for (Window w : TopLevelsTitled(d, kCaption)) shown += Viewable(d, w);
            return shown == 2;
        },
        kPatienceMs));

    Window host = MakePreviewWindow(d, 10, 10, 150, 110);
    auto preview = Start({"/P", std::to_string(host)});
    EXPECT_TRUE(WaitFor([&] { return !Children(d, host).empty(); }, kPatienceMs)) << preview->Stderr();
    EXPECT_TRUE(dialog->Running());
    EXPECT_TRUE(secondDialog->Running());
}

TEST_F(Modes, UnknownModesStartNothing) {
    for (auto text : {"/X", "-s", "s", "/", "-S", "S/", "/ S"}) {
        SCOPED_TRACE(text);
        ExpectEndsAtOnceWithNoWindow({text});
    }
}

TEST_F(Modes, SettingsShowsTheInformationPictureInAFixedWhiteDialogInTheMiddle) {
    auto p = Start({"/c:1234"});
    Window dialog = WaitForShownCaption();
    ASSERT_NE(dialog, 0u) << p->Stderr();

    // 9750 x 3615 twips at 15 twips per pixel, centred on the 1024 x 768 screen.
    Geometry g = GeometryOf(d, dialog);
    EXPECT_EQ(g.width, 650);
    EXPECT_EQ(g.height, 241);
    EXPECT_NEAR(g.x, (1024 - 650) / 2, 1);
    EXPECT_NEAR(g.y, (768 - 241) / 2, 1);
    // Not resizable: the window manager is told its only size.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, dialog, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 650);
    EXPECT_EQ(hints.max_width, 650);
    EXPECT_EQ(hints.min_height, 241);
    EXPECT_EQ(hints.max_height, 241);

    // The information picture, unscaled, from the box's top-left corner
    // inside its border; the box is one pixel narrower than the dialog, so
    // the last column is the dialog's white.
    const platform::Picture& help = assets::HelpPicture();
    const std::vector<uint8_t>& rgb = help.Rgb();
    ASSERT_EQ(help.Width(), 650);
    ASSERT_FALSE(rgb.empty());
    // Mean difference per colour sample from the picture, for the best of the
    // few borders the box may have.
    auto difference = [&](const Shot& shot) {
        double best = 1e9;
        for (int border = 0; border <= 3; ++border) {
            long diff = 0, n = 0;
            for (int y = 10; y < 241 - 2 * border - 10; y += 3)
                for (int x = 10; x < 649 - 2 * border - 10; x += 3) {
                    Rgb s = shot.at(x + border, y + border);
                    const uint8_t* q = &rgb[(static_cast<size_t>(y) * 650 + x) * 3];
                    diff += std::abs(s.r - q[0]) + std::abs(s.g - q[1]) + std::abs(s.b - q[2]);
                    n += 3;
                }
            best = std::min(best, static_cast<double>(diff) / n);
        }
        return best;
    };
    EXPECT_TRUE(WaitFor([&] { return difference(Shot(d, g.x, g.y, g.width, g.height)) < 2.0; }, kPatienceMs, 50))
        << "the information picture is not there";
    Shot shot(d, g.x, g.y, g.width, g.height);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.Count(649, 0, 650, 241, [](Rgb c) { return !IsWhite(c); }), 0) << "the white strip";
    EXPECT_TRUE(p->Running());
}

// "/P" and "/C" draw no GL: every window they make has the screen's default
// visual, and the process never loads a GL driver (Mesa's GLX vendor library
// and its DRI or Gallium driver).
TEST_F(Modes, ThePreviewAndTheDialogUseTheDefaultVisualAndLoadNoGlDriver) {
    const VisualID plain = XVisualIDFromVisual(DefaultVisual(d, DefaultScreen(d)));
    auto visualOf = [&](Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        return XVisualIDFromVisual(a.visual);
    };
    Window host = MakePreviewWindow(d, 40, 40, 180, 140);
    for (std::string mode : {"/P " + std::to_string(host), std::string("/C")}) {
        SCOPED_TRACE(mode);
        auto p = Start({mode});
        Window shown = 0;
        if (mode == "/C") {
            shown = WaitForShownCaption();
        } else {
            WaitFor(
                [&] {
                    auto cards = Children(d, host);
                    shown = cards.size() == 1 && Viewable(d, cards[0]) ? cards[0] : 0;
                    return shown != 0;
                },
                kPatienceMs);
        }
        ASSERT_NE(shown, 0u) << p->Stderr();

        std::vector<Window> ours = {shown};
        for (Window form : TopLevelsTitled(d, kCaption)) ours.push_back(form);
        for (size_t i = 0; i < ours.size(); ++i)
            for (Window child : Children(d, ours[i])) ours.push_back(child);
        for (Window w : ours) EXPECT_EQ(visualOf(w), plain) << "window 0x" << std::hex << w;

        std::ifstream maps("/proc/" + std::to_string(p->pid()) + "/maps");
        std::string line, gl;
        while (std::getline(maps, line))
            if (line.find("libGLX_mesa") != std::string::npos || line.find("_dri.so") != std::string::npos ||
                line.find("libgallium") != std::string::npos)
                gl += line + "\n";
        EXPECT_EQ(gl, "");
        EXPECT_TRUE(p->Running());
    }
}

TEST_F(Modes, ClosingTheDialogEndsTheProcess) {
    auto p = Start({"/C"});
    Window dialog = WaitForShownCaption();
    ASSERT_NE(dialog, 0u) << p->Stderr();
    SendDeleteWindow(d, dialog);
    int status = -1;
    ASSERT_TRUE(p->Wait(kPatienceMs, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p->Stderr(), "");
}

TEST_F(Modes, AltF4ClosesTheDialogWithoutAWindowManagerToo) {
    auto p = Start({"/C"});
    Window dialog = WaitForShownCaption();
    ASSERT_NE(dialog, 0u) << p->Stderr();
    XSetInputFocus(d, dialog, RevertToPointerRoot, CurrentTime);
    KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    KeyCode f4 = XKeysymToKeycode(d, XK_F4);
    XTestFakeKeyEvent(d, alt, True, CurrentTime);
    XTestFakeKeyEvent(d, f4, True, CurrentTime);
    XTestFakeKeyEvent(d, f4, False, CurrentTime);
    XTestFakeKeyEvent(d, alt, False, CurrentTime);
    XSync(d, False);
    int status = -1;
    ASSERT_TRUE(p->Wait(kPatienceMs, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p->Stderr(), "");
}

TEST_F(Modes, TheDialogAnswersNoKeyAndNoClickOfItsOwn) {
    auto p = Start({"/C"});
    Window dialog = WaitForShownCaption();
    ASSERT_NE(dialog, 0u) << p->Stderr();
    // No window manager runs: give the dialog the focus as one would.
    XSetInputFocus(d, dialog, RevertToPointerRoot, CurrentTime);
    XTestFakeMotionEvent(d, DefaultScreen(d), 500, 380, CurrentTime);
    for (KeySym key : {XK_Escape, XK_Return, XK_space, XK_F10, XK_F4, XK_a}) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, CurrentTime);
    }
    for (unsigned button : {1u, 3u}) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSync(d, False);
    testsupport::SleepMs(500);
    EXPECT_TRUE(p->Running());
    EXPECT_TRUE(Viewable(d, dialog));
}

// A window number beyond 32 bits gets the toolkit's report of an untrapped
// failure, a message box, and the process ends once it is answered: no
// crash, no X error.
TEST_F(Modes, AWindowNumberBeyond32BitsIsReportedAsAnOverflow) {
    for (auto args : {std::initializer_list<std::string>{"/P", "99999999999"}, {"/a", "-2147483649"},
                      {"/p", "2147483647.5"}}) {
        auto p = Start(args);
        Window box = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                auto shown = ViewableTopLevels(d);
                box = shown.size() == 1 ? shown[0] : 0;
                return box != 0;
            },
            kPatienceMs))
            << p->Stderr();
        EXPECT_TRUE(TopLevelsTitled(d, kCaption).empty()) << "no form was loaded";
        testsupport::SleepMs(200);
        EXPECT_TRUE(p->Running()) << "waits for the message box to be answered";
        SendDeleteWindow(d, box);
        int status = -1;
        ASSERT_TRUE(p->Wait(kPatienceMs, &status));
        EXPECT_LT(status, 128) << "ended by a signal";
        EXPECT_EQ(p->Stderr().find("X Error"), std::string::npos) << p->Stderr();
    }
}

TEST_F(Modes, WithoutADisplayAModeThatShowsAWindowSaysSoInOneLine) {
    for (auto args : {std::initializer_list<std::string>{"/S"}, {}, {"/C"}, {"/P", "1234"}}) {
        auto env = ProgramEnv(x, data);
        env["DISPLAY"] = "";
        Process p(Args(args), env);
        int status = -1;
        ASSERT_TRUE(p.Wait(kPatienceMs, &status));
        EXPECT_EQ(status, 1);
        std::string err = p.Stderr();
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

// Reading the command line needs no display: the overflow is reported first,
// on standard error since no message box can be shown.
TEST_F(Modes, WithoutADisplayAnOverflowIsReportedOnStandardError) {
    auto env = ProgramEnv(x, data);
    env["DISPLAY"] = "";
    Process p(Args({"/P", "99999999999"}), env);
    int status = -1;
    ASSERT_TRUE(p.Wait(kPatienceMs, &status));
    EXPECT_EQ(status, 1);
    EXPECT_NE(p.Stderr().find("Run-time error '6'"), std::string::npos) << p.Stderr();
    EXPECT_NE(p.Stderr().find("Overflow"), std::string::npos) << p.Stderr();
}

}  // namespace
