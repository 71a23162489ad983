// The event loop: posted messages, X events turned into messages, and window
// timers, one at a time, on the program's one thread. It waits in poll() on
// the X connection with the deadline of the next timer; nothing sleeps.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <vector>

#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

struct Posted {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::deque<Posted> posted;

// A window timer holds at most one tick: when it comes due it waits, as one
// tick, until the loop has nothing else to do; the next one is due a full
// interval after that tick is handed out, so ticks a slow handler missed are
// never made up.
struct Timer {
    HWND hWnd;
    UINT id;
    int64_t intervalUs;
    int64_t dueUs;
};
std::vector<Timer> timers;
constexpr UINT kShortestIntervalMs = 10;

// Microseconds: whole milliseconds would let a 10 ms interval come out a
// fraction of a millisecond short.
int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::bitset<256> keysDown;  // by keycode: a press of a key already down is a repeat

WPARAM MkState(unsigned state) {
    WPARAM mk = 0;
    if (state & Button1Mask) mk |= MK_LBUTTON;
    if (state & Button2Mask) mk |= MK_MBUTTON;
    if (state & Button3Mask) mk |= MK_RBUTTON;
    if (state & ShiftMask) mk |= MK_SHIFT;
    if (state & ControlMask) mk |= MK_CONTROL;
    return mk;
}

WPARAM MkOfButton(unsigned button) {
    switch (button) {
        case Button1: return MK_LBUTTON;
        case Button2: return MK_MBUTTON;
        case Button3: return MK_RBUTTON;
        default: return 0;
    }
}

// Keys and the wheel go to the focus window of ours when it lies in the
// top-level window the event came to; otherwise (another form of ours, such
// as a message box, holds the keyboard) to the window the event came to.
HWND InputTarget(HWND eventWindow) {
    HWND focus = FocusWindow();
    HWND top = TopLevelOf(focus);
    return focus && top && top == TopLevelOf(eventWindow) ? focus : eventWindow;
}

void Button(const XButtonEvent& event) {
    HWND hWnd = static_cast<HWND>(event.window);
    if (!IsOurs(hWnd)) return;
    if (event.button == Button4 || event.button == Button5) {
        if (event.type != ButtonPress) return;
        int delta = event.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        uint32_t word = (static_cast<uint32_t>(delta) << 16) | (static_cast<uint32_t>(MkState(event.state)) & 0xFFFFu);
        Deliver(InputTarget(hWnd), WM_MOUSEWHEEL, static_cast<WPARAM>(word), PackPoint(event.x_root, event.y_root));
        return;
    }
    static const UINT down[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
    static const UINT up[] = {WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP};
    if (event.button < Button1 || event.button > Button3) return;
    // X reports the state before the event, Windows the state after it.
    WPARAM mk = MkState(event.state);
    bool press = event.type == ButtonPress;
    mk = press ? (mk | MkOfButton(event.button)) : (mk & ~MkOfButton(event.button));
    Deliver(hWnd, (press ? down : up)[event.button - Button1], mk, PackPoint(event.x, event.y));
}

void Key(XKeyEvent& event) {
    HWND hWnd = static_cast<HWND>(event.window);
    if (!IsOurs(hWnd)) return;
    KeySym keysym = XLookupKeysym(&event, 0);
    if (IsKeypadKey(keysym)) {
        // Num Lock decides between keypad digits and keypad arrows.
        char text[8];
        KeySym shifted = NoSymbol;
        XLookupString(&event, text, sizeof text, &shifted, nullptr);
        if (shifted != NoSymbol) keysym = shifted;
    }
    int vk = VirtualKeyOf(keysym);
    bool press = event.type == KeyPress;
    unsigned code = event.keycode & 0xFFu;
    bool repeat = press && keysDown.test(code);
    keysDown.set(code, press);

    constexpr int kF10 = 0x79, kMenu = 0x12;
    bool alt = event.state & Mod1Mask;
    bool control = event.state & ControlMask;
    bool system = vk == kF10 || vk == kMenu || (alt && !control);
    // lParam as Windows packs it: repeat count 1, scan code, extended key,
    // Alt held, previous key state, transition.
    uint32_t scan = (code - 8) & 0xFFu;
    uint32_t l = 1u | (scan << 16);
    if (code >= 104 && code <= 119) l |= 1u << 24;  // the keys right of the main block
    if (alt) l |= 1u << 29;
    if (repeat || !press) l |= 1u << 30;
    if (!press) l |= 1u << 31;
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Deliver(InputTarget(hWnd), message, vk, static_cast<LPARAM>(l));
}

// Focus changes that move the keyboard into or out of the top-level window;
// moves among its own children, pointer-root focus and grabs are not.
void Focus(const XFocusChangeEvent& event) {
    HWND hWnd = static_cast<HWND>(event.window);
    WindowEntry* entry = Entry(hWnd);
    if (!entry || !entry->topLevel) return;
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
    if (event.detail == NotifyInferior || event.detail == NotifyPointer || event.detail == NotifyPointerRoot ||
        event.detail == NotifyDetailNone)
        return;
    bool active = event.type == FocusIn;
    if (entry->active == active) return;
    entry->active = active;
    Deliver(hWnd, WM_ACTIVATE, active ? 1 : 0, 0);
}

void Protocol(XClientMessageEvent& event) {
    if (event.message_type != AtomOf("WM_PROTOCOLS") || event.format != 32) return;
    Atom protocol = static_cast<Atom>(event.data.l[0]);
    HWND hWnd = static_cast<HWND>(event.window);
    if (protocol == AtomOf("WM_DELETE_WINDOW")) {
        Deliver(hWnd, WM_CLOSE, 0, 0);
    } else if (protocol == AtomOf("_NET_WM_PING") && IsOurs(hWnd)) {
        event.window = Root();
        XSendEvent(Dpy(), Root(), False, SubstructureNotifyMask | SubstructureRedirectMask,
                   reinterpret_cast<XEvent*>(&event));
    }
}

void Configure(const XConfigureEvent& event) {
    HWND hWnd = static_cast<HWND>(event.window);
    WindowEntry* entry = Entry(hWnd);
    if (!entry || !entry->topLevel || event.window != event.event) return;
    if (entry->width == event.width && entry->height == event.height) return;
    entry->width = event.width;
    entry->height = event.height;
    Deliver(hWnd, WM_SIZE, 0, PackPoint(event.width, event.height));
}

// The screen took a new size (RandR): every top-level window of ours hears
// of it, as a window system tells them of a new display mode.
void ScreenResized(const XConfigureEvent& event) {
    if (!NoteRootSize(event)) return;
    WPARAM depth = DefaultDepth(Dpy(), Screen());
    LPARAM size = PackPoint(event.width, event.height);
    for (HWND hWnd : OurWindows()) {
        WindowEntry* entry = Entry(hWnd);
        if (entry && entry->topLevel && !entry->destroying) Deliver(hWnd, WM_DISPLAYCHANGE, depth, size);
    }
}

// A window of ours destroyed from outside, with the foreign window it lived in.
void Destroyed(const XDestroyWindowEvent& event) {
    HWND hWnd = static_cast<HWND>(event.window);
    WindowEntry* entry = Entry(hWnd);
    if (!entry || entry->destroying || event.window != event.event) return;
    entry->destroying = true;
    Deliver(hWnd, WM_DESTROY, 0, 0);
    Forget(hWnd);
}

// Pointer motion comes as one message for all the moves queued for a window,
// as a window system hands it out: a run of MotionNotify events for the same
// window, with nothing between them, becomes the last of them (the mouse look
// reads the pointer itself, so only the latest position matters). Whatever
// lies between two moves, a key or a button above all, keeps its place, so
// input is never reordered. Reads what the server has sent, never waits.
void MergeQueuedMotion(::Display* d, XEvent& event) {
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(d, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) return;
        XNextEvent(d, &event);
    }
}

}  // namespace

