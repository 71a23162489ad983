// The window table: our windows, their procedures and the keyboard focus
// among them. Every message to a window of ours goes through Deliver, which
// calls the window's current procedure.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <limits.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

std::map<HWND, WindowEntry> windows;

// Procedure tokens: a code address does not fit in 32 bits here, so each
// procedure gets a number of its own, handed out once and never reused.
std::vector<WNDPROC> procedures;
constexpr LONG kFirstToken = 0x00401000;
constexpr LONG kTokenStep = 0x10;

WNDPROC ProcedureOf(LONG token) {
    if (token < kFirstToken || (token - kFirstToken) % kTokenStep != 0) return nullptr;
    size_t index = static_cast<size_t>((token - kFirstToken) / kTokenStep);
    return index < procedures.size() ? procedures[index] : nullptr;
}

HWND focus = 0;
HWND inputFocusGivenTo = 0;  // our top-level that SetFocus last gave the X input focus

constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | FocusChangeMask;

// Set on every window of ours, children too: a host closes the card it
// embedded by sending WM_DELETE_WINDOW to it, and may look here first.
void SetProtocols(Window w) {
    Atom protocols[] = {AtomOf("WM_DELETE_WINDOW"), AtomOf("_NET_WM_PING")};
    XSetWMProtocols(Dpy(), w, protocols, 2);
}

void SetClientProperties(Window w) {
    XClassHint hint;
    char name[] = "velmora", className[] = "Velmora";
    hint.res_name = name;
    hint.res_class = className;
    XSetClassHint(Dpy(), w, &hint);
    long pid = static_cast<long>(getpid());
    XChangeProperty(Dpy(), w, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = "";
    if (gethostname(host, sizeof host - 1) == 0) {
        XChangeProperty(Dpy(), w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }
}

// Our windows below `top` by the parents we know, parents before children.
void CollectSubtree(HWND top, std::vector<HWND>* out) {
    out->push_back(top);
    for (auto& [hWnd, entry] : windows)
        if (entry.parent == top && hWnd != top) CollectSubtree(hWnd, out);
}

}  // namespace

WindowEntry* Entry(HWND hWnd) {
    auto found = windows.find(hWnd);
    return found == windows.end() ? nullptr : &found->second;
}

bool IsOurs(HWND hWnd) { return Entry(hWnd) != nullptr; }

std::vector<HWND> OurWindows() {
    std::vector<HWND> list;
    for (auto& [hWnd, entry] : windows) list.push_back(hWnd);
    return list;
}

LRESULT Deliver(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowEntry* entry = Entry(hWnd);
    if (!entry) return 0;
    WNDPROC procedure = ProcedureOf(entry->procedure);
    return procedure ? procedure(hWnd, message, wParam, lParam) : 0;
}

HWND TopLevelOf(HWND hWnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowEntry* entry = Entry(hWnd);
        if (!entry) return 0;
        if (entry->topLevel) return hWnd;
        hWnd = entry->parent;
    }
    return 0;
}

HWND ParentOf(HWND hWnd) {
    WindowEntry* entry = Entry(hWnd);
    return entry ? entry->parent : 0;
}

HWND CreateWindowX(HWND parent, int x, int y, int width, int height, WNDPROC firstProcedure) {
    ::Display* d = Dpy();
    XSetWindowAttributes attributes{};
    attributes.colormap = WindowColormap();
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = kEventMask;
    unsigned long mask = CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask;
    width = width < 1 ? 1 : width;  // X has no empty windows
    height = height < 1 ? 1 : height;
    const XVisualInfo& visual = WindowVisual();
    if (!parent) MakeStampWindow();
    Window w;
    {
        // The parent may be another client's window that is already gone.
        ErrorTrap trap;
        w = XCreateWindow(d, parent ? static_cast<Window>(parent) : Root(), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, visual.depth, InputOutput, visual.visual, mask,
                          &attributes);
        if (trap.Failed()) return 0;
    }
    HWND hWnd = static_cast<HWND>(w);
    SetProtocols(w);
    if (!parent) SetClientProperties(w);
    WindowEntry entry;
    entry.procedure = AddressOf(firstProcedure);
    entry.parent = parent;
    entry.topLevel = parent == 0;
    entry.width = width;
    entry.height = height;
    windows[hWnd] = entry;
    ApplyPointer(hWnd);
    return hWnd;
}

