// "/P <window>": the preview card inside another client's window, as a
// screen-saver chooser shows it, and the two ways a preview ends.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

#include "tests/x11/host_x11.h"

using namespace hosttest;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;

namespace {

class Preview : public ::testing::Test {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);

    std::unique_ptr<Process> Start(const std::string& argumentText) {
        return std::make_unique<Process>(Args({argumentText}), ProgramEnv(x, data));
    }
    std::unique_ptr<Process> StartFor(Window host) { return Start("/P " + std::to_string(host)); }

    // The card: the one child the program put into the preview window.
    Window WaitForCard(Window host) {
        Window card = 0;
        WaitFor(
            [&] {
                auto c = Children(d, host);
                card = c.size() == 1 ? c[0] : 0;
                return card != 0 && Viewable(d, card);
            },
            kPatienceMs);
        return card;
    }

    // Painting follows the mapping: wait for the whole card whose top-left
    // corner is at (x, y) on the screen: the red maker's label, the version
    // (the last label drawn), and no change since the look before.
    void WaitForPainting(int x, int y) {
        std::unique_ptr<Shot> last;
        WaitFor(
            [&] {
                auto now = std::make_unique<Shot>(d, x, y, 180, 112);
                bool done = now->Count(16, 88, 156, 112, IsRed) > 40 && now->Count(40, 64, 180, 80, IsWhite) > 15 &&
                            last && *now == *last;
                last = std::move(now);
                return done;
            },
            kPatienceMs, 50);
    }

    // Ends normally, with nothing on standard error (an X error would be there).
    void ExpectCleanEnd(Process& p) {
        int status = -1;
        ASSERT_TRUE(p.Wait(kPatienceMs, &status)) << "the preview did not end";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p.Stderr(), "");
    }
};

TEST_F(Preview, TheCardFillsThePreviewWindowBlackWithTheTitleInWhiteAndTheMakerInRed) {
    Window host = MakePreviewWindow(d, 100, 80, 180, 140);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();

    Geometry g = GeometryOf(d, card);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 180);
    EXPECT_EQ(g.height, 140);

    WaitForPainting(100, 80);
    Shot shot(d, 100, 80, 180, 140);
    ASSERT_TRUE(shot.ok());
    auto any = [](Rgb) { return true; };
    // Black everywhere but the text: none of the white preview window shows,
    // not even in the corners the labels leave alone.
    EXPECT_TRUE(IsBlack(shot.at(179, 0)));
    EXPECT_TRUE(IsBlack(shot.at(0, 139)));
    EXPECT_TRUE(IsBlack(shot.at(179, 139)));
    EXPECT_GT(shot.Count(0, 0, 180, 140, IsBlack), shot.Count(0, 0, 180, 140, any) * 3 / 4);
    // Places in pixels at 15 twips per pixel: the title's two lines from
    // (32, 0), "Ekran Koruyucu" at (32, 48), the version at (40, 64), the
    // maker in red at (16, 88). Text is white or red and nothing else.
    EXPECT_GT(shot.Count(32, 0, 180, 16, IsWhite), 15) << "first line of the title";
    EXPECT_GT(shot.Count(32, 16, 180, 40, IsWhite), 15) << "second line of the title";
    EXPECT_GT(shot.Count(32, 48, 180, 64, IsWhite), 15) << "Ekran Koruyucu";
    EXPECT_GT(shot.Count(40, 64, 180, 80, IsWhite), 15) << "version";
    EXPECT_GT(shot.Count(16, 88, 180, 112, IsRed), 40) << "maker";
    EXPECT_EQ(shot.Count(0, 0, 180, 88, IsRed), 0);
    EXPECT_EQ(shot.Count(0, 88, 180, 140, IsWhite), 0);
    EXPECT_EQ(shot.Count(0, 0, 16, 140, [](Rgb c) { return !IsBlack(c); }), 0) << "left margin";

    // Nothing else of the program is seen: its form stays hidden.
    EXPECT_EQ(ViewableTopLevels(d), std::vector<Window>{host});
    EXPECT_TRUE(p->Running());
}

TEST_F(Preview, EveryWayOfWritingTheWindowNumberReachesThatWindow) {
    // X hands out consecutive ids: of two windows one has an even id, which
    // a number ending in .5 rounds to from below.
    Window a = MakePreviewWindow(d, 0, 0, 160, 120);
    Window b = MakePreviewWindow(d, 200, 0, 160, 120);
    Window even = a % 2 == 0 ? a : b;
    std::string id = std::to_string(even);
    for (std::string text : {"/P" + id, "/p " + id, "/p    " + id + " trailing", "/P " + id + ".4",
                             "/p " + std::to_string(even - 1) + ".5", "/P " + id + ".5", "/p +" + id}) {
        SCOPED_TRACE(text);
        auto p = Start(text);
        Window card = WaitForCard(even);
        ASSERT_NE(card, 0u);
        SendDeleteWindow(d, card);
        ExpectCleanEnd(*p);
    }
}

TEST_F(Preview, AClosedCardGoesBackAndThePreviewEndsAtTheNextTick) {
    Window host = MakePreviewWindow(d, 50, 50, 160, 120);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();

    SendDeleteWindow(d, card);
    // Taken back at once, not destroyed: the preview window is empty and
    // white again, and the process ends at the watch's next look.
    EXPECT_TRUE(WaitFor([&] { return Children(d, host).empty(); }, kPatienceMs));
    ExpectCleanEnd(*p);
    Shot shot(d, 50, 50, 160, 120);
    EXPECT_EQ(shot.Count(0, 0, 160, 120, [](Rgb c) { return !IsWhite(c); }), 0);
}

