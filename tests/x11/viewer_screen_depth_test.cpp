// The viewer on a 24-bit and a 16-bit screen: every window of its form,
// Picture1's GL surface among them, has the screen's depth, and while the
// banner is up the screen shows the banner over the panorama, as a 24-bit
// screen does: no block of a colour the picture does not have.
#include "tests/x11/viewer_spine_support.h"

#include <algorithm>
#include <bit>
#include <vector>

using namespace spinetest;

namespace {

// The colour of a pixel of the default (true-colour) visual, 8 bits a channel.
hosttest::Rgb ColourOf(Visual* v, unsigned long pixel) {
    auto channel = [&](unsigned long mask) {
        unsigned long value = (pixel & mask) >> std::countr_zero(mask);
        unsigned long top = mask >> std::countr_zero(mask);
        return static_cast<int>(value * 255 / top);
    };
    return {channel(v->red_mask), channel(v->green_mask), channel(v->blue_mask)};
}

// How many pixels of the rectangle on the screen satisfy pred.
template <class Pred>
int CountOnScreen(Display* d, hosttest::Geometry g, Pred pred) {
    XSync(d, False);
    XImage* image = XGetImage(d, DefaultRootWindow(d), g.x, g.y, static_cast<unsigned>(g.width),
                              static_cast<unsigned>(g.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    Visual* visual = DefaultVisual(d, DefaultScreen(d));
    int n = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (pred(ColourOf(visual, XGetPixel(image, x, y)))) ++n;
    XDestroyImage(image);
    return n;
}

bool IsCyan(hosttest::Rgb p) { return p.r < 40 && p.g > 215 && p.b > 215; }
// The banner's dark blue ground, (20, 25, 45) or near.
bool IsBannerBlue(hosttest::Rgb p) { return p.r < 50 && p.g < 50 && p.b >= 32 && p.b < 80 && p.b > p.r + 10; }

// w and every window below it.
void Subtree(Display* d, Window w, std::vector<Window>* out) {
    out->push_back(w);
    for (Window c : hosttest::Children(d, w)) Subtree(d, c, out);
}

int DepthOf(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) ? a.depth : -1;
}

class ScreenDepth : public ::testing::TestWithParam<int> {};

TEST_P(ScreenDepth, EveryWindowHasTheScreensDepthAndTheBannerShowsOverThePanorama) {
    const int depth = GetParam();
    testsupport::Xvfb server(800, 600, /*glx=*/true, depth);
    server.UseForThisProcess();
    testsupport::TempDir data;
    setenv("HOME", data.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (data.path() + "/data").c_str(), 1);
    Display* other = hosttest::Connect(server);
    ASSERT_EQ(DefaultDepth(other, DefaultScreen(other)), depth);

    // The banner stays up until the screen has been looked at.
    TheForm1().Timer2.SetEnabled(false);
    Form1& f = ShowViewer();
    platform::PictureBox& banner = f.Foto_Orta_Mesaj.Visible() ? f.Foto_Orta_Mesaj : f.Foto_Dusuk_Mesaj;
    ASSERT_TRUE(banner.Visible());
    const Window surface = platform::x11::SurfaceOf(f.Picture1.hWnd());
    ASSERT_NE(surface, 0u);

    std::vector<Window> windows;
    Subtree(other, static_cast<Window>(f.hWnd()), &windows);
    EXPECT_NE(std::find(windows.begin(), windows.end(), surface), windows.end());
    for (Window w : windows) EXPECT_EQ(DepthOf(other, w), depth) << "window 0x" << std::hex << w;

    // The banner painted: most of it is its dark blue.
    hosttest::Geometry at = OnScreen(other, static_cast<Window>(banner.hWnd()));
    ASSERT_EQ(at.width, 610);
    const int area = at.width * at.height;
    EXPECT_TRUE(PumpUntil([&] { return CountOnScreen(other, at, IsBannerBlue) > area / 2; }, hosttest::kPatienceMs))
        << CountOnScreen(other, at, IsBannerBlue) << " of " << area << " pixels of the banner are its dark blue; at "
        << at.x << "," << at.y << " " << at.width << "x" << at.height << " the middle is " << [&] {
               hosttest::Rgb c{};
               CountOnScreen(other, {at.x + at.width / 2, at.y + at.height / 2, 1, 1}, [&](hosttest::Rgb p) {
                   c = p;
                   return true;
               });
               return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
           }();
    Pump(300);  // frames of the tour go on meanwhile
    hosttest::Geometry screen{0, 0, 800, 600};
    EXPECT_LT(CountOnScreen(other, screen, IsCyan), area / 20) << "cyan pixels on the screen";
}

INSTANTIATE_TEST_SUITE_P(Bits, ScreenDepth, ::testing::Values(24, 16));

}  // namespace
