// File services on program paths: drive C: is a private folder that is made
// with mode 0700 and refused when it is not plainly ours, no link is followed
// at any level below the data folder, and each failure carries the toolkit's
// number.
// link-wrap: unlinkat geteuid
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>

#include "assets/assets.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "tests/support/xvfb.h"

using namespace platform;

namespace {
// Run once, just before the next unlinkat: another account's move, say.
std::function<void()> beforeUnlinkat;
}  // namespace

// The account the program is told runs it, where a case stands in for the
// system's answer; -1 leaves that answer alone.
long reportedEuid = -1;

extern "C" {
uid_t __real_geteuid();
uid_t __wrap_geteuid() { return reportedEuid >= 0 ? static_cast<uid_t>(reportedEuid) : __real_geteuid(); }
int __real_unlinkat(int, const char*, int);
int __wrap_unlinkat(int folder, const char* name, int flags) {
    if (beforeUnlinkat) std::exchange(beforeUnlinkat, nullptr)();
    return __real_unlinkat(folder, name, flags);
}
}

namespace {

// Every test runs with its own data folder, as the program would.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", (tmp.path() + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (tmp.path() + "/data").c_str(), 1);
    }
    void TearDown() override {
        for (int n = 1; n <= 255; ++n) Close(n);
    }
    std::string Drive() const { return tmp.path() + "/data/velmora/drive_c"; }

    testsupport::TempDir tmp;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The number of the Failure that statement raises, 0 if none.
template <class Statement>
int NumberOf(Statement&& statement) {
    try {
        statement();
    } catch (const Failure& f) {
        return f.Number;
    }
    return 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Every entry under root with its kind, mode and a file's bytes; links are
// not followed.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string what = std::to_string(ModeOf(e.path()));
        if (e.is_regular_file() && !e.is_symlink()) what += " " + Slurp(e.path());
        tree[e.path().string()] = what;
    }
    return tree;
}

// While it lives: this umask, and no power to read, write or search past a
// file's mode, as for any user (root's is taken from this process for the
// while).
class AsAUser {
public:
    explicit AsAUser(mode_t mask) : umask_(umask(mask)) {
        syscall(SYS_capget, &header_, before_);
        __user_cap_data_struct now[2] = {before_[0], before_[1]};
        for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) now[cap / 32].effective &= ~(1u << (cap % 32));
        syscall(SYS_capset, &header_, now);
    }
    ~AsAUser() {
        syscall(SYS_capset, &header_, before_);
        umask(umask_);
    }
    AsAUser(const AsAUser&) = delete;
    AsAUser& operator=(const AsAUser&) = delete;

private:
    mode_t umask_;
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct before_[2]{};
};

// The texture loader's file steps, each passed over when it fails.
void LoaderSteps() {
    auto skip = [](auto&& step) { NumberOf(step); };
    skip([] { Kill("C:\\zorvanth\\quindral.com"); });
    skip([] { RmDir("C:\\zorvanth"); });
    skip([] { MkDir("C:\\zorvanth"); });
    skip([] { SavePicture(assets::BannerLow(), "C:\\zorvanth\\quindral.com"); });
    skip([] { OpenBinaryRead(1, "C:\\zorvanth\\quindral.com"); });
    Close(1);
    skip([] { Kill("C:\\zorvanth\\quindral.com"); });
    skip([] { RmDir("C:\\zorvanth"); });
}

}  // namespace

