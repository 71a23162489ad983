// Shared by the fault tests: what a run may leave behind, taken before it and
// compared after it. The program keeps its files in the test's data folder
// (testsupport::ProgramEnv): drive C: under $XDG_DATA_HOME/velmora, the
// screen-saver password under $XDG_CONFIG_HOME/velmora. After a run, whatever
// went wrong on the way:
// - no process runs with that data folder as its home (the program, or
//   anything it could have left running),
// - the data folder holds what it held before, but for the drive folder the
//   layer makes on first use and what the test says the run may remove
//   (things it planted at the temporary file's place),
// - the settings, the password file among them, are byte for byte the same.
#pragma once

#include <gtest/gtest.h>  // before Xlib, whose macros it would trip over
#include <X11/Xlib.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace faulttest {

namespace fs = std::filesystem;

// Paths as the program's environment maps them (see ProgramEnv).
inline std::string DataHome(const testsupport::TempDir& data) { return data.path() + "/data"; }
inline std::string ConfigHome(const testsupport::TempDir& data) { return data.path() + "/config"; }
inline std::string DriveC(const testsupport::TempDir& data) { return DataHome(data) + "/velmora/drive_c"; }
inline std::string TempFolder(const testsupport::TempDir& data) { return DriveC(data) + "/zorvanth"; }
inline std::string TempFile(const testsupport::TempDir& data) { return TempFolder(data) + "/quindral.com"; }

// Every entry under root, by its path relative to root, with what it is: kind
// and mode, a file's bytes, a link's target. Links are not followed.
using Tree = std::map<std::string, std::string>;
inline Tree Snapshot(const std::string& root) {
    Tree tree;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) return tree;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0) continue;
        std::ostringstream what;
        what << std::oct << st.st_mode;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            what << " bytes:" << std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(st.st_mode)) {
            what << " -> " << fs::read_symlink(it->path(), ec).string();
        }
        tree[it->path().lexically_relative(root).string()] = what.str();
    }
    return tree;
}

// Processes other than this one whose environment makes the data folder their home.
inline std::vector<pid_t> ProcessesOf(const testsupport::TempDir& data) {
    std::vector<pid_t> found;
    const std::string home = "HOME=" + data.path();
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0 || pid == getpid()) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/environ", std::ios::binary);
        std::string entry;
        while (std::getline(in, entry, '\0'))
            if (entry == home) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// A password as the provider stores it, so a run that changed or removed it shows.
inline void StorePassword(const testsupport::TempDir& data) {
    fs::create_directories(ConfigHome(data) + "/velmora");
    fs::permissions(ConfigHome(data) + "/velmora", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(ConfigHome(data) + "/velmora/screensaver-password")
        << "$y$j9T$abcdefghijklmnopqrstu.$0123456789abcdefghijklmnopqrstuvwxyzABCDE\n";
    fs::permissions(ConfigHome(data) + "/velmora/screensaver-password",
                    fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

// What a run may leave behind, taken before it.
class Before {
public:
    explicit Before(const testsupport::TempDir& data)
        : data_(data), files_(Snapshot(DataHome(data))), settings_(Snapshot(ConfigHome(data))) {}

    // The program is gone and everything is as it was; `removed` are paths
    // under the data folder (relative to $XDG_DATA_HOME) that the run may
    // take away: things the test planted where the temporary file goes.
    void ExpectNothingLeftBehind(const std::set<std::string>& removed = {}) const {
        EXPECT_TRUE(testsupport::WaitFor([&] { return ProcessesOf(data_).empty(); }, 5000))
            << "a process of the run is still there";
        Tree expected = files_;
        for (const std::string& path : removed) expected.erase(path);
        // The layer makes drive C: (mode 0700) the first time it is asked for it.
        for (const char* made : {"velmora", "velmora/drive_c"})
            if (!expected.count(made)) expected[made] = "40700";
        Tree now = Snapshot(DataHome(data_));
        for (const char* made : {"velmora", "velmora/drive_c"})
            if (!now.count(made) && !files_.count(made)) expected.erase(made);  // never asked for
        EXPECT_EQ(now, expected) << "drive C: and the data folder";
        EXPECT_EQ(Snapshot(ConfigHome(data_)), settings_) << "the settings (the password among them)";
    }

private:
    const testsupport::TempDir& data_;
    Tree files_, settings_;
};

// The text a message box of ours shows (it keeps it on its window for tests
// and tools that read the screen's text).
inline std::string MessageText(Display* d, Window box) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* value = nullptr;
    std::string text;
    if (XGetWindowProperty(d, box, XInternAtom(d, "_VELMORA_MESSAGE_TEXT", False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &n, &after, &value) == Success &&
        value)
        text.assign(reinterpret_cast<char*>(value), n);
    if (value) XFree(value);
    return text;
}

// One line on standard error: text that ends in its only line break.
inline bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

}  // namespace faulttest
