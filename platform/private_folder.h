// Folders of the user's own, and the files in them, reached without trusting
// a path.
//
// Another account (or a careless program) may plant a link or a pipe where
// we keep things, or swap a folder for a link between two of our steps. So
// nothing below the user's data and config folders is named by a path: the
// walk starts at the base folder ($XDG_DATA_HOME or $XDG_CONFIG_HOME, the
// user's own choice, opened as it is) and goes one folder at a time with
// openat(O_NOFOLLOW | O_DIRECTORY) relative to the folder before. Every step
// after that is made relative to the descriptor in hand (openat, mkdirat,
// unlinkat, renameat), so a link at any level fails the step and never
// redirects it.
//
// Use:
//     FolderFd folder = OpenPrivateFolder(UserConfigHome(), "velmora", kMakeFolder);
//     if (!folder) ...;                                    // errno says why
//     FileFd file = OpenOwnFile(folder.get(), "name", O_RDONLY);
//     if (!file) ...;                                      // errno: ENOENT, ELOOP, ENXIO ...
//
// A private folder (every folder named in OpenPrivateFolder's `below`, so
// velmora/ as well as velmora/drive_c) must be a real directory, owned by us
// (the effective user), and closed to group and others. One that is not is
// refused, never repaired: it may already hold what someone else put there.
// One that is missing is made with mode 0700 (whatever the umask).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// An open descriptor, closed when it goes. Empty (false) after a failure,
// with errno set by the call that failed.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
using FolderFd = UniqueFd;
using FileFd = UniqueFd;

enum FolderMaking : bool { kExistingFolder = false, kMakeFolder = true };

// Opens base/below, `below` being folder names separated by '/'
// ("velmora/drive_c"; no empty part, no "." or ".."). The base folder is
// made (mode 0700 for each new folder) when missing and make is set, and
// opened as it is, links and all: it is the user's own setting. Each folder
// of `below` is opened without following a link, checked as a private folder
// (see above) and, when missing and make is set, made. Empty with errno:
//   ENOENT  missing (and not to be made), or base is "" or not absolute;
//   ENOTDIR a link, a file or anything else that is not a folder in the way;
//   EACCES  a folder that is not ours or is open to group or others;
//   others  as openat/mkdirat report them.
FolderFd OpenPrivateFolder(const std::string& base, std::string_view below, FolderMaking make);

// Makes the folder `name` inside an open folder (or AT_FDCWD and a path)
// with mode 0700, whatever the umask. As mkdirat: 0, or -1 with errno.
int MakeFolderAt(int folder, const std::string& name);

// Opens the folder `name` inside an open folder, without following a link;
// its owner and mode are not looked at (a folder inside a private folder is
// out of everybody else's reach). ENOTDIR for a link or anything else that
// is not a folder.
FolderFd OpenFolderAt(int folder, const std::string& name);

// Opens the file `name` inside an open folder, never through a link at that
// name, never waiting (O_NONBLOCK, so a named pipe cannot hold the caller),
// and accepts only a regular file. flags as for open(2) (O_RDONLY, O_WRONLY
// or O_RDWR, with O_CREAT, O_EXCL, O_TRUNC); O_NOFOLLOW, O_NONBLOCK and
// O_CLOEXEC are added, and O_TRUNC is applied only once the file has passed.
// A new file gets the owner's bits of `mode`, whatever the umask. Empty with errno:
//   ENOENT a missing file (without O_CREAT); ELOOP a link at the name;
//   EISDIR a folder; ENXIO a pipe, device or socket; others as openat
//   reports them.
// The descriptor stays non-blocking, which changes nothing for a regular file.
FileFd OpenRegularFile(int folder, const std::string& name, int flags, mode_t mode = 0600);
// The same, and the file must be ours: EACCES when it is someone else's.
// Everything in a private folder is opened this way.
FileFd OpenOwnFile(int folder, const std::string& name, int flags, mode_t mode = 0600);

// Makes a new regular file of ours, mode 0600, named prefix + six random
// letters and digits (as mkstemp does) inside an open folder, for writing.
// *name gets its name. Empty with errno on failure.
FileFd MakeTemporaryFile(int folder, const std::string& prefix, std::string* name);

// Removes, inside an open folder, the regular files of ours whose names are
// prefix + six letters and digits: what MakeTemporaryFile made for a process
// that was killed before it could rename or remove it. Links, folders and
// files of others that bear such a name are left alone. The number removed.
int RemoveTemporaryFiles(int folder, const std::string& prefix);

}  // namespace platform
