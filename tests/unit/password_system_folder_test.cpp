// The system folder that the installation copies into: GetSystemDirectoryA
// with Windows' answers, over a private per-user folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/system.h"
#include "tests/support/xvfb.h"

using namespace platform;
namespace fs = std::filesystem;

class SystemFolder : public ::testing::Test {
protected:
    // Each test gets its own XDG_DATA_HOME, so the answered path is Expected() inside the
    // temporary folder.
    void SetUp() override { setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1); }
    std::string Expected() const { return dir_.path() + "/data/velmora/system"; }
    testsupport::TempDir dir_;
};

TEST_F(SystemFolder, AnswersThePathOrTheSizeItNeedsAsWindowsDoes) {
    // Length without the terminating zero. Success answers this; a short buffer answers this plus
    // one.
    const UINT length = static_cast<UINT>(Expected().size());
    struct Case {
        UINT size;
        UINT answer;
        bool written;
    } cases[] = {
        {length + 1, length, true},        // the path and its terminating zero just fit
        {145 + length, length, true},
        {length, length + 1, false},       // no room for the zero: the size needed, zero included
        {1, length + 1, false},
        {0, length + 1, false},
    };
    for (auto c : cases) {
        // The buffer is larger than any size passed and filled with '#', so any write, even past
        // the size given, shows in the comparison.
        std::string buffer(length + 200, '#');
        EXPECT_EQ(GetSystemDirectoryA(buffer.data(), c.size), c.answer) << c.size;
        if (c.written) {
            EXPECT_EQ(std::string(buffer.c_str()), Expected()) << c.size;
        } else {
            EXPECT_EQ(buffer, std::string(length + 200, '#')) << "written into a buffer too small: " << c.size;
        }
    }
    // A null buffer with size 0 only asks for the size needed.
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), length + 1);
    // Asking creates the folder, open only to its owner.
    EXPECT_TRUE(fs::is_directory(Expected()));
    EXPECT_EQ(fs::status(Expected()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SystemFolder, LivesUnderTheDataFolderElseUnderHome) {
    char buffer[512];
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", dir_.path().c_str(), 1);
    ASSERT_GT(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, (dir_.path() + "/.local/share/velmora/system").c_str());
    // A relative XDG_DATA_HOME is ignored and HOME is used, as when it is unset.
    setenv("XDG_DATA_HOME", "not/absolute", 1);
    ASSERT_GT(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, (dir_.path() + "/.local/share/velmora/system").c_str());
}

// The system folder is a private folder as drive C: is, through the same
// code: velmora/ and system/ must be real folders of ours closed to others.
TEST_F(SystemFolder, AnswersZeroWhenTheFolderIsNotARealPrivateFolder) {
    const std::string velmora = dir_.path() + "/data/velmora";
    fs::create_directories(dir_.path() + "/elsewhere/system");
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a file", [&] { std::ofstream(Expected()) << "x"; }},
        {"a link to a folder", [&] { fs::create_directory_symlink(dir_.path() + "/elsewhere", Expected()); }},
        {"open to the group", [&] { fs::create_directory(Expected()), fs::permissions(Expected(), fs::perms(0770)); }},
        {"in a velmora/ open to all", [&] { fs::permissions(velmora, fs::perms::all); }},
        {"in a velmora/ that is a link",
         [&] {
             fs::remove_all(velmora);
             fs::create_directory_symlink(dir_.path() + "/elsewhere", velmora);
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(velmora);
        fs::create_directories(velmora);
        // Each case starts from a real parent folder open only to its owner, then spoils one
        // thing.
        fs::permissions(velmora, fs::perms::owner_all);
        c.make();
        char buffer[512] = "untouched";
        // Failure answers 0 and leaves the buffer as it was.
        EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u) << c.what;
        EXPECT_STREQ(buffer, "untouched") << c.what;
    }
}
