// The screen-saver password provider and the other system services that the
// host's password and installation routines call.
//
// The password is kept only as a salted hash (yescrypt, libcrypt) in a file
// of the user's, $XDG_CONFIG_HOME/velmora/screensaver-password (else
// ~/.config/velmora/screensaver-password), mode 0600 in a folder of mode
// 0700, replaced as a whole. No password is ever logged, shown or written in
// the clear; the dialogs show bullets and wipe what was typed.
#pragma once

#include <string>
#include <string_view>

#include "platform/win.h"

namespace platform {

// Changes the screen-saver password of provider "SCRSAVE" with a dialog owned
// by hwnd. Non-zero when a new password was set.
LONG PwdChangePasswordA(const char* lpcRegkeyname, HWND hwnd, UINT uiReserved1, void* pvReserved2);
// Asks for the screen-saver password; non-zero when it matches (or none is set).
BOOL VerifyScreenSavePwd(HWND hwnd);

// ---- what the two dialogs do, without the dialogs ----

// The password file's path; "" when no home folder is known.
std::string ScreenSavePasswordFile();
// A password file is there (readable or not).
bool ScreenSavePasswordSet();
// True when the password matches the stored hash, or when no password is set.
// A file that cannot be read, or that holds nothing libcrypt can check
// against, never matches.
bool CheckScreenSavePassword(std::string_view password);
// Stores a fresh salted hash of the password: a new file in the same folder,
// synced, then renamed over the old one, so a reader sees the old or the new
// hash and never a part. An empty password removes the password. False when
// nothing could be stored; the old password then stays as it was.
bool SetScreenSavePassword(std::string_view password);

// The stored password as it was when it was read: none, a hash, or
// something that cannot be read (a password then counts as set, and nothing
// matches it). Two readings are equal when nothing was stored in between.
class StoredPassword {
public:
    enum class State { NotSet, Set, Unreadable };
    static StoredPassword Read();

    State state() const { return state_; }
    // When Unreadable: what is in the way, the password file itself or, when
    // that is what is refused, its folder.
    const std::string& Unreadable() const { return unreadable_; }
    bool operator==(const StoredPassword&) const = default;

private:
    friend struct PasswordFile;  // password_store.cpp reads and writes it
    State state_ = State::NotSet;
    std::string hash_;
    std::string unreadable_;
};

enum class PasswordChange {
    Changed,
    WrongOldPassword,
    Mismatch,
    NotStored,
    ChangedMeanwhile,  // what is stored is no longer what the dialog was opened for
    Unreadable,        // the stored password cannot be read, so it cannot be changed
};
// The change as the dialog makes it, against the stored password it was
// opened for (`seen`). Reading what is stored, checking and writing are one
// step under a lock on the password's folder, so of two changes at once one
// finds the other's work. When what is stored is no longer `seen`, nothing
// is written, `seen` becomes what is stored now and the answer is
// ChangedMeanwhile. Otherwise the old password must match (it is not looked
// at when none is set) and the new one and its confirmation must be the
// same. Anything but Changed leaves the stored password as it was.
PasswordChange ChangeScreenSavePassword(StoredPassword& seen, std::string_view oldPassword,
                                        std::string_view newPassword, std::string_view confirmation);

}  // namespace platform
