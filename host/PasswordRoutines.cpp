#include "host/PasswordRoutines.h"

#include "platform/format.h"
#include "platform/password.h"
#include "platform/registry.h"
#include "viewer/Form1.h"

namespace EkranKoruYordam {

using namespace platform;

int16_t VerifyPassword() {
    // Asking for Form1's window makes it exist first.
    Form1& form = TheForm1();
    form.Load();
    return static_cast<int16_t>(VerifyScreenSavePwd(form.hWnd()) & 0xFFFF);
}

VbBool PasswordEnabled() {
    const int32_t root = HKEY_CURRENT_USER;
    return ToVbBool(Val(ReadRegistryString(root, "Control Panel\\Desktop", "ScreenSaveUsePassword")) != 0);
}

std::string ReadRegistryString(const int32_t& RootKey, const std::string& SubKey, const std::string& ValueName) {
    if (RootKey < HKEY_CLASSES_ROOT || RootKey > HKEY_DYN_DATA) return "";

    HKEY key = 0;
    if (RegOpenKeyExA(RootKey, SubKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";

    constexpr DWORD kBufferSize = 255;
    std::string buffer(kBufferSize, ' ');
    DWORD size = kBufferSize;
    DWORD type = 0;
    std::string result;
    if (RegQueryValueExA(key, ValueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
        ERROR_SUCCESS) {
        if (type == REG_DWORD) {
            // The value's four bytes as they lie in the buffer, least significant first;
            // the top byte's share is added in double precision and the sum kept as a
            // single, so numbers above 2^24 come out as their nearest single.
            auto c = [&](int i) { return static_cast<int32_t>(static_cast<unsigned char>(buffer[i])); };
            int32_t low = c(0) + 256 * c(1) + 65536 * c(2);
            float number = CSng(low + 16777216.0 * c(3));
            buffer = FormatNumber(number, "000");
        }
        // The data size counts a text's terminating zero; for a number it is 4,
        // which keeps three digits. A value with no data at all reads as empty.
        if (size > 0) result = buffer.substr(0, size - 1);
    }
    RegCloseKey(key);
    return result;
}

}  // namespace EkranKoruYordam
