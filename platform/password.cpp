// The screen-saver password provider "SCRSAVE": its two dialogs over the
// stored hash (password_store.cpp).
#include "platform/password.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "platform/forms.h"
#include "platform/password_dialog.h"
#include "platform/x11.h"

namespace platform {

using password_ui::DialogKind;
using password_ui::PasswordDialog;
using password_ui::Undumpable;

namespace {

// The text in what follows "cannot" in the message, so callers pass a verb phrase.
bool HaveDisplayFor(const char* what) {
    if (x11::HaveDisplay()) return true;
    std::fprintf(stderr, "Velmora: cannot %s: no X display to show the password dialog on\n", what);
    // Nobody looks at the provider's answer ("/A" ends when it returns), so
    // the process's status is where the failure shows.
    SetFailedEndStatus();
    return false;
}

// What the dialog says when the stored password cannot be read: plainly, and
// how to start again.
std::string UnreadableMessage(const StoredPassword& stored) {
    // Unreadable() names either the password file or its folder; comparing it with the file's path
    // picks the advice: remove the file, or fix the folder's ownership and mode.
    if (stored.Unreadable() == ScreenSavePasswordFile()) {
        return "The stored password cannot be read. To start again without a password, remove the file " +
               stored.Unreadable() + ".";
    }
    return "The stored password cannot be read: the folder " + stored.Unreadable() +
           " is not a folder of yours closed to others (mode 0700).";
}

// The reason goes to stderr as well as the dialog; Retry with 0 wipes every field and puts the
// focus on the first.
void SayUnreadable(PasswordDialog& dialog, const StoredPassword& stored) {
    std::string message = UnreadableMessage(stored);
    std::fprintf(stderr, "Velmora: %s\n", message.c_str());
    dialog.Retry(message, 0);
}

// Only NotSet asks for no old password; Set and Unreadable both get the three-field dialog.
DialogKind ChangeKindFor(const StoredPassword& stored) {
    return stored.state() == StoredPassword::State::NotSet ? DialogKind::ChangeFirst : DialogKind::ChangeWithOld;
}

// What another program did to the stored password while the dialog was open.
const char* MeanwhileMessage(const StoredPassword& before, const StoredPassword& now) {
    using State = StoredPassword::State;
    // An Unreadable reading that later turns Set falls through to the last message, as NotSet
    // does.
    if (now.state() == State::NotSet) {
        return before.state() == State::Unreadable
                   ? "The stored password that could not be read is gone; enter the new one again."
                   : "The password was removed meanwhile by another program; enter the new one again.";
    }
    if (before.state() == State::Set) {
        return "The password was changed meanwhile by another program; enter the new one as the old password.";
    }
    return "A password was set meanwhile by another program; enter it as the old password.";
}

}  // namespace

LONG PwdChangePasswordA(const char* lpcRegkeyname, HWND hwnd, UINT, void*) {
    // The name is compared without regard to case; a null or other name gets no dialog and the
    // answer 0.
    if (!lpcRegkeyname || strcasecmp(lpcRegkeyname, "SCRSAVE") != 0) {
        std::fprintf(stderr, "Velmora: there is no password provider \"%s\"\n", lpcRegkeyname ? lpcRegkeyname : "");
        return 0;
    }
    if (!HaveDisplayFor("change the screen-saver password")) return 0;
    // Held for the whole call, so the process stays undumpable while any dialog holds typed
    // secrets.
    Undumpable secretsInside;
    // The reading the dialog is opened for; ChangeScreenSavePassword replaces it in place when the
    // store has moved on.
    StoredPassword seen = StoredPassword::Read();
    std::string opening;  // what a dialog says as it opens
    // A new dialog when the fields it needs change (a password set or removed
    // by another program meanwhile), else the same one asks again.
    while (true) {
        const DialogKind kind = ChangeKindFor(seen);
        const bool withOld = kind == DialogKind::ChangeWithOld;
        // Index of the new password field: with the old field first, new is 1 and confirmation 2;
        // otherwise 0 and 1.
        const size_t firstNew = withOld ? 1 : 0;
        PasswordDialog dialog(hwnd, kind);
        // The unreadable notice takes the place of any carried-over opening message.
        if (seen.state() == StoredPassword::State::Unreadable) {
            SayUnreadable(dialog, seen);
        } else if (!opening.empty()) {
            dialog.Retry(opening, 0);
        }
        bool reopen = false;
        // Run is false on Cancel, Escape, the close button or the window going away; then, without
        // reopen, the call answers 0.
        while (!reopen && dialog.Run()) {
            std::string_view old = withOld ? dialog.Field(0) : std::string_view{};
            // Kept because the call may overwrite seen, and MeanwhileMessage needs both readings.
            StoredPassword before = seen;
            switch (ChangeScreenSavePassword(seen, old, dialog.Field(firstNew), dialog.Field(firstNew + 1))) {
                case PasswordChange::Changed: return 1;
                // A wrong old password clears all fields; the other failures keep the old password
                // typed and clear only the new ones.
                case PasswordChange::WrongOldPassword: dialog.Retry("The old password is not correct.", 0); break;
                case PasswordChange::Mismatch:
                    dialog.Retry("The new password and its confirmation differ.", firstNew);
                    break;
                case PasswordChange::NotStored:
                    std::fprintf(stderr, "Velmora: could not store the screen-saver password in %s\n",
                                 ScreenSavePasswordFile().c_str());
                    dialog.Retry("The password could not be stored.", firstNew);
                    break;
                case PasswordChange::Unreadable: SayUnreadable(dialog, seen); break;
                // When the needed fields are the same, this dialog asks again; otherwise, say
                // NotSet becoming Set, which needs an old field, the dialog is dropped and a new
                // one opens with the message.
                case PasswordChange::ChangedMeanwhile:
                    if (seen.state() == StoredPassword::State::Unreadable) {
                        SayUnreadable(dialog, seen);
                    } else if (ChangeKindFor(seen) == kind) {
                        dialog.Retry(MeanwhileMessage(before, seen), 0);
                    } else {
                        opening = MeanwhileMessage(before, seen);
                        reopen = true;
                    }
                    break;
            }
        }
        if (!reopen) return 0;
    }
}

BOOL VerifyScreenSavePwd(HWND hwnd) {
    StoredPassword stored = StoredPassword::Read();
    // With no password there is nothing to ask, so this succeeds even with no display.
    if (stored.state() == StoredPassword::State::NotSet) return 1;
    if (!HaveDisplayFor("ask for the screen-saver password")) return 0;
    Undumpable secretsInside;
    PasswordDialog dialog(hwnd, DialogKind::Verify);
    if (stored.state() == StoredPassword::State::Unreadable) SayUnreadable(dialog, stored);
    // The typed text is checked against what is stored now, not against the earlier reading; an
    // unreadable store never matches.
    return dialog.Run() && CheckScreenSavePassword(dialog.Field(0)) ? 1 : 0;
}

}  // namespace platform
