// The viewer shown in this process on a private X server: where its window
// and banner lie, what the first view shows, the GL state the set-up leaves,
// the banner timeout and a form without height. One viewer per process: run
// each case on its own, as ctest does.
//
// link-wrap: glGetIntegerv
#include "tests/x11/viewer_spine_support.h"

#include <GL/gl.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "assets/assets.h"
#include "viewer/GLinicializace.h"

using namespace spinetest;

// The largest texture size the viewer is told, where a case stands in for
// the server's answer; 0 leaves that answer alone.
GLint forcedLargestTexture = 0;

extern "C" {
void __real_glGetIntegerv(GLenum name, GLint* value);
void __wrap_glGetIntegerv(GLenum name, GLint* value) {
    __real_glGetIntegerv(name, value);
    if (name == GL_MAX_TEXTURE_SIZE && forcedLargestTexture != 0) *value = forcedLargestTexture;
}
}

namespace {

bool HasNetWmState(Display* d, Window w, const char* state) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool found = false;
    Atom want = XInternAtom(d, state, False);
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < n; ++i) found = found || atoms[i] == want;
    }
    if (data) XFree(data);
    return found;
}

class FullScreen : public ViewerTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    ScreenSize Size() const override { return GetParam(); }
};

TEST_P(FullScreen, CoversTheScreenFromTheOriginTopmostWithThePointerHiddenAndTheBannerCentred) {
    const auto [W, H] = GetParam();
    Display* d = session->other;
    hosttest::Geometry g = OnScreen(d, static_cast<Window>(form->hWnd()));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, W);
    EXPECT_EQ(g.height, H);
    hosttest::Geometry p = OnScreen(d, static_cast<Window>(form->Picture1.hWnd()));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.width, W);
    EXPECT_EQ(p.height, H);
    EXPECT_TRUE(HasNetWmState(d, static_cast<Window>(form->hWnd()), "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(platform::GetFocus(), form->Picture1.hWnd());

    // The pointer: hidden once by Load, and blank wherever it is over the view.
    EXPECT_EQ(platform::ShowCursor(1), 0);
    platform::ShowCursor(0);
    for (auto [x, y] : {std::pair{W / 2, H / 2}, std::pair{5, 5}, std::pair{W - 3, H - 3}}) {
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        XSync(d, False);
        EXPECT_TRUE(PointerIsBlank(d)) << x << "," << y;
    }

    // llvmpipe's largest texture is not 1024: the large picture, the medium banner.
    EXPECT_EQ(form->Foto_Orta_Mesaj.Left(), W / 2.0f - 305);
    EXPECT_EQ(form->Foto_Orta_Mesaj.Top(), H / 2.0f - 40);
    EXPECT_EQ(form->Foto_Dusuk_Mesaj.Left(), W / 2.0f - 305);
    EXPECT_EQ(form->Foto_Dusuk_Mesaj.Top(), H / 2.0f - 40);
    hosttest::Geometry b = OnScreen(d, static_cast<Window>(form->Foto_Orta_Mesaj.hWnd()));
    EXPECT_EQ(b.x, W / 2 - 305);
    EXPECT_EQ(b.y, H / 2 - 40);
    EXPECT_EQ(b.width, 610);
    EXPECT_EQ(b.height, 80);
    EXPECT_TRUE(hosttest::Viewable(d, static_cast<Window>(form->Foto_Orta_Mesaj.hWnd())));
    EXPECT_FALSE(hosttest::Viewable(d, static_cast<Window>(form->Foto_Dusuk_Mesaj.hWnd())));

    // Activated again: topmost and the keyboard on Picture1, not moved.
    form->Picture2.SetFocus();
    form->OnActivate();
    EXPECT_EQ(platform::GetFocus(), form->Picture1.hWnd());
    g = OnScreen(d, static_cast<Window>(form->hWnd()));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.width, W);
    EXPECT_EQ(g.height, H);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullScreen, ::testing::Values(ScreenSize{1024, 768}, ScreenSize{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Where a ray through a screen pixel meets the panorama, for a view that may
// be turned, mirrored, tilted over or zoomed; the viewer's own is all defaults
// but the camera's angles.
struct Hypothesis {
    double rotX = 0, rotY = 0;  // the camera's, degrees
    double fieldOfView = 100;
    double turn = 0;  // added to s
    bool mirrored = false;
    bool upsideDown = false;
};

struct TexturePoint {
    double s, t;
};

TexturePoint Ray(int px, int py, int W, int H, const Hypothesis& h) {
    // Perspective(fov, W/H, 1, 100000) * LookAt((0,0,18), 0, up y); model-view S(0.6).
    double tanHalf = std::tan(h.fieldOfView / 2 * M_PI / 180);
    double xn = (px + 0.5) / W * 2 - 1, yn = 1 - (py + 0.5) / H * 2;
    double dx = xn * tanHalf * W / H, dy = yn * tanHalf, dz = -1;
    double ox = 0, oy = 0, oz = 18, R = 8000 * 0.6;
    double a = dx * dx + dy * dy + dz * dz, b = 2 * (ox * dx + oy * dy + oz * dz);
    double c = ox * ox + oy * oy + oz * oz - R * R;
    double t = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    double x = ox + t * dx, y = oy + t * dy, z = oz + t * dz;
    // Back through the model-view Rx(rotX) * Ry(rotY): first Rx(-rotX), then Ry(-rotY).
    double ax = -h.rotX * M_PI / 180, ay = -h.rotY * M_PI / 180;
    double y1 = y * std::cos(ax) - z * std::sin(ax), z1 = y * std::sin(ax) + z * std::cos(ax);
    y = y1, z = z1;
    double x2 = x * std::cos(ay) + z * std::sin(ay), z2 = -x * std::sin(ay) + z * std::cos(ay);
    x = x2, z = z2;
    double r = std::sqrt(x * x + y * y + z * z);
    double lon = std::atan2(z / r, x / r);
    if (lon < 0) lon += 2 * M_PI;
    TexturePoint p{lon / (2 * M_PI), (std::asin(y / r) + M_PI / 2) / M_PI};
    if (h.mirrored) p.s = 1.5 - p.s;
    if (h.upsideDown) p.t = 1 - p.t;
    p.s += h.turn;
    p.s -= std::floor(p.s);
    return p;
}

// Whether the screen colour lies within the colours of the texels around the
// texture point (linear filtering mixes neighbours), give or take a little.
bool Matches(const hosttest::Rgb& seen, TexturePoint p, const std::vector<uint8_t>& rgb, int size) {
    double x = p.s * size - 0.5, y = (1 - p.t) * size - 0.5;  // the picture's rows from the top
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int j = y0 - 1; j <= y0 + 2; ++j) {
        int row = std::clamp(j, 0, size - 1);
        for (int i = x0 - 1; i <= x0 + 2; ++i) {
            int col = ((i % size) + size) % size;
            const uint8_t* px = &rgb[(static_cast<size_t>(row) * size + col) * 3];
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], int(px[k])), hi[k] = std::max(hi[k], int(px[k]));
        }
    }
    const int tol = 10;
    int c[3] = {seen.r, seen.g, seen.b};
    for (int k = 0; k < 3; ++k)
        if (c[k] < lo[k] - tol || c[k] > hi[k] + tol) return false;
    return true;
}

