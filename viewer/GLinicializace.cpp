#include "viewer/GLinicializace.h"

#include <cstdio>

#include "platform/failure.h"
#include "platform/forms.h"
#include "platform/numbers.h"
#include "viewer/Form1.h"

namespace GLinicializace {

using namespace platform;

int32_t SavedWheelProc = 0;

void HookWheel(const HWND& hWnd) { SavedWheelProc = SetWindowLongA(hWnd, GWL_WNDPROC, AddressOf(WheelWndProc)); }

void UnhookWheel(const HWND& hWnd) { SetWindowLongA(hWnd, GWL_WNDPROC, SavedWheelProc); }

LRESULT WheelWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A zoom step that fails is abandoned, and the message still goes on:
    // the toolkit's own procedure must see every message of Picture1.
    ResumeNext([&] {
        if (uMsg == WM_MOUSEWHEEL) {
            int32_t copy = wParam;
            TheForm1().scroll_move(copy);
        }
    });
    LRESULT result = 0;
    ResumeNext([&] { result = CallWindowProcA(SavedWheelProc, hWnd, uMsg, wParam, lParam); });
    return result;
}

void SetupPixelFormat(HDC hDC) {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 2;  // 2, although the structure is documented as version 1
    request.dwFlags = PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL;  // drawing to a window is not asked for
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 24;
    request.cDepthBits = 24;
    request.iLayerType = PFD_MAIN_PLANE;
    // The index is kept in 16 bits; one beyond them is a failure for the caller's trap.
    int16_t index = CInt(ChoosePixelFormat(hDC, &request));
    if (index == 0) {
        // The box is for the user at the screen; whoever started the program
        // (a script, a screen-saver daemon) learns it from the status and
        // standard error.
        std::fprintf(stderr, "Velmora: the X display has no OpenGL visual to draw on (GLX, RGBA, depth buffer)\n");
        SetFailedEndStatus();
        FatalError("Could not retrieve pixel format!");
    }
    SetPixelFormat(hDC, index, &request);
}

void FatalError(std::string text) {
    MsgBox("Fatal Error: " + text, MB_ICONERROR, "Fatal Error In " + App::Title());
    End();
}

void SetupPalette(HDC hDC) {
    PIXELFORMATDESCRIPTOR format{};
    int index = GetPixelFormat(hDC);
    DescribePixelFormat(hDC, index, sizeof(PIXELFORMATDESCRIPTOR), &format);
    if ((format.dwFlags & PFD_NEED_PALETTE) == 0) return;

    // A grey ramp of 2^bits entries; a palette holds at most 256, so deeper
    // formats get the first 256 steps of the ramp.
    LOGPALETTE palette{};
    palette.palVersion = 0x300;
    int entries = format.cColorBits >= 8 ? 256 : 1 << format.cColorBits;
    palette.palNumEntries = static_cast<uint16_t>(entries);
    for (int i = 0; i < entries; ++i) {
        uint8_t level = static_cast<uint8_t>(i);
        palette.palPalEntry[i] = PALETTEENTRY{level, level, level, 0};
    }
    HPALETTE handle = CreatePalette(&palette);
    if (handle != 0) {
        SelectPalette(hDC, handle, 0);
        RealizePalette(hDC);
    }
}

}  // namespace GLinicializace
