// The screen-saver password test, the password setting and the registry
// reader of module EkranKoruYordam. Nothing in the running program calls
// them: the screen saver never asks for the password when it ends and never
// reads the registry; they are here to be called on their own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/numbers.h"

namespace EkranKoruYordam {

// Asks for the screen-saver password over Form1 (loading Form1 first, Load
// handler and all, when it is not loaded). The low 16 bits of the provider's
// answer as they are: non-zero when the password was right or none is set.
int16_t VerifyPassword();

// True (-1) when "ScreenSaveUsePassword" under HKEY_CURRENT_USER\Control
// Panel\Desktop reads as a non-zero number, else false (0), missing included.
platform::VbBool PasswordEnabled();

// A registry value as text: a text value without its terminating zero; a
// number (REG_DWORD) written with at least three digits and cut to the first
// three ("001", "123" for 1234). The empty text for a root key other than the
// seven predefined ones (no registry call is made then), a key or value that
// is not there, and data longer than 255 bytes.
std::string ReadRegistryString(const int32_t& RootKey, const std::string& SubKey, const std::string& ValueName);

}  // namespace EkranKoruYordam
