// Shared by the form toolkit's tests: the private X server and the second
// client of the layer's own fixture (and the host tests' helpers for another
// client), screenshots read by that second client,
// a log of the events the test forms raise, and the program itself started
// again as a child for behaviour that ends the process.
#pragma once

// GoogleTest and forms.h before any X11 header: X.h makes None a macro.
#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/picture.h"

namespace toolkittest {
inline constexpr platform::BorderStyle kNoBorder = platform::BorderStyle::None;
}

#include "tests/x11/host_x11.h"
#include "tests/x11/platform_fixture.h"

#include <X11/Xatom.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace toolkittest {

using namespace platform;
using platformtest::Other;
using platformtest::PumpUntil;
using platformtest::Server;

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

inline bool Logged(const std::string& entry) {
    for (const std::string& e : Log())
        if (e == entry) return true;
    return false;
}

inline int CountLogged(const std::string& entry) {
    int n = 0;
    for (const std::string& e : Log()) n += e == entry;
    return n;
}

inline void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) x11::PumpOne(5);
}

// A colour read back from the screen.
struct Rgb8 {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
    bool Near(const Rgb8& o, int tolerance = 12) const {
        return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
    }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb8& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// What the second client sees of a part of the screen.
class Shot {
public:
    Shot(int x, int y, int w, int h) : x_(x), y_(y) {
        XSync(x11::Dpy(), False);
        ::Display* d = Other();
        image_ = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                           ZPixmap);
    }
    ~Shot() {
        if (image_) XDestroyImage(image_);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    // Screen coordinates.
    Rgb8 At(int x, int y) const {
        unsigned long p = XGetPixel(image_, x - x_, y - y_);
        return Rgb8{static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
    }
    // Pixels in the rectangle that differ from the background by more than the tolerance.
    int CountNot(const Rgb8& background, int x, int y, int w, int h, int tolerance = 40) const {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) n += !At(i, j).Near(background, tolerance);
        return n;
    }

private:
    int x_, y_;
    XImage* image_ = nullptr;
};

template <class Out>
Out PropertyOf(::Display* d, Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Out out;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 65536, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data) {
        if constexpr (std::is_same_v<Out, std::string>) {
            if (format == 8) out.assign(reinterpret_cast<char*>(data), count);
        } else {
            if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        }
        XFree(data);
    }
    return out;
}

// Where a window of ours lies on the screen, and its size, as the second client sees it.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
inline std::optional<Geometry> GeometryOf(HWND hWnd) {
    ::Display* d = Other();
    XSync(x11::Dpy(), False);
    XWindowAttributes a{};
    auto oldHandler = XSetErrorHandler(hosttest::IgnoreXErrors);
    Status ok = XGetWindowAttributes(d, static_cast<Window>(hWnd), &a);
    XSync(d, False);
    XSetErrorHandler(oldHandler);
    if (!ok) return std::nullopt;
    ::Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(d, static_cast<Window>(hWnd), DefaultRootWindow(d), 0, 0, &rx, &ry, &child);
    return Geometry{rx, ry, a.width, a.height, a.map_state == IsViewable};
}

// A property as a client reads it: the bytes of an 8-bit one, the items of a
// 32-bit one. These use only the connection given, so that a thread of the
// test may call them while the program's own connection is busy.
inline std::string TextPropertyOf(::Display* d, Window w, const char* name, const char* type) {
    return PropertyOf<std::string>(d, w, name, XInternAtom(d, type, False));
}
inline std::vector<long> LongPropertyOf(::Display* d, Window w, const char* name, Atom type) {
    return PropertyOf<std::vector<long>>(d, w, name, type);
}

// The same, after the program's requests so far have reached the server.
inline std::string TextProperty(HWND hWnd, const char* name, const char* type) {
    XSync(x11::Dpy(), False);
    return TextPropertyOf(Other(), static_cast<Window>(hWnd), name, type);
}
inline std::vector<long> LongProperty(Window w, const char* name, Atom type) {
    XSync(x11::Dpy(), False);
    return LongPropertyOf(Other(), w, name, type);
}

inline bool HasAtom(const std::vector<long>& atoms, const char* name) {
    Atom a = XInternAtom(Other(), name, False);
    for (long x : atoms)
        if (static_cast<Atom>(x) == a) return true;
    return false;
}

// Sends WM_DELETE_WINDOW to a window, as a window manager or a host does.
inline void SendDelete(Window w) { hosttest::SendDeleteWindow(Other(), w); }

// The windows whose WM_CLASS has this instance name, among the root's
// children and, under a window manager, their children (the frames' clients).
inline std::vector<Window> TopLevelsOfClass(const char* instance) {
    ::Display* d = Other();
    std::vector<Window> found;
    auto oldHandler = XSetErrorHandler(hosttest::IgnoreXErrors);
    auto check = [&](Window w) {
        XClassHint hint{};
        if (!XGetClassHint(d, w, &hint)) return false;
        bool match = hint.res_name && std::string(hint.res_name) == instance;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        if (match) found.push_back(w);
        return match;
    };
    for (Window top : hosttest::Children(d, DefaultRootWindow(d)))
        if (!check(top))
            for (Window inner : hosttest::Children(d, top)) check(inner);
    XSync(d, False);
    XSetErrorHandler(oldHandler);
    return found;
}

// This test program again, as a child that runs one scenario (see
// ChildScenario in the test file) on the given server and ends.
inline std::vector<std::string> SelfArgs() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return {std::string(path, n > 0 ? static_cast<size_t>(n) : 0)};
}
inline std::map<std::string, std::string> ChildEnv(const std::string& scenario, bool display = true) {
    std::map<std::string, std::string> env{{"VELMORA_TOOLKIT_CHILD", scenario}};
    env["DISPLAY"] = display ? Server().display() : "";
    return env;
}

}  // namespace toolkittest
