// Pixel formats and rendering contexts on a server with GLX (Mesa).
#include "tests/x11/platform_fixture.h"

#include <GL/gl.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

namespace platformtest {
namespace {

// What the viewer asks for: double-buffered 24-bit RGBA with a 24-bit depth
// buffer, version 2, without PFD_DRAW_TO_WINDOW.
PIXELFORMATDESCRIPTOR ViewerRequest() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = 40;
    pfd.nVersion = 2;
    pfd.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

class GlBase : public LayerTest {
protected:
    // A shown form with a shown picture over all of it that has the viewer's
    // pixel format; 0 when the format could not be set.
    HWND GlPicture(int width, int height) {
        form = Make(0, 0, 0, width, height);
        HWND picture = Make(form, 0, 0, width, height);
        MapAndWait(form);
        MapAndWait(picture);
        PIXELFORMATDESCRIPTOR request = ViewerRequest();
        if (SetPixelFormat(picture, ChoosePixelFormat(picture, &request), &request) != 1) return 0;
        XSync(x11::Dpy(), False);
        return picture;
    }
    HWND form = 0;
};

class Gl : public GlBase {};

VisualID VisualOf(Window w) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(Other(), w, &attributes);
    return XVisualIDFromVisual(attributes.visual);
}

struct Seen {
    Window parent = 0;
    std::vector<Window> children;  // bottom to top
    std::vector<XWindowAttributes> childAttributes;
    XWindowAttributes attributes{};
    long eventMask = 0;  // ours, as our connection selected it
    std::string property;
};

Seen Look(Window w) {
    Seen s;
    Window root, *list = nullptr;
    unsigned count = 0;
    XQueryTree(Other(), w, &root, &s.parent, &list, &count);
    s.children.assign(list, list + count);
    if (list) XFree(list);
    for (Window c : s.children) {
        XWindowAttributes a{};
        XGetWindowAttributes(Other(), c, &a);
        s.childAttributes.push_back(a);
    }
    XGetWindowAttributes(Other(), w, &s.attributes);
    XWindowAttributes ours{};
    XGetWindowAttributes(x11::Dpy(), w, &ours);
    s.eventMask = ours.your_event_mask;
    char* name = nullptr;
    if (XFetchName(Other(), w, &name) && name) {
        s.property = name;
        XFree(name);
    }
    return s;
}

// Windows that draw no GL keep the default visual, so a program of only such
// windows never needs GLX. The window that gets a pixel format keeps all of
// itself too (id, visual, place among its siblings, children, attributes,
// properties, procedure): nothing is destroyed or made again. It gets a
// child of the GL visual that covers it, below its own children, and that
// no client listens to for input; the layer keeps it out of the window table.
TEST_F(Gl, APixelFormatGivesTheWindowACoveringGlSurfaceAndChangesNothingOfIt) {
    ASSERT_TRUE(x11::HaveGlx());
    ASSERT_NE(x11::GlVisual(), nullptr);
    const VisualID plain = XVisualIDFromVisual(DefaultVisual(Other(), DefaultScreen(Other())));
    EXPECT_EQ(x11::WindowVisual().visualid, plain);
    ASSERT_NE(x11::GlVisual()->visualid, plain) << "the server's GL visual is its default one: nothing to tell apart";

    HWND form = Make(0, 0, 0, 200, 150);
    HWND below = Make(form, 0, 0, 20, 20);
    HWND picture = Make(form, 10, 20, 64, 48);
    HWND above = Make(form, 30, 30, 20, 20);
    HWND hidden = Make(picture, 5, 6, 10, 10);
    HWND shown = Make(picture, 7, 8, 12, 14);
    MapAndWait(form);
    for (HWND w : {below, picture, above, shown}) XMapWindow(x11::Dpy(), static_cast<Window>(w));
    XStoreName(x11::Dpy(), static_cast<Window>(picture), "a property of the picture");
    XSync(x11::Dpy(), False);
    // Another client watching the form's and the picture's children.
    XSelectInput(Other(), static_cast<Window>(form), SubstructureNotifyMask);
    XSelectInput(Other(), static_cast<Window>(picture), SubstructureNotifyMask);
    XSync(Other(), False);
    LONG procedure = GetWindowLongA(picture, GWL_WNDPROC);
    PumpPending();
    Seen before = Look(static_cast<Window>(picture));
    Seen formBefore = Look(static_cast<Window>(form));

    PIXELFORMATDESCRIPTOR request = ViewerRequest();
    int format = ChoosePixelFormat(picture, &request);
    ASSERT_GT(format, 0);
    EXPECT_EQ(x11::SurfaceOf(picture), 0u) << "choosing changes nothing";
    ASSERT_EQ(SetPixelFormat(picture, format, &request), 1);
    XSync(x11::Dpy(), False);

    for (HWND w : {form, below, picture, above, hidden, shown}) EXPECT_EQ(VisualOf(static_cast<Window>(w)), plain);
    Window surface = x11::SurfaceOf(picture);
    ASSERT_NE(surface, 0u);
    EXPECT_EQ(VisualOf(surface), x11::GlVisual()->visualid);
    EXPECT_FALSE(x11::IsOurs(static_cast<HWND>(surface))) << "the program sees only the picture's window";

    Seen after = Look(static_cast<Window>(picture));
    EXPECT_EQ(after.parent, static_cast<Window>(form));
    EXPECT_EQ(Look(static_cast<Window>(form)).children, formBefore.children) << "its place among its siblings";
    std::vector<Window> children{surface};
    children.insert(children.end(), before.children.begin(), before.children.end());
    EXPECT_EQ(after.children, children) << "the surface lies below the picture's own children";
    EXPECT_EQ(after.attributes.x, 10);
    EXPECT_EQ(after.attributes.y, 20);
    EXPECT_EQ(after.attributes.map_state, IsViewable);
    EXPECT_EQ(after.eventMask, before.eventMask);
    EXPECT_NE(after.eventMask, 0);
    EXPECT_EQ(after.attributes.all_event_masks, before.attributes.all_event_masks) << "another client's selection";
    EXPECT_EQ(after.property, "a property of the picture");
    EXPECT_EQ(GetWindowLongA(picture, GWL_WNDPROC), procedure);

    Seen gl = Look(surface);
    EXPECT_EQ(gl.attributes.x, 0);
    EXPECT_EQ(gl.attributes.y, 0);
    EXPECT_EQ(gl.attributes.width, 64);
    EXPECT_EQ(gl.attributes.height, 48);
    EXPECT_EQ(gl.attributes.map_state, IsViewable);
    const long input = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    EXPECT_EQ(gl.attributes.all_event_masks & input, 0) << "input goes on to the picture";
    EXPECT_EQ(gl.attributes.do_not_propagate_mask, 0);

    // It follows the picture's size.
    x11::FitSurface(picture, 120, 90);
    XSync(x11::Dpy(), False);
    EXPECT_EQ(Look(surface).attributes.width, 120);
    EXPECT_EQ(Look(surface).attributes.height, 90);

    // Nothing was destroyed on the way: no id went and came again.
    XSync(Other(), False);
    std::vector<Window> destroyed;
    while (XPending(Other())) {
        XEvent event;
        XNextEvent(Other(), &event);
        if (event.type == DestroyNotify) destroyed.push_back(event.xdestroywindow.window);
    }
    EXPECT_TRUE(destroyed.empty()) << "destroyed 0x" << std::hex << destroyed.front();

    // The surface shown again is the picture's to paint.
    Recorded().clear();
    auto painted = [&] {
        for (const Message& m : RecordedOf(WM_PAINT))
            if (m.hWnd == picture) return true;
        return false;
    };
    XClearArea(Other(), surface, 0, 0, 0, 0, True);
    XSync(Other(), False);
    EXPECT_TRUE(PumpUntil(painted, 5000));
    PumpPending();
    EXPECT_TRUE(RecordedOf(WM_DESTROY).empty());
    EXPECT_TRUE(x11::IsOurs(picture));
}

// Pointer, buttons, wheel and keys over the GL surface reach the window it
// covers, at the window's own coordinates.
TEST_F(Gl, InputOverTheGlSurfaceReachesTheWindowItCovers) {
    HWND picture = GlPicture(400, 300);
    ASSERT_NE(picture, 0);
    SetFocus(picture);
    PumpPending();
    Recorded().clear();
    ::Display* o = Other();
    XTestFakeMotionEvent(o, DefaultScreen(o), 100, 50, CurrentTime);
    XTestFakeButtonEvent(o, 1, True, CurrentTime);
    XTestFakeButtonEvent(o, 1, False, CurrentTime);
    XTestFakeButtonEvent(o, 4, True, CurrentTime);
    XTestFakeButtonEvent(o, 4, False, CurrentTime);
    XTestFakeKeyEvent(o, XKeysymToKeycode(o, XK_F2), True, CurrentTime);
    XTestFakeKeyEvent(o, XKeysymToKeycode(o, XK_F2), False, CurrentTime);
    XSync(o, False);
    const UINT kinds[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL, WM_KEYDOWN, WM_KEYUP};
    auto allCame = [&] {
        for (UINT kind : kinds)
            if (RecordedOf(kind).empty()) return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil(allCame, 5000));
    for (UINT kind : kinds)
        for (const Message& m : RecordedOf(kind)) EXPECT_EQ(m.hWnd, picture) << "message 0x" << std::hex << kind;
    EXPECT_EQ(RecordedOf(WM_MOUSEMOVE).back().lParam, (50 << 16) | 100);
    EXPECT_EQ(RecordedOf(WM_KEYDOWN).front().wParam, 0x71u);  // VK_F2
}

TEST_F(Gl, TheViewersRequestGetsAFormatAContextThatWorksAndCountedFrames) {
    HWND form = Make(0, 0, 0, 64, 64);
    HWND picture = Make(form, 0, 0, 64, 64);
    MapAndWait(form);
    MapAndWait(picture);
    PIXELFORMATDESCRIPTOR request = ViewerRequest();
    int format = ChoosePixelFormat(picture, &request);
    ASSERT_GT(format, 0);
    EXPECT_EQ(wglCreateContext(picture), 0) << "no context before the pixel format is set";
    EXPECT_EQ(GetPixelFormat(picture), 0);
    EXPECT_EQ(SetPixelFormat(picture, format, &request), 1);
    EXPECT_EQ(GetPixelFormat(picture), format);

    PIXELFORMATDESCRIPTOR described{};
    int count = DescribePixelFormat(picture, format, sizeof described, &described);
    EXPECT_GE(count, format);
    EXPECT_EQ(described.nSize, 40);
    EXPECT_EQ(described.iPixelType, PFD_TYPE_RGBA);
    uint32_t must = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW;
    EXPECT_EQ(described.dwFlags & must, must);
    EXPECT_EQ(described.dwFlags & PFD_NEED_PALETTE, 0u);
    EXPECT_EQ(described.cColorBits, 24);
    EXPECT_EQ(described.cRedBits, 8);
    EXPECT_EQ(described.cRedShift, 16);
    EXPECT_EQ(described.cGreenShift, 8);
    EXPECT_EQ(described.cBlueShift, 0);
    EXPECT_EQ(described.cDepthBits, 24);
    EXPECT_EQ(DescribePixelFormat(picture, count + 1, sizeof described, &described), 0);
    EXPECT_EQ(DescribePixelFormat(picture, 0, sizeof described, &described), 0);

    HGLRC context = wglCreateContext(picture);
    ASSERT_NE(context, 0);
    ASSERT_EQ(wglMakeCurrent(picture, context), 1);
    EXPECT_NE(glGetString(GL_RENDERER), nullptr);

    // A frame drawn and swapped shows on the window and is counted.
    uint64_t before = x11::FramesPresented();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(SwapBuffers(picture), 1);
    EXPECT_EQ(x11::FramesPresented(), before + 1);
    glFinish();
    XSync(x11::Dpy(), False);
    XImage* image = XGetImage(Other(), static_cast<Window>(picture), 10, 10, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u);
    XDestroyImage(image);

    EXPECT_EQ(wglMakeCurrent(0, 0), 1);
    EXPECT_EQ(SwapBuffers(form), 0) << "no pixel format on the form";
}

// Another client destroys the window a context draws on, or its GL surface
// alone. Frames drawn before the layer hears of it fail quietly; once it has,
// the context has let go of the surface: GL does nothing, a frame costs
// nothing and presents nothing, and nothing is said about it. A window whose
// surface alone was taken is asked to close; one that went is forgotten.
struct Taken {
    const char* name;
    bool surfaceOnly;
};
void PrintTo(const Taken& t, std::ostream* os) { *os << t.name; }

class GlLoss : public GlBase, public ::testing::WithParamInterface<Taken> {};

TEST_P(GlLoss, AContextOnASurfaceAnotherClientDestroyedLetsGoOfItQuietly) {
    HWND picture = GlPicture(800, 600);
    ASSERT_NE(picture, 0);
    HGLRC context = wglCreateContext(picture);
    ASSERT_EQ(wglMakeCurrent(picture, context), 1);
    auto frame = [&] {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers(picture);
        glFinish();
    };
    frame();
    XSync(x11::Dpy(), False);
    PumpPending();
    Recorded().clear();

    ::testing::internal::CaptureStderr();
    XDestroyWindow(Other(), GetParam().surfaceOnly ? x11::SurfaceOf(picture) : static_cast<Window>(picture));
    XSync(Other(), False);
    frame();  // on the surface that is gone, before its DestroyNotify is read
    if (GetParam().surfaceOnly) {
        ASSERT_TRUE(PumpUntil([&] { return !RecordedOf(WM_CLOSE).empty(); }, 5000));
        EXPECT_EQ(RecordedOf(WM_CLOSE).front().hWnd, picture);
        EXPECT_TRUE(x11::IsOurs(picture));
    } else {
        ASSERT_TRUE(PumpUntil([&] { return !x11::IsOurs(picture); }, 5000));
        EXPECT_TRUE(RecordedOf(WM_CLOSE).empty());
    }
    EXPECT_EQ(glGetString(GL_RENDERER), nullptr) << "the context still draws on the surface that is gone";
    uint64_t before = x11::FramesPresented();
    for (int i = 0; i < 100; ++i) frame();
    XSync(x11::Dpy(), False);
    PumpPending();
    EXPECT_EQ(x11::FramesPresented(), before);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(IsWindow(form));
}

INSTANTIATE_TEST_SUITE_P(Taken, GlLoss, ::testing::Values(Taken{"TheWindow", false}, Taken{"ItsSurface", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gl, APixelFormatIsSetOnceAndOnlyOnOurWindows) {
    HWND picture = Make(0, 0, 0, 16, 16);
    PIXELFORMATDESCRIPTOR request = ViewerRequest();
    int format = ChoosePixelFormat(picture, &request);
    ASSERT_GT(format, 0);
    Window foreign = Foreign("not ours");
    EXPECT_EQ(SetPixelFormat(static_cast<HWND>(foreign), format, &request), 0);
    EXPECT_EQ(SetPixelFormat(picture, 0, &request), 0);
    EXPECT_EQ(SetPixelFormat(picture, format, &request), 1);
    EXPECT_EQ(SetPixelFormat(picture, format, &request), 1);
    int other = format == 1 ? 2 : 1;
    EXPECT_EQ(SetPixelFormat(picture, other, &request), 0);
    EXPECT_EQ(GetPixelFormat(picture), format);
}

TEST_F(Gl, ARequestNothingCanServeGetsZero) {
    PIXELFORMATDESCRIPTOR request = ViewerRequest();
    request.iPixelType = 1;  // colour index
    EXPECT_EQ(ChoosePixelFormat(0, &request), 0);
    EXPECT_EQ(ChoosePixelFormat(0, nullptr), 0);
    // More bits than there are still get the nearest format.
    request = ViewerRequest();
    request.cColorBits = 32;
    request.cDepthBits = 32;
    EXPECT_GT(ChoosePixelFormat(0, &request), 0);
}

TEST_F(Gl, PalettesAreTokensThatATrueColourVisualNeedsNothingFrom) {
    HWND picture = Make(0, 0, 0, 16, 16);
    LOGPALETTE grey{};
    grey.palVersion = 0x300;
    grey.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) grey.palPalEntry[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    HPALETTE palette = CreatePalette(&grey);
    ASSERT_NE(palette, 0);
    EXPECT_NE(CreatePalette(&grey), palette);
    HPALETTE first = SelectPalette(picture, palette, 0);
    EXPECT_NE(first, 0);
    EXPECT_EQ(SelectPalette(picture, first, 0), palette);
    EXPECT_EQ(RealizePalette(picture), 0u);
    grey.palVersion = 0x100;
    EXPECT_EQ(CreatePalette(&grey), 0);
    EXPECT_EQ(CreatePalette(nullptr), 0);
    EXPECT_EQ(SelectPalette(picture, 77, 0), 0);
}

}  // namespace
}  // namespace platformtest
