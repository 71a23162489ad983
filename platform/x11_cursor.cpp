// The pointer: its place in screen pixels, and Windows' display count, which
// hides it over every window of ours while the count is below 0.
#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

int displayCount = 0;

Cursor BlankCursor() {
    static Cursor blank = [] {
        static const char bits[1] = {0};
        Pixmap pixmap = XCreateBitmapFromData(Dpy(), Root(), bits, 1, 1);
        XColor black{};
        Cursor cursor = XCreatePixmapCursor(Dpy(), pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(Dpy(), pixmap);
        return cursor;
    }();
    return blank;
}

}  // namespace

void ApplyPointer(HWND hWnd) {
    WindowEntry* entry = Entry(hWnd);
    if (!entry || !DisplayIfOpen()) return;
    if (displayCount < 0 || entry->pointerHidden)
        XDefineCursor(Dpy(), static_cast<Window>(hWnd), BlankCursor());
    else
        XUndefineCursor(Dpy(), static_cast<Window>(hWnd));
}

void SetPointerHidden(HWND hWnd, bool hidden) {
    WindowEntry* entry = Entry(hWnd);
    if (!entry) return;
    entry->pointerHidden = hidden;
    ApplyPointer(hWnd);
}

}  // namespace platform::x11

namespace platform {

BOOL GetCursorPos(POINT* point) {
    if (!point || !x11::HaveDisplay()) return 0;
    ::Window root, child;
    int rootX, rootY, x, y;
    unsigned mask;
    XQueryPointer(x11::Dpy(), x11::Root(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    point->x = rootX;
    point->y = rootY;
    return 1;
}

BOOL SetCursorPos(int X, int Y) {
    if (!x11::HaveDisplay()) return 0;
    XWarpPointer(x11::Dpy(), None, x11::Root(), 0, 0, 0, 0, X, Y);
    XFlush(x11::Dpy());
    return 1;
}

int ShowCursor(BOOL bShow) {
    int& count = x11::displayCount;
    bool wasShown = count >= 0;
    count += bShow ? 1 : -1;
    if (wasShown != (count >= 0) && x11::DisplayIfOpen()) {
        x11::ErrorTrap trap;  // a card inside a window that is going away goes with it
        for (HWND hWnd : x11::OurWindows()) x11::ApplyPointer(hWnd);
    }
    return count;
}

}  // namespace platform
