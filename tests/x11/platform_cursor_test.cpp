// The pointer: its place in screen pixels, and Windows' display count.
#include "tests/x11/platform_fixture.h"

#include <X11/extensions/Xfixes.h>
#include <dlfcn.h>

#include <optional>

namespace platformtest {
namespace {

class Cursor : public LayerTest {};

TEST_F(Cursor, ShowCursorKeepsTheDisplayCountAsWindowsDoes) {
    // The count starts at 0 (shown); it is process-wide, so the steps below
    // are relative to where they start and put it back at the end.
    int start = ShowCursor(1) - 1;
    EXPECT_EQ(ShowCursor(0), start);
    EXPECT_EQ(ShowCursor(0), start - 1);
    EXPECT_EQ(ShowCursor(0), start - 2);
    EXPECT_EQ(ShowCursor(1), start - 1);  // hidden twice, shown once: still hidden
    EXPECT_EQ(ShowCursor(1), start);
}

TEST_F(Cursor, SetCursorPosPutsThePointerWhereGetCursorPosFindsItInScreenPixels) {
    HWND form = Make(0, 100, 100, 200, 200);
    MapAndWait(form);
    struct Case {
        int x, y;
    } cases[] = {{0, 0}, {512, 384}, {1023, 767}, {150, 160}};
    for (const Case& c : cases) {
        EXPECT_EQ(SetCursorPos(c.x, c.y), 1);
        POINT p{-1, -1};
        EXPECT_EQ(GetCursorPos(&p), 1);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        // Another client sees the same place.
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(Other(), DefaultRootWindow(Other()), &root, &child, &rx, &ry, &wx, &wy, &mask);
        EXPECT_EQ(rx, c.x);
        EXPECT_EQ(ry, c.y);
    }
    // The moves reach our windows as pointer moves in client coordinates.
    ASSERT_TRUE(PumpUntil([&] {
        auto moves = RecordedOf(WM_MOUSEMOVE);
        return !moves.empty() && moves.back().lParam == (50 | (60 << 16));
    }));
    EXPECT_EQ(GetCursorPos(nullptr), 0);
}

// Whether the pointer shows any pixel where it is now. The test binaries do
// not link libXfixes, so its one call is looked up at run time.
std::optional<bool> PointerVisible() {
    static void* library = dlopen("libXfixes.so.3", RTLD_NOW);
    if (!library) return std::nullopt;
    using GetImage = XFixesCursorImage* (*)(::Display*);
    static auto getImage = reinterpret_cast<GetImage>(dlsym(library, "XFixesGetCursorImage"));
    if (!getImage) return std::nullopt;
    XFixesCursorImage* image = getImage(Other());
    if (!image) return std::nullopt;
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i)
        if (image->pixels[i] & 0xFF000000ul) visible = true;
    XFree(image);
    return visible;
}

TEST_F(Cursor, BelowZeroThePointerIsInvisibleOverEveryWindowOfOursAlsoOnesMadeLater) {
    HWND early = Make(0, 0, 0, 100, 100);
    MapAndWait(early);
    SetCursorPos(50, 50);
    XSync(x11::Dpy(), False);
    if (!PointerVisible()) GTEST_SKIP() << "no XFixes cursor image on this server";
    EXPECT_EQ(*PointerVisible(), true);

    int count = ShowCursor(0);
    ASSERT_LT(count, 0);
    XSync(x11::Dpy(), False);
    EXPECT_EQ(*PointerVisible(), false);
    HWND later = Make(0, 200, 200, 100, 100);
    MapAndWait(later);
    SetCursorPos(250, 250);
    XSync(x11::Dpy(), False);
    EXPECT_EQ(*PointerVisible(), false);
    // Elsewhere on the screen the pointer shows.
    SetCursorPos(600, 600);
    XSync(x11::Dpy(), False);
    EXPECT_EQ(*PointerVisible(), true);

    ShowCursor(1);
    SetCursorPos(250, 250);
    XSync(x11::Dpy(), False);
    EXPECT_EQ(*PointerVisible(), true);
}

}  // namespace
}  // namespace platformtest
