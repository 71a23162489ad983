#include "platform/system.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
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

bool MakePrivateFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        errno = ENOENT;
        return false;
    }
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string prefix = path.substr(0, at);
        // The umask may have taken from 0700 bits that we need ourselves.
        if (mkdir(prefix.c_str(), 0700) == 0) {
            chmod(prefix.c_str(), 0700);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (st.st_uid != geteuid()) {
        errno = EACCES;
        return false;
    }
    return true;
}

UINT GetSystemDirectoryA(char* lpBuffer, UINT uSize) {
    std::string base = UserDataHome();
    if (base.empty()) return 0;
    std::string folder = VelmoraFolder(base) + "/system";
    if (!MakePrivateFolder(folder)) return 0;
    UINT length = static_cast<UINT>(folder.size());
    if (lpBuffer == nullptr || uSize <= length) return length + 1;
    std::memcpy(lpBuffer, folder.c_str(), length + 1);
    return length;
}

}  // namespace platform
