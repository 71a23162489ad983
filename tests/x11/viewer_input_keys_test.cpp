// The keyboard commands of the running viewer: the frames each one presents,
// real key presses with Shift and Ctrl held, the help box on the screen, the
// lighting in the GL state and on the screen, and the two ways out.
// link-wrap: _ZN8platform3EndEv _ZN8platform22DefaultFailureHandlingERKNS_7FailureE
#include "tests/x11/viewer_input_x11.h"

#include <GL/gl.h>
#include <X11/keysym.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "assets/assets.h"

using namespace viewertest;
using hosttest::Rgb;
using hosttest::Shot;

namespace {

class KeysOnScreen : public ViewerTest {
protected:
    spinetest::ScreenSize Size() const override { return {320, 240}; }
};

TEST_F(KeysOnScreen, EachKeyResetsTheCountAndPresentsTheFramesItsCommandAsksFor) {
    Form1& f = *form;
    struct Case {
        int key;
        uint64_t frames;
    } cases[] = {
        // No command: the count is reset and nothing is drawn.
        {13, 0}, {32, 0}, {65, 0}, {122, 0}, {123, 0}, {45, 0}, {46, 0}, {16, 0}, {17, 0},
        {112, 0},                                 // F1: the help box, no redraw
        {120, 0},                                 // F9
        {113, 2}, {34, 2}, {33, 2},               // F2, PageDown, PageUp: full redraw
        {36, 1}, {35, 1}, {37, 1}, {38, 1}, {39, 1}, {40, 1},  // quick redraw
        {115, 1}, {116, 1}, {117, 1}, {118, 1}, {119, 1}, {114, 1},  // F4..F8, F3: otoc draws once
    };
    for (const Case& c : cases) {
        f.IdleTicks = 123;
        EXPECT_EQ(FramesOf([&] { Key(c.key); }), c.frames) << "key " << c.key;
        EXPECT_EQ(f.IdleTicks, 0) << "key " << c.key;
    }

    // PageUp and PageDown at their bounds redraw all the same.
    struct Bound {
        int key;
        int32_t before, after;
    } bounds[] = {{33, 60, 60}, {33, 62, 60}, {34, 117, 120}, {34, 118, 120}, {34, 120, 120}};
    for (const Bound& b : bounds) {
        f.FieldOfView = b.before;
        EXPECT_EQ(FramesOf([&] { Key(b.key); }), 2u);
        EXPECT_EQ(f.FieldOfView, b.after) << b.key << " at " << b.before;
    }
}

TEST_F(KeysOnScreen, ShiftOrCtrlHeldChangesNothing) {
    Form1& f = *form;
    Display* d = other();
    // The key is handled while the modifiers are still held down.
    auto press = [&](std::vector<KeySym> keys) {
        for (KeySym k : keys) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
        XSync(d, False);
        Pump(100);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k)
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, *k), False, CurrentTime);
        XSync(d, False);
        Pump(50);
    };
    f.ZoomScale = 0.6f;
    f.RotY = 0;
    f.FieldOfView = 100;
    press({XK_Shift_L, XK_Home});
    EXPECT_EQ(f.ZoomScale, float(0.6f * 1.1));
    press({XK_Control_L, XK_Right});
    EXPECT_EQ(f.RotY, 1.0f);
    press({XK_Shift_L, XK_Control_L, XK_Next});  // PageDown
    EXPECT_EQ(f.FieldOfView, 103);
}

class HelpBox : public ViewerTest, public ::testing::WithParamInterface<std::array<int, 4>> {
protected:
    spinetest::ScreenSize Size() const override { return {GetParam()[0], GetParam()[1]}; }
};

TEST_P(HelpBox, F1PlacesItFromTheFormsCentre) {
    auto [width, height, left, top] = GetParam();
    Form1& f = *form;
    Key(112);
    EXPECT_TRUE(f.Picture2.Visible());
    EXPECT_EQ(f.Picture2.Left(), left);
    EXPECT_EQ(f.Picture2.Top(), top);
    EXPECT_EQ(f.Picture2.Width(), 650);
    EXPECT_EQ(f.Picture2.Height(), 290);
    Key(120);
    EXPECT_FALSE(f.Picture2.Visible());
}

INSTANTIATE_TEST_SUITE_P(KeysOnScreen, HelpBox,
                         ::testing::Values(std::array<int, 4>{1024, 768, 187, 239},
                                           std::array<int, 4>{640, 480, -5, 95}));

class HelpPicture : public ViewerTest {};  // 1024 x 768

TEST_F(HelpPicture, ShowsInTheMiddleOfTheView) {
    Display* d = other();
    Key(112);
    Pump(200);
    const platform::Picture& help = assets::HelpPicture();
    const std::vector<uint8_t>& rgb = help.Rgb();
    ASSERT_EQ(help.Width(), 650);
    ASSERT_EQ(help.Height(), 286);
    // The picture sits inside the box's border, whatever its width.
    double best = 1e9;
    for (int border = 0; border <= 3; ++border) {
        Shot shot(d, 187 + border, 239 + border, 650, 286);
        ASSERT_TRUE(shot.ok());
        double diff = 0;
        for (int y = 0; y < 286; ++y)
            for (int x = 0; x < 650; ++x) {
                Rgb p = shot.at(x, y);
                const uint8_t* q = &rgb[3 * (y * 650 + x)];
                diff += std::abs(p.r - q[0]) + std::abs(p.g - q[1]) + std::abs(p.b - q[2]);
            }
        best = std::min(best, diff / (3.0 * 650 * 286));
    }
    EXPECT_LT(best, 2.0) << "mean difference per channel";
}