TEST_F(ViewerTest, TheFirstViewShowsThePanoramaUprightAndNotMirroredAsTheCameraSeesIt) {
    const int W = 1024, H = 768;
    // The banner covers the middle for five seconds; take it away as its
    // timeout does and draw the view again, without running the tour.
    form->Timer2_Timer();
    form->FullRedraw();
    glFinish();
    XSync(platform::x11::Dpy(), False);
    auto shot = std::make_unique<hosttest::Shot>(session->other, 0, 0, W, H);
    ASSERT_TRUE(shot->ok());

    const std::vector<uint8_t>& rgb = assets::PanoramaLarge().Rgb();
    ASSERT_EQ(rgb.size(), size_t(2048) * 2048 * 3);
    auto share = [&](const Hypothesis& h) {
        int good = 0, all = 0;
        for (int y = 4; y < H; y += 8)
            for (int x = 4; x < W; x += 8, ++all)
                if (Matches(shot->at(x, y), Ray(x, y, W, H, h), rgb, 2048)) ++good;
        return double(good) / all;
    };
    EXPECT_GT(share(Hypothesis{}), 0.98);
    // The middle of the screen: three quarters across, at mid height.
    TexturePoint centre = Ray(W / 2, H / 2, W, H, Hypothesis{});
    EXPECT_NEAR(centre.s, 0.75, 0.002);
    EXPECT_NEAR(centre.t, 0.5, 0.002);
    for (int y = H / 2 - 2; y <= H / 2 + 2; ++y)
        for (int x = W / 2 - 2; x <= W / 2 + 2; ++x)
            EXPECT_TRUE(Matches(shot->at(x, y), Ray(x, y, W, H, Hypothesis{}), rgb, 2048)) << x << "," << y;

    // The same comparison tells a wrong view apart.
    EXPECT_LT(share(Hypothesis{.mirrored = true}), 0.8);
    EXPECT_LT(share(Hypothesis{.upsideDown = true}), 0.8);
    EXPECT_LT(share(Hypothesis{.turn = 0.02}), 0.8);
    EXPECT_LT(share(Hypothesis{.fieldOfView = 90}), 0.8);

    // Tilted and turned, moderately and far: the tilt acts after the turn,
    // so the horizon stays level, and a positive turn goes to the right.
    for (auto [rotX, rotY] : {std::pair{-30.0f, 60.0f}, std::pair{20.0f, -150.0f}}) {
        SCOPED_TRACE("RotX " + std::to_string(rotX) + ", RotY " + std::to_string(rotY));
        form->RotX = rotX;
        form->RotY = rotY;
        form->FullRedraw();
        glFinish();
        XSync(platform::x11::Dpy(), False);
        shot = std::make_unique<hosttest::Shot>(session->other, 0, 0, W, H);
        ASSERT_TRUE(shot->ok());
        EXPECT_GT(share(Hypothesis{.rotX = rotX, .rotY = rotY}), 0.98);
    }
}

