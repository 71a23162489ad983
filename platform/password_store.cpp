// The stored screen-saver password: one line, the yescrypt hash of it, in a
// file of the user's. See password.h.
#include <crypt.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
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

// The password's folder and the files in it. Everything is read and written
// relative to the folder once it is open, so nothing can be steered elsewhere
// half-way.
struct PasswordFile {
    // The stored password in an open folder. A link, something that is not
    // a plain file of ours, or a file with more than a hash in it cannot be
    // read: a password is set, and nothing matches it. A named pipe in the
    // file's place is refused without waiting for a writer.
    static StoredPassword Read(int folder) {
        StoredPassword stored;
        FileFd fd = OpenOwnFile(folder, kFileName, O_RDONLY);
        if (!fd && errno == ENOENT) return stored;
        char text[kLargestHash + 1];
        ssize_t length = fd ? read(fd.get(), text, sizeof text) : -1;
        if (length > 0 && static_cast<size_t>(length) <= kLargestHash) {
            stored.hash_.assign(text, static_cast<size_t>(length));
            while (!stored.hash_.empty() && (stored.hash_.back() == '\n' || stored.hash_.back() == '\r')) {
                stored.hash_.pop_back();
            }
        }
        // Only a hash of the kind written here counts as a password ("$id$",
        // which libcrypt can check against); any two letters would pass for
        // an old DES salt.
        if (stored.hash_.starts_with('$') && crypt_checksalt(stored.hash_.c_str()) == CRYPT_SALT_OK) {
            stored.state_ = StoredPassword::State::Set;
        } else {
            stored.state_ = StoredPassword::State::Unreadable;
            stored.hash_.clear();
            stored.unreadable_ = ScreenSavePasswordFile();
        }
        return stored;
    }

    // A folder that is there but is no private folder of ours is in the way
    // as well: what it holds may be anybody's.
    static StoredPassword Unusable(const std::string& folder) {
        StoredPassword stored;
        stored.state_ = StoredPassword::State::Unreadable;
        stored.unreadable_ = folder;
        return stored;
    }

    static bool Matches(const StoredPassword& stored, std::string_view password) {
        switch (stored.state_) {
            case StoredPassword::State::NotSet: return true;
            case StoredPassword::State::Unreadable: return false;
            case StoredPassword::State::Set: break;
        }
        auto hash = Hash(password, stored.hash_.c_str());
        return hash && SameText(*hash, stored.hash_);
    }

    // A fresh salted hash in place of what is stored; the empty password
    // removes the file.
    static bool Store(int folder, std::string_view password) {
        if (password.empty()) {
            bool removed = unlinkat(folder, kFileName, 0) == 0 || errno == ENOENT;
            fsync(folder);
            return removed;
        }
        char salt[CRYPT_GENSALT_OUTPUT_SIZE];
        // No random bytes given: libcrypt takes them from the system itself.
        if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) || salt[0] == '*') return false;
        auto hash = Hash(password, salt);
        return hash && ReplaceFile(folder, *hash + "\n");
    }
};

namespace {

// Held while what is stored is read, checked and replaced as one step: an
// flock on the password's folder itself (the password file is replaced, not
// written, so it cannot carry the lock, and a lock file of its own would be
// one more thing to plant). Another holder is waited for a few seconds at
// most; it only ever holds it for one hash. Closing the folder lets go.
bool LockFolder(int folder) {
    for (int tries = 0; tries < 500; ++tries) {
        if (flock(folder, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        usleep(10000);
    }
    return false;
}

}  // namespace

std::string ScreenSavePasswordFile() {
    std::string folder = PasswordFolder();
    return folder.empty() ? "" : folder + "/" + kFileName;
}

StoredPassword StoredPassword::Read() {
    FolderFd folder = OpenPasswordFolder(kExistingFolder);
    if (!folder) return errno == ENOENT ? StoredPassword() : PasswordFile::Unusable(PasswordFolder());
    return PasswordFile::Read(folder.get());
}

bool ScreenSavePasswordSet() { return StoredPassword::Read().state() != StoredPassword::State::NotSet; }

bool CheckScreenSavePassword(std::string_view password) {
    return PasswordFile::Matches(StoredPassword::Read(), password);
}

bool SetScreenSavePassword(std::string_view password) {
    FolderFd folder = OpenPasswordFolder(kMakeFolder);
    if (!folder) return false;
    return LockFolder(folder.get()) && PasswordFile::Store(folder.get(), password);
}

PasswordChange ChangeScreenSavePassword(StoredPassword& seen, std::string_view oldPassword,
                                        std::string_view newPassword, std::string_view confirmation) {
    FolderFd folder = OpenPasswordFolder(kMakeFolder);
    if (!folder) {
        // Only what is in the way can keep the folder from being made.
        StoredPassword now = StoredPassword::Read();
        if (now == seen) return now.state() == StoredPassword::State::Unreadable ? PasswordChange::Unreadable
                                                                                 : PasswordChange::NotStored;
        seen = now;
        return PasswordChange::ChangedMeanwhile;
    }
    if (!LockFolder(folder.get())) return PasswordChange::NotStored;
    StoredPassword now = PasswordFile::Read(folder.get());
    if (now != seen) {
        seen = now;
        return PasswordChange::ChangedMeanwhile;
    }
    if (now.state() == StoredPassword::State::Unreadable) return PasswordChange::Unreadable;
    if (!PasswordFile::Matches(now, oldPassword)) return PasswordChange::WrongOldPassword;
    if (newPassword != confirmation) return PasswordChange::Mismatch;
    return PasswordFile::Store(folder.get(), newPassword) ? PasswordChange::Changed : PasswordChange::NotStored;
}

}  // namespace platform
