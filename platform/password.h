// The screen-saver password provider and the other system services that the
// host's password and installation routines call.
#pragma once

#include "platform/win.h"

namespace platform {

// Changes the screen-saver password of provider "SCRSAVE" with a dialog owned
// by hwnd. Non-zero when a new password was set.
LONG PwdChangePasswordA(const char* lpcRegkeyname, HWND hwnd, UINT uiReserved1, void* pvReserved2);
// Asks for the screen-saver password; non-zero when it matches (or none is set).
BOOL VerifyScreenSavePwd(HWND hwnd);

}  // namespace platform
