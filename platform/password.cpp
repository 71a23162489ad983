// The screen-saver password provider "SCRSAVE": its two dialogs over the
// stored hash (password_store.cpp).
#include "platform/password.h"

#include <strings.h>

#include <cstdio>

#include "platform/forms.h"
#include "platform/password_dialog.h"
#include "platform/x11.h"

namespace platform {

using password_ui::DialogKind;
using password_ui::PasswordDialog;
using password_ui::Undumpable;

namespace {

bool HaveDisplayFor(const char* what) {
    if (x11::HaveDisplay()) return true;
    std::fprintf(stderr, "Velmora: cannot %s: no X display to show the password dialog on\n", what);
    // Nobody looks at the provider's answer ("/A" ends when it returns), so
    // the process's status is where the failure shows.
    SetFailedEndStatus();
    return false;
}

}  // namespace

LONG PwdChangePasswordA(const char* lpcRegkeyname, HWND hwnd, UINT, void*) {
    if (!lpcRegkeyname || strcasecmp(lpcRegkeyname, "SCRSAVE") != 0) {
        std::fprintf(stderr, "Velmora: there is no password provider \"%s\"\n", lpcRegkeyname ? lpcRegkeyname : "");
        return 0;
    }
    if (!HaveDisplayFor("change the screen-saver password")) return 0;
    Undumpable secretsInside;
    bool hadPassword = ScreenSavePasswordSet();
    PasswordDialog dialog(hwnd, hadPassword ? DialogKind::ChangeWithOld : DialogKind::ChangeFirst);
    const size_t firstNew = hadPassword ? 1 : 0;
    while (dialog.Run()) {
        std::string_view old = hadPassword ? dialog.Field(0) : std::string_view{};
        switch (ChangeScreenSavePassword(old, dialog.Field(firstNew), dialog.Field(firstNew + 1))) {
            case PasswordChange::Changed: return 1;
            case PasswordChange::WrongOldPassword: dialog.Retry("The old password is not correct.", 0); break;
            case PasswordChange::Mismatch: dialog.Retry("The new password and its confirmation differ.", firstNew); break;
            case PasswordChange::NotStored:
                std::fprintf(stderr, "Velmora: could not store the screen-saver password in %s\n",
                             ScreenSavePasswordFile().c_str());
                dialog.Retry("The password could not be stored.", firstNew);
                break;
        }
    }
    return 0;
}

BOOL VerifyScreenSavePwd(HWND hwnd) {
    if (!ScreenSavePasswordSet()) return 1;
    if (!HaveDisplayFor("ask for the screen-saver password")) return 0;
    Undumpable secretsInside;
    PasswordDialog dialog(hwnd, DialogKind::Verify);
    return dialog.Run() && CheckScreenSavePassword(dialog.Field(0)) ? 1 : 0;
}

}  // namespace platform
