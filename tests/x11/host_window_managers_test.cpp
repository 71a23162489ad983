// The screen-saver modes on a desktop: under each real window manager the
// program meets (openbox, icewm, metacity) and under none, with a panel on
// the screen as desktops have.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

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

    // A shown window with the program's caption: a child of the root, or a
    // client inside a manager's frame.
    Window ShownCaption() {
        std::vector<Window> level = Children(d, DefaultRootWindow(d));
        for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
            std::vector<Window> next;
            for (Window w : level) {
                if (Lower(Title(d, w)) == Lower(kCaption) && Viewable(d, w)) return w;
                for (Window c : Children(d, w)) next.push_back(c);
            }
            level.swap(next);
        }
        return 0;
    }
    Window WaitForShownCaption() {
        Window found = 0;
        WaitFor([&] { return (found = ShownCaption()) != 0; }, kPatienceMs);
        return found;
    }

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
    std::vector<Rect> ownPanels = wm.OwnPanels();
    if (GetParam() == Wm::Icewm) {
        ASSERT_FALSE(ownPanels.empty()) << "icewm shows its task bar";
    }
    std::vector<Shot> before;
    for (const Rect& r : ownPanels) before.emplace_back(d, r.x, r.y, r.width, r.height);
    ASSERT_GT(Shot(d, 0, 0, kWidth, kPanelHeight).Count(0, 0, kWidth, kPanelHeight, IsRed), 0) << "the panel shows";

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

INSTANTIATE_TEST_SUITE_P(Desktops, UnderEachWindowManager, ::testing::ValuesIn(testsupport::AllWindowManagers()),
                         RowName);

}  // namespace