TEST_F(Files, ProgramPathsMapOntoTheDriveFolders) {
    struct Case {
        std::string program, host;
    } cases[] = {
        {"C:\\zorvanth\\quindral.com", Drive() + "/zorvanth/quindral.com"},
        {"c:\\zorvanth\\quindral.com", Drive() + "/zorvanth/quindral.com"},
        {"C:/zorvanth/a b.txt", Drive() + "/zorvanth/a b.txt"},
        {"C:\\", Drive()},
        {"C:\\..\\..\\etc\\passwd", Drive() + "/etc/passwd"},
        {"C:\\a\\.\\b\\..\\c", Drive() + "/a/c"},
        {"D:\\x", tmp.path() + "/data/velmora/drive_d/x"},
        {"/tmp/plain/path", "/tmp/plain/path"},
        {"relative\\name", "relative\\name"},
    };
    for (const Case& c : cases) EXPECT_EQ(HostPath(c.program), c.host) << c.program;

    // Without XDG_DATA_HOME (or with a relative one) the data folder is under HOME.
    for (const char* xdg : {static_cast<const char*>(nullptr), "relative/data"}) {
        if (xdg)
            setenv("XDG_DATA_HOME", xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(HostPath("C:\\f"), tmp.path() + "/home/.local/share/velmora/drive_c/f");
    }
}

TEST_F(Files, DriveFolderIsMadePrivateOnFirstUse) {
    HostPath("C:\\zorvanth\\quindral.com");
    for (const std::string& folder : {tmp.path() + "/data", tmp.path() + "/data/velmora", Drive()}) {
        EXPECT_TRUE(S_ISDIR(ModeOf(folder))) << folder;
        EXPECT_EQ(ModeOf(folder) & 0777, 0700u) << folder;
    }
}

TEST_F(Files, DriveFolderThatIsNotPlainlyOursIsRefused) {
    std::string velmora = tmp.path() + "/data/velmora";
    std::string elsewhere = tmp.path() + "/elsewhere";
    mkdir((tmp.path() + "/data").c_str(), 0700);
    mkdir(velmora.c_str(), 0700);
    mkdir(elsewhere.c_str(), 0700);

    struct Case {
        const char* name;
        std::function<void()> plant;
        int number;
    } cases[] = {
        {"a link to another folder", [&] { symlink(elsewhere.c_str(), Drive().c_str()); }, kPathNotFound},
        {"a dangling link", [&] { symlink((tmp.path() + "/nowhere").c_str(), Drive().c_str()); }, kPathNotFound},
        {"a file", [&] { Spit(Drive(), "x"); }, kPathNotFound},
        {"open to the group", [&] { mkdir(Drive().c_str(), 0700), chmod(Drive().c_str(), 0750); }, kPermissionDenied},
        {"open to all", [&] { mkdir(Drive().c_str(), 0700), chmod(Drive().c_str(), 0777); }, kPermissionDenied},
    };
    for (const Case& c : cases) {
        c.plant();
        EXPECT_EQ(NumberOf([] { HostPath("C:\\zorvanth\\quindral.com"); }), c.number) << c.name;
        EXPECT_EQ(NumberOf([] { MkDir("C:\\zorvanth"); }), c.number) << c.name;
        std::filesystem::remove_all(Drive());
    }
    struct stat st;
    EXPECT_NE(lstat((elsewhere + "/zorvanth").c_str(), &st), 0) << "nothing made through the link";

    // Someone else's folder, closed to all but its owner. Root gives one
    // away. Any other account could not even open such a folder, so there
    // the program is told that another account runs it, and the folders it
    // finds, the test's own, are a stranger's.
    mkdir(Drive().c_str(), 0700);
    if (geteuid() == 0)
        ASSERT_EQ(chown(Drive().c_str(), 65534, 65534), 0);
    else
        reportedEuid = geteuid() + 1;
    int number = NumberOf([] { HostPath("C:\\x"); });
    reportedEuid = -1;
    EXPECT_EQ(number, kPermissionDenied) << "someone else's folder";
}

TEST_F(Files, KillMkDirAndRmDirRaiseTheToolkitsNumbers) {
    MkDir("C:\\zorvanth");
    EXPECT_TRUE(S_ISDIR(ModeOf(Drive() + "/zorvanth")));
    Spit(Drive() + "/zorvanth/quindral.com", "x");
    Spit(tmp.path() + "/precious", "keep me");

    struct Case {
        const char* name;
        std::function<void()> statement;
        int number;
    } cases[] = {
        {"MkDir of a folder that exists", [] { MkDir("C:\\zorvanth"); }, kPathFileAccessError},
        {"MkDir in a missing folder", [] { MkDir("C:\\missing\\sub"); }, kPathNotFound},
        {"RmDir of a folder with a file", [] { RmDir("C:\\zorvanth"); }, kPathFileAccessError},
        {"RmDir of a missing folder", [] { RmDir("C:\\missing"); }, kPathFileAccessError},
        {"RmDir of a file", [] { RmDir("C:\\zorvanth\\quindral.com"); }, kPathFileAccessError},
        {"Kill of a missing file", [] { Kill("C:\\zorvanth\\missing.com"); }, kFileNotFound},
        {"Kill in a missing folder", [] { Kill("C:\\missing\\x.com"); }, kPathNotFound},
        {"Kill of a folder", [] { Kill("C:\\zorvanth"); }, kPathFileAccessError},
    };
    for (const Case& c : cases) EXPECT_EQ(NumberOf(c.statement), c.number) << c.name;

    Kill("C:\\zorvanth\\quindral.com");
    EXPECT_EQ(ModeOf(Drive() + "/zorvanth/quindral.com"), 0u);
    RmDir("C:\\zorvanth");
    EXPECT_EQ(ModeOf(Drive() + "/zorvanth"), 0u);

    // A link planted at the file's place is removed itself; what it points at stays.
    MkDir("C:\\zorvanth");
    ASSERT_EQ(symlink((tmp.path() + "/precious").c_str(), (Drive() + "/zorvanth/quindral.com").c_str()), 0);
    Kill("C:\\zorvanth\\quindral.com");
    EXPECT_EQ(ModeOf(Drive() + "/zorvanth/quindral.com"), 0u);
    EXPECT_EQ(Slurp(tmp.path() + "/precious"), "keep me");
}

TEST_F(Files, FileCopyReplacesTheTargetWhole) {
    std::string src = tmp.path() + "/source.scr", dst = tmp.path() + "/target.scr";
    Spit(src, "new program");
    chmod(src.c_str(), 0755);
    Spit(dst, "an old and longer program");
    FileCopy(src, dst);
    EXPECT_EQ(Slurp(dst), "new program");
    EXPECT_EQ(ModeOf(dst) & 0777, 0755u);

    // A link at the target's place is replaced, not written through.
    std::string precious = tmp.path() + "/precious";
    Spit(precious, "keep me");
    std::string link = tmp.path() + "/link.scr";
    ASSERT_EQ(symlink(precious.c_str(), link.c_str()), 0);
    FileCopy(src, link);
    EXPECT_TRUE(S_ISREG(ModeOf(link)));
    EXPECT_EQ(Slurp(link), "new program");
    EXPECT_EQ(Slurp(precious), "keep me");

    EXPECT_EQ(NumberOf([&] { FileCopy(tmp.path() + "/missing.scr", dst); }), kFileNotFound);
    EXPECT_EQ(NumberOf([&] { FileCopy(src, tmp.path() + "/missing/target.scr"); }), kPathNotFound);
    std::string closed;
    if (geteuid() == 0) {
        // Root writes through any mode bits; sysfs refuses new files even to root.
        closed = "/sys";
        if (!S_ISDIR(ModeOf(closed))) GTEST_SKIP() << "no folder that refuses root here";
    } else {
        closed = tmp.path() + "/closed";
        mkdir(closed.c_str(), 0500);
    }
    EXPECT_EQ(NumberOf([&] { FileCopy(src, closed + "/velmora-copy-test.scr"); }), kPermissionDenied);
    // Nothing of the copy is left behind beside the target.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(tmp.path())) entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0);
}

TEST_F(Files, FileNumbersAreHandedOutLowestFirst) {
    Spit(HostPath("C:\\f"), "x");
    EXPECT_EQ(FreeFile(), 1);
    OpenBinaryRead(1, "C:\\f");
    EXPECT_EQ(FreeFile(), 2);
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(1, "C:\\f"); }), kFileAlreadyOpen);
    for (int n = 2; n <= 255; ++n) OpenBinaryRead(n, "C:\\f");
    EXPECT_EQ(NumberOf([] { FreeFile(); }), kTooManyFiles);
    Close(7);
    EXPECT_EQ(FreeFile(), 7);
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(0, "C:\\f"); }), kBadFileNameOrNumber);
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(256, "C:\\f"); }), kBadFileNameOrNumber);
}

