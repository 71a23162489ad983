// Module GLinicializace: the mouse-wheel hook on the viewer's drawing surface,
// and the pixel-format, fatal-message and palette routines of the OpenGL
// set-up (Form1::opengl_ayarlar1 in opengl_setup.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"

namespace GLinicializace {

// Token of the window procedure that HookWheel replaced on Picture1. 0 until
// HookWheel runs; written only there and never cleared.
extern int32_t SavedWheelProc;

// Installs WheelWndProc as hWnd's window procedure and keeps the replaced one
// in SavedWheelProc (stored as it comes back, 0 included).
void HookWheel(const platform::HWND& hWnd);
// Puts SavedWheelProc back as hWnd's window procedure.
void UnhookWheel(const platform::HWND& hWnd);

// The replacement procedure: every wheel message is one zoom step of the
// viewer form (Form1::scroll_move); every message, the wheel message
// included, then goes on unchanged to SavedWheelProc, whose result it returns.
platform::LRESULT WheelWndProc(platform::HWND hWnd, platform::UINT uMsg, platform::WPARAM wParam,
                               platform::LPARAM lParam);

// Asks for a double-buffered 24-bit RGBA format with a 24-bit depth buffer
// and sets it on hDC. Does not return when no format fits (FatalError).
void SetupPixelFormat(platform::HDC hDC);

// Message box "Fatal Error: " + text, titled "Fatal Error In " + the
// application's title, then the end of the process.
[[noreturn]] void FatalError(std::string text);

// A grey palette for pixel formats that need one. Nothing calls it.
void SetupPalette(platform::HDC hDC);

}  // namespace GLinicializace
