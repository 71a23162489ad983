// Looking windows up on the whole display: a top-level window by its title,
// and which of our top-level windows holds the keyboard.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <vector>

#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

std::vector<Window> Children(Window w) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> list;
    if (XQueryTree(Dpy(), w, &root, &parent, &children, &count) && children) list.assign(children, children + count);
    if (children) XFree(children);
    return list;
}

Window Parent(Window w) {
    Window root, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Dpy(), w, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent;
}

bool HasWmState(Window w) {
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(Dpy(), w, AtomOf("WM_STATE"), 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    if (data) XFree(data);
    return type != None;
}

// The client window of a child of the root: itself when it has WM_STATE or
// when nothing below it has (no window manager, or a window it does not
// manage), else the managed window one or two levels down in the frame.
Window ClientOf(Window topLevel) {
    if (HasWmState(topLevel)) return topLevel;
    std::vector<Window> level = Children(topLevel);
    for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            if (HasWmState(w)) return w;
            if (depth == 0)
                for (Window c : Children(w)) next.push_back(c);
        }
        level.swap(next);
    }
    return topLevel;
}

// Our top-level window that lies inside `frame` (a window of another client,
// never the root), walking up from each of ours; 0 when none does.
HWND OurTopLevelInside(Window frame) {
    if (frame == None || frame == PointerRoot || frame == Root()) return 0;
    for (HWND hWnd : OurWindows()) {
        WindowEntry* entry = Entry(hWnd);
        if (!entry || !entry->topLevel) continue;
        for (Window w = Parent(static_cast<Window>(hWnd)); w && w != Root(); w = Parent(w))
            if (w == frame) return hWnd;
    }
    return 0;
}

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::optional<std::string> TitleOf(Window w) {
    ::Display* d = Dpy();
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(d, w, AtomOf("_NET_WM_NAME"), 0, 1024, False, AtomOf("UTF8_STRING"), &type,
                                    &format, &count, &after, &data);
    if (status != Success) return std::nullopt;
    if (data && type == AtomOf("UTF8_STRING") && format == 8) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    if (data) XFree(data);
    XTextProperty property{};
    if (!XGetWMName(d, w, &property) || !property.value) return std::string();
    std::string title;
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(d, &property, &list, &n) >= Success && list) {
        if (n > 0 && list[0]) title = list[0];
        XFreeStringList(list);
    } else {
        title.assign(reinterpret_cast<char*>(property.value), property.nitems);
    }
    XFree(property.value);
    return title;
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

// Every client's top-level windows, mapped or not, from the top of the
// stacking order down; child windows never match.
HWND FindWindowA(const char* lpClassName, const char* lpWindowName) {
    if (lpClassName || !HaveDisplay()) return 0;  // windows here have no classes to match
    ErrorTrap trap;  // any of them may go away while we look
    std::vector<Window> topLevels = Children(Root());
    for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it) {
        Window client = ClientOf(*it);
        std::optional<std::string> title = TitleOf(client);
        if (!title) continue;
        if (!lpWindowName || SameIgnoringAsciiCase(*title, lpWindowName)) return static_cast<HWND>(client);
    }
    return 0;
}

HWND GetActiveWindow() {
    ::Display* d = DisplayIfOpen();
    if (!d) return 0;
    Window focus = None;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None) return 0;
    // The common answer, asked on every tick of the viewer's timer, without
    // a second round trip.
    if (WindowEntry* entry = Entry(static_cast<HWND>(focus)); entry && entry->topLevel) return static_cast<HWND>(focus);
    ErrorTrap trap;
    if (focus == PointerRoot) {
        // The keyboard follows the pointer: the window under it, looked for
        // from the root down through frames.
        Window w = Root();
        for (int depth = 0; depth < 8 && w; ++depth) {
            WindowEntry* entry = Entry(static_cast<HWND>(w));
            if (entry && entry->topLevel) return static_cast<HWND>(w);
            Window root, child = None;
            int rx, ry, x, y;
            unsigned mask;
            if (!XQueryPointer(d, w, &root, &child, &rx, &ry, &x, &y, &mask)) break;
            w = child;
        }
        return 0;
    }
    for (Window w = focus; w && w != Root(); w = Parent(w)) {
        WindowEntry* entry = Entry(static_cast<HWND>(w));
        if (entry && entry->topLevel) return static_cast<HWND>(w);
    }
    // Some window managers give the focus to the frame they put around a
    // window: the keyboard then reaches our window inside it all the same.
    return OurTopLevelInside(focus);
}

}  // namespace platform