TEST_F(Files, GetReadsAtThePositionAndLeavesTheBufferPastTheEnd) {
    Spit(HostPath("C:\\f"), "0123456789");
    OpenBinaryRead(3, "C:\\f");
    char head[4] = {};
    EXPECT_EQ(Get(3, head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "0123");
    char rest[10];
    std::fill(std::begin(rest), std::end(rest), '#');
    EXPECT_EQ(Get(3, rest, 10), 6u);
    EXPECT_EQ(std::string(rest, 10), "456789####");
    EXPECT_EQ(Get(3, rest, 10), 0u) << "at the end: nothing read, no failure";
    EXPECT_EQ(std::string(rest, 10), "456789####");
    Close(3);
    EXPECT_EQ(NumberOf([&] { Get(3, rest, 1); }), kBadFileNameOrNumber);
    Close(3);  // closing a closed number is no failure
}

TEST_F(Files, OpenBinaryReadNeverFollowsALinkOrOpensAFolder) {
    std::string secret = tmp.path() + "/secret";
    Spit(secret, "not for the program");
    MkDir("C:\\zorvanth");
    ASSERT_EQ(symlink(secret.c_str(), (Drive() + "/zorvanth/quindral.com").c_str()), 0);
    EXPECT_NE(NumberOf([] { OpenBinaryRead(1, "C:\\zorvanth\\quindral.com"); }), 0);
    EXPECT_EQ(FreeFile(), 1) << "the number stays free";
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(1, "C:\\zorvanth"); }), kPathFileAccessError);
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(1, "C:\\zorvanth\\missing"); }), kFileNotFound);
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(1, "C:\\missing\\x"); }), kPathNotFound);
    ASSERT_EQ(mkfifo((Drive() + "/zorvanth/pipe").c_str(), 0600), 0);
    EXPECT_EQ(NumberOf([] { OpenBinaryRead(1, "C:\\zorvanth\\pipe"); }), kPathFileAccessError) << "and no hang";
}