TEST_F(ViewerTest, TheSetUpLeavesTheStateEveryFrameReliesOn) {
    EXPECT_EQ(form->FieldOfView, 100);
    EXPECT_EQ(form->EyeX, 0.0f);
    EXPECT_EQ(form->EyeY, 0.0f);
    EXPECT_EQ(form->EyeZ, 18.0f);
    EXPECT_EQ(form->ZoomScale, 0.6f);
    EXPECT_EQ(form->RotX, 0.0f);
    EXPECT_EQ(form->RotY, 0.0f);
    EXPECT_EQ(form->RotZ, 0.0f);
    EXPECT_EQ(form->GlReady, 1);
    EXPECT_EQ(form->FrameDrawn, 1);
    ASSERT_EQ(form->TextureIds.size(), 2u);
    EXPECT_NE(form->TextureIds[0], 0);
    EXPECT_EQ(form->TextureIds[1], 0);
    EXPECT_NE(GLinicializace::SavedWheelProc, 0);
    EXPECT_EQ(platform::GetWindowLongA(form->Picture1.hWnd(), platform::GWL_WNDPROC),
              platform::AddressOf(GLinicializace::WheelWndProc));

    // Picture1, which got the pixel format, has a GL surface of the GL
    // visual; the form and every box keep the screen's default one.
    Display* d = session->other;
    auto visualOf = [&](platform::HWND w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, static_cast<Window>(w), &a);
        return XVisualIDFromVisual(a.visual);
    };
    ASSERT_NE(platform::x11::GlVisual(), nullptr);
    EXPECT_EQ(visualOf(platform::x11::SurfaceOf(form->Picture1.hWnd())), platform::x11::GlVisual()->visualid);
    const VisualID plain = XVisualIDFromVisual(DefaultVisual(d, DefaultScreen(d)));
    for (platform::HWND w : {form->hWnd(), form->Picture1.hWnd(), form->Picture2.hWnd(), form->Foto_Orta_Mesaj.hWnd(), form->Foto_Dusuk_Mesaj.hWnd(),
                   form->Foto_Kucuk.hWnd(), form->Foto_Buyuk.hWnd()})
        EXPECT_EQ(visualOf(w), plain);

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(clear[2], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    GLfloat depth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(depth, 1.0f);
    GLint shade = 0, bound = 0, mag = 0, min = 0, w = 0, h = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, form->TextureIds[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(min, GL_LINEAR);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 2048);
    EXPECT_TRUE(glIsList(1));
    GLint mode = 0, viewport[4];
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);

    // The picture file and its folder are gone again.
    EXPECT_FALSE(std::filesystem::exists(session->data.path() + "/data/velmora/drive_c/zorvanth"));
}