void DispatchEvent(XEvent& event) {
    NoteEventTime(event);
    switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0) {
                // A GL surface shown again is its window to paint.
                HWND owner = SurfaceOwner(event.xexpose.window);
                Deliver(owner ? owner : static_cast<HWND>(event.xexpose.window), WM_PAINT, 0, 0);
            }
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == Root())
                ScreenResized(event.xconfigure);
            else
                Configure(event.xconfigure);
            break;
        case MotionNotify:
            Deliver(static_cast<HWND>(event.xmotion.window), WM_MOUSEMOVE, MkState(event.xmotion.state),
                    PackPoint(event.xmotion.x, event.xmotion.y));
            break;
        case ButtonPress:
        case ButtonRelease: Button(event.xbutton); break;
        case KeyPress:
        case KeyRelease: Key(event.xkey); break;
        case FocusIn:
        case FocusOut: Focus(event.xfocus); break;
        case ClientMessage: Protocol(event.xclient); break;
        case DestroyNotify:
            SurfaceDestroyed(event.xdestroywindow.window);
            Destroyed(event.xdestroywindow);
            break;
        case UnmapNotify:
            if (event.xunmap.window == event.xunmap.event) ForgetInputFocusGiven(static_cast<HWND>(event.xunmap.window));
            break;
        case MappingNotify:
            if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
            break;
        default: break;
    }
}