TEST_F(Files, SavePictureRefusesALinkPlantedAtTheTemporaryFile) {
    std::string secret = tmp.path() + "/secret";
    Spit(secret, "not for the program");
    MkDir("C:\\zorvanth");
    std::string place = Drive() + "/zorvanth/quindral.com";
    ASSERT_EQ(symlink(secret.c_str(), place.c_str()), 0);
    EXPECT_NE(NumberOf([] { SavePicture(assets::BannerLow(), "C:\\zorvanth\\quindral.com"); }), 0);
    EXPECT_EQ(Slurp(secret), "not for the program");
    EXPECT_TRUE(S_ISLNK(ModeOf(place)));
}

TEST_F(Files, TextureLoaderRoundTripOnDriveC) {
    // The loader's steps: clear the place, make the folder, write, read the
    // headers and one byte more than the pixels, close, remove.
    NumberOf([] { Kill("C:\\zorvanth\\quindral.com"); });
    NumberOf([] { RmDir("C:\\zorvanth"); });
    MkDir("C:\\zorvanth");
    SavePicture(assets::BannerLow(), "C:\\zorvanth\\quindral.com");
    EXPECT_EQ(ModeOf(Drive() + "/zorvanth/quindral.com") & 0777, 0600u);
    int n = FreeFile();
    OpenBinaryRead(n, "C:\\zorvanth\\quindral.com");
    uint8_t header[54];
    ASSERT_EQ(Get(n, header, 54), 54u);
    int32_t width, height;
    std::memcpy(&width, header + 18, 4);
    std::memcpy(&height, header + 22, 4);
    EXPECT_EQ(width, 610);
    EXPECT_EQ(height, 80);
    std::vector<uint8_t> pixels(1832 * 80 + 1, 0);  // rows of 1830 bytes padded to 1832
    EXPECT_EQ(Get(n, pixels.data(), pixels.size()), pixels.size() - 1);
    EXPECT_EQ(pixels.back(), 0);
    Close(n);
    Kill("C:\\zorvanth\\quindral.com");
    RmDir("C:\\zorvanth");
    EXPECT_EQ(ModeOf(Drive() + "/zorvanth"), 0u);
}