// One row per banner. The test servers' largest texture size is never 1024,
// so the low banner's row tells the viewer 1024, as such a card would.
struct BannerRow {
    const char* name;
    GLint largestTexture;  // 0: the server's own answer
    platform::PictureBox Form1::*shown;
    platform::PictureBox Form1::*other;
};
void PrintTo(const BannerRow& row, std::ostream* os) { *os << row.name; }

class Banner : public ViewerTest, public ::testing::WithParamInterface<BannerRow> {
protected:
    void SetUp() override {
        forcedLargestTexture = GetParam().largestTexture;
        ViewerTest::SetUp();
    }
};

TEST_P(Banner, GoesFiveSecondsAfterLoadAndNeverComesBack) {
    Display* d = session->other;
    platform::PictureBox& shown = form->*GetParam().shown;
    platform::PictureBox& other = form->*GetParam().other;
    Window banner = static_cast<Window>(shown.hWnd());
    EXPECT_TRUE(shown.Visible());
    EXPECT_FALSE(other.Visible());
    EXPECT_TRUE(form->Timer2.Enabled());
    ASSERT_TRUE(PumpUntil([&] { return !shown.Visible(); }, 8000));
    EXPECT_GE(hosttest::MsSince(shownAt), 4900);
    EXPECT_FALSE(other.Visible());
    EXPECT_FALSE(form->Timer2.Enabled());
    EXPECT_EQ(platform::GetFocus(), form->Picture1.hWnd());
    XSync(platform::x11::Dpy(), False);
    EXPECT_FALSE(hosttest::Viewable(d, banner));
    Pump(800);
    EXPECT_FALSE(shown.Visible());
    EXPECT_FALSE(other.Visible());
    EXPECT_FALSE(hosttest::Viewable(d, banner));
}

INSTANTIATE_TEST_SUITE_P(
    Banners, Banner,
    ::testing::Values(BannerRow{"Medium", 0, &Form1::Foto_Orta_Mesaj, &Form1::Foto_Dusuk_Mesaj},
                      BannerRow{"LowAtALargestTextureOf1024", 1024, &Form1::Foto_Dusuk_Mesaj, &Form1::Foto_Orta_Mesaj}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, AFormWithoutHeightIsRedrawnWithAFiniteProjectionAndRecovers) {
    auto projectionIsFinite = [] {
        GLdouble m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, m);
        return std::all_of(m, m + 16, [](double v) { return std::isfinite(v); });
    };
    uint64_t frames = platform::x11::FramesPresented();
    form->SetHeight(0);  // raises Resize with a Picture1 of no height
    EXPECT_EQ(form->Picture1.ScaleHeight(), 0.0f);
    EXPECT_EQ(platform::x11::FramesPresented(), frames + 2);
    EXPECT_TRUE(projectionIsFinite());
    form->Move(0, 0, platform::Screen::Width(), platform::Screen::Height());
    EXPECT_EQ(form->Picture1.ScaleHeight(), 768.0f);
    EXPECT_TRUE(projectionIsFinite());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 768);
}

}  // namespace
