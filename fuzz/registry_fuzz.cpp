// The registry reader, fed through its file: any bytes as the per-user .reg
// file, then every key the file names opened from its root and every name it
// quotes asked for, into buffers of exactly the size offered. A call answers
// "no such key/value" or data that fits the buffer it was given; every key
// opened is closed again.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/registry.h"

using namespace platform;

namespace {

std::string RegistryFile() {
    std::string folder = fuzz::PrivateHome() + "/config/velmora";
    std::filesystem::create_directories(folder);
    // A private folder, as the reader wants it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    return folder + "/registry.reg";
}

// The root keys by the names a key line may use.
constexpr struct {
    const char* name;
    HKEY key;
} kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},         {"HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},         {"HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},       {"HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},                       {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA}, {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// "[root\path]" lines split into root and path; names between quotes.
struct Wanted {
    std::vector<std::pair<HKEY, std::string>> keys;
    std::vector<std::string> names{""};  // "" is the key's default value
};

Wanted WantedBy(std::string_view text) {
    Wanted w;
    for (size_t at = 0; at < text.size() && w.keys.size() < 16;) {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
        std::string_view inner = line.substr(1, line.size() - 2);
        size_t slash = inner.find('\\');
        std::string_view root = inner.substr(0, slash);
        std::string path(slash == std::string_view::npos ? "" : inner.substr(slash + 1));
        for (const auto& r : kRoots)
            if (root.size() == std::strlen(r.name) && strncasecmp(root.data(), r.name, root.size()) == 0)
                w.keys.emplace_back(r.key, path);
    }
    for (size_t open = text.find('"'); open != std::string_view::npos && w.names.size() < 16;) {
        size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos) break;
        w.names.emplace_back(text.substr(open + 1, close - open - 1));
        open = text.find('"', close + 1);
    }
    return w;
}

// Asks for one value into a buffer of exactly `offered` bytes (new[] of 0
// bytes is a real buffer of none, so every byte written is checked).
void Query(HKEY key, const std::string& name, DWORD offered) {
    std::unique_ptr<BYTE[]> buffer(new BYTE[offered]);
    DWORD size = offered;
    LONG result = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, buffer.get(), &size);
    if (result == ERROR_SUCCESS) {
        FUZZ_CHECK(size <= offered);
    } else {
        FUZZ_CHECK(result == ERROR_FILE_NOT_FOUND || result == ERROR_MORE_DATA);
        if (result == ERROR_MORE_DATA) FUZZ_CHECK(size > offered);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = RegistryFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Wanted wanted = WantedBy(text);
    wanted.keys.emplace_back(HKEY_CURRENT_USER, "Control Panel\\Desktop");

    for (const auto& [root, path] : wanted.keys) {
        HKEY key = 0;
        LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
        FUZZ_CHECK(opened == ERROR_SUCCESS || opened == ERROR_FILE_NOT_FOUND);
        if (opened != ERROR_SUCCESS) {
            FUZZ_CHECK(key == 0);
            continue;
        }
        for (const std::string& name : wanted.names) {
            DWORD needed = 0;
            LONG sized = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &needed);
            if (sized != ERROR_SUCCESS) continue;
            for (DWORD offered : {DWORD{0}, DWORD{4}, DWORD{255}, needed, needed ? needed - 1 : 0})
                Query(key, name, offered);
        }
        FUZZ_CHECK(RegCloseKey(key) == ERROR_SUCCESS);
    }
    FUZZ_CHECK(RegOpenKeyCount() == 0);
    return 0;
}
