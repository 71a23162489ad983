// Placeholder until the password provider lands: no provider is installed.
#include "platform/password.h"

#include <cstdio>

namespace platform {

LONG PwdChangePasswordA(const char*, HWND, UINT, void*) {
    std::fputs("Velmora: no screen-saver password provider is installed\n", stderr);
    return 0;
}

BOOL VerifyScreenSavePwd(HWND) { return 1; }

}  // namespace platform