TEST_F(Preview, TheCardIgnoresASecondCloseRequest) {
    Window host = MakePreviewWindow(d, 50, 50, 160, 120);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();
    SendDeleteWindow(d, card);
    SendDeleteWindow(d, card);
    ExpectCleanEnd(*p);
}

TEST_F(Preview, DestroyingThePreviewWindowEndsThePreview) {
    Window host = MakePreviewWindow(d, 50, 50, 160, 120);
    auto p = StartFor(host);
    ASSERT_NE(WaitForCard(host), 0u) << p->Stderr();

    XDestroyWindow(d, host);
    XSync(d, False);
    auto gone = std::chrono::steady_clock::now();
    ExpectCleanEnd(*p);
    // The watch looks every 400 ms. Until its process ends the hidden form
    // keeps the caption that turns every "/S" away.
    EXPECT_LT(MsSince(gone), 1500) << "ended so long after its host went";
}

TEST_F(Preview, NoUsableWindowShowsNothingAndEndsAtTheFirstTick) {
    Window gone = MakePreviewWindow(d, 0, 0, 100, 100);
    XDestroyWindow(d, gone);
    Window host = MakePreviewWindow(d, 300, 300, 120, 100);
    Window root = DefaultRootWindow(d);
    // A window that exists but cannot hold a drawn window: the card cannot
    // go in, and nothing would ever take it out again.
    Window inputOnly = XCreateWindow(d, root, 20, 200, 160, 120, 0, 0, InputOnly, CopyFromParent, 0, nullptr);
    XMapWindow(d, inputOnly);
    XSync(d, False);
    const std::vector<Window> desktop = ViewableTopLevels(d);
    // The root window would take the card as a black window over the whole
    // desktop that no one closes: it counts as no window.
    for (std::string text : {std::string("/P 0"), std::string("/p"), "/P " + std::to_string(gone),
                             "/p:" + std::to_string(host), "/P " + std::to_string(root), std::string("/p -7"),
                             "/P " + std::to_string(inputOnly)}) {
        SCOPED_TRACE(text);
        auto p = Start(text);
        // Timed from the loading of the hidden form, which starts the watch.
        bool loaded = false, shown = false;
        auto start = std::chrono::steady_clock::now();
        while (p->Running() && MsSince(start) < kPatienceMs) {
            if (!loaded && !TopLevelsTitled(d, kCaption).empty()) {
                loaded = true;
                start = std::chrono::steady_clock::now();
            }
            shown = shown || ViewableTopLevels(d) != desktop || !Children(d, host).empty() ||
                    !Children(d, inputOnly).empty();
            testsupport::SleepMs(5);
        }
        long lived = MsSince(start);
        ExpectCleanEnd(*p);
        EXPECT_TRUE(loaded) << "the preview form was never loaded";
        EXPECT_FALSE(shown);
        EXPECT_GE(lived, 300) << "ends at the first tick of the 400 ms watch, not before";
    }
}

TEST_F(Preview, ClicksAndKeysOnTheCardDoNothing) {
    Window host = MakePreviewWindow(d, 100, 100, 180, 140);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();
    WaitForPainting(100, 100);
    Shot before(d, 100, 100, 180, 140);

    XTestFakeMotionEvent(d, DefaultScreen(d), 190, 170, CurrentTime);
    for (unsigned button : {1u, 2u, 3u, 4u, 5u}) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
    }
    XSetInputFocus(d, card, RevertToPointerRoot, CurrentTime);
    for (KeySym key : {XK_Escape, XK_F10, XK_F1, XK_Return, XK_space, XK_a, XK_Left}) {
        KeyCode code = XKeysymToKeycode(d, key);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XSync(d, False);
    testsupport::SleepMs(900);  // two looks of the watch

    EXPECT_TRUE(p->Running());
    EXPECT_EQ(Children(d, host), std::vector<Window>{card});
    EXPECT_TRUE(Shot(d, 100, 100, 180, 140) == before);
    EXPECT_EQ(ViewableTopLevels(d), std::vector<Window>{host});
}

TEST_F(Preview, TheCardKeepsItsSizeWhenThePreviewWindowIsResized) {
    Window host = MakePreviewWindow(d, 10, 10, 150, 110);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();

    XResizeWindow(d, host, 300, 220);
    XSync(d, False);
    testsupport::SleepMs(900);
    Geometry g = GeometryOf(d, card);
    EXPECT_EQ(g.width, 150);
    EXPECT_EQ(g.height, 110);
    EXPECT_TRUE(p->Running());
}

// At 192 dots per inch a pixel is 7.5 twips, taken as 8 (halves to even): the
// card comes out 8 / 7.5 of the client size, as the toolkit turns the twips
// back into pixels at the true value.
TEST_F(Preview, TwipsPerPixelAreRoundedHalfToEvenBeforeTheCardIsSized) {
    std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    Window host = MakePreviewWindow(d, 10, 10, 150, 120);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();
    Geometry g = GeometryOf(d, card);
    EXPECT_EQ(g.width, 160);   // 150 * 8 twips = 1200 twips = 160 pixels of 7.5 twips
    EXPECT_EQ(g.height, 128);  // 120 * 8 = 960 twips = 128 pixels
}

}  // namespace
