// What the host's tests do as another X client would: make a preview window,
// look up windows by title, walk the window tree, send the close request a
// window manager sends, read the screen's pixels.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace hosttest {

inline constexpr const char* kCaption = "Velmora Ekran Koruyucusu";

// How long a test waits for something that should come: tests run side by
// side on a busy machine, and a wait that is cut short only costs time when
// the program is wrong.
inline constexpr int kPatienceMs = 20000;

// The program's windows come and go under the test's feet: a request on a
// window that went away must not end the test.
inline int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

inline Display* Connect(testsupport::Xvfb& x) {
    Display* d = x.Connect();
    XSetErrorHandler(IgnoreXErrors);
    return d;
}

inline std::vector<Window> Children(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) out.assign(children, children + n);
    if (children) XFree(children);
    return out;
}

inline std::string Title(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False), netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data && n) {
        title.assign(reinterpret_cast<char*>(data), n);
    } else {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    if (data) XFree(data);
    return title;
}

inline std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Top-level windows (children of the root: no window manager runs) whose title
// is the given one, letter case aside; hidden ones too.
inline std::vector<Window> TopLevelsTitled(Display* d, const std::string& title) {
    std::vector<Window> out;
    for (Window w : Children(d, DefaultRootWindow(d)))
        if (Lower(Title(d, w)) == Lower(title)) out.push_back(w);
    return out;
}

inline bool Viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Top-level windows that are seen on the screen.
inline std::vector<Window> ViewableTopLevels(Display* d) {
    std::vector<Window> out;
    for (Window w : Children(d, DefaultRootWindow(d)))
        if (Viewable(d, w)) out.push_back(w);
    return out;
}

// Whether the keyboard focus lies on the given top-level window or inside it.
inline bool FocusInside(Display* d, Window top) {
    Window focus;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    for (int depth = 0; focus && focus != PointerRoot && depth < 32; ++depth) {
        if (focus == top) return true;
        Window root, parent, *children = nullptr;
        unsigned n;
        if (!XQueryTree(d, focus, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        focus = parent;
    }
    return false;
}

// The viewer's window once it shows and holds the keyboard; 0 if it never does.
inline Window ShownViewer(Display* d) {
    Window found = 0;
    testsupport::WaitFor(
        [&] {
            for (Window w : TopLevelsTitled(d, kCaption))
                if (Viewable(d, w) && FocusInside(d, w)) found = w;
            return found != 0;
        },
        kPatienceMs);
    return found;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
inline Geometry GeometryOf(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return {};
    return {a.x, a.y, a.width, a.height};
}

// Whether two ids were made by one client: the server hands each connection
// ids in a range of its own, a base with the bits of a mask (the same for
// every client) free.
inline bool SameClient(Display* d, Window a, Window b) {
    const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(d));
    return a && b && (a & ~static_cast<Window>(setup->resource_id_mask)) ==
                         (b & ~static_cast<Window>(setup->resource_id_mask));
}

// The helper window through which the client that made `ofClient` reads the
// server's time: an unmapped input-only 1 x 1 window at (-1, -1) on the
// root. 0 while it has none.
inline Window StampWindowOf(Display* d, Window ofClient) {
    for (Window w : Children(d, DefaultRootWindow(d))) {
        XWindowAttributes a;
        if (SameClient(d, w, ofClient) && XGetWindowAttributes(d, w, &a) && a.c_class == InputOnly && a.x == -1 &&
            a.y == -1 && a.width == 1 && a.height == 1 && a.map_state == IsUnmapped)
            return w;
    }
    return 0;
}

// A plain window of the test's own, as a screen-saver chooser makes one to
// hold the preview: white, so the black card stands out. Mapped and shown.
inline Window MakePreviewWindow(Display* d, int x, int y, int width, int height) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, width, height, 0, 0,
                                   WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, w, "preview host");
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

// The close request a window manager sends for a window's close box.
inline void SendDeleteWindow(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

struct Rgb {
    int r, g, b;
};

// A picture of part of the screen as the user sees it.
class Shot {
public:
    Shot(Display* d, int x, int y, int width, int height) : width_(width), height_(height) {
        XSync(d, False);
        XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
        if (!image) return;
        pixels_.resize(static_cast<size_t>(width) * height);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                unsigned long p = XGetPixel(image, i, j);
                pixels_[static_cast<size_t>(j) * width + i] = {static_cast<int>((p >> 16) & 255),
                                                               static_cast<int>((p >> 8) & 255),
                                                               static_cast<int>(p & 255)};
            }
        XDestroyImage(image);
    }
    bool ok() const { return !pixels_.empty(); }
    Rgb at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // How many pixels of the rectangle satisfy pred.
    template <class Pred>
    int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x)
                if (pred(at(x, y))) ++n;
        return n;
    }
    bool operator==(const Shot& o) const {
        if (pixels_.size() != o.pixels_.size()) return false;
        for (size_t i = 0; i < pixels_.size(); ++i)
            if (pixels_[i].r != o.pixels_[i].r || pixels_[i].g != o.pixels_[i].g || pixels_[i].b != o.pixels_[i].b)
                return false;
        return true;
    }

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

inline bool IsBlack(Rgb p) { return p.r < 16 && p.g < 16 && p.b < 16; }
inline bool IsWhite(Rgb p) { return p.r > 230 && p.g > 230 && p.b > 230; }
inline bool IsRed(Rgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }

// Milliseconds since a moment.
inline long MsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace hosttest
