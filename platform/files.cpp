// File services on program paths, and the private folders behind drive letters.
//
// The program writes its picture to a fixed name on drive C: and reads it
// back. On a shared machine a fixed name in a shared place could be planted
// (a link to another file) or read by someone else, so drive C: is a folder of
// our own, mode 0700, that we check before every use, and the files in it are
// opened without following links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/image_io.h"
#include "platform/system.h"

namespace platform {
namespace {

// ---- error numbers ----

const char* Describe(int number) {
    switch (number) {
        case kBadFileNameOrNumber: return "Bad file name or number";
        case kFileNotFound: return "File not found";
        case kFileAlreadyOpen: return "File already open";
        case kDeviceIOError: return "Device I/O error";
        case kDiskFull: return "Disk full";
        case kTooManyFiles: return "Too many files";
        case kPermissionDenied: return "Permission denied";
        case kPathFileAccessError: return "Path/File access error";
        case kPathNotFound: return "Path not found";
        default: return "File error";
    }
}

[[noreturn]] void RaiseNumber(int number, const std::string& path) {
    Raise(number, std::string(Describe(number)) + ": " + path);
}

std::string Parent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The toolkit's number for a failed system call on hostPath.
int NumberFor(int err, const std::string& hostPath) {
    switch (err) {
        case ENOENT: {
            // The file is missing, or already the folder it would be in.
            struct stat st;
            return stat(Parent(hostPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound : kPathNotFound;
        }
        case ENOTDIR: return kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kPermissionDenied;
        case EEXIST:
        case ENOTEMPTY:
        case EISDIR:
        case ELOOP:  // a link where O_NOFOLLOW refuses one
        case EBUSY:
        case ETXTBSY: return kPathFileAccessError;
        case ENOSPC:
        case EDQUOT: return kDiskFull;
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case ENAMETOOLONG:
        case EINVAL: return kBadFileNameOrNumber;
        default: return kDeviceIOError;
    }
}

[[noreturn]] void RaiseErrno(int err, const std::string& hostPath) { RaiseNumber(NumberFor(err, hostPath), hostPath); }

// ---- drive folders ----

// The folder of a drive letter, made on first use. One that is there already
// is used only when it is a real directory (not a link), ours, and closed to
// group and others; anything else may be someone else's plant.
std::string DriveFolder(char letter) {
    std::string folder = VelmoraFolder(UserDataHome());
    if (folder.empty()) RaiseNumber(kPathNotFound, "$HOME");
    folder += std::string("/drive_") + letter;
    if (!MakePrivateFolder(folder)) {
        int err = errno;
        if (err == ENOTDIR) RaiseNumber(kPathNotFound, folder);  // a link or a file at its place
        RaiseErrno(err, folder);
    }
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) RaiseErrno(errno, folder);
    if ((st.st_mode & 077) != 0) RaiseNumber(kPermissionDenied, folder);
    return folder;
}

// ---- open files ----

// File numbers 1 to 255; the entry is the descriptor, -1 when the number is free.
std::array<int, 256> g_open = [] {
    std::array<int, 256> a;
    a.fill(-1);
    return a;
}();

int& Slot(int fileNumber) {
    if (fileNumber < 1 || fileNumber > 255) RaiseNumber(kBadFileNameOrNumber, "#" + std::to_string(fileNumber));
    return g_open[fileNumber];
}

// Opens a regular file for reading, never through a link at its last
// component. O_NONBLOCK so that a pipe at the place cannot hold us up; it is
// refused just below, and the flag means nothing for a regular file.
int OpenForReading(const std::string& host, struct stat* st) {
    int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno, host);
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        RaiseNumber(kPathFileAccessError, host);
    }
    return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string HostPath(const std::string& programPath) {
    const std::string& p = programPath;
    bool hasDrive = p.size() >= 2 && p[1] == ':' &&
                    ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!hasDrive) return p;
    // The rest is taken from the root of the drive; "." and ".." go as they
    // do on a drive, so ".." at the root stays at the root.
    std::vector<std::string> parts;
    std::string part;
    std::string rest = p.substr(2) + "\\";
    for (char c : rest) {
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    std::string host = DriveFolder(static_cast<char>(p[0] | 0x20));
    for (const std::string& s : parts) host += "/" + s;
    return host;
}

void Kill(const std::string& path) {
    std::string host = HostPath(path);
    if (unlink(host.c_str()) != 0) RaiseErrno(errno, host);
}

void MkDir(const std::string& path) {
    std::string host = HostPath(path);
    if (mkdir(host.c_str(), 0700) != 0) RaiseErrno(errno, host);
}

void RmDir(const std::string& path) {
    std::string host = HostPath(path);
    if (rmdir(host.c_str()) != 0) {
        int err = errno;
        // A folder that is missing, not empty or not a folder: the same answer.
        if (err == ENOENT || err == ENOTEMPTY || err == EEXIST || err == ENOTDIR)
            RaiseNumber(kPathFileAccessError, host);
        RaiseErrno(err, host);
    }
}

void FileCopy(const std::string& source, const std::string& target) {
    std::string from = HostPath(source), to = HostPath(target);
    struct stat st;
    int in = OpenForReading(from, &st);
    // The copy is made under a new name beside the target and renamed over
    // it, so the target is either the old file or the whole new one, and a
    // link at the target's place is replaced rather than written through.
    std::string temp = Parent(to) + "/.velmora-copy-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int out = mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        int err = errno;
        close(in);
        RaiseErrno(err, to);
    }
    int err = 0;
    std::vector<uint8_t> buffer(1 << 16);
    while (err == 0) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno ? errno : EIO;
        if (n <= 0) break;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) err = errno ? errno : EIO;
    }
    if (err == 0 && fchmod(out, st.st_mode & 0777) != 0) err = errno;
    if (close(out) != 0 && err == 0) err = errno;
    close(in);
    if (err == 0 && rename(name.data(), to.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(name.data());
        RaiseErrno(err, to);
    }
}

int FreeFile() {
    for (int n = 1; n <= 255; ++n)
        if (g_open[n] < 0) return n;
    Raise(kTooManyFiles, Describe(kTooManyFiles));
}

void OpenBinaryRead(int fileNumber, const std::string& path) {
    int& slot = Slot(fileNumber);
    if (slot >= 0) RaiseNumber(kFileAlreadyOpen, "#" + std::to_string(fileNumber));
    struct stat st;
    slot = OpenForReading(HostPath(path), &st);
}

size_t Get(int fileNumber, void* buffer, size_t count) {
    int fd = Slot(fileNumber);
    if (fd < 0) RaiseNumber(kBadFileNameOrNumber, "#" + std::to_string(fileNumber));
    auto* at = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, at + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseNumber(kDeviceIOError, "#" + std::to_string(fileNumber));
        if (n == 0) break;  // the end of the file: the rest of the buffer stays as it is
        done += static_cast<size_t>(n);
    }
    return done;
}

void Close(int fileNumber) {
    int& slot = Slot(fileNumber);
    if (slot >= 0) close(slot);
    slot = -1;
}

namespace imageio {

void WriteWholeFile(const std::string& programPath, std::span<const uint8_t> bytes) {
    std::string host = HostPath(programPath);
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) RaiseErrno(errno, host);
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    int err = ok ? 0 : (errno ? errno : EIO);
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(host.c_str());
        RaiseErrno(err, host);
    }
}

}  // namespace imageio
}  // namespace platform
