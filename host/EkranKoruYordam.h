// Module EkranKoruYordam: the start procedure Main, the command line of a
// screen saver, the single-instance test, the password change, and the hook
// that lets the preview card give itself back when its host window closes it.
//
// Where things live:
//   EkranKoruYordam.cpp  Main, NoInstanceRunning, ChangePassword, Main's variables
//   command_line.cpp     ChooseMode, ReadWindowHandle: the reading of the argument text
//   preview_hook.cpp     HookPreview, UnhookPreview, PreviewWndProc, IsPreviewWindow
//   FrmAyarlar.cpp       the information dialog ("/C")
//   FrmOnizleme.cpp      the preview form and its card ("/P")
//   PasswordRoutines.cpp the password test, the password setting, the registry reader
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/numbers.h"
#include "platform/win.h"

namespace EkranKoruYordam {

// The caption of all three forms, and the key of the single-instance test.
inline constexpr const char* kCaption = "Velmora Ekran Koruyucusu";

// Main's hand-over to the preview form, and results nobody reads. All 0 at start.
extern int32_t ApiResult;         // results of system calls, never examined
extern int32_t PreviewParent;     // window handle after "/P" (or "/A"); 0 otherwise
extern int16_t TwipsPerPixelX;    // whole twips per screen pixel, across
extern int16_t TwipsPerPixelY;    // and down

// The preview's state (see FrmOnizleme.h for the road of a preview).
extern platform::VbBool PreviewEmbedded;  // -1 while the card sits in the preview window
extern platform::RECT PreviewRect;        // preview window's client rectangle, pixels
extern int32_t SavedPreviewProc;          // procedure token HookPreview replaced; 0: none held

// The start procedure: reads the command line and starts one of the modes.
// A Failure (a window number out of the 32-bit range, a toolkit failure) is
// left to the caller, which gives it the toolkit's default handling.
void Main();

// True (-1) when no top-level window of any client bears this title (letter
// case aside), false (0) when one does.
platform::VbBool NoInstanceRunning(const std::string& title);

// Reads the owner window from the command line into PreviewParent and asks
// the password provider to change the screen-saver password.
void ChangePassword();

// The reading of the argument text (what follows the program's name).
enum class Mode { Settings /* "/C" */, Saver /* "/S" */, Preview /* "/P" */, Password /* "/A" */, None };
// The first two characters, upper-cased, decide; an empty text is "/S".
Mode ChooseMode(std::string_view argumentText);
// The window handle written after the two mode characters, as a decimal
// number rounded half to even. A text without a number gives 0; a number
// outside the signed 32-bit range raises Failure(kOverflow).
int32_t ReadWindowHandle(std::string_view argumentText);

// The preview card's window hook. The handle is Picture1's window.
void HookPreview(const platform::HWND& hWnd);
void UnhookPreview(const platform::HWND& hWnd);
platform::LRESULT PreviewWndProc(platform::HWND hWnd, platform::UINT uMsg, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

// Whether a handle names a window that can hold the card: an existing window
// that is neither the desktop (root) window nor one of this process's own.
// The card put into the desktop would become a black window over everything
// that nothing ever closes; a window of our own (the hidden preview form, the
// card itself, whose ids another client can foresee) is never gone while the
// preview runs, so the preview would never end.
bool IsPreviewWindow(platform::HWND hWnd);

}  // namespace EkranKoruYordam
