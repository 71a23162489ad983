// Inside the layer only: the X connection, the window table and the event
// loop that the window services (win.h) and the form toolkit (forms.h) share.
// Nothing outside platform/ includes this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/win.h"

namespace platform::x11 {

// The connection, opened on first use from $DISPLAY. When there is none, a
// one-line message goes to standard error and the process ends with status 1.
// An I/O error on the connection later (the server went away) does the same.
::Display* Dpy();
bool HaveDisplay();  // opens if needed; false instead of ending the process
::Display* DisplayIfOpen();  // the connection, or null while none is open; never opens one
int Screen();
::Window Root();

// Windows of ours are made with the screen's default visual and colormap,
// which the toolkit paints with. A window that gets a pixel format gets a GL
// surface too (x11_gl.cpp); nothing else asks GLX anything.
const XVisualInfo& WindowVisual();
Colormap WindowColormap();
bool HaveGlx();  // asks the server (and loads the GL driver) on first use
// The visual that GLX draws on with double buffering (RGBA, depth buffer),
// chosen on first use; null when the server has no GLX or no such visual.
const XVisualInfo* GlVisual();
// The GL surface of a window with a pixel format: a child window of the GL
// visual at its top-left corner, below its other children, that GL draws on
// and swaps. It takes no input, so pointer and key events go on to the
// window itself; its exposures reach the window as WM_PAINT. Window ids stay
// the program's own: hWnd keeps its id, visual, attributes and children.
// 0 for a window without a pixel format.
::Window SurfaceOf(HWND hWnd);
// Sizes the GL surface of hWnd, if it has one, to cover it.
void FitSurface(HWND hWnd, int width, int height);

// Creates a window of ours, unmapped, and enters it in the window table with
// its first procedure. parent 0 makes a top-level window. Event masks for
// everything the event loop turns into messages are selected here.
HWND CreateWindowX(HWND parent, int x, int y, int width, int height, WNDPROC firstProcedure);
void DestroyWindowX(HWND hWnd);  // removes it from the table; WM_DESTROY goes through its procedure first
// The background the server clears a window of ours to (CreateWindowX makes
// windows without one).
void SetBackground(HWND hWnd, unsigned long pixel);
bool IsOurs(HWND hWnd);
// The top-level window of ours that hWnd lies in, following the parents we
// know; 0 when its chain leaves our windows (a card inside another client's
// window) or hWnd is not ours.
HWND TopLevelOf(HWND hWnd);
// The window we made hWnd a child of (another client's too, by SetParent);
// 0 for a top-level window or a window not ours.
HWND ParentOf(HWND hWnd);

// The time that focus and activation requests carry (XSetInputFocus,
// _NET_ACTIVE_WINDOW): that of the last event handled, or, before any event
// with a time, the server's time now (one round trip). Never CurrentTime.
Time ActivationTime();
// Every event the program handles passes here (DispatchEvent does it; a
// modal loop of its own does it for the events it keeps).
void NoteEventTime(const XEvent& event);
// Makes the window that ActivationTime() reads the server's clock through,
// when there is none yet. CreateWindowX calls it before the program's first
// top-level window, so that the helper window is never the first thing to
// appear on the root after the program's forms are shown.
void MakeStampWindow();

// Atoms, interned once per name.
Atom AtomOf(const char* name);
// The window's title as _NET_WM_NAME (UTF-8) and WM_NAME, which is what
// FindWindowA and window managers read.
void SetWindowTitle(HWND hWnd, std::string_view utf8);
// A window manager that follows EWMH runs on the display.
bool WindowManagerRunning();
// From now on the event loop hears when the screen changes size (RandR), keeps
// DisplayWidth and DisplayHeight in step with the root window, and sends
// WM_DISPLAYCHANGE to every top-level window of ours. A change made before
// this call is caught up with here, without a message.
void FollowRootSize();
// Adds or removes one _NET_WM_STATE atom ("_NET_WM_STATE_ABOVE",
// "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR" ...) on a top-level
// window: by a message to the window manager while it is mapped under one,
// else in the property the window manager reads when it is mapped.
void SetNetWmState(HWND hWnd, const char* state, bool on);
// Asks the window manager to make a top-level window the active one
// (_NET_ACTIVE_WINDOW from an application, at ActivationTime()).
void RequestActivation(Window w);
// A blank pointer over this window whatever ShowCursor's count (a picture
// box whose pointer style is custom without a picture).
void SetPointerHidden(HWND hWnd, bool hidden);
// Buffer swaps handed to GLX by SwapBuffers since the process started.
uint64_t FramesPresented();

// Window timers: WM_TIMER (wParam = id) through the window's procedure.
// Intervals under 10 ms run at 10 ms; a tick is handed out only when no other
// message waits; missed ticks are not made up.
void SetTimer(HWND hWnd, UINT id, UINT intervalMs);
void KillTimer(HWND hWnd, UINT id);

// Handles at most one message (X event, posted message or timer tick),
// waiting up to timeoutMs for one (-1: without limit). False when none came.
// Order: posted messages, then X events, then one timer tick.
//
// What the X events become, always through the window's current procedure:
// - Expose, the last of a series (count 0): WM_PAINT to that window.
// - ConfigureNotify of the root with a new size, once FollowRootSize was
//   called: WM_DISPLAYCHANGE to every top-level window of ours.
// - ConfigureNotify of a top-level window whose size is new to the layer:
//   WM_SIZE, lParam = width | height << 16. SetWindowPos on a top-level sends
//   it at once, so the server's later notice of that size stays quiet; a
//   size set with Xlib directly arrives later, from the server.
// - FocusIn / FocusOut of a top-level window (not moves among its children,
//   pointer-root focus or grabs): WM_ACTIVATE wParam 1 / 0, once per change.
//   SetFocus sends WM_KILLFOCUS / WM_SETFOCUS when the focus window changes.
// - KeyPress / KeyRelease: WM_KEYDOWN / WM_KEYUP (WM_SYSKEY* for F10, Alt and
//   keys with Alt held) and the wheel: to the focus window (GetFocus) when it
//   lies in the top-level window the event came to, else to the window the
//   event came to (a message box of ours holding the keyboard gets its keys).
// - MotionNotify, buttons 1-3: to the window under the pointer. Moves queued
//   for the same window with nothing between them come as one WM_MOUSEMOVE,
//   with the last one's position and state.
// - WM_DELETE_WINDOW to any window of ours, child windows too: WM_CLOSE.
// - A window of ours destroyed from outside: WM_DESTROY, then it leaves the
//   table (DestroyWindowX must not be called for it afterwards; it would do
//   nothing).
bool PumpOne(int timeoutMs);
// Dispatches one X event the way the loop does (for modal loops of their own).
void DispatchEvent(XEvent& event);

// A scoped X error trap: requests made while it lives that fail (BadWindow,
// BadMatch ...) are recorded instead of ending the process. The destructor
// syncs with the server before it lets go.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    bool Failed();  // syncs, then tells whether any request failed
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    ErrorTrap* previous_;
    bool failed_ = false;
    unsigned long firstSerial_ = 0;  // errors of earlier requests are not this trap's
    unsigned long syncedBefore_ = 0;  // every request before this one has been answered
    friend int TrapHandler(::Display*, XErrorEvent*);
};

}  // namespace platform::x11