std::array<GLfloat, 4> Light0(GLenum pname) {
    std::array<GLfloat, 4> v{-1, -1, -1, -1};
    glGetLightfv(GL_LIGHT0, pname, v.data());
    return v;
}
using V = std::array<GLfloat, 4>;

TEST_F(KeysOnScreen, F4AndF5LightTheViewGreenThenRed) {
    Display* d = other();
    Key(115);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(Light0(GL_AMBIENT), (V{0, 11, 0, 0}));
    EXPECT_EQ(Light0(GL_DIFFUSE), (V{0, 100, 0, 0}));
    EXPECT_EQ(Light0(GL_SPECULAR), (V{0, 0, 0, 0}));
    // Red and blue come only from the scene's faint global ambient light
    // (0.2 x 0.2 of the texture, at most 10 of 255).
    constexpr int kPixels = 320 * 240;
    Shot green = WholeScreen(d);
    EXPECT_GT(green.Count(0, 0, 320, 240, [](Rgb p) { return p.g > 40 && p.r <= 10 && p.b <= 10; }), kPixels / 2);
    EXPECT_EQ(green.Count(0, 0, 320, 240, [](Rgb p) { return p.r > 10 || p.b > 10; }), 0);

    Key(116);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(Light0(GL_AMBIENT), (V{11, 0, 0, 0}));
    EXPECT_EQ(Light0(GL_DIFFUSE), (V{100, 0, 0, 0}));
    EXPECT_EQ(Light0(GL_SPECULAR), (V{0, 0, 0, 0}));
    Shot red = WholeScreen(d);
    EXPECT_GT(red.Count(0, 0, 320, 240, [](Rgb p) { return p.r > 40 && p.g <= 10 && p.b <= 10; }), kPixels / 2);
    EXPECT_EQ(red.Count(0, 0, 320, 240, [](Rgb p) { return p.g > 10 || p.b > 10; }), 0);
    Key(114);
}

TEST_F(KeysOnScreen, F3AfterF8SwitchesTheLightsOffAndKeepsF8sFurtherState) {
    Display* d = other();
    Shot unlit = WholeScreen(d);
    Key(119);
    EXPECT_EQ(Light0(GL_DIFFUSE), (V{0, 0, 0.8f, 0}));
    Key(114);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    for (GLenum cap : {GL_COLOR_MATERIAL, GL_NORMALIZE, GL_LINE_SMOOTH, GL_BLEND, GL_TEXTURE_2D})
        EXPECT_TRUE(glIsEnabled(cap)) << cap;
    struct State {
        GLenum name;
        GLint value;
    } states[] = {
        {GL_COLOR_MATERIAL_FACE, GL_FRONT_AND_BACK}, {GL_COLOR_MATERIAL_PARAMETER, GL_AMBIENT_AND_DIFFUSE},
        {GL_BLEND_SRC, GL_SRC_ALPHA},                {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
        {GL_LINE_SMOOTH_HINT, GL_DONT_CARE},         {GL_SHADE_MODEL, GL_FLAT},
    };
    for (const State& state : states) {
        GLint value = 0;
        glGetIntegerv(state.name, &value);
        EXPECT_EQ(value, state.value) << state.name;
    }
    GLfloat width = 0, shininess = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 0.5f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 128.0f);
    // With the lights off the plain panorama shows again.
    EXPECT_TRUE(WholeScreen(d) == unlit);
}

// The ways out: F10 at any time and Escape while the help picture shows end
// the program through the teardown (pointer shown, wheel hook taken off).
TEST(KeysEndTheProgram, F10) {
    ExpectViewerEnds(320, 240, [](testsupport::Xvfb&) { Key(121); }, kAfterTeardown);
}

TEST(KeysEndTheProgram, F10WithTheHelpShowing) {
    ExpectViewerEnds(
        320, 240,
        [](testsupport::Xvfb&) {
            Key(112);
            if (!TheForm1().Picture2.Visible()) _exit(2);
            std::fprintf(stderr, "help showing\n");
            Key(121);
        },
        kAfterTeardown, "help showing");
}

TEST(KeysEndTheProgram, TheSecondEscapeUnlessF9HidTheHelpBetween) {
    ExpectViewerEnds(
        320, 240,
        [](testsupport::Xvfb&) {
            Form1& f = TheForm1();
            Key(27);  // shows the help, as F1 does
            if (!f.Picture2.Visible() || f.Picture2.Left() != -165 || f.Picture2.Top() != -25) _exit(2);
            Key(120);
            Key(27);  // shows it again instead of ending
            if (!f.Picture2.Visible()) _exit(4);
            std::fprintf(stderr, "help shown twice\n");
            Key(27);
        },
        kAfterTeardown, "help shown twice");
}

}  // namespace
