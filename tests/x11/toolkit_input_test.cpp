// Keys and pointer moves reach the picture box that has them, as KeyDown
// (the Windows key code and Shift 1 | Ctrl 2 | Alt 4) and MouseMove (button,
// shift, and the place in the box's own scale units, inside its border); a
// hidden box gets nothing.
#include "tests/x11/toolkit_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace toolkittest {
namespace {

class InputForm : public Form {
public:
    static FormDesign Design() {
        FormDesign d;
        d.Caption = "Input";
        d.Scale = ScaleMode::Pixels;
        d.ClientWidth = 400 * 15;
        d.ClientHeight = 300 * 15;
        return d;
    }
    InputForm()
        : Form(Design()),
          Twips(*this, nullptr,
                PictureBoxDesign{.Left = 10, .Top = 10, .Width = 150, .Height = 100, .Border = true,
                                 .Scale = ScaleMode::Twips, .TabIndex = 0}),
          Pixels(*this, nullptr,
                 PictureBoxDesign{.Left = 200, .Top = 10, .Width = 150, .Height = 100, .Visible = false,
                                  .Border = false, .Scale = ScaleMode::Pixels, .TabIndex = 1}) {
        for (auto [box, name] : {std::pair{&Twips, "twips"}, std::pair{&Pixels, "pixels"}}) {
            box->OnKeyDown = [name = std::string(name)](int16_t& KeyCode, int16_t Shift) {
                Log().push_back(name + " key " + std::to_string(KeyCode) + " shift " + std::to_string(Shift));
            };
            box->OnMouseMove = [name = std::string(name)](int16_t Button, int16_t Shift, float X, float Y) {
                Log().push_back(name + " move " + std::to_string(Button) + " " + std::to_string(Shift) + " " +
                                std::to_string(int(X)) + "," + std::to_string(int(Y)));
            };
        }
        OnActivate = [] { Log().push_back("Activate"); };
    }
    PictureBox Twips;
    PictureBox Pixels;
};

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        Server();
        Log().clear();
        form.Show();
        ASSERT_TRUE(PumpUntil([] { return Logged("Activate"); }));
        auto g = GeometryOf(form.hWnd());
        ASSERT_TRUE(g);
        origin = *g;
        Log().clear();
    }
    static void Key(KeySym key, std::vector<KeySym> held = {}) {
        ::Display* o = Other();
        for (KeySym h : held) XTestFakeKeyEvent(o, XKeysymToKeycode(o, h), True, 0);
        XTestFakeKeyEvent(o, XKeysymToKeycode(o, key), True, 0);
        XTestFakeKeyEvent(o, XKeysymToKeycode(o, key), False, 0);
        for (KeySym h : held) XTestFakeKeyEvent(o, XKeysymToKeycode(o, h), False, 0);
        XSync(o, False);
    }
    // Pointer to a place in the form's inside, in pixels.
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(Other(), -1, origin.x + x, origin.y + y, 0);
        XSync(Other(), False);
    }
    static bool Got(const std::string& entry) { return PumpUntil([&] { return Logged(entry); }, 2000); }

    InputForm form;
    Geometry origin;
};

TEST_F(Input, TheShownFormGivesTheKeyboardToTheFirstVisibleBoxInTheTabOrder) {
    EXPECT_EQ(GetFocus(), form.Twips.hWnd());
    Key(XK_a);
    EXPECT_TRUE(Got("twips key 65 shift 0"));
}

TEST_F(Input, TheFocusedBoxGetsKeyDownWithTheKeyCodeAndTheShiftState) {
    form.Twips.SetFocus();
    Key(XK_a);
    EXPECT_TRUE(Got("twips key 65 shift 0"));
    Key(XK_a, {XK_Shift_L});
    EXPECT_TRUE(Got("twips key 65 shift 1"));
    Key(XK_Home, {XK_Control_L, XK_Alt_L});
    EXPECT_TRUE(Got("twips key 36 shift 6"));
    Key(XK_F10);  // a system key: it comes all the same
    EXPECT_TRUE(Got("twips key 121 shift 0"));
    EXPECT_FALSE(Logged("pixels key 65 shift 0"));
}

TEST_F(Input, MouseMovesComeInTheBoxsOwnUnitsFromInsideItsBorder) {
    MoveTo(10 + 2 + 20, 10 + 2 + 30);  // 20, 30 pixels into the inside of the twips box
    EXPECT_TRUE(Got("twips move 0 0 300,450"));
    XTestFakeButtonEvent(Other(), 1, True, 0);
    MoveTo(10 + 2 + 21, 10 + 2 + 30);
    EXPECT_TRUE(Got("twips move 1 0 315,450"));
    XTestFakeButtonEvent(Other(), 1, False, 0);
    XSync(Other(), False);
}

TEST_F(Input, AHiddenBoxGetsNoInputAndAShownOneDoes) {
    MoveTo(200 + 5, 10 + 5);  // over where the hidden box would be
    PumpFor(100);
    EXPECT_FALSE(Logged("pixels move 0 0 5,5"));

    form.Pixels.SetVisible(true);
    form.Pixels.SetFocus();
    MoveTo(200 + 6, 10 + 5);
    EXPECT_TRUE(Got("pixels move 0 0 6,5"));
    Key(XK_b);
    EXPECT_TRUE(Got("pixels key 66 shift 0"));

    // Hidden while it has the focus: the keys that follow reach nobody.
    form.Pixels.SetVisible(false);
    Log().clear();
    Key(XK_c);
    MoveTo(200 + 7, 10 + 5);
    PumpFor(150);
    for (const std::string& e : Log()) EXPECT_NE(e.rfind("pixels", 0), 0u) << e;
}

}  // namespace
}  // namespace toolkittest
