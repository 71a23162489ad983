// What the toolkit tells the window manager about its top-level windows
// (ICCCM and EWMH properties), and how it finds out what the manager did.
// Everything here also works with no window manager at all: properties are
// simply set, and requests that only a manager would answer are skipped.
#include "platform/forms_internal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "platform/picture.h"

namespace platform::toolkit {

using x11::AtomOf;

namespace {
// Reads a property of 32-bit items (longs in Xlib); empty when absent.
std::vector<long> LongProperty(::Window window, Atom property, Atom type) {
    std::vector<long> out;
    Atom actualType;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    x11::ErrorTrap trap;
    if (XGetWindowProperty(x11::Dpy(), window, property, 0, 1024, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (format == 32 && actualType == type) {
            const long* items = reinterpret_cast<const long*>(data);
            out.assign(items, items + count);
        }
        XFree(data);
    }
    if (trap.Failed()) out.clear();
    return out;
}

}  // namespace

void SetUtf8Property(::Window window, const char* property, const std::string& value) {
    XChangeProperty(x11::Dpy(), window, AtomOf(property), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

void SetMotifHints(::Window window, long functions, long decorations) {
    // flags (functions and decorations given), functions, decorations, input mode, status
    long hints[5] = {functions < 0 ? 2 : 1 | 2, functions < 0 ? 0 : functions, decorations, 0, 0};
    XChangeProperty(x11::Dpy(), window, AtomOf("_MOTIF_WM_HINTS"), AtomOf("_MOTIF_WM_HINTS"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
}

void SetIcon(::Window window, const Picture& icon) {
    static std::map<const Picture*, std::vector<long>> cache;
    auto it = cache.find(&icon);
    if (it == cache.end()) {
        std::vector<long> data;
        IconImage image;
        if (DecodeIcon(icon.Bytes(), &image) && image.width > 0 && image.height > 0 &&
            image.rgba.size() >= static_cast<size_t>(image.width) * image.height * 4) {
            // width, height, then one ARGB value per pixel, rows top-down.
            data.reserve(2 + static_cast<size_t>(image.width) * image.height);
            data.push_back(image.width);
            data.push_back(image.height);
            const uint8_t* p = image.rgba.data();
            for (int i = 0; i < image.width * image.height; ++i, p += 4)
                data.push_back(static_cast<long>((static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) |
                                                 (p[1] << 8) | p[2]));
        }
        it = cache.emplace(&icon, std::move(data)).first;
    }
    if (it->second.empty()) return;
    XChangeProperty(x11::Dpy(), window, AtomOf("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->second.data()), static_cast<int>(it->second.size()));
}

bool WaitViewable(::Window window, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        XWindowAttributes a{};
        {
            x11::ErrorTrap trap;
            if (!XGetWindowAttributes(x11::Dpy(), window, &a) || trap.Failed()) return false;
        }
        if (a.map_state == IsViewable) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RequestActive(::Window window) {
    if (!x11::WindowManagerRunning()) return;
    x11::RequestActivation(window);
    XFlush(x11::Dpy());
}

Form::Impl* FocusedForm() {
    // The top-level holding the keyboard, whether the focus lies on a control
    // of the form or on a window manager's frame around it.
    return FormOf(GetActiveWindow());
}

bool FrameExtentsBeforeMapping(::Window window, int* left, int* right, int* top, int* bottom) {
    *left = *right = *top = *bottom = 0;
    if (!x11::WindowManagerRunning()) return false;
    auto supported = LongProperty(x11::Root(), AtomOf("_NET_SUPPORTED"), XA_ATOM);
    long request = static_cast<long>(AtomOf("_NET_REQUEST_FRAME_EXTENTS"));
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = AtomOf("_NET_REQUEST_FRAME_EXTENTS");
    e.xclient.format = 32;
    XSendEvent(x11::Dpy(), x11::Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // The manager answers by setting the property; a slow one is not waited for long.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (true) {
        auto extents = LongProperty(window, AtomOf("_NET_FRAME_EXTENTS"), XA_CARDINAL);
        if (extents.size() >= 4) {
            *left = static_cast<int>(extents[0]);
            *right = static_cast<int>(extents[1]);
            *top = static_cast<int>(extents[2]);
            *bottom = static_cast<int>(extents[3]);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void FrameExtents(::Window window, int* left, int* right, int* top, int* bottom) {
    *left = *right = *top = *bottom = 0;
    auto e = LongProperty(window, AtomOf("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (e.size() >= 4) {
        *left = static_cast<int>(e[0]);
        *right = static_cast<int>(e[1]);
        *top = static_cast<int>(e[2]);
        *bottom = static_cast<int>(e[3]);
    }
}

}  // namespace platform::toolkit
