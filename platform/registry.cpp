#include "platform/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/private_folder.h"
#include "platform/system.h"

namespace platform {

namespace {

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Keys as a tree kept flat: each key is a number, the seven root keys are 0
// to 6 (the low byte of the root key's handle), and a key's subkeys are found
// by (its number, the subkey's name in lower case). A path of n characters
// costs O(n) memory and O(n log n) time to add or to find, however many parts
// it has: no key holds its whole path. Values by their name in lower case.
using Values = std::map<std::string, Value>;
using KeyId = size_t;
constexpr size_t kRootCount = 7;

struct Hive {
    std::vector<Values> keys = std::vector<Values>(kRootCount);
    std::map<std::pair<KeyId, std::string>, KeyId> subkeys;

    // The subkey of parent by that lower-case name, made when missing.
    KeyId Add(KeyId parent, std::string name) {
        auto [it, made] = subkeys.try_emplace({parent, std::move(name)}, keys.size());
        if (made) keys.emplace_back();
        return it->second;
    }
    std::optional<KeyId> Find(KeyId parent, std::string name) const {
        auto it = subkeys.find({parent, std::move(name)});
        if (it == subkeys.end()) return std::nullopt;
        return it->second;
    }
};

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
KeyId RootId(HKEY key) { return static_cast<uint32_t>(key) & 0xff; }

// Calls part(lower-case name) for each part of a backslash-separated path,
// in order; false at the first empty part or the first part that answers
// false.
template <class Part>
bool ForEachPart(std::string_view parts, Part&& part) {
    while (true) {
        size_t slash = parts.find('\\');
        std::string_view name = parts.substr(0, slash);
        if (name.empty() || !part(Lower(name))) return false;
        if (slash == std::string_view::npos) return true;
        parts.remove_prefix(slash + 1);
    }
}

bool NoEmptyPart(std::string_view parts) {
    return ForEachPart(parts, [](const std::string&) { return true; });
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

// "[HKEY_CURRENT_USER\Control Panel\Desktop]": the key it names, made in the
// hive with the keys above it; nullopt when the line names no key (and then
// nothing is made).
std::optional<KeyId> ParseKeyLine(std::string_view line, Hive& hive) {
    if (line.size() < 2 || line.back() != ']') return std::nullopt;
    std::string_view inner = line.substr(1, line.size() - 2);
    size_t slash = inner.find('\\');
    std::string root = Lower(inner.substr(0, slash));
    for (size_t i = 0; i < std::size(kRoots); ++i) {
        if (root != kRoots[i].full && root != kRoots[i].brief) continue;
        KeyId key = i;
        if (slash == std::string_view::npos) return key;
        std::string_view path = inner.substr(slash + 1);
        if (!NoEmptyPart(path)) return std::nullopt;
        ForEachPart(path, [&](std::string name) {
            key = hive.Add(key, std::move(name));
            return true;
        });
        return key;
    }
    return std::nullopt;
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
    std::optional<KeyId> current;  // none: under no key, or under one that could not be read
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
            // The values go by the key's number: adding keys may move them.
            current = ParseKeyLine(line, hive);
        } else if ((line.front() == '"' || line.front() == '@') && current) {
            ParseValueLine(line, hive.keys[*current]);
        }
    }
    return hive;
}

// The file's text: "" when there is none, or when it is not a regular file
// of ours in the private config folder (private_folder.h) or is larger than
// any registry we would read. Opened without blocking, so a named pipe in
// its place is refused at once.
std::string ReadRegistryText() {
    FolderFd folder = OpenPrivateFolder(UserConfigHome(), "velmora", kExistingFolder);
    if (!folder) return "";
    FileFd file = OpenOwnFile(folder.get(), "registry.reg", O_RDONLY);
    if (!file) return "";
    std::string text;
    char chunk[65536];
    while (text.size() <= kLargestFile) {
        ssize_t n = read(file.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "";
        if (n == 0) return text;
        text.append(chunk, static_cast<size_t>(n));
    }
    return "";
}

std::shared_ptr<const Hive> ReadRegistry() { return std::make_shared<const Hive>(ParseRegistry(ReadRegistryText())); }

// ---- open keys ----

struct OpenKey {
    std::shared_ptr<const Hive> hive;
    KeyId key;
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
    if (IsRoot(key)) return OpenKey{ReadRegistry(), RootId(key)};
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
    KeyId key = base->key;
    if (lpSubKey && *lpSubKey) {
        std::string_view sub = lpSubKey;
        if (sub.back() == '\\') sub.remove_suffix(1);  // "Software\" names "Software"
        bool found = ForEachPart(sub, [&](std::string name) {
            auto next = base->hive->Find(key, std::move(name));
            if (next) key = *next;
            return next.has_value();
        });
        if (!found) return ERROR_FILE_NOT_FOUND;
    }
    HKEY handle = NewHandle();
    OpenKeys()[handle] = OpenKey{base->hive, key};
    *phkResult = handle;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    auto key = Resolve(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    const Values& values = key->hive->keys[key->key];
    auto value = values.find(Lower(lpValueName ? lpValueName : ""));
    if (value == values.end()) return ERROR_FILE_NOT_FOUND;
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
