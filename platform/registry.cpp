#include "platform/registry.h"

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace platform {

namespace {

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Keys by their path from the root, "<root number>\part\part" in lower case
// (the root number is the low byte of the root key's handle); values by their
// name in lower case.
using Values = std::map<std::string, Value>;
using Hive = std::map<std::string, Values>;

struct RootName {
    const char* full;
    const char* brief;
};
constexpr RootName kRoots[] = {
    {"hkey_classes_root", "hkcr"},     {"hkey_current_user", "hkcu"},   {"hkey_local_machine", "hklm"},
    {"hkey_users", "hku"},             {"hkey_performance_data", "hkpd"}, {"hkey_current_config", "hkcc"},
    {"hkey_dyn_data", "hkdd"},
};

constexpr size_t kLargestFile = 16u << 20;  // a larger file is not a registry we wrote or would read

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsRoot(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA; }
std::string RootPath(HKEY key) { return std::to_string(static_cast<uint32_t>(key) & 0xff); }

// Appends "\part" for each part of a backslash-separated path; false when a
// part is empty.
bool AppendPath(std::string& path, std::string_view parts) {
    while (true) {
        size_t slash = parts.find('\\');
        std::string_view part = parts.substr(0, slash);
        if (part.empty()) return false;
        path += '\\';
        path += Lower(part);
        if (slash == std::string_view::npos) return true;
        parts.remove_prefix(slash + 1);
    }
}

// ---- reading the file ----

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits, the whole of text.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
}

// A quoted text at the start of s with the escapes \\ and \"; s is left
// after the closing quote.
std::optional<std::string> ParseQuoted(std::string_view& s) {
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
            c = s[++i];
        }
        out += c;
    }
    return std::nullopt;
}

// "0a,0b, 0c": bytes of one or two hex digits separated by commas; may be empty.
std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view s) {
    std::vector<BYTE> bytes;
    s = Trim(s);
    if (s.empty()) return bytes;
    while (true) {
        size_t comma = s.find(',');
        auto byte = ParseHexNumber(Trim(s.substr(0, comma)), 2);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(*byte));
        if (comma == std::string_view::npos) return bytes;
        s.remove_prefix(comma + 1);
    }
}

// The data after "=": a text, dword:, hex: or hex(N):.
std::optional<Value> ParseData(std::string_view s) {
    Value value;
    if (!s.empty() && s.front() == '"') {
        auto text = ParseQuoted(s);
        if (!text || !Trim(s).empty()) return std::nullopt;
        value.type = REG_SZ;
        value.data.assign(text->begin(), text->end());
        value.data.push_back(0);
        return value;
    }
    std::string lower = Lower(s.substr(0, 6));
    if (lower.starts_with("dword:")) {
        auto number = ParseHexNumber(Trim(s.substr(6)), 8);
        if (!number) return std::nullopt;
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<BYTE>(*number >> (8 * i)));
        return value;
    }
    if (lower.starts_with("hex:")) {
        value.type = REG_BINARY;
        s.remove_prefix(4);
    } else if (lower.starts_with("hex(")) {
        size_t close = s.find("):");
        if (close == std::string_view::npos) return std::nullopt;
        auto type = ParseHexNumber(s.substr(4, close - 4), 8);
        if (!type) return std::nullopt;
        value.type = *type;
        s.remove_prefix(close + 2);
    } else {
        return std::nullopt;
    }
    auto bytes = ParseHexBytes(s);
    if (!bytes) return std::nullopt;
    value.data = std::move(*bytes);
    return value;
}

// "[HKEY_CURRENT_USER\Control Panel\Desktop]" -> "1\control panel\desktop".
std::optional<std::string> ParseKeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return std::nullopt;
    std::string_view inner = line.substr(1, line.size() - 2);
    size_t slash = inner.find('\\');
    std::string root = Lower(inner.substr(0, slash));
    for (size_t i = 0; i < std::size(kRoots); ++i) {
        if (root != kRoots[i].full && root != kRoots[i].brief) continue;
        std::string path = std::to_string(i);
        if (slash != std::string_view::npos && !AppendPath(path, inner.substr(slash + 1))) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

void AddKey(Hive& hive, const std::string& path) {
    // The keys above a named key exist as well.
    for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        hive[path.substr(0, slash)];
    }
    hive[path];
}

