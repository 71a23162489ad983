// Places and sizes: twips and pixels, half pixels rounded to the even
// neighbour, borders, the screen in twips; and what a form's top-level window
// tells the desktop (title, class, icon, hints, states) with no window manager.
#include "tests/x11/toolkit_fixture.h"

namespace toolkittest {
namespace {

// Builds the design most tests start from. Only the scale mode and caption vary, so the client
// area is always 4500 by 3000 twips, which is 300 by 200 pixels at 15 twips per pixel. The scale
// mode decides whether later sizes in the test are read as twips or pixels.
FormDesign PlainDesign(ScaleMode scale, const std::string& caption = "Units") {
    FormDesign d;
    d.Caption = caption;
    d.Scale = scale;
    d.ClientWidth = 4500;  // 300 x 200 pixels at 15 twips per pixel
    d.ClientHeight = 3000;
    return d;
}

// Shared fixture for the tests with no window manager. Every window-geometry check goes through
// Inside, so all positions are compared relative to a parent rather than to the root.
class Units : public ::testing::Test {
protected:
    // Touches the shared server before the test builds any window.
    void SetUp() override { Server(); }
    // Where a window of ours lies inside another, in pixels.
    static Geometry Inside(HWND child, HWND parent) {
        // Both geometries come from GeometryOf in the same frame of reference, so subtracting the
        // parent's origin gives the child's offset. Width, height and viewable are the child's
        // own.
        auto c = GeometryOf(child);
        auto p = GeometryOf(parent);
        EXPECT_TRUE(c && p);
        // On a failed lookup the EXPECT above has already failed the test; a zeroed Geometry comes
        // back so callers can still compare without crashing.
        if (!c || !p) return {};
        return Geometry{c->x - p->x, c->y - p->y, c->width, c->height, c->viewable};
    }
};

// With no Xft.dpi resource the screen is taken as 96 dpi. At 1440 twips per inch that is 1440 / 96
// = 15 twips per pixel, so the 1024 by 768 pixel screen measures 15360 by 11520 twips.
TEST_F(Units, TheScreenMeasures15TwipsPerPixelAt96Dpi) {
    EXPECT_FLOAT_EQ(Screen::TwipsPerPixelX(), 15);
    EXPECT_FLOAT_EQ(Screen::TwipsPerPixelY(), 15);
    EXPECT_FLOAT_EQ(Screen::Width(), 1024 * 15);
    EXPECT_FLOAT_EQ(Screen::Height(), 768 * 15);
}

// Run as a child by the test below, on a server whose resources say Xft.dpi: 120.
TEST(ScreenFromResources, TwelveTwipsPerPixelAt120DpiAndHalvesToEven) {
    // The parent test sets this variable; without it a plain run skips, since the 12-twip
    // expectations only hold on a server whose resources say 120 dpi (1440 / 120 = 12).
    if (!std::getenv("VELMORA_TOOLKIT_DPI_CHILD")) GTEST_SKIP() << "only as a child of the test below";
    EXPECT_FLOAT_EQ(Screen::TwipsPerPixelX(), 12);
    EXPECT_FLOAT_EQ(Screen::TwipsPerPixelY(), 12);
    EXPECT_FLOAT_EQ(Screen::Width(), 1024 * 12);
    FormDesign d;
    // 3600 / 12 = 300 pixels wide and 2400 / 12 = 200 high.
    d.ClientWidth = 3600;  // 300 pixels
    d.ClientHeight = 2400;
    Form form(d);
    // 150 twips are 12.5 pixels, 162 twips 13.5 pixels.
    PictureBox box(form, nullptr, PictureBoxDesign{.Left = 150, .Top = 162, .Width = 150, .Height = 162});
    form.Load();
    // This child has no second client (that would start a server of its own).
    XWindowAttributes b{}, f{};
    // Both windows are read through the toolkit's own connection, the only one this child process
    // opens.
    ASSERT_TRUE(XGetWindowAttributes(x11::Dpy(), static_cast<Window>(box.hWnd()), &b));
    ASSERT_TRUE(XGetWindowAttributes(x11::Dpy(), static_cast<Window>(form.hWnd()), &f));
    // Half pixels go to the even neighbour. Left 150 / 12 = 12.5 becomes 12, top 162 / 12 = 13.5
    // becomes 14, and the width and height, 12.5 and 13.5, become 12 and 14 the same way.
    EXPECT_EQ(b.x, 12);
    EXPECT_EQ(b.y, 14);
    EXPECT_EQ(b.width, 12);
    EXPECT_EQ(b.height, 14);
    EXPECT_EQ(f.width, 300);
}

// Runs this same test binary as a child process, filtered to the test above and pointed at the
// same server. The child connects only after the 120-dpi resources are already on the root window.
TEST_F(Units, TheDesktopsXftDpiSettingDecidesTheTwipsPerPixel) {
    ::Display* o = Other();
    const std::string resources = "Xft.dpi:\t120\n";
    // PropModeReplace overwrites whatever resources the root held. The property is deleted once
    // the child ends so that later tests measure 96 dpi again.
    XChangeProperty(o, DefaultRootWindow(o), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(o, False);
    std::vector<std::string> args = SelfArgs();
    args.push_back("--gtest_filter=ScreenFromResources.*");
    testsupport::Process child(args, {{"DISPLAY", Server().display()}, {"VELMORA_TOOLKIT_DPI_CHILD", "1"}});
    int code = -1;
    // Waits for the child to exit, giving it up to 20000 on the Wait call's clock.
    ASSERT_TRUE(child.Wait(20000, &code));
    XDeleteProperty(o, DefaultRootWindow(o), XA_RESOURCE_MANAGER);
    XSync(o, False);
    EXPECT_EQ(code, 0) << child.Stdout();
    // Exit code 0 alone would also result if the child had skipped. gtest then reports zero passed
    // tests, so the test also requires the PASSED line with exactly one test.
    EXPECT_NE(child.Stdout().find("[  PASSED  ] 1 test"), std::string::npos) << child.Stdout();
}

// A box's placement as given, in its container's scale units, and the whole pixels it must end up
// at.
struct Placement {
    ScaleMode scale;
    float left, top, width, height;
    int x, y, w, h;  // pixels
};

// Reuses Units' SetUp and Inside for every parameter set.
class BoxPlacement : public Units, public ::testing::WithParamInterface<Placement> {};

TEST_P(BoxPlacement, IsInTheContainersUnitsWithHalfPixelsRoundedToEven) {
    const Placement& p = GetParam();
    Form form(PlainDesign(p.scale));
    PictureBox box(form, nullptr, PictureBoxDesign{.Left = p.left, .Top = p.top, .Width = p.width, .Height = p.height});
    // This box starts at 1 by 1 and gets its real placement from Move after Show. That way both
    // design-time placement and runtime moving are held to the same expected pixels.
    PictureBox moved(form, nullptr, PictureBoxDesign{.Width = 1, .Height = 1});
    form.Show();
    moved.Move(p.left, p.top, p.width, p.height);
    for (PictureBox* b : {&box, &moved}) {
        // Both boxes sit directly on the form, so their position is taken relative to the form's
        // window.
        Geometry g = Inside(b->hWnd(), form.hWnd());
        EXPECT_EQ(g.x, p.x);
        EXPECT_EQ(g.y, p.y);
        EXPECT_EQ(g.width, p.w);
        EXPECT_EQ(g.height, p.h);
        // The program reads back what it set, not the whole pixels.
        EXPECT_FLOAT_EQ(b->Left(), p.left);
        EXPECT_FLOAT_EQ(b->Top(), p.top);
        EXPECT_FLOAT_EQ(b->Width(), p.width);
        EXPECT_FLOAT_EQ(b->Height(), p.height);
    }
}

// In Pixels mode 10.5 becomes 10, 11.5 becomes 12, 30.5 becomes 30 and 31.5 becomes 32, each to
// the even neighbour. In Twips mode 157.5 / 15 = 10.5 and 172.5 / 15 = 11.5 give the same pixels.
// In the last case 7 / 15 = 0.47 gives 0, 8 / 15 = 0.53 gives 1, and 1500 / 15 = 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxPlacement,
    ::testing::Values(Placement{ScaleMode::Pixels, 10, 20, 30, 40, 10, 20, 30, 40},
                      Placement{ScaleMode::Pixels, 10.5f, 11.5f, 30.5f, 31.5f, 10, 12, 30, 32},
                      Placement{ScaleMode::Pixels, 207, 344, 610, 80, 207, 344, 610, 80},
                      Placement{ScaleMode::Twips, 150, 300, 450, 600, 10, 20, 30, 40},
                      Placement{ScaleMode::Twips, 157.5f, 172.5f, 457.5f, 472.5f, 10, 12, 30, 32},
                      Placement{ScaleMode::Twips, 7, 8, 1500, 1500, 0, 1, 100, 100}));

// The inner box is placed inside the bordered outer box in the outer box's pixel units. Its origin
// is shifted by the 2-pixel border, and the outer box's inner size is 100 - 2 * 2 = 96 by 80 - 4 =
// 76.
TEST_F(Units, ABoxInsideABorderedBoxSitsWithinTheBorder) {
    Form form(PlainDesign(ScaleMode::Pixels));
    PictureBox outer(form, nullptr,
                     PictureBoxDesign{.Left = 20, .Top = 30, .Width = 100, .Height = 80, .Border = true,
                                      .Scale = ScaleMode::Pixels});
    PictureBox inner(form, &outer, PictureBoxDesign{.Left = 5, .Top = 6, .Width = 10, .Height = 10, .Border = false});
    form.Show();
    Geometry g = Inside(inner.hWnd(), outer.hWnd());
    EXPECT_EQ(g.x, 2 + 5);
    EXPECT_EQ(g.y, 2 + 6);
    EXPECT_FLOAT_EQ(outer.ScaleWidth(), 96);
    EXPECT_FLOAT_EQ(outer.ScaleHeight(), 76);
}

// In a twips form, 1500 by 1200 twips is 100 by 80 pixels. The bordered box keeps its scale in
// twips: its border costs 4 pixels in each direction, giving 96 * 15 = 1440 by 76 * 15 = 1140. The
// plain box, in pixel scale, reports its full 100 by 80.
TEST_F(Units, InnerSizesAreInTheirOwnScaleModeAndLeaveOutTheBorder) {
    Form pixels(PlainDesign(ScaleMode::Pixels));
    Form twips(PlainDesign(ScaleMode::Twips));
    PictureBox bordered(twips, nullptr, PictureBoxDesign{.Width = 1500, .Height = 1200, .Border = true});
    PictureBox plain(twips, nullptr,
                     PictureBoxDesign{.Width = 1500, .Height = 1200, .Border = false, .Scale = ScaleMode::Pixels});
    // Loading without showing is enough for these sizes to be read.
    pixels.Load();
    twips.Load();
    EXPECT_FLOAT_EQ(pixels.ScaleWidth(), 300);
    EXPECT_FLOAT_EQ(pixels.ScaleHeight(), 200);
    EXPECT_FLOAT_EQ(twips.ScaleWidth(), 4500);
    EXPECT_FLOAT_EQ(twips.ScaleHeight(), 3000);
    EXPECT_FLOAT_EQ(bordered.ScaleWidth(), (100 - 4) * 15);
    EXPECT_FLOAT_EQ(bordered.ScaleHeight(), (80 - 4) * 15);
    EXPECT_FLOAT_EQ(plain.ScaleWidth(), 100);
    EXPECT_FLOAT_EQ(plain.ScaleHeight(), 80);
    // Without a frame around it, a form's outer size is its inner size.
    EXPECT_FLOAT_EQ(twips.Width(), 4500);
    EXPECT_FLOAT_EQ(twips.Height(), 3000);
}

// A zero-width box stays off the screen even though its form is shown. Giving it area puts it on;
// hiding it takes it off and Visible reports false; showing it again puts it back.
TEST_F(Units, ABoxWithoutAreaOrHiddenIsNotOnTheScreen) {
    Form form(PlainDesign(ScaleMode::Pixels));
    PictureBox box(form, nullptr, PictureBoxDesign{.Width = 0, .Height = 50, .Scale = ScaleMode::Pixels});
    form.Show();
    // GeometryOf's result is dereferenced unchecked here.
    EXPECT_FALSE(GeometryOf(box.hWnd())->viewable);
    box.SetWidth(40);
    EXPECT_TRUE(GeometryOf(box.hWnd())->viewable);
    box.SetVisible(false);
    EXPECT_FALSE(box.Visible());
    EXPECT_FALSE(GeometryOf(box.hWnd())->viewable);
    box.SetVisible(true);
    EXPECT_TRUE(GeometryOf(box.hWnd())->viewable);
}

// The form comes up centred: (1024 - 300) / 2 = 362 and (768 - 200) / 2 = 284 pixels. Its Left and
// Top read back in twips, 362 * 15 = 5430 and 284 * 15 = 4260.
TEST_F(Units, AFormStartingInTheCentreIsCentredOnTheScreen) {
    Form form(PlainDesign(ScaleMode::Twips));
    form.Show();
    auto g = GeometryOf(form.hWnd());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, (1024 - 300) / 2);
    EXPECT_EQ(g->y, (768 - 200) / 2);
    EXPECT_FLOAT_EQ(form.Left(), (1024 - 300) / 2 * 15);
    EXPECT_FLOAT_EQ(form.Top(), (768 - 200) / 2 * 15);
}

// With no window manager, the maximised borderless form takes the whole screen at 0,0 whatever
// size and place its OnLoad asks for. OnResize then fires once, already at full screen, never with
// an intermediate size.
TEST_F(Units, AMaximizedBorderlessFormCoversTheScreenWhereverLoadPutIt) {
    FormDesign d = PlainDesign(ScaleMode::Pixels);
    d.Border = kNoBorder;
    d.State = WindowState::Maximized;
    Form form(d);
    std::vector<std::string> sizes;
    // These calls try to leave the form with no area and somewhere other than the corner before it
    // is shown.
    form.OnLoad = [&] {
        form.SetHeight(0);
        form.SetWidth(0);
        form.Move(1500, 1500, 3000, 3000);
    };
    form.OnResize = [&] {
        sizes.push_back(std::to_string(int(form.ScaleWidth())) + "x" + std::to_string(int(form.ScaleHeight())));
    };
    form.Show();
    auto g = GeometryOf(form.hWnd());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(g->width, 1024);
    EXPECT_EQ(g->height, 768);
    // A single entry means no resize was reported for the sizes set during OnLoad.
    EXPECT_EQ(sizes, std::vector<std::string>{"1024x768"});
    // The fullscreen state is written to the window even with no manager to read it.
    EXPECT_TRUE(HasAtom(LongProperty(static_cast<Window>(form.hWnd()), "_NET_WM_STATE", XA_ATOM),
                        "_NET_WM_STATE_FULLSCREEN"));
}

// A 2 x 2 Windows icon, 24 bits: red, green on top; blue, white below; the
// white pixel transparent by its mask.
std::vector<uint8_t> TinyIcon() {
    std::vector<uint8_t> b = {0, 0, 1, 0, 1, 0,                            // directory: icons, one image
                              2, 2, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 22, 0, 0, 0};  // entry; size patched below
    // Appends v little-endian, low byte first, as the icon format stores its integers.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    // Remembers where the bitmap starts, so the size patched in at the end counts only the image
    // bytes.
    size_t image = b.size();
    // A 40-byte bitmap header: width 2, height 4 because colour and mask rows are counted
    // together, one plane, 24 bits per pixel, then six zero fields.
    put32(40);
    put32(2);
    put32(4);  // colour rows and mask rows
    put16(1);
    put16(24);
    for (int i = 0; i < 6; ++i) put32(0);
    // Colour rows, bottom first, blue-green-red, padded to 4 bytes.
    for (uint8_t v : {255, 0, 0, 255, 255, 255, 0, 0}) b.push_back(v);  // blue, white
    for (uint8_t v : {0, 0, 255, 0, 255, 0, 0, 0}) b.push_back(v);      // red, green
    // Mask rows, bottom first: the white pixel (second of the bottom row) is transparent.
    for (uint8_t v : {0x40, 0, 0, 0, 0x00, 0, 0, 0}) b.push_back(v);
    // Measured only after every image byte is pushed. It is written little-endian at offset 14,
    // which is 8 bytes into the entry that follows the 6-byte directory.
    uint32_t size = static_cast<uint32_t>(b.size() - image);
    for (int i = 0; i < 4; ++i) b[6 + 8 + i] = static_cast<uint8_t>(size >> (8 * i));
    return b;
}

TEST_F(Units, AFormsWindowTellsTheDesktopItsTitleClassIconAndHints) {
    // Both are static so the picture stays valid as long as the design's Icon pointer to it.
    static const std::vector<uint8_t> iconBytes = TinyIcon();
    static const Picture icon(Picture::Kind::Icon, iconBytes);
    // The caption carries letters outside ASCII, so both name properties must round-trip UTF-8
    // exactly.
    FormDesign d = PlainDesign(ScaleMode::Twips, "Velmora Ekran Koruyucusu Önizleme ğüşıİç");
    d.Border = BorderStyle::FixedSingle;
    d.MaxButton = d.MinButton = false;
    d.ShowInTaskbar = false;
    d.Icon = &icon;
    Form form(d);
    form.Load();
    Window w = static_cast<Window>(form.hWnd());
    ::Display* o = Other();

    EXPECT_EQ(TextProperty(form.hWnd(), "_NET_WM_NAME", "UTF8_STRING"), d.Caption);
    XTextProperty name{};
    // WM_NAME is read through the second connection and converted back to UTF-8. Whatever encoding
    // the form wrote it in must convert to the same text.
    ASSERT_TRUE(XGetWMName(o, w, &name));
    char** list = nullptr;
    int count = 0;
    ASSERT_GE(Xutf8TextPropertyToTextList(o, &name, &list, &count), Success);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0]), d.Caption);
    XFreeStringList(list);
    XFree(name.value);

    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(o, w, &hint));
    EXPECT_STREQ(hint.res_name, "velmora");
    EXPECT_STREQ(hint.res_class, "Velmora");
    XFree(hint.res_name);
    XFree(hint.res_class);

    Atom* protocols = nullptr;
    int n = 0;
    ASSERT_TRUE(XGetWMProtocols(o, w, &protocols, &n));
    // WM_DELETE_WINDOW must be listed exactly once.
    EXPECT_TRUE(std::count(protocols, protocols + n, XInternAtom(o, "WM_DELETE_WINDOW", False)) == 1);
    XFree(protocols);

    std::vector<long> netIcon = LongProperty(w, "_NET_WM_ICON", XA_CARDINAL);
    for (long& v : netIcon) v &= 0xFFFFFFFF;  // Xlib hands 32-bit items back sign-extended
    // Width and height come first, then one ARGB value per pixel, top row first: red, green, blue,
    // then white with alpha 0 because its mask bit is set.
    std::vector<long> expected = {2, 2, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00FFFFFF};
    EXPECT_EQ(netIcon, expected);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(o, w, &hints, &supplied));
    // A fixed single border makes minimum and maximum both the 300 by 200 client size, so the
    // window cannot be resized.
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.max_width, 300);
    EXPECT_EQ(hints.min_height, 200);
    EXPECT_EQ(hints.max_height, 200);

    // Motif hints: flags, functions, decorations. Moving and closing only;
    // a title bar and a border, no maximise or minimise box.
    std::vector<long> motif = LongProperty(w, "_MOTIF_WM_HINTS", XInternAtom(o, "_MOTIF_WM_HINTS", False));
    ASSERT_EQ(motif.size(), 5u);
    // The functions word must be exactly move plus close.
    EXPECT_EQ(motif[1], 4 | 32);
    EXPECT_EQ(motif[2] & (32 | 64 | 4), 0);
    EXPECT_NE(motif[2] & 8, 0);

    // ShowInTaskbar false puts both skip states on the window at load, with no manager present.
    std::vector<long> state = LongProperty(w, "_NET_WM_STATE", XA_ATOM);
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_SKIP_PAGER"));
}

