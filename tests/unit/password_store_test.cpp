// The stored screen-saver password: a salted hash in a private file, checked
// and replaced without the dialogs.
// link-wrap: renameat
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "platform/password.h"
#include "tests/support/xvfb.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// When set, every renameat call fails with EIO. SetUp clears it, so a failed assertion cannot
// leave it on for the next test.
bool renameFails = false;
}

extern "C" {
int __real_renameat(int, const char*, int, const char*);
// With renameat wrapped at link time, calls to it land here. This lets a save's final rename fail
// without touching the disk; otherwise the call goes straight to the real function.
int __wrap_renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    if (renameFails) {
        errno = EIO;
        return -1;
    }
    return __real_renameat(fromFolder, from, toFolder, to);
}
}

// Each test gets XDG_CONFIG_HOME inside a fresh temporary folder, so the password file is File()
// in it and nothing outside that folder is touched.
class PasswordStore : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
        renameFails = false;
    }
    std::string File() const { return dir_.path() + "/config/velmora/screensaver-password"; }
    std::string Folder() const { return dir_.path() + "/config/velmora"; }
    // Whole file as raw bytes. A missing file gives an empty string, because inserting from a
    // stream that never opened adds nothing.
    std::string Contents() const {
        std::ifstream f(File(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Permission bits plus setuid, setgid and sticky of the entry itself; lstat makes a link
    // report its own mode. A path that does not exist leaves st zeroed and gives 0.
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
    // Every 4-byte slice of the password is looked for, so no readable fragment may appear in the
    // stored line, not only the whole password.
    for (size_t at = 0; at + 4 <= password.size(); ++at) {
        EXPECT_EQ(stored.find(password.substr(at, 4)), std::string::npos) << "a piece of the password is in the file";
    }
    // Exactly one entry may remain in the folder, so nothing the save wrote on its way is left
    // beside the password file.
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
    // The trailing-newline case shows the answer is compared whole: the newline that ends the
    // stored line is not part of the password.
    for (auto c : cases) EXPECT_EQ(CheckScreenSavePassword(c.answer), c.right) << '"' << c.answer << '"';
    // Not only letters: a password with a byte of every kind.
    std::string odd = "p\xC3\xA4ss\t\xE2\x80\xA2";
    // Non-ASCII bytes and a tab must hash and compare like letters. Storing this password replaces
    // s3cret, which then no longer matches.
    ASSERT_TRUE(SetScreenSavePassword(odd));
    EXPECT_TRUE(CheckScreenSavePassword(odd));
    EXPECT_FALSE(CheckScreenSavePassword("s3cret"));
}

TEST_F(PasswordStore, AnEmptyPasswordRemovesThePassword) {
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    ASSERT_TRUE(SetScreenSavePassword(""));
    EXPECT_FALSE(ScreenSavePasswordSet());
    // An empty password deletes the file rather than storing a hash of nothing, so
    // ScreenSavePasswordSet then reports false.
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
    // A reader that opened the first file still sees the first hash after the second save. That
    // only holds if the save writes a new file and renames it over the old one, leaving the old
    // file intact for open readers.
    EXPECT_EQ(old.str(), first) << "the old file was written over in place";
    EXPECT_TRUE(CheckScreenSavePassword("second"));

    // When the new file cannot take the old one's place, the old password stays.
    renameFails = true;
    std::string second = Contents();
    // With renameat failing, the save returns false. The file, the accepted password and the
    // folder's single entry stay as they were, so the new file was not left behind.
    EXPECT_FALSE(SetScreenSavePassword("third"));
    renameFails = false;
    EXPECT_EQ(Contents(), second);
    EXPECT_TRUE(CheckScreenSavePassword("second"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1) << "a file was left over";
}

// One row of a change table. before is stored first, the three dialog fields are offered, then the
// outcome and the password in force are checked. An empty string stands for no password.
struct ChangeCase {
    const char* what;
    const char* before;  // "" = no password
    const char *oldPassword, *newPassword, *confirmation;
    PasswordChange outcome;
    const char* after;  // the password that then holds ("" = none)
};

class PasswordChangeTable : public PasswordStore {
protected:
    // Stores before, then snapshots both the file bytes and a StoredPassword read, as a dialog
    // does when it opens. The change is then made through that snapshot.
    void Run(const ChangeCase& c) {
        ASSERT_TRUE(SetScreenSavePassword(c.before));
        std::string fileBefore = Contents();
        StoredPassword seen = StoredPassword::Read();
        EXPECT_EQ(ChangeScreenSavePassword(seen, c.oldPassword, c.newPassword, c.confirmation), c.outcome) << c.what;
        EXPECT_EQ(ScreenSavePasswordSet(), *c.after != '\0') << c.what;
        if (*c.after) {
            EXPECT_TRUE(CheckScreenSavePassword(c.after)) << c.what;
            if (c.outcome == PasswordChange::Changed) {
                // After a real change, the previous password must stop working.
                EXPECT_FALSE(CheckScreenSavePassword(c.before)) << c.what;
            }
        }
        // Any outcome other than Changed must leave the file byte for byte as it was.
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

TEST_F(PasswordStore, AFileThatCannotBeReadMatchesNothingChangesNothingAndIsNamed) {
    // Make a real hash to plant behind a link.
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    std::string hash = Contents();
    std::string elsewhere = dir_.path() + "/elsewhere";
    // A copy of a valid hash outside the folder, for the link case to point at.
    std::ofstream(elsewhere) << hash;

    struct Case {
        const char* what;
        std::function<void()> make;
        // Set when the fault lies in the folder rather than the file; Unreadable() then names the
        // folder as the thing to remove.
        bool folderInTheWay = false;
    } cases[] = {
        {"garbage", [&] { std::ofstream(File()) << "not a hash\n"; }},
        {"empty", [&] { std::ofstream{File()}; }},
        {"a folder", [&] { fs::create_directory(File()); }},
        {"a link to a hash", [&] { fs::create_symlink(elsewhere, File()); }},
        {"too long", [&] { std::ofstream(File()) << hash << std::string(1000, 'x'); }},
        {"100 MB", [&] { std::ofstream(File()) << hash; fs::resize_file(File(), 100 << 20); }},
        {"a hash of someone else's", [&] {
             std::ofstream(File()) << hash;
             ASSERT_EQ(chown(File().c_str(), 65534, 65534), 0);
         }},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(File().c_str(), 0600), 0); }},
        {"a folder open to others", [&] {
             std::ofstream(File()) << hash;
             // The file holds a valid hash; only the folder, writable by everyone, makes it
             // unreadable.
             ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a closed folder and no entry at File(), undoing the previous
        // case's chmod and whatever it left.
        chmod(Folder().c_str(), 0700);
        fs::remove_all(File());
        c.make();
        struct stat before {};
        // lstat records the entry itself, so a link, folder or pipe is compared as it stands, not
        // what it leads to.
        lstat(File().c_str(), &before);

        StoredPassword seen = StoredPassword::Read();
        EXPECT_EQ(seen.state(), StoredPassword::State::Unreadable);
        EXPECT_EQ(seen.Unreadable(), c.folderInTheWay ? Folder() : File()) << "what to remove to start again";
        // An unreadable file still counts as a password set. No answer unlocks it: not the right
        // password, not an empty one, not the file's own text.
        EXPECT_TRUE(ScreenSavePasswordSet());
        for (const char* answer : {"s3cret", "", "not a hash"}) EXPECT_FALSE(CheckScreenSavePassword(answer)) << answer;
        EXPECT_EQ(ChangeScreenSavePassword(seen, "s3cret", "new1", "new1"), PasswordChange::Unreadable);
        struct stat after {};
        lstat(File().c_str(), &after);
        // Same inode, mode and size afterwards: the refused change neither replaced nor rewrote
        // the entry.
        EXPECT_EQ(after.st_ino, before.st_ino) << "it was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST_F(PasswordStore, AChangeFindsWhatWasStoredSinceItsDialogOpenedAndWritesNothing) {
    ASSERT_TRUE(SetScreenSavePassword("mine1"));
    const std::string mine = Contents();
    struct Case {
        const char* what;
        const char* whenOpened;    // "" = none
        std::function<void()> meanwhile;
        StoredPassword::State now;
    } cases[] = {
        {"a first password set by another", "", [] { SetScreenSavePassword("other1"); }, StoredPassword::State::Set},
        {"the password changed by another", "mine1", [] { SetScreenSavePassword("other1"); },
         StoredPassword::State::Set},
        {"the password removed by another", "mine1", [] { SetScreenSavePassword(""); },
         StoredPassword::State::NotSet},
        {"garbage written by another", "mine1", [&] { std::ofstream(File()) << "garbage\n"; },
         StoredPassword::State::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetScreenSavePassword(c.whenOpened));
        // seen holds what was stored when the dialog opened; meanwhile then changes the store
        // behind its back.
        StoredPassword seen = StoredPassword::Read();
        c.meanwhile();
        const std::string stored = Contents();
        // Whatever the dialog holds, the old password of when it opened included.
        EXPECT_EQ(ChangeScreenSavePassword(seen, c.whenOpened, "new1", "new1"), PasswordChange::ChangedMeanwhile);
        EXPECT_EQ(Contents(), stored) << "written over without knowing it";
        // On ChangedMeanwhile, seen is refreshed to what is stored now. It then equals a fresh
        // Read, so the next attempt is judged against the current state.
        EXPECT_EQ(seen.state(), c.now);
        EXPECT_TRUE(seen == StoredPassword::Read()) << "the dialog is not told what is stored now";
        if (c.now != StoredPassword::State::Unreadable) {
            // Asked again with the right fields, it goes through.
            const char* old = c.now == StoredPassword::State::Set ? "other1" : "";
            EXPECT_EQ(ChangeScreenSavePassword(seen, old, "new1", "new1"), PasswordChange::Changed);
            EXPECT_TRUE(CheckScreenSavePassword("new1"));
        }
    }
}

TEST_F(PasswordStore, OfManyFirstPasswordsConfirmedAtOnceOneIsStoredAndTheOthersAreAskedForIt) {
    constexpr int kDialogs = 8;
    // Each child is a dialog opened with no password set; all confirm at the
    // moment the test closes `go`, and say their outcome on `answers`.
    int go[2], answers[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answers), 0);
    // Reads until size bytes arrive, or the pipe reports end or an error. It returns the count, so
    // a short count means a child died or closed early.
    auto readAll = [](int fd, char* into, size_t size) {
        size_t done = 0;
        for (ssize_t n; done < size && (n = read(fd, into + done, size - done)) > 0;) done += static_cast<size_t>(n);
        return done;
    };
    std::vector<pid_t> children;
    for (int i = 0; i < kDialogs; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            close(answers[0]);
            // Each child reads the store before signalling ready, so all eight snapshots see no
            // password.
            StoredPassword seen = StoredPassword::Read();
            char ready = 'r', byte;
            // read on go returns 0 only once the parent closes its write end; a byte or an error
            // exits with 99.
            if (write(answers[1], &ready, 1) != 1 || read(go[0], &byte, 1) != 0) _exit(99);
            std::string mine = "first" + std::to_string(i);
            // Two ASCII digits: the child's index and '0' plus its outcome value. Single digits
            // hold only while kDialogs and the outcome values stay below 10.
            char said[2] = {static_cast<char>('0' + i),
                            static_cast<char>('0' + static_cast<int>(ChangeScreenSavePassword(seen, "", mine, mine)))};
            // _exit skips atexit handlers and static destructors in the forked child. 98 marks a
            // failed write.
            _exit(write(answers[1], said, 2) == 2 ? 0 : 98);
        }
        children.push_back(pid);
    }
    // The parent closes the ends it does not use. Otherwise answers could never report end of file
    // if a child died, and go would not close for the children.
    close(go[0]);
    close(answers[1]);
    char ready[kDialogs];
    // Waits for all eight ready bytes, so every snapshot exists before any child may write.
    ASSERT_EQ(readAll(answers[0], ready, sizeof ready), sizeof ready);
    close(go[1]);  // every child's read() returns at once
    char said[2 * kDialogs];
    // Pairs from different children arrive in any order. A 2-byte pipe write is atomic, so each
    // pair stays together and carries its own index.
    EXPECT_EQ(readAll(answers[0], said, sizeof said), sizeof said);
    close(answers[0]);
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int changed = 0, winner = -1;
    for (int i = 0; i < kDialogs; ++i) {
        auto outcome = static_cast<PasswordChange>(said[2 * i + 1] - '0');
        if (outcome == PasswordChange::Changed) {
            ++changed;
            winner = said[2 * i] - '0';
        } else {
            EXPECT_EQ(outcome, PasswordChange::ChangedMeanwhile);
        }
    }
    EXPECT_EQ(changed, 1) << "the last one to write wins, over passwords it never knew";
    EXPECT_TRUE(CheckScreenSavePassword("first" + std::to_string(winner)));
}

TEST_F(PasswordStore, TheFileLivesInTheConfigFolderElseUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir_.path().c_str(), 1);
    // Without XDG_CONFIG_HOME, the file falls back to HOME/.config.
    EXPECT_EQ(ScreenSavePasswordFile(), dir_.path() + "/.config/velmora/screensaver-password");
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    EXPECT_TRUE(fs::exists(dir_.path() + "/.config/velmora/screensaver-password"));
    // A .config folder created by the save must be closed to others.
    EXPECT_EQ(Mode(dir_.path() + "/.config"), 0700u);
}

// A save killed between writing its temporary file and renaming it leaves
// ".screensaver-password.XXXXXX" behind, holding the hash of a password never
// set. The next save removes such files of ours, and only those.
TEST_F(PasswordStore, ASaveRemovesTheTemporaryFilesAKilledSaveLeftBehind) {
    ASSERT_TRUE(SetScreenSavePassword("first"));
    const std::string hash = Contents();
    const std::string elsewhere = dir_.path() + "/elsewhere";
    std::ofstream(elsewhere) << hash;
    // Two leftovers of the exact pattern: a dot, the file name, a dot and six letters or digits.
    for (const char* stale : {".screensaver-password.AbC123", ".screensaver-password.000000"})
        std::ofstream(Folder() + "/" + stale) << hash;
    // Not ours to remove: other names, and what is not a plain file.
    const char* kept[] = {".screensaver-password.AbC12", ".screensaver-password.AbC1234",
                          ".screensaver-password.AbC12-", "screensaver-password.AbC123", ".other.AbC123",
                          ".screensaver-password.Link00", ".screensaver-password.Fold00"};
    for (int i = 0; i < 5; ++i) std::ofstream(Folder() + "/" + kept[i]) << "not a leftover";
    fs::create_symlink(elsewhere, Folder() + "/" + kept[5]);
    fs::create_directory(Folder() + "/" + kept[6]);

    ASSERT_TRUE(SetScreenSavePassword("second"));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) names.insert(entry.path().filename().string());
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert("screensaver-password");
    // After the save, only the kept entries and the new password file remain.
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(CheckScreenSavePassword("second"));
    // The link named like a leftover is kept, and the file it points to is not emptied or removed
    // through it.
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), hash) << "what the link leads to";
}
