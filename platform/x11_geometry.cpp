// Window services that may name any window on the display, ours or another
// client's: whether it exists, its size, its parent, its place and stacking.
// Each runs under an error trap; a window that is not there is "no window".
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

constexpr HWND kNoTopMost = -2, kTop = 0, kBottom = 1;

bool Attributes(HWND hWnd, XWindowAttributes* attributes) {
    if (hWnd <= 0 || !HaveDisplay()) return false;
    ErrorTrap trap;
    return XGetWindowAttributes(Dpy(), static_cast<Window>(hWnd), attributes) != 0 && !trap.Failed();
}

std::vector<Atom> NetWmState(Window w) {
    std::vector<Atom> atoms;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Dpy(), w, AtomOf("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        auto* list = reinterpret_cast<unsigned long*>(data);
        atoms.assign(list, list + count);
    }
    if (data) XFree(data);
    return atoms;
}

bool HasNetWmState(Window w, const char* state) {
    std::vector<Atom> atoms = NetWmState(w);
    return std::find(atoms.begin(), atoms.end(), AtomOf(state)) != atoms.end();
}

void SendToRoot(Window w, Atom type, long l0, long l1, long l2, long l3) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    XSendEvent(Dpy(), Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

bool NoteRootSize(const XConfigureEvent& event) {
    ::Display* d = Dpy();
    // Another client's word (a sent event) is not the server's.
    if (event.send_event || event.window != Root() || event.width <= 0 || event.height <= 0) return false;
    if (event.width == DisplayWidth(d, Screen()) && event.height == DisplayHeight(d, Screen())) return false;
    // Xlib learns of a new screen size only through this call.
    XEvent copy{};
    copy.xconfigure = event;
    XRRUpdateConfiguration(&copy);
    return true;
}

void FollowRootSize() {
    static bool following = false;
    if (following) return;
    following = true;
    ::Display* d = Dpy();
    XSelectInput(d, Root(), StructureNotifyMask);
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(d, Root(), &root, &x, &y, &width, &height, &border, &depth)) return;
    XConfigureEvent now{};
    now.type = ConfigureNotify;
    now.display = d;
    now.event = now.window = Root();
    now.width = static_cast<int>(width);
    now.height = static_cast<int>(height);
    NoteRootSize(now);
}

void RequestActivation(Window w) {
    constexpr long kFromApplication = 1;
    SendToRoot(w, AtomOf("_NET_ACTIVE_WINDOW"), kFromApplication, static_cast<long>(ActivationTime()), 0, 0);
}