// A value line under the current key: "name"=data, @=data, "name"=-.
void ParseValueLine(std::string_view line, Values& values) {
    std::string name;
    if (line.front() == '@') {
        line.remove_prefix(1);
    } else {
        auto quoted = ParseQuoted(line);
        if (!quoted) return;
        name = Lower(*quoted);
    }
    line = Trim(line);
    if (line.empty() || line.front() != '=') return;
    line = Trim(line.substr(1));
    if (line == "-") {
        values.erase(name);
        return;
    }
    if (auto value = ParseData(line)) values[name] = std::move(*value);
}

Hive ParseRegistry(std::string_view text) {
    Hive hive;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool headerSeen = false;
    Values* current = nullptr;  // null: under no key, or under one that could not be read
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string line(Trim(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Long hex data goes on over lines that end in a backslash.
        while (!line.empty() && line.back() == '\\' && !text.empty()) {
            line.pop_back();
            end = text.find('\n');
            line += Trim(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4") return {};
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // "[-key]" removes a key when imported; here it names nothing to read.
            auto path = ParseKeyLine(line);
            current = nullptr;
            if (path) {
                AddKey(hive, *path);
                current = &hive[*path];
            }
        } else if ((line.front() == '"' || line.front() == '@') && current) {
            ParseValueLine(line, *current);
        }
    }
    return hive;
}

std::string RegistryFile() {
    std::string folder = VelmoraFolder(UserConfigHome());
    return folder.empty() ? "" : folder + "/registry.reg";
}

std::shared_ptr<const Hive> ReadRegistry() {
    std::string path = RegistryFile();
    std::string text;
    if (!path.empty()) {
        std::ifstream file(path, std::ios::binary);
        char chunk[65536];
        while (file && text.size() <= kLargestFile) {
            file.read(chunk, sizeof chunk);
            text.append(chunk, static_cast<size_t>(file.gcount()));
        }
        if (text.size() > kLargestFile) text.clear();
    }
    return std::make_shared<const Hive>(ParseRegistry(text));
}

// ---- open keys ----

struct OpenKey {
    std::shared_ptr<const Hive> hive;
    std::string path;
};

std::map<HKEY, OpenKey>& OpenKeys() {
    static std::map<HKEY, OpenKey> keys;
    return keys;
}

HKEY NewHandle() {
    // Small positive numbers, never a root key's, never one still open.
    static HKEY next = 0x100;
    while (OpenKeys().count(next) || next <= 0) next = next <= 0 ? 0x100 : next + 4;
    HKEY handle = next;
    next += 4;
    return handle;
}

// A root key reads the file afresh; an open key keeps the reading it was opened with.
std::optional<OpenKey> Resolve(HKEY key) {
    if (IsRoot(key)) return OpenKey{ReadRegistry(), RootPath(key)};
    auto it = OpenKeys().find(key);
    if (it == OpenKeys().end()) return std::nullopt;
    return it->second;
}

constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                                0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */ |
                                0x10000000 /* GENERIC_ALL */ | 0x40000000 /* GENERIC_WRITE */;

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = 0;
    auto base = Resolve(hKey);
    if (!base) return ERROR_INVALID_HANDLE;
    if (samDesired & kWriteAccess) return ERROR_ACCESS_DENIED;
    std::string path = base->path;
    if (lpSubKey && *lpSubKey) {
        std::string_view sub = lpSubKey;
        if (sub.back() == '\\') sub.remove_suffix(1);  // "Software\" names "Software"
        if (!AppendPath(path, sub)) return ERROR_FILE_NOT_FOUND;
    }
    // A root key always exists, listed in the file or not.
    if (path.find('\\') != std::string::npos && !base->hive->count(path)) return ERROR_FILE_NOT_FOUND;
    HKEY handle = NewHandle();
    OpenKeys()[handle] = OpenKey{base->hive, path};
    *phkResult = handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    auto key = Resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    auto values = key->hive->find(key->path);
    if (values == key->hive->end()) return ERROR_FILE_NOT_FOUND;
    auto value = values->second.find(Lower(lpValueName ? lpValueName : ""));
    if (value == values->second.end()) return ERROR_FILE_NOT_FOUND;
    const Value& v = value->second;
    if (lpType) *lpType = v.type;
    DWORD size = static_cast<DWORD>(v.data.size());
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData && size) std::memcpy(lpData, v.data.data(), size);
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (IsRoot(hKey)) return ERROR_SUCCESS;
    return OpenKeys().erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int RegOpenKeyCount() { return static_cast<int>(OpenKeys().size()); }

}  // namespace platform
