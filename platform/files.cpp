// File services on program paths, and the private folders behind drive letters.
//
// The program writes its picture to a fixed name on drive C: and reads it
// back. On a shared machine a fixed name in a shared place could be planted
// (a link to another file or folder) or read by someone else, so drive C: is
// a private folder of our own, mode 0700, checked before every use, and every
// place on it is reached from the drive's descriptor without following a
// link at any level (private_folder.h).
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
#include "platform/private_folder.h"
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

// The toolkit's number for a failed system call; atName: the call was on
// the place's own name, so a missing entry is a missing file, where on the
// way to it it is a missing path.
int NumberFor(int err, bool atName = true) {
    switch (err) {
        case ENOENT: return atName ? kFileNotFound : kPathNotFound;
        case ENOTDIR: return kPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return kPermissionDenied;
        case EEXIST:
        case ENOTEMPTY:
        case EISDIR:
        case ELOOP:  // a link where O_NOFOLLOW refuses one
        case ENXIO:  // a pipe, a device or a socket where a file goes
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

[[noreturn]] void RaiseErrno(int err, const std::string& hostPath, bool atName = true) {
    RaiseNumber(NumberFor(err, atName), hostPath);
}

// ---- places ----

// A program path taken apart: on a drive, the letter (lower case) and the
// folder names from its root, "." and ".." resolved as on a drive, so ".."
// at the root stays at the root; otherwise an ordinary path.
struct ProgramPath {
    char letter = 0;  // 0: no drive
    std::vector<std::string> parts;
};

ProgramPath Parse(const std::string& p) {
    ProgramPath path;
    bool hasDrive = p.size() >= 2 && p[1] == ':' &&
                    ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!hasDrive) return path;
    path.letter = static_cast<char>(p[0] | 0x20);
    std::string part;
    for (char c : p.substr(2) + "\\") {  // the separator at the end closes the last part
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (!path.parts.empty()) path.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            path.parts.push_back(std::move(part));
        }
        part.clear();
    }
    return path;
}

// The folder of a drive letter, made on first use: a private folder (see
// private_folder.h), so that velmora/ and drive_<letter> are ours, closed to
// everyone else and reached without following a link. *host gets its path.
FolderFd DriveFolder(char letter, std::string* host) {
    std::string base = UserDataHome();
    if (base.empty()) RaiseNumber(kPathNotFound, "$HOME");
    std::string below = std::string("velmora/drive_") + letter;
    *host = base + "/" + below;
    FolderFd folder = OpenPrivateFolder(base, below, kMakeFolder);
    if (!folder) RaiseErrno(errno, *host, false);  // a link or a file at its place: no such path
    return folder;
}

// Where a program path leads: the open folder that holds it, its name there
// ("." for the root of a drive), and the file-system path for messages. A
// place on a drive is reached one folder at a time from the drive's own
// descriptor, never through a link, so what is done there stays there even
// when a folder on the way is swapped for a link meanwhile: the step fails.
struct Place {
    FolderFd folder;
    std::string name;
    std::string host;
    bool onDrive = false;
};

Place Locate(const std::string& programPath) {
    Place place;
    ProgramPath path = Parse(programPath);
    if (path.letter) {
        place.onDrive = true;
        place.folder = DriveFolder(path.letter, &place.host);
        for (size_t i = 0; i + 1 < path.parts.size(); ++i) {
            place.host += "/" + path.parts[i];
            FolderFd next = OpenFolderAt(place.folder.get(), path.parts[i]);
            if (!next) RaiseErrno(errno, place.host, false);
            place.folder = std::move(next);
        }
        place.name = path.parts.empty() ? "." : path.parts.back();
        if (!path.parts.empty()) place.host += "/" + place.name;
        return place;
    }
    // An ordinary path is taken as it is written, links on the way and all;
    // only its last part is never followed.
    place.host = programPath;
    size_t slash = programPath.find_last_of('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : programPath.substr(0, slash);
    place.name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    if (place.name.empty()) place.name.push_back('.');
    place.folder = UniqueFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder) RaiseErrno(errno, programPath, false);
    return place;
}

// Opens the file at a place: only a regular file, never through a link, never
// waiting on a pipe; on a drive, only a file of ours.
FileFd OpenAt(const Place& place, int flags) {
    return place.onDrive ? OpenOwnFile(place.folder.get(), place.name, flags, 0600)
                         : OpenRegularFile(place.folder.get(), place.name, flags, 0600);
}

// ---- open files ----