void SetBackground(HWND hWnd, unsigned long pixel) {
    XSetWindowBackground(Dpy(), static_cast<Window>(hWnd), pixel);
}

void Forget(HWND hWnd) {
    windows.erase(hWnd);
    KillTimersOf(hWnd);
    ClearFocusIf(hWnd);
    ForgetPixelFormat(hWnd);
    if (inputFocusGivenTo == hWnd) inputFocusGivenTo = 0;
}

void DestroyWindowX(HWND hWnd) {
    WindowEntry* entry = Entry(hWnd);
    if (!entry || entry->destroying) return;
    std::vector<HWND> subtree;
    CollectSubtree(hWnd, &subtree);
    for (HWND w : subtree) Entry(w)->destroying = true;
    for (HWND w : subtree) Deliver(w, WM_DESTROY, 0, 0);
    {
        // Gone already when its foreign parent went first.
        ErrorTrap trap;
        XDestroyWindow(Dpy(), static_cast<Window>(hWnd));
    }
    for (HWND w : subtree) Forget(w);
}

HWND FocusWindow() { return focus; }

void ClearFocusIf(HWND hWnd) {
    if (focus == hWnd) focus = 0;
}

void ForgetInputFocusGiven(HWND topLevel) {
    if (inputFocusGivenTo == topLevel) inputFocusGivenTo = 0;
}

void SetWindowTitle(HWND hWnd, std::string_view utf8) {
    std::string text(utf8);
    ::Display* d = Dpy();
    Window w = static_cast<Window>(hWnd);
    ErrorTrap trap;
    XChangeProperty(d, w, AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    char* list[] = {text.data()};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(d, w, &property);
        XFree(property.value);
    }
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

LONG AddressOf(WNDPROC procedure) {
    if (!procedure) return 0;
    for (size_t i = 0; i < procedures.size(); ++i)
        if (procedures[i] == procedure) return kFirstToken + static_cast<LONG>(i) * kTokenStep;
    procedures.push_back(procedure);
    return kFirstToken + static_cast<LONG>(procedures.size() - 1) * kTokenStep;
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    WindowEntry* entry = Entry(hWnd);
    if (!entry || nIndex != GWL_WNDPROC || !ProcedureOf(dwNewLong)) return 0;
    LONG replaced = entry->procedure;
    entry->procedure = dwNewLong;
    return replaced;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    WindowEntry* entry = Entry(hWnd);
    return entry && nIndex == GWL_WNDPROC ? entry->procedure : 0;
}

LRESULT CallWindowProcA(LONG lpPrevWndFunc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = ProcedureOf(lpPrevWndFunc);
    return procedure ? procedure(hWnd, uMsg, wParam, lParam) : 0;
}

LRESULT SendMessageA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) { return Deliver(hWnd, uMsg, wParam, lParam); }

HWND GetFocus() { return x11::focus; }

HWND SetFocus(HWND hWnd) {
    HWND& focus = x11::focus;
    HWND& inputFocusGivenTo = x11::inputFocusGivenTo;
    HWND previous = focus;
    if (hWnd != 0 && !IsOurs(hWnd)) return 0;
    if (hWnd != previous) {
        focus = hWnd;
        if (previous) Deliver(previous, WM_KILLFOCUS, hWnd, 0);
        if (hWnd) Deliver(hWnd, WM_SETFOCUS, previous, 0);
    }
    // The X input focus goes to the top-level window once, when it can take
    // it (mapped); asking again on every call would take the keyboard back
    // from a window the user has chosen since.
    HWND top = TopLevelOf(focus);
    if (top && top != inputFocusGivenTo) {
        ErrorTrap trap;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(Dpy(), static_cast<Window>(top), &attributes) &&
            attributes.map_state == IsViewable) {
            XSetInputFocus(Dpy(), static_cast<Window>(top), RevertToParent, ActivationTime());
            if (!trap.Failed()) inputFocusGivenTo = top;
        }
    }
    return previous;
}

}  // namespace platform
