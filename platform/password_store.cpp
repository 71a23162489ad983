// The stored screen-saver password: one line, the yescrypt hash of it, in a
// file of the user's. See password.h.
#include <crypt.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/password.h"
#include "platform/private_folder.h"
#include "platform/system.h"

namespace platform {

namespace {

constexpr size_t kLargestHash = 512;  // a yescrypt hash is about 75 characters

constexpr char kFileName[] = "screensaver-password";
constexpr char kTemporaryPrefix[] = ".screensaver-password.";

std::string PasswordFolder() { return VelmoraFolder(UserConfigHome()); }

// The password's folder: a private folder, as drive C: is (private_folder.h).
FolderFd OpenPasswordFolder(FolderMaking make) { return OpenPrivateFolder(UserConfigHome(), "velmora", make); }

// A zero-terminated copy of a secret that wipes itself when it goes.
class SecretCopy {
public:
    // Made at its full size at once: growing would leave a copy behind in freed memory.
    explicit SecretCopy(std::string_view text) : bytes_(text.size() + 1, '\0') {
        std::copy(text.begin(), text.end(), bytes_.begin());
    }
    ~SecretCopy() { explicit_bzero(bytes_.data(), bytes_.size()); }
    SecretCopy(const SecretCopy&) = delete;
    SecretCopy& operator=(const SecretCopy&) = delete;
    const char* c_str() const { return bytes_.data(); }

private:
    std::vector<char> bytes_;
};

// libcrypt's work area; it holds the password's traces, so it is wiped too.
struct CryptArea {
    crypt_data data{};
    ~CryptArea() { explicit_bzero(&data, sizeof data); }
};

// The hash of password with the given setting (a salt, or a stored hash);
// nullopt when libcrypt refuses (it then answers with a text starting '*').
std::optional<std::string> Hash(std::string_view password, const char* setting) {
    SecretCopy secret(password);
    auto area = std::make_unique<CryptArea>();
    const char* out = crypt_rn(secret.c_str(), setting, &area->data, sizeof area->data);
    if (!out || out[0] == '*' || out[0] == '\0') return std::nullopt;
    return std::string(out);
}

bool SameText(const std::string& a, const std::string& b) {
    // Equal time for every difference, so a wrong guess tells nothing.
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

enum class Stored { None, Hash, Unreadable };

// The stored hash. A link, something that is not a plain file of ours, a
// file with more than a hash in it, or a folder that is not private is
// "unreadable": a password is set, and nothing matches it. A named pipe in
// the file's place is refused without waiting for a writer.
Stored ReadStoredHash(std::string& hash) {
    FolderFd folder = OpenPasswordFolder(kExistingFolder);
    if (!folder) return errno == ENOENT ? Stored::None : Stored::Unreadable;
    FileFd fd = OpenOwnFile(folder.get(), kFileName, O_RDONLY);
    if (!fd) return errno == ENOENT ? Stored::None : Stored::Unreadable;
    char text[kLargestHash + 1];
    ssize_t length = read(fd.get(), text, sizeof text);
    if (length <= 0 || static_cast<size_t>(length) > kLargestHash) return Stored::Unreadable;
    hash.assign(text, static_cast<size_t>(length));
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    return hash.empty() ? Stored::Unreadable : Stored::Hash;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Puts the text in place of the file as a whole: a new file of mode 0600
// beside it, synced, renamed over it. Temporary files that a save killed
// half-way left behind go first.
bool ReplaceFile(int folder, const std::string& text) {
    RemoveTemporaryFiles(folder, kTemporaryPrefix);
    std::string temporary;
    FileFd fd = MakeTemporaryFile(folder, kTemporaryPrefix, &temporary);
    if (!fd) return false;
    bool written = WriteAll(fd.get(), text) && fsync(fd.get()) == 0;
    written = close(fd.release()) == 0 && written;
    if (!written || renameat(folder, temporary.c_str(), folder, kFileName) != 0) {
        unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    fsync(folder);
    return true;
}

}  // namespace

std::string ScreenSavePasswordFile() {
    std::string folder = PasswordFolder();
    return folder.empty() ? "" : folder + "/" + kFileName;
}

bool ScreenSavePasswordSet() {
    std::string hash;
    bool set = ReadStoredHash(hash) != Stored::None;
    explicit_bzero(hash.data(), hash.size());
    return set;
}

bool CheckScreenSavePassword(std::string_view password) {
    std::string stored;
    switch (ReadStoredHash(stored)) {
        case Stored::None: return true;
        case Stored::Unreadable: return false;
        case Stored::Hash: break;
    }
    auto hash = Hash(password, stored.c_str());
    return hash && SameText(*hash, stored);
}

bool SetScreenSavePassword(std::string_view password) {
    FolderFd folder = OpenPasswordFolder(kMakeFolder);
    if (!folder) return false;
    if (password.empty()) {
        bool removed = unlinkat(folder.get(), kFileName, 0) == 0 || errno == ENOENT;
        fsync(folder.get());
        return removed;
    }
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: libcrypt takes them from the system itself.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) || salt[0] == '*') return false;
    auto hash = Hash(password, salt);
    return hash && ReplaceFile(folder.get(), *hash + "\n");
}

PasswordChange ChangeScreenSavePassword(std::string_view oldPassword, std::string_view newPassword,
                                        std::string_view confirmation) {
    if (ScreenSavePasswordSet() && !CheckScreenSavePassword(oldPassword)) return PasswordChange::WrongOldPassword;
    if (newPassword != confirmation) return PasswordChange::Mismatch;
    return SetScreenSavePassword(newPassword) ? PasswordChange::Changed : PasswordChange::NotStored;
}

}  // namespace platform
