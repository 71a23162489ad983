// The stored screen-saver password: a salted hash in a private file, checked
// and replaced without the dialogs.
// link-wrap: renameat
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/password.h"
#include "tests/support/xvfb.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
bool renameFails = false;
}

extern "C" {
int __real_renameat(int, const char*, int, const char*);
int __wrap_renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (renameFails) {
        errno = EIO;
        return -1;
    }
    return __real_renameat(fromFolder, from, toFolder, to);
}
}

class PasswordStore : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
        renameFails = false;
    }
    std::string File() const { return dir_.path() + "/config/velmora/screensaver-password"; }
    std::string Folder() const { return dir_.path() + "/config/velmora"; }
    std::string Contents() const {
        std::ifstream f(File(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    testsupport::TempDir dir_;
};

TEST_F(PasswordStore, WithoutAPasswordEveryAnswerIsAccepted) {
    EXPECT_EQ(ScreenSavePasswordFile(), File());
    EXPECT_FALSE(ScreenSavePasswordSet());
    EXPECT_TRUE(CheckScreenSavePassword(""));
    EXPECT_TRUE(CheckScreenSavePassword("anything"));
}

TEST_F(PasswordStore, KeepsOnlyASaltedYescryptHashInAPrivateFile) {
    mode_t umaskBefore = umask(0);  // the modes must not depend on the umask
    const std::string password = "correct horse 7";
    ASSERT_TRUE(SetScreenSavePassword(password));
    umask(umaskBefore);

    EXPECT_EQ(Mode(File()), 0600u);
    EXPECT_EQ(Mode(Folder()), 0700u);
    std::string stored = Contents();
    EXPECT_EQ(stored.rfind("$y$", 0), 0u) << "not a yescrypt hash";
    EXPECT_EQ(stored.find('\n'), stored.size() - 1) << "one line";
    for (size_t at = 0; at + 4 <= password.size(); ++at) {
        EXPECT_EQ(stored.find(password.substr(at, 4)), std::string::npos) << "a piece of the password is in the file";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << "a file was left over";

    ASSERT_TRUE(SetScreenSavePassword(password));
    EXPECT_NE(Contents(), stored) << "the same password hashed twice must not give the same text";
}

TEST_F(PasswordStore, AcceptsTheRightPasswordOnly) {
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    EXPECT_TRUE(ScreenSavePasswordSet());
    struct Case {
        const char* answer;
        bool right;
    } cases[] = {{"s3cret", true}, {"S3cret", false}, {"s3cre", false}, {"s3cret\n", false}, {"", false}};
    for (auto c : cases) EXPECT_EQ(CheckScreenSavePassword(c.answer), c.right) << '"' << c.answer << '"';
    // Not only letters: a password with a byte of every kind.
    std::string odd = "p\xC3\xA4ss\t\xE2\x80\xA2";
    ASSERT_TRUE(SetScreenSavePassword(odd));
    EXPECT_TRUE(CheckScreenSavePassword(odd));
    EXPECT_FALSE(CheckScreenSavePassword("s3cret"));
}

TEST_F(PasswordStore, AnEmptyPasswordRemovesThePassword) {
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    ASSERT_TRUE(SetScreenSavePassword(""));
    EXPECT_FALSE(ScreenSavePasswordSet());
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(CheckScreenSavePassword("whatever"));
    EXPECT_TRUE(SetScreenSavePassword(""));  // nothing to remove is no failure
}

TEST_F(PasswordStore, TheFileIsReplacedAsAWhole) {
    ASSERT_TRUE(SetScreenSavePassword("first"));
    std::string first = Contents();
    std::ifstream reader(File(), std::ios::binary);  // a reader that opened the old file
    ASSERT_TRUE(SetScreenSavePassword("second"));
    std::stringstream old;
    old << reader.rdbuf();
    EXPECT_EQ(old.str(), first) << "the old file was written over in place";
    EXPECT_TRUE(CheckScreenSavePassword("second"));

    // When the new file cannot take the old one's place, the old password stays.
    renameFails = true;
    std::string second = Contents();
    EXPECT_FALSE(SetScreenSavePassword("third"));
    renameFails = false;
    EXPECT_EQ(Contents(), second);
    EXPECT_TRUE(CheckScreenSavePassword("second"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << "a file was left over";
}

struct ChangeCase {
    const char* what;
    const char* before;  // "" = no password
    const char *oldPassword, *newPassword, *confirmation;
    PasswordChange outcome;
    const char* after;  // the password that then holds ("" = none)
};

class PasswordChangeTable : public PasswordStore {
protected:
    void Run(const ChangeCase& c) {
        ASSERT_TRUE(SetScreenSavePassword(c.before));
        std::string fileBefore = Contents();
        EXPECT_EQ(ChangeScreenSavePassword(c.oldPassword, c.newPassword, c.confirmation), c.outcome) << c.what;
        EXPECT_EQ(ScreenSavePasswordSet(), *c.after != '\0') << c.what;
        if (*c.after) {
            EXPECT_TRUE(CheckScreenSavePassword(c.after)) << c.what;
            if (c.outcome == PasswordChange::Changed) {
                EXPECT_FALSE(CheckScreenSavePassword(c.before)) << c.what;
            }
        }
        if (c.outcome != PasswordChange::Changed) {
            EXPECT_EQ(Contents(), fileBefore) << c.what;
        }
    }
};

TEST_F(PasswordChangeTable, ANewPasswordTakesTheOldOnesPlace) {
    const ChangeCase cases[] = {
        {"first password (the old field is not looked at)", "", "junk", "new1", "new1", PasswordChange::Changed,
         "new1"},
        {"right old", "old1", "old1", "new1", "new1", PasswordChange::Changed, "new1"},
        {"cleared", "old1", "old1", "", "", PasswordChange::Changed, ""},
    };
    for (const ChangeCase& c : cases) Run(c);
}

TEST_F(PasswordChangeTable, AWrongOldPasswordOrAMismatchChangesNothing) {
    const ChangeCase cases[] = {
        {"mismatch, none set", "", "", "new1", "new2", PasswordChange::Mismatch, ""},
        {"wrong old", "old1", "old2", "new1", "new1", PasswordChange::WrongOldPassword, "old1"},
        {"mismatch", "old1", "old1", "new1", "New1", PasswordChange::Mismatch, "old1"},
    };
    for (const ChangeCase& c : cases) Run(c);
}

TEST_F(PasswordStore, AFileThatHoldsNoHashOfOursMatchesNothing) {
    // Make a real hash to plant behind a link.
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    std::string hash = Contents();
    std::string elsewhere = dir_.path() + "/elsewhere";
    std::ofstream(elsewhere) << hash;

    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"garbage", [&] { std::ofstream(File()) << "not a hash\n"; }},
        {"empty", [&] { std::ofstream{File()}; }},
        {"a folder", [&] { fs::create_directory(File()); }},
        {"a link to a hash", [&] { fs::create_symlink(elsewhere, File()); }},
        {"too long", [&] { std::ofstream(File()) << hash << std::string(1000, 'x'); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(File());
        c.make();
        EXPECT_TRUE(ScreenSavePasswordSet()) << c.what;
        EXPECT_FALSE(CheckScreenSavePassword("s3cret")) << c.what;
        EXPECT_FALSE(CheckScreenSavePassword("")) << c.what;
        EXPECT_FALSE(CheckScreenSavePassword("not a hash")) << c.what;
    }
}

TEST_F(PasswordStore, TheFileLivesInTheConfigFolderElseUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir_.path().c_str(), 1);
    EXPECT_EQ(ScreenSavePasswordFile(), dir_.path() + "/.config/velmora/screensaver-password");
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    EXPECT_TRUE(fs::exists(dir_.path() + "/.config/velmora/screensaver-password"));
    EXPECT_EQ(Mode(dir_.path() + "/.config"), 0700u);
}
