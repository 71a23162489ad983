// The temporary picture file "C:\zorvanth\quindral.com" and its folder found
// in a state the program did not leave them in, before "/S" starts: taken by
// other files, by a link, by a pipe, by something that cannot be written (a
// folder where the file goes, a file where the folder goes), or drive C:
// itself or the velmora folder above it replaced or opened to everyone.
// Whatever is there, the viewer starts, runs and ends on F10 without a hang
// or a crash; it removes the file and the folder only where they are its own
// to remove, never writes or deletes through a link at any level (the file
// "quindral.com" in the folder a link leads to stays), and leaves nothing of
// its own behind.
//
// Made with the means that hold even when the tests run as root (who may
// write into any folder, whatever its mode): kinds of file, not modes.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "tests/x11/fault_x11.h"
#include "tests/x11/host_x11.h"

using namespace hosttest;
using faulttest::Before;
using testsupport::Args;
using testsupport::Process;
using testsupport::ProgramEnv;
using testsupport::WaitFor;
namespace fs = std::filesystem;

namespace {

// Paths under $XDG_DATA_HOME, as Before names them.
const std::string kFolder = "velmora/drive_c/zorvanth";
const std::string kFile = kFolder + "/quindral.com";

struct Planted {
    std::string drive;      // drive C:
    std::string folder;     // C:\zorvanth
    std::string file;       // C:\zorvanth\quindral.com
    std::string elsewhere;  // a folder outside drive C:, with a file of its own
};

struct Case {
    const char* name;
    std::function<void(const Planted&)> plant;
    std::set<std::string> removed;  // what the run takes away of what was planted
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const Case kCases[] = {
    {"FolderHoldsOtherFiles",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         Write(p.folder + "/notes.txt", "keep me");
     },
     {}},
    {"AnOldFileIsThere",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         Write(p.file, "BM left over from a run that did not finish");
     },
     {kFolder, kFile}},
    {"TheFileIsALinkToAFileElsewhere",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         fs::create_symlink(p.elsewhere + "/precious.txt", p.file);
     },
     {kFolder, kFile}},
    {"TheFileIsALinkToNothing",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         fs::create_symlink(p.elsewhere + "/not-there", p.file);
     },
     {kFolder, kFile}},
    {"TheFileIsANamedPipe",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         ASSERT_EQ(mkfifo(p.file.c_str(), 0600), 0);
     },
     {kFolder, kFile}},
    {"AFolderWhereTheFileGoes",
     [](const Planted& p) {
         fs::create_directories(p.file);
         Write(p.file + "/inside.txt", "a folder cannot be written as a file");
     },
     {}},
    {"AFileWhereTheFolderGoes", [](const Planted& p) { Write(p.folder, "a file cannot hold a file"); }, {}},
    {"TheFolderIsALinkToAFolderElsewhere", [](const Planted& p) { fs::create_directory_symlink(p.elsewhere, p.folder); },
     {}},
    {"DriveCIsALinkToAFolderElsewhere",
     [](const Planted& p) {
         fs::remove(p.drive);
         fs::create_directory_symlink(p.elsewhere, p.drive);
     },
     {}},
    {"TheDataFolderOfVelmoraIsALinkToAFolderElsewhere",
     [](const Planted& p) {
         fs::path velmora = fs::path(p.drive).parent_path();
         fs::remove_all(velmora);
         fs::create_directory_symlink(p.elsewhere, velmora);
     },
     {}},
    {"TheDataFolderOfVelmoraIsOpenToEveryone",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         fs::permissions(fs::path(p.drive).parent_path(), fs::perms::all, fs::perm_options::replace);
     },
     {}},
    {"DriveCIsAFile",
     [](const Planted& p) {
         fs::remove(p.drive);
         Write(p.drive, "not a drive");
     },
     {}},
    {"DriveCIsOpenToEveryone",
     [](const Planted& p) {
         fs::create_directory(p.folder);
         fs::permissions(p.drive, fs::perms::all, fs::perm_options::replace);
     },
     {}},
};

class TemporaryFile : public ::testing::TestWithParam<Case> {};

TEST_P(TemporaryFile, FoundInAnyStateItNeitherStopsTheViewerNorIsLeftBehind) {
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);
    // Drive C: as the program makes it (mode 0700), then the plant.
    Planted p{faulttest::DriveC(data), faulttest::TempFolder(data), faulttest::TempFile(data),
              data.path() + "/elsewhere"};
    fs::create_directories(p.drive);
    for (const std::string& f : {faulttest::DataHome(data) + "/velmora", p.drive})
        fs::permissions(f, fs::perms::owner_all, fs::perm_options::replace);
    // Elsewhere holds, in folders as private as ours, a file at every place
    // where a link followed at any level would lead the start-up.
    for (const std::string& f : {p.elsewhere, p.elsewhere + "/zorvanth", p.elsewhere + "/drive_c",
                                 p.elsewhere + "/drive_c/zorvanth"}) {
        fs::create_directory(f);
        fs::permissions(f, fs::perms::owner_all, fs::perm_options::replace);
        Write(f + "/quindral.com", "not the program's");
    }
    Write(p.elsewhere + "/precious.txt", "not the program's");
    GetParam().plant(p);
    faulttest::StorePassword(data);
    Before before(data);
    faulttest::Tree elsewhere = faulttest::Snapshot(p.elsewhere);

    Process program(Args({"/S"}), ProgramEnv(x, data));
    Window viewer = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (Window w : TopLevelsTitled(d, kCaption))
                if (Viewable(d, w)) viewer = w;
            return viewer != 0;
        },
        kPatienceMs))
        << program.Stderr();
    // F10 to the viewer, once it holds the keyboard.
    ASSERT_TRUE(WaitFor(
        [&] {
            Window focus;
            int revert;
            XGetInputFocus(d, &focus, &revert);
            return focus != None && focus != PointerRoot && focus != DefaultRootWindow(d);
        },
        kPatienceMs));
    KeyCode f10 = XKeysymToKeycode(d, XK_F10);
    XTestFakeKeyEvent(d, f10, True, CurrentTime);
    XTestFakeKeyEvent(d, f10, False, CurrentTime);
    XSync(d, False);
    int status = -1;
    ASSERT_TRUE(program.Wait(kPatienceMs, &status)) << "F10 did not end it";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(program.Stderr(), "");

    before.ExpectNothingLeftBehind(GetParam().removed);
    EXPECT_EQ(faulttest::Snapshot(p.elsewhere), elsewhere) << "outside drive C:";
}

INSTANTIATE_TEST_SUITE_P(Plants, TemporaryFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
