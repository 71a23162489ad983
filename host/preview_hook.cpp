// The preview card's window hook: the card answers WM_CLOSE by going back
// into the hidden preview form instead of being destroyed.
#include "host/EkranKoruYordam.h"
#include "host/FrmOnizleme.h"

namespace EkranKoruYordam {

platform::VbBool PreviewEmbedded = platform::kFalse;
platform::RECT PreviewRect = {0, 0, 0, 0};
int32_t SavedPreviewProc = 0;

void HookPreview(const platform::HWND& hWnd) {
    SavedPreviewProc = platform::SetWindowLongA(hWnd, platform::GWL_WNDPROC, platform::AddressOf(PreviewWndProc));
}

void UnhookPreview(const platform::HWND& hWnd) {
    if (SavedPreviewProc == 0) return;
    platform::SetWindowLongA(hWnd, platform::GWL_WNDPROC, SavedPreviewProc);
    SavedPreviewProc = 0;
}

platform::LRESULT PreviewWndProc(platform::HWND hWnd, platform::UINT uMsg, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    // No replaced procedure to hand messages on to (the hook failed or is off).
    if (SavedPreviewProc == 0) return 0;
    if (uMsg == platform::WM_CLOSE) {
        // The host window wants its client area back. Kept from the card's
        // own procedure, which would destroy the window: the card survives in
        // the hidden form, and the next tick of Timer1 ends the preview.
        FrmÖnizleme& form = TheFrmÖnizleme();
        ApiResult = platform::SetParent(form.Picture1.hWnd(), form.hWnd());
        PreviewEmbedded = platform::kFalse;
        return 0;
    }
    return platform::CallWindowProcA(SavedPreviewProc, hWnd, uMsg, wParam, lParam);
}

bool IsPreviewWindow(platform::HWND hWnd) {
    if (!platform::IsWindow(hWnd)) return false;
    return hWnd != platform::GetDesktopWindow() && !platform::IsOwnWindow(hWnd);
}

}  // namespace EkranKoruYordam
