// The window, cursor, pixel-format and context services that the program
// calls by their Windows names, provided on X11 and GLX.
//
// Handles are 32-bit values. A window handle is the X window id, so a number
// given on the command line ("/P 12345") names a real X window, ours or
// another client's. A device context is the window handle of the window it
// draws on. A window procedure is named by a 32-bit token (AddressOf), since a
// code address does not fit in 32 bits on this platform.
//
// Every message to a window of this process passes through that window's
// current procedure; the first procedure of a window is the toolkit's own,
// which turns messages into form events (forms.h). SetWindowLongA replaces it
// and hands back the replaced token; CallWindowProcA passes a message on.
#pragma once

#include <cstdint>

namespace platform {

using LONG = int32_t;
using BOOL = int32_t;
using UINT = uint32_t;
using HWND = int32_t;    // X window id; 0 is "no window"
using HDC = int32_t;     // the window handle of the window drawn on
using HGLRC = int32_t;   // rendering context, 0 on failure
using HPALETTE = int32_t;
using WPARAM = int32_t;
using LPARAM = int32_t;
using LRESULT = int32_t;

using WNDPROC = LRESULT (*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Token of a window procedure, never 0; the same procedure gives the same token.
LONG AddressOf(WNDPROC procedure);

inline constexpr int GWL_WNDPROC = -4;

// Messages. Wheel: the signed delta (+120 away from the user, -120 towards
// the user) in the high 16 bits of wParam, key and button state (MK_*) in the
// low 16 bits; lParam the pointer's screen position (x low, y high).
// Key down: wParam the Windows virtual-key code. F10 arrives as
// WM_SYSKEYDOWN, every other key as WM_KEYDOWN. Mouse move: wParam the
// MK_* state, lParam the client position (x low, y high).
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// The screen changed size: wParam its bits per pixel, lParam its new width
// (low 16 bits) and height (high 16 bits) in pixels. Sent to every top-level
// window of ours.
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;

inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr int WHEEL_DELTA = 120;

// Window procedures.
LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);  // returns the replaced token, 0 on failure
LONG GetWindowLongA(HWND hWnd, int nIndex);
LRESULT CallWindowProcA(LONG lpPrevWndFunc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Sends a message through the window's current procedure now and returns its result (0 for no window of ours).
LRESULT SendMessageA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Queues a message for the window; the event loop delivers it before any timer tick.
BOOL PostMessageA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Window services. Every request on a window that may not be ours runs under
// an X error trap: a window that does not exist is "no window", never an abort.
struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};

BOOL IsWindow(HWND hWnd);
BOOL GetClientRect(HWND hWnd, RECT* rect);        // (0, 0, width, height) in pixels
HWND SetParent(HWND hWndChild, HWND hWndNewParent);  // returns the old parent, 0 on failure
HWND FindWindowA(const char* lpClassName /* must be null */, const char* lpWindowName);
HWND GetActiveWindow();                            // top-level window of this process holding the focus, else 0
// The desktop window: the root window of the screen, which every top-level
// window is a child of.
HWND GetDesktopWindow();
// Whether the window is one this process made (a form, a picture box, a
// dialog), wherever it lies now; windows of every other client, other
// instances of this program too, are not.
bool IsOwnWindow(HWND hWnd);
// Keyboard focus among our windows: key and wheel messages go to the focus
// window while its top-level window is active. Returns the previous focus.
HWND SetFocus(HWND hWnd);
HWND GetFocus();

inline constexpr HWND HWND_TOPMOST = -1;
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);

// The pointer, in screen pixels.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int X, int Y);
// Windows' display count: the pointer shows over our windows while the count
// is 0 or more. Returns the new count.
int ShowCursor(BOOL bShow);

// Pixel formats and rendering contexts (GLX underneath).
struct PIXELFORMATDESCRIPTOR {  // 40 bytes, the published field order
    uint16_t nSize;
    uint16_t nVersion;
    uint32_t dwFlags;
    uint8_t iPixelType;
    uint8_t cColorBits;
    uint8_t cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits, cBlueShift;
    uint8_t cAlphaBits, cAlphaShift;
    uint8_t cAccumBits, cAccumRedBits, cAccumGreenBits, cAccumBlueBits, cAccumAlphaBits;
    uint8_t cDepthBits;
    uint8_t cStencilBits;
    uint8_t cAuxBuffers;
    uint8_t iLayerType;
    uint8_t bReserved;
    uint32_t dwLayerMask;
    uint32_t dwVisibleMask;
    uint32_t dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

inline constexpr uint32_t PFD_DOUBLEBUFFER = 0x00000001;
inline constexpr uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
inline constexpr uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
inline constexpr uint32_t PFD_NEED_PALETTE = 0x00000080;
inline constexpr uint8_t PFD_TYPE_RGBA = 0;
inline constexpr uint8_t PFD_MAIN_PLANE = 0;

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);  // 1-based index, 0 when nothing fits
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd);
int GetPixelFormat(HDC hdc);
int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd);
BOOL SwapBuffers(HDC hdc);
HGLRC wglCreateContext(HDC hdc);
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);

struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[256];
};
HPALETTE CreatePalette(const LOGPALETTE* plpal);
HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground);
UINT RealizePalette(HDC hdc);

// Message boxes (forms.h has the toolkit's MsgBox on top of this).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr int IDOK = 1;

}  // namespace platform