void SetTimer(HWND hWnd, UINT id, UINT intervalMs) {
    if (!IsOurs(hWnd)) return;
    int64_t interval = int64_t{std::max(intervalMs, kShortestIntervalMs)} * 1000;
    int64_t due = NowUs() + interval;
    for (Timer& timer : timers) {
        if (timer.hWnd == hWnd && timer.id == id) {
            timer.intervalUs = interval;
            timer.dueUs = due;
            return;
        }
    }
    timers.push_back({hWnd, id, interval, due});
}

void KillTimer(HWND hWnd, UINT id) {
    std::erase_if(timers, [&](const Timer& t) { return t.hWnd == hWnd && t.id == id; });
}

void KillTimersOf(HWND hWnd) {
    std::erase_if(timers, [&](const Timer& t) { return t.hWnd == hWnd; });
}

bool PumpOne(int timeoutMs) {
    const int64_t deadline = timeoutMs < 0 ? INT64_MAX : NowUs() + int64_t{timeoutMs} * 1000;
    for (;;) {
        if (!posted.empty()) {
            Posted message = posted.front();
            posted.pop_front();
            Deliver(message.hWnd, message.message, message.wParam, message.lParam);
            return true;
        }
        ::Display* d = DisplayIfOpen();
        if (d && XEventsQueued(d, QueuedAfterFlush) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MotionNotify) MergeQueuedMotion(d, event);
            DispatchEvent(event);
            return true;
        }
        int64_t now = NowUs();
        auto next = std::min_element(timers.begin(), timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.dueUs < b.dueUs; });
        if (next != timers.end() && next->dueUs <= now) {
            next->dueUs = now + next->intervalUs;
            Deliver(next->hWnd, WM_TIMER, static_cast<WPARAM>(next->id), 0);
            return true;
        }
        if (now >= deadline) return false;
        int64_t wake = deadline;
        if (next != timers.end()) wake = std::min(wake, next->dueUs);
        // Rounded up: waking early would only spin.
        int waitMs = wake == INT64_MAX ? -1 : static_cast<int>(std::min<int64_t>((wake - now + 999) / 1000, INT_MAX));
        pollfd fd{d ? ConnectionNumber(d) : -1, POLLIN, 0};
        if (poll(&fd, 1, waitMs) < 0 && errno != EINTR) return false;
    }
}

}  // namespace platform::x11

namespace platform {

BOOL PostMessageA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (!x11::IsOurs(hWnd)) return 0;
    x11::posted.push_back({hWnd, uMsg, wParam, lParam});
    return 1;
}

}  // namespace platform
