// Which moment the program's focus and activation requests belong to. The
// server ignores a focus request older than the last change of focus, and a
// window manager weighs an activation by its time against what the user did
// since (a request without a time tells it nothing, and metacity calls its
// sender buggy): each request carries the time of the last event handled.
#include <X11/Xatom.h>

#include "platform/x11_internal.h"

namespace platform::x11 {

namespace {

Time lastEventTime = CurrentTime;
// A focus change came after the last event with a time. It carries no time of
// its own, and a request stamped before it would lose to it, although the
// program asks knowing of it: the server's time now stands for it.
bool focusChangedSince = false;
Window stampWindow = None;

}  // namespace

void NoteEventTime(const XEvent& event) {
    if (event.xany.send_event) return;  // another client's word, not the server's clock
    Time time = CurrentTime;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: time = event.xkey.time; break;
    case ButtonPress:
    case ButtonRelease: time = event.xbutton.time; break;
    case MotionNotify: time = event.xmotion.time; break;
    case EnterNotify:
    case LeaveNotify: time = event.xcrossing.time; break;
    case PropertyNotify: time = event.xproperty.time; break;
    case FocusIn:
    case FocusOut: focusChangedSince = true; break;
    default: break;
    }
    if (time != CurrentTime) {
        lastEventTime = time;
        focusChangedSince = false;
    }
}

void MakeStampWindow() {
    if (stampWindow != None) return;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    stampWindow = XCreateWindow(Dpy(), Root(), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
}

Time ActivationTime() {
    if (lastEventTime != CurrentTime && !focusChangedSince) return lastEventTime;
    // Nothing with a time has come yet (the program has just started), or
    // only a focus change since: the server's own clock, read the ICCCM way,
    // from the PropertyNotify that a zero-length append to a property of a
    // window of ours brings. The sync that tells whether the append was
    // taken also brings its event, so nothing is waited for: another client
    // may destroy the helper window at any time, and then a new one is made.
    ::Display* d = Dpy();
    Atom stamp = AtomOf("VELMORA_TIMESTAMP");
    for (int attempt = 0; attempt < 2; ++attempt) {
        ErrorTrap trap;
        MakeStampWindow();
        XChangeProperty(d, stampWindow, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        if (trap.Failed()) {
            XDestroyWindow(d, stampWindow);  // in case it is still there after all
            stampWindow = None;
            continue;
        }
        XEvent event;
        while (XCheckTypedWindowEvent(d, stampWindow, PropertyNotify, &event))
            if (event.xproperty.atom == stamp) {
                NoteEventTime(event);
                return event.xproperty.time;
            }
    }
    // No window to read the clock through: the last time known is still
    // better than none.
    return lastEventTime;
}

}  // namespace platform::x11