// "#7" for file number 7, in messages. Built by appending: GCC 12 warns
// falsely (-Wrestrict) about "#" + std::string once inlined.
std::string Numbered(int fileNumber) {
    std::string text(1, '#');
    text += std::to_string(fileNumber);
    return text;
}

// File numbers 1 to 255; the entry is the descriptor, -1 when the number is free.
std::array<int, 256> g_open = [] {
    std::array<int, 256> a;
    a.fill(-1);
    return a;
}();

int& Slot(int fileNumber) {
    if (fileNumber < 1 || fileNumber > 255) RaiseNumber(kBadFileNameOrNumber, Numbered(fileNumber));
    return g_open[fileNumber];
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
    ProgramPath path = Parse(programPath);
    if (!path.letter) return programPath;
    std::string host;
    DriveFolder(path.letter, &host);
    for (const std::string& part : path.parts) host += "/" + part;
    return host;
}

void Kill(const std::string& path) {
    Place place = Locate(path);
    if (unlinkat(place.folder.get(), place.name.c_str(), 0) != 0) RaiseErrno(errno, place.host);
}

void MkDir(const std::string& path) {
    Place place = Locate(path);
    if (MakeFolderAt(place.folder.get(), place.name) != 0) RaiseErrno(errno, place.host);
}

void RmDir(const std::string& path) {
    Place place = Locate(path);
    if (unlinkat(place.folder.get(), place.name.c_str(), AT_REMOVEDIR) != 0) {
        int err = errno;
        // A folder that is missing, not empty or not a folder: the same answer.
        if (err == ENOENT || err == ENOTEMPTY || err == EEXIST || err == ENOTDIR)
            RaiseNumber(kPathFileAccessError, place.host);
        RaiseErrno(err, place.host);
    }
}

void FileCopy(const std::string& source, const std::string& target) {
    Place from = Locate(source);
    FileFd in = OpenAt(from, O_RDONLY);
    if (!in) RaiseErrno(errno, from.host);
    struct stat st;
    if (fstat(in.get(), &st) != 0) RaiseErrno(errno, from.host);
    Place to = Locate(target);
    // The copy is made under a new name beside the target and renamed over
    // it, so the target is either the old file or the whole new one, and a
    // link at the target's place is replaced rather than written through.
    std::string temporary;
    FileFd out = MakeTemporaryFile(to.folder.get(), ".velmora-copy-", &temporary);
    if (!out) RaiseErrno(errno, to.host);
    int err = 0;
    std::vector<uint8_t> buffer(1 << 16);
    while (err == 0) {
        ssize_t n = read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno ? errno : EIO;
        if (n <= 0) break;
        if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) err = errno ? errno : EIO;
    }
    if (err == 0 && fchmod(out.get(), st.st_mode & 0777) != 0) err = errno;
    if (close(out.release()) != 0 && err == 0) err = errno;
    if (err == 0 && renameat(to.folder.get(), temporary.c_str(), to.folder.get(), to.name.c_str()) != 0) err = errno;
    if (err != 0) {
        unlinkat(to.folder.get(), temporary.c_str(), 0);
        RaiseErrno(err, to.host);
    }
}

int FreeFile() {
    for (int n = 1; n <= 255; ++n)
        if (g_open[n] < 0) return n;
    Raise(kTooManyFiles, Describe(kTooManyFiles));
}

void OpenBinaryRead(int fileNumber, const std::string& path) {
    int& slot = Slot(fileNumber);
    if (slot >= 0) RaiseNumber(kFileAlreadyOpen, Numbered(fileNumber));
    Place place = Locate(path);
    FileFd fd = OpenAt(place, O_RDONLY);
    if (!fd) RaiseErrno(errno, place.host);
    slot = fd.release();
}

size_t Get(int fileNumber, void* buffer, size_t count) {
    int fd = Slot(fileNumber);
    if (fd < 0) RaiseNumber(kBadFileNameOrNumber, Numbered(fileNumber));
    auto* at = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, at + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseNumber(kDeviceIOError, Numbered(fileNumber));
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
    Place place = Locate(programPath);
    FileFd fd = OpenAt(place, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) RaiseErrno(errno, place.host);
    bool ok = WriteAll(fd.get(), bytes.data(), bytes.size());
    int err = ok ? 0 : (errno ? errno : EIO);
    if (close(fd.release()) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlinkat(place.folder.get(), place.name.c_str(), 0);
        RaiseErrno(err, place.host);
    }
}

}  // namespace imageio
}  // namespace platform