TEST_F(Files, UnderAnyUmaskTheDriveAndWhatIsMadeOnItAreClosedAndUsable) {
    for (mode_t mask : {0777, 0477, 0077, 0022}) {
        SCOPED_TRACE("umask 0" + std::to_string(mask >> 6) + std::to_string((mask >> 3) & 7) + std::to_string(mask & 7));
        std::string data = tmp.path() + "/data-" + std::to_string(mask);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        {
            AsAUser user(mask);
            std::string closed = tmp.path() + "/closed";
            ASSERT_EQ(mkdir(closed.c_str(), 0), 0);
            int opened = open(closed.c_str(), O_RDONLY | O_DIRECTORY);
            EXPECT_LT(opened, 0) << "a folder of mode 0000 can still be read";
            if (opened >= 0) close(opened);
            rmdir(closed.c_str());
            // The texture loader's steps, each of which must work.
            EXPECT_EQ(NumberOf([] { MkDir("C:\\zorvanth"); }), 0);
            EXPECT_EQ(NumberOf([] { SavePicture(assets::BannerLow(), "C:\\zorvanth\\quindral.com"); }), 0);
            char header[2] = {};
            EXPECT_EQ(NumberOf([&] {
                          OpenBinaryRead(1, "C:\\zorvanth\\quindral.com");
                          Get(1, header, 2);
                      }),
                      0);
            Close(1);
            EXPECT_EQ(std::string(header, 2), "BM");
        }
        struct Made {
            std::string path;
            mode_t mode;
        } made[] = {{data, S_IFDIR | 0700},
                    {data + "/velmora", S_IFDIR | 0700},
                    {data + "/velmora/drive_c", S_IFDIR | 0700},
                    {data + "/velmora/drive_c/zorvanth", S_IFDIR | 0700},
                    {data + "/velmora/drive_c/zorvanth/quindral.com", S_IFREG | 0600}};
        for (const Made& m : made) EXPECT_EQ(ModeOf(m.path) & (S_IFMT | 07777), m.mode) << m.path;
    }
}