// The flags word must say decorations are given, and the decorations field must be zero. A
// borderless form that is neither maximised nor out of the task list writes no _NET_WM_STATE at
// all.
TEST_F(Units, ABorderlessFormAsksForNoDecorations) {
    FormDesign d = PlainDesign(ScaleMode::Pixels);
    d.Border = kNoBorder;
    Form form(d);
    form.Load();
    Window w = static_cast<Window>(form.hWnd());
    std::vector<long> motif = LongProperty(w, "_MOTIF_WM_HINTS", XInternAtom(Other(), "_MOTIF_WM_HINTS", False));
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_NE(motif[0] & 2, 0);
    EXPECT_EQ(motif[2], 0);
    EXPECT_TRUE(LongProperty(w, "_NET_WM_STATE", XA_ATOM).empty());
}

// Leaving the task list is app-wide: it must reach a form already shown and a form loaded
// afterwards.
TEST_F(Units, LeavingTheTaskListTakesEveryFormOutOfItNowAndLater) {
    Form before(PlainDesign(ScaleMode::Pixels, "Before"));
    before.Show();
    App::SetTaskVisible(false);
    Form after(PlainDesign(ScaleMode::Pixels, "After"));
    after.Load();
    for (Form* f : {&before, &after}) {
        std::vector<long> state = LongProperty(static_cast<Window>(f->hWnd()), "_NET_WM_STATE", XA_ATOM);
        EXPECT_TRUE(HasAtom(state, "_NET_WM_STATE_SKIP_TASKBAR")) << f->Design().Caption;
    }
    // Restores the app-wide setting so later tests in the process start with forms in the task
    // list.
    App::SetTaskVisible(true);
}

}  // namespace
}  // namespace toolkittest