void SetNetWmState(HWND hWnd, const char* state, bool on) {
    XWindowAttributes attributes;
    if (!Attributes(hWnd, &attributes)) return;
    Window w = static_cast<Window>(hWnd);
    Atom atom = AtomOf(state);
    ErrorTrap trap;
    if (attributes.map_state != IsUnmapped && WindowManagerRunning()) {
        constexpr long kRemove = 0, kAdd = 1, kFromApplication = 1;
        SendToRoot(w, AtomOf("_NET_WM_STATE"), on ? kAdd : kRemove, static_cast<long>(atom), 0, kFromApplication);
        return;
    }
    std::vector<Atom> atoms = NetWmState(w);
    std::erase(atoms, atom);
    if (on) atoms.push_back(atom);
    std::vector<long> values(atoms.begin(), atoms.end());
    XChangeProperty(Dpy(), w, AtomOf("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

BOOL IsWindow(HWND hWnd) {
    XWindowAttributes attributes;
    return Attributes(hWnd, &attributes) ? 1 : 0;
}

BOOL GetClientRect(HWND hWnd, RECT* rect) {
    XWindowAttributes attributes;
    if (!rect || !Attributes(hWnd, &attributes)) return 0;
    *rect = RECT{0, 0, attributes.width, attributes.height};
    return 1;
}

HWND SetParent(HWND hWndChild, HWND hWndNewParent) {
    XWindowAttributes child, parent;
    if (hWndNewParent < 0 || !Attributes(hWndChild, &child)) return 0;
    Window target = hWndNewParent ? static_cast<Window>(hWndNewParent) : Root();
    if (hWndNewParent && !Attributes(hWndNewParent, &parent)) return 0;
    ::Display* d = Dpy();
    Window w = static_cast<Window>(hWndChild);
    ErrorTrap trap;
    Window root = 0, oldParent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &oldParent, &children, &count)) return 0;
    if (children) XFree(children);
    // The child keeps its place relative to its parent's inside.
    XReparentWindow(d, w, target, child.x, child.y);
    if (trap.Failed()) return 0;
    HWND previous = static_cast<HWND>(oldParent);
    if (WindowEntry* entry = Entry(hWndChild)) {
        // A window manager's frame is not the parent the program knows.
        previous = entry->topLevel ? static_cast<HWND>(Root()) : entry->parent;
        entry->topLevel = target == Root();
        entry->parent = entry->topLevel ? 0 : static_cast<HWND>(target);
    }
    return previous;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    XWindowAttributes attributes;
    if (!Attributes(hWnd, &attributes)) return 0;
    ::Display* d = Dpy();
    Window w = static_cast<Window>(hWnd);
    WindowEntry* entry = Entry(hWnd);
    bool topLevel = entry && entry->topLevel;  // another client's window is never activated or withdrawn here
    ErrorTrap trap;
    XWindowChanges changes{};
    unsigned mask = 0;
    if (!(uFlags & SWP_NOMOVE)) {
        changes.x = X;
        changes.y = Y;
        mask |= CWX | CWY;
    }
    if (!(uFlags & SWP_NOSIZE)) {
        changes.width = std::max(cx, 1);
        changes.height = std::max(cy, 1);
        mask |= CWWidth | CWHeight;
    }
    if (!(uFlags & SWP_NOZORDER)) {
        // A full-screen window that a manager shows already lies over every
        // other window and panel while it is active; asking for ABOVE then
        // would move it into the layer of ordinary topmost windows, which some
        // managers (icewm) keep under their task bar. The raise below is all
        // it needs.
        bool keepFullScreen = hWndInsertAfter == HWND_TOPMOST && attributes.map_state != IsUnmapped &&
                              WindowManagerRunning() && HasNetWmState(w, "_NET_WM_STATE_FULLSCREEN");
        if ((hWndInsertAfter == HWND_TOPMOST && !keepFullScreen) || hWndInsertAfter == kNoTopMost)
            SetNetWmState(hWnd, "_NET_WM_STATE_ABOVE", hWndInsertAfter == HWND_TOPMOST);
        if (hWndInsertAfter == HWND_TOPMOST || hWndInsertAfter == kTop) {
            changes.stack_mode = Above;
            mask |= CWStackMode;
        } else if (hWndInsertAfter == kBottom) {
            changes.stack_mode = Below;
            mask |= CWStackMode;
        } else if (hWndInsertAfter > kBottom) {
            changes.sibling = static_cast<Window>(hWndInsertAfter);
            changes.stack_mode = Below;
            mask |= CWSibling | CWStackMode;
        }
    }
    if (mask) XConfigureWindow(d, w, mask, &changes);
    if (uFlags & SWP_SHOWWINDOW) XMapWindow(d, w);
    if (uFlags & SWP_HIDEWINDOW) {
        if (topLevel)
            XWithdrawWindow(d, w, Screen());
        else
            XUnmapWindow(d, w);
    }
    if (!(uFlags & SWP_NOACTIVATE) && topLevel && !(uFlags & SWP_HIDEWINDOW) &&
        ((uFlags & SWP_SHOWWINDOW) || attributes.map_state == IsViewable)) {
        if (WindowManagerRunning())
            RequestActivation(w);
        else
            XSetInputFocus(d, w, RevertToParent, ActivationTime());
    }
    bool failed = trap.Failed();
    // Windows reports a new size at once; the ConfigureNotify that follows
    // then finds the size known and stays quiet.
    entry = Entry(hWnd);
    if (!failed && entry && entry->topLevel && (mask & CWWidth) &&
        (entry->width != changes.width || entry->height != changes.height)) {
        entry->width = changes.width;
        entry->height = changes.height;
        Deliver(hWnd, WM_SIZE, 0, PackPoint(changes.width, changes.height));
    }
    return failed ? 0 : 1;
}

HWND GetDesktopWindow() { return static_cast<HWND>(x11::Root()); }

// Not only the windows in the table: the layer makes helper windows that are
// not in it (the one the server's clock is read through, the password
// dialog's). Every id the server lets this connection make lies in one range,
// told at the connection's set-up: a base, with the bits of a mask free.
bool IsOwnWindow(HWND hWnd) {
    ::Display* d = DisplayIfOpen();
    if (hWnd <= 0 || !d) return false;
    const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(d));
    auto id = static_cast<uint32_t>(hWnd);
    return setup && (id & ~setup->resource_id_mask) == setup->resource_id_base;
}

}  // namespace platform