// Whatever stands in the way at any level below the data folder, the step
// fails (and the loader passes over it); nothing is ever done through a
// link, and a folder that is not private is refused as it is, not repaired.
TEST_F(Files, ALinkOrAStrangerAtAnyLevelFailsTheStepAndNothingHappensElsewhere) {
    const std::string velmora = tmp.path() + "/data/velmora", drive = Drive(), folder = Drive() + "/zorvanth";
    const std::string elsewhere = tmp.path() + "/elsewhere";
    // Elsewhere holds a file at every place a followed link would lead the
    // loader, in folders as private as ours.
    for (const std::string& f : {elsewhere, elsewhere + "/zorvanth", elsewhere + "/drive_c",
                                 elsewhere + "/drive_c/zorvanth"}) {
        mkdir(f.c_str(), 0700);
        chmod(f.c_str(), 0700);
        Spit(f + "/quindral.com", "not the program's");
    }
    const auto elsewhereBefore = Snapshot(elsewhere);
    auto linkTo = [&](const std::string& place) {
        std::filesystem::remove_all(place);
        ASSERT_EQ(symlink(elsewhere.c_str(), place.c_str()), 0);
    };
    auto fileAt = [&](const std::string& place) {
        std::filesystem::remove_all(place);
        Spit(place, "a file where a folder goes");
    };
    struct Case {
        const char* name;
        std::function<void()> plant;
        int number;        // what deleting C:\zorvanth\quindral.com raises
        std::string kept;  // a planted folder whose mode must stay as it was
    } cases[] = {
        {"velmora/ is a link", [&] { linkTo(velmora); }, kPathNotFound, ""},
        {"drive_c is a link", [&] { linkTo(drive); }, kPathNotFound, ""},
        {"zorvanth is a link", [&] { linkTo(folder); }, kPathNotFound, ""},
        {"velmora/ is a file", [&] { fileAt(velmora); }, kPathNotFound, ""},
        {"drive_c is a file", [&] { fileAt(drive); }, kPathNotFound, ""},
        {"zorvanth is a file", [&] { fileAt(folder); }, kPathNotFound, ""},
        {"velmora/ is open to the group", [&] { chmod(velmora.c_str(), 0750); }, kPermissionDenied, velmora},
        {"velmora/ is open to all", [&] { chmod(velmora.c_str(), 0777); }, kPermissionDenied, velmora},
        {"drive_c is open to others", [&] { chmod(drive.c_str(), 0705); }, kPermissionDenied, drive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tmp.path() + "/data");
        for (const std::string& f : {tmp.path() + "/data", velmora, drive, folder}) mkdir(f.c_str(), 0700);
        Spit(folder + "/quindral.com", "an old picture");
        c.plant();
        mode_t kept = c.kept.empty() ? 0 : ModeOf(c.kept);
        EXPECT_EQ(NumberOf([] { Kill("C:\\zorvanth\\quindral.com"); }), c.number);
        LoaderSteps();
        EXPECT_EQ(Snapshot(elsewhere), elsewhereBefore);
        if (!c.kept.empty()) {
            EXPECT_EQ(ModeOf(c.kept), kept) << "refused, not repaired";
        }
    }
    if (geteuid() == 0) {  // only root can give a folder away to test this
        for (const std::string& given : {velmora, drive}) {
            std::filesystem::remove_all(tmp.path() + "/data");
            for (const std::string& f : {tmp.path() + "/data", velmora, drive}) mkdir(f.c_str(), 0700);
            ASSERT_EQ(chown(given.c_str(), 65534, 65534), 0);
            EXPECT_EQ(NumberOf([] { MkDir("C:\\zorvanth"); }), kPermissionDenied) << given << " someone else's";
        }
    }
}

// A folder swapped for a link while a step runs, after the walk has passed
// it: the step still acts on what it walked to, never on the link's target.
TEST_F(Files, AFolderSwappedForALinkMidStepIsNeverFollowed) {
    const std::string elsewhere = tmp.path() + "/elsewhere", folder = Drive() + "/zorvanth";
    mkdir(elsewhere.c_str(), 0700);
    Spit(elsewhere + "/quindral.com", "not the program's");
    MkDir("C:\\zorvanth");
    Spit(folder + "/quindral.com", "an old picture");
    beforeUnlinkat = [&] {
        ASSERT_EQ(rename(folder.c_str(), (folder + ".moved").c_str()), 0);
        ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
    };
    NumberOf([] { Kill("C:\\zorvanth\\quindral.com"); });
    EXPECT_EQ(Slurp(elsewhere + "/quindral.com"), "not the program's");
    EXPECT_FALSE(std::filesystem::exists(folder + ".moved/quindral.com")) << "the step acted where it walked to";
    // The next step meets the link on its walk, and fails.
    EXPECT_EQ(NumberOf([] { Kill("C:\\zorvanth\\quindral.com"); }), kPathNotFound);
    EXPECT_EQ(Slurp(elsewhere + "/quindral.com"), "not the program's");
}
