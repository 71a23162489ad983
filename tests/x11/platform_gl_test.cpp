// Pixel formats and rendering contexts on a server with GLX (Mesa).
#include "tests/x11/platform_fixture.h"

#include <GL/gl.h>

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

class Gl : public LayerTest {};

TEST_F(Gl, OurWindowsAreMadeWithADoubleBufferedTrueColourGlxVisual) {
    ASSERT_TRUE(x11::HaveGlx());
    const XVisualInfo& visual = x11::WindowVisual();
    EXPECT_EQ(visual.c_class, TrueColor);
    EXPECT_EQ(visual.depth, 24);
    HWND form = Make(0, 0, 0, 10, 10);
    XWindowAttributes attributes;
    XGetWindowAttributes(Other(), static_cast<Window>(form), &attributes);
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), visual.visualid);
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
