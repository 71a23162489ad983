// The preview window of "/P" treated roughly while the card shows in it: its
// client goes away with all its windows, it is moved into another window, it
// is resized, moved, hidden and shown over and over. The card stays put while
// the window is there and the preview ends, quietly and with nothing left
// behind, once it is gone. (The plain cases, a window destroyed or resized
// once, are in host_preview_test.)
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "tests/x11/fault_x11.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using faulttest::Before;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;

namespace {

class PreviewFaults : public ::testing::Test {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);

    void SetUp() override { faulttest::StorePassword(data); }

    std::unique_ptr<Process> StartFor(Window host) {
        return std::make_unique<Process>(Args({"/P", std::to_string(host)}), ProgramEnv(x, data));
    }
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
    // Still running, the card where it was, nothing said.
    void ExpectGoesOn(Process& p, Window host, Window card, Geometry size) {
        testsupport::SleepMs(900);  // two looks of the preview's watch
        EXPECT_TRUE(p.Running());
        EXPECT_EQ(Children(d, host), std::vector<Window>{card});
        Geometry now = GeometryOf(d, card);
        EXPECT_EQ(now.width, size.width);
        EXPECT_EQ(now.height, size.height);
        EXPECT_EQ(p.Stderr(), "");
    }
    void ExpectCleanEnd(Process& p, const Before& before) {
        int status = -1;
        ASSERT_TRUE(p.Wait(kPatienceMs, &status)) << "the preview did not end";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(p.Stderr(), "");
        before.ExpectNothingLeftBehind();
    }
};

// A chooser that crashes takes its windows with it: the server destroys them
// when its connection closes.
TEST_F(PreviewFaults, TheChoosersConnectionClosingEndsThePreview) {
    Before before(data);
    Display* chooser = XOpenDisplay(x.display().c_str());
    ASSERT_NE(chooser, nullptr);
    Window host = MakePreviewWindow(chooser, 30, 30, 160, 120);
    auto p = StartFor(host);
    ASSERT_NE(WaitForCard(host), 0u) << p->Stderr();
    XCloseDisplay(chooser);
    ExpectCleanEnd(*p, before);
}

TEST_F(PreviewFaults, AHostMovedIntoAnotherWindowKeepsTheCardUntilThatWindowGoes) {
    Before before(data);
    Window host = MakePreviewWindow(d, 30, 30, 160, 120);
    Window frame = MakePreviewWindow(d, 300, 200, 300, 250);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();
    Geometry size = GeometryOf(d, card);

    XReparentWindow(d, host, frame, 20, 20);
    XSync(d, False);
    ExpectGoesOn(*p, host, card, size);
    // And back to the root, as a window manager gives a window back.
    XReparentWindow(d, host, DefaultRootWindow(d), 10, 10);
    XSync(d, False);
    ExpectGoesOn(*p, host, card, size);

    XReparentWindow(d, host, frame, 0, 0);
    XDestroyWindow(d, frame);  // the host goes with it
    XSync(d, False);
    ExpectCleanEnd(*p, before);
}

TEST_F(PreviewFaults, AHostResizedMovedHiddenAndShownOverAndOverKeepsTheCard) {
    Before before(data);
    Window host = MakePreviewWindow(d, 30, 30, 160, 120);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();
    Geometry size = GeometryOf(d, card);

    std::mt19937 random(8);
    std::uniform_int_distribution<int> place(-200, 1000), extent(1, 1500);
    for (int i = 0; i < 300; ++i) {
        switch (i % 10) {
            case 3: XUnmapWindow(d, host); break;
            case 4: XMapWindow(d, host); break;
            case 7: XResizeWindow(d, host, 1, 1); break;
            default: XMoveResizeWindow(d, host, place(random), place(random), extent(random), extent(random));
        }
        if (i % 50 == 0) XSync(d, False);
    }
    XMapWindow(d, host);
    XSync(d, False);
    ExpectGoesOn(*p, host, card, size);

    SendDeleteWindow(d, card);  // the chooser takes the card back in the end
    ExpectCleanEnd(*p, before);
}

// Another client destroys the card itself while the host window stays: the
// preview has nothing left to show and ends, instead of living on unseen
// and turning every full-screen start away.
TEST_F(PreviewFaults, TheCardDestroyedWhileItsHostStaysEndsThePreview) {
    Before before(data);
    Window host = MakePreviewWindow(d, 30, 30, 160, 120);
    auto p = StartFor(host);
    Window card = WaitForCard(host);
    ASSERT_NE(card, 0u) << p->Stderr();
    XDestroyWindow(d, card);
    XSync(d, False);
    ExpectCleanEnd(*p, before);
    EXPECT_TRUE(TopLevelsTitled(d, kCaption).empty());
}

}  // namespace
