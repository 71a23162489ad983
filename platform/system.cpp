/*
 * Resolves the per-user base folders by the XDG rules, falling back to the home folder.
 * GetSystemDirectoryA builds the system folder under the data base, makes sure it is a private
 * folder, and only then reports or copies its path.
 */
#include "platform/system.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/private_folder.h"

namespace platform {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    // When HOME is unset or relative, the effective user's password entry is asked; a relative
    // entry there also gives "".
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return "";
}

std::string XdgFolder(const char* variable, const char* underHome) {
    // Relative values are to be ignored, as the XDG base directory rules say.
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    std::string home = HomeFolder();
    return home.empty() ? "" : home + underHome;
}

}  // namespace

std::string UserDataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string UserConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize) {
    std::string base = UserDataHome();
    if (base.empty()) return 0;
    std::string folder = VelmoraFolder(base) + "/system";
    if (!OpenPrivateFolder(base, "velmora/system", kMakeFolder)) return 0;
    UINT length = static_cast<UINT>(folder.size());
    // The buffer must hold the zero too. For a 30-character path, uSize 30 returns 31 and leaves
    // the buffer alone, while uSize 31 copies 31 bytes and returns 30.
    if (lpBuffer == nullptr || uSize <= length) return length + 1;
    std::memcpy(lpBuffer, folder.c_str(), length + 1);
    return length;
}

}  // namespace platform
