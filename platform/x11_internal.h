// Private to the x11_*.cpp files: the window table, the atoms, and the
// helpers that more than one of those files needs.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win.h"
#include "platform/x11.h"

namespace platform::x11 {

// The error handler of the connection (x11_display.cpp).
int TrapHandler(::Display* display, XErrorEvent* error);

// One window of ours. `parent` is the window we made it a child of (0 for a
// top-level window); a window manager's frame never appears here.
struct WindowEntry {
    LONG procedure = 0;  // token of the current procedure
    HWND parent = 0;
    bool topLevel = false;
    bool destroying = false;  // WM_DESTROY is on its way; a second destroy does nothing
    bool active = false;      // top-level: holds the input focus (WM_ACTIVATE 1 was sent)
    int width = 0, height = 0;  // last size the layer saw, pixels
    bool pointerHidden = false;  // the toolkit's own blank pointer for this window
};

// null when hWnd is not a window of ours. The pointer is valid until the next
// call into a window procedure (which may create or destroy windows).
WindowEntry* Entry(HWND hWnd);
std::vector<HWND> OurWindows();

// Sends a message through the window's current procedure; 0 when the window
// is not ours.
LRESULT Deliver(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Removes a window from the table after WM_DESTROY (the X window is already
// gone or about to go), with its timers, focus and pixel format.
void Forget(HWND hWnd);

// Keyboard focus among our windows (x11_windows.cpp).
HWND FocusWindow();
void ClearFocusIf(HWND hWnd);
void ForgetInputFocusGiven(HWND topLevel);  // it was unmapped: SetFocus gives it the X focus again

// The root window's ConfigureNotify (x11_geometry.cpp): true when the screen
// has a new size, which DisplayWidth and DisplayHeight then give.
bool NoteRootSize(const XConfigureEvent& event);

// Timers and posted messages (x11_loop.cpp).
void KillTimersOf(HWND hWnd);

// Cursor (x11_cursor.cpp): puts the right pointer on a new or changed window.
void ApplyPointer(HWND hWnd);

// Pixel formats (x11_gl.cpp): forgets what was set on a window that goes.
void ForgetPixelFormat(HWND hWnd);

// The GL surface of a window with a pixel format (x11_gl.cpp): the window
// whose surface w is, 0 when w is none.
HWND SurfaceOwner(Window w);
// Any GL surface this program made, gone ones too: the requests GL made on
// one that another client destroyed fail, and that is no fault of ours.
bool WasSurface(Window w);
// A surface that another client destroyed: GL lets go of it and its window
// is asked to close, as when its own window goes.
void SurfaceDestroyed(Window w);

// The Windows virtual-key code of an X keysym, 0 when the key has none.
// Letters give 65-90 whatever their case; keypad digits give 96-105.
int VirtualKeyOf(KeySym keysym);

// lParam of mouse messages: two signed 16-bit halves, x low, y high.
inline LPARAM PackPoint(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFFu) | (static_cast<uint32_t>(y) << 16));
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME. Empty when it has
// none; std::nullopt when the window does not exist (trapped).
std::optional<std::string> TitleOf(Window window);

}  // namespace platform::x11
