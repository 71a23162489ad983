// A server without GLX: windows still come, with the default visual; no
// pixel format fits, and no context can be made.
#include "tests/x11/platform_fixture.h"

namespace platformtest {
namespace {

TEST(NoGlx, ChoosePixelFormatGivesZeroAndWindowsUseTheDefaultVisual) {
    testsupport::Xvfb server(640, 480, /*glx=*/false);
    server.UseForThisProcess();
    ASSERT_FALSE(x11::HaveGlx());
    HWND form = x11::CreateWindowX(0, 0, 0, 50, 50, Recorder);
    ASSERT_NE(form, 0);
    EXPECT_EQ(x11::WindowVisual().visual, DefaultVisual(x11::Dpy(), x11::Screen()));
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = 40;
    request.nVersion = 2;
    request.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    EXPECT_EQ(ChoosePixelFormat(form, &request), 0);
    EXPECT_EQ(SetPixelFormat(form, 1, &request), 0);
    PIXELFORMATDESCRIPTOR described{};
    EXPECT_EQ(DescribePixelFormat(form, 1, sizeof described, &described), 0);
    EXPECT_EQ(wglCreateContext(form), 0);
    EXPECT_EQ(wglMakeCurrent(form, 0x10000), 0);
    EXPECT_EQ(SwapBuffers(form), 0);
    x11::DestroyWindowX(form);
}

}  // namespace
}  // namespace platformtest
