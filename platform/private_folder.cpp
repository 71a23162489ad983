// Private folders walked from descriptors; see private_folder.h.
#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr size_t kRandomLetters = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

UniqueFd Fail(int err) {
    errno = err;
    return UniqueFd();
}

// Calls make under the umask 077 in place of the process's own, so that what
// it makes (mode 0700 or 0600) gets exactly that mode: a umask may take the
// owner's own bits, and a folder made without its read bit could not even
// be opened to mend it afterwards. The umask is the whole process's; for the
// moment it is changed, anything another thread (a library's) makes is
// closed to others, never opened wider. Keeps the call's errno.
template <class Make>
auto WithPrivateUmask(Make make) {
    mode_t before = umask(077);
    auto result = make();
    int err = errno;
    umask(before);
    errno = err;
    return result;
}

bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The base folder, made as a plain path when missing (it is the user's own,
// above anything of ours).
UniqueFd OpenBase(const std::string& base, FolderMaking make) {
    if (base.empty() || base[0] != '/') return Fail(ENOENT);
    if (make) {
        for (size_t at = 1; at <= base.size(); ++at) {
            if (at != base.size() && base[at] != '/') continue;
            std::string prefix = base.substr(0, at);
            MakeFolderAt(AT_FDCWD, prefix);
        }
    }
    return UniqueFd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// One step of the walk: name inside parent, made when missing, then checked.
UniqueFd OpenPrivateStep(int parent, const std::string& name, FolderMaking make) {
    bool made = false;
    UniqueFd fd(openat(parent, name.c_str(), kFolderFlags));
    if (!fd && errno == ENOENT && make) {
        // Made here, or by a racing start of ours a moment ago: either way it
        // is opened and checked as any other.
        if (MakeFolderAt(parent, name) == 0)
            made = true;
        else if (errno != EEXIST)
            return Fail(errno);
        fd = UniqueFd(openat(parent, name.c_str(), kFolderFlags));
    }
    if (!fd) return Fail(errno == ELOOP ? ENOTDIR : errno);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return Fail(errno);
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
    if (st.st_uid != geteuid()) return Fail(EACCES);
    if (made && (st.st_mode & 0777) != 0700) {
        if (fchmod(fd.get(), 0700) != 0) return Fail(errno);
        st.st_mode = (st.st_mode & ~07777) | 0700;
    }
    if ((st.st_mode & 077) != 0) return Fail(EACCES);
    return fd;
}

bool TemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kRandomLetters || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (std::string_view(kLetters).find(c) == std::string_view::npos) return false;
    return true;
}

}  // namespace

FolderFd OpenPrivateFolder(const std::string& base, std::string_view below, FolderMaking make) {
    UniqueFd folder = OpenBase(base, make);
    if (!folder) return folder;
    while (!below.empty()) {
        size_t slash = below.find('/');
        std::string_view name = below.substr(0, slash);
        if (!PlainName(name)) return Fail(EINVAL);
        UniqueFd next = OpenPrivateStep(folder.get(), std::string(name), make);
        if (!next) return next;
        folder = std::move(next);
        below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
    }
    return folder;
}

int MakeFolderAt(int folder, const std::string& name) {
    return WithPrivateUmask([&] { return mkdirat(folder, name.c_str(), 0700); });
}

FolderFd OpenFolderAt(int folder, const std::string& name) {
    int fd = openat(folder, name.c_str(), kFolderFlags);
    if (fd < 0 && errno == ELOOP) errno = ENOTDIR;
    return UniqueFd(fd);
}

namespace {

FileFd OpenFile(int folder, const std::string& name, int flags, mode_t mode, bool ours) {
    bool truncate = (flags & O_TRUNC) != 0;
    int how = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(WithPrivateUmask([&] { return openat(folder, name.c_str(), how, mode); }));
    if (!fd) return fd;  // ELOOP for a link; ENXIO for a pipe opened to write with no reader
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return Fail(errno);
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return Fail(ENXIO);
    if (ours && st.st_uid != geteuid()) return Fail(EACCES);
    if (truncate && ftruncate(fd.get(), 0) != 0) return Fail(errno);
    return fd;
}

}  // namespace

FileFd OpenRegularFile(int folder, const std::string& name, int flags, mode_t mode) {
    return OpenFile(folder, name, flags, mode, false);
}

FileFd OpenOwnFile(int folder, const std::string& name, int flags, mode_t mode) {
    return OpenFile(folder, name, flags, mode, true);
}

FileFd MakeTemporaryFile(int folder, const std::string& prefix, std::string* name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kRandomLetters];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return Fail(EIO);
        std::string candidate = prefix;
        for (unsigned char r : random) candidate += kLetters[r % (sizeof kLetters - 1)];
        UniqueFd fd = OpenOwnFile(folder, candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
    return Fail(EEXIST);
}

int RemoveTemporaryFiles(int folder, const std::string& prefix) {
    int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return 0;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return 0;
    }
    rewinddir(dir);  // the copy shares its position with the folder's descriptor
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        if (!TemporaryName(entry->d_name, prefix)) continue;
        struct stat st;
        if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            stale.emplace_back(entry->d_name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& name : stale) removed += unlinkat(folder, name.c_str(), 0) == 0;
    return removed;
}

}  // namespace platform
