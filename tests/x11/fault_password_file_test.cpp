// The password file and its folder found in a state "/A" did not leave them
// in, before "/A" starts: a named pipe where the file goes, a link to a hash
// elsewhere, the folder open to everyone or a link to a folder elsewhere.
// Whatever is there, "/A" shows its dialog at once (it never waits on the
// pipe) and says in one line what is in the way, closing the dialog ends the
// run, and nothing is changed: not the planted things, not what a link leads
// to.
//
// Made with the means that hold even when the tests run as root: kinds of
// file and modes of folders, not owners.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

struct Planted {
    std::string folder;     // $XDG_CONFIG_HOME/velmora
    std::string file;       // the password file in it
    std::string elsewhere;  // a private folder outside it, with a hash of its own
};

struct Case {
    const char* name;
    std::function<void(const Planted&)> plant;
    bool folderInTheWay;  // the folder is what the program names, else the file
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"TheFileIsANamedPipe",
     [](const Planted& p) {
         fs::remove(p.file);
         ASSERT_EQ(mkfifo(p.file.c_str(), 0600), 0);
     },
     false},
    {"TheFileIsALinkToAHashElsewhere",
     [](const Planted& p) {
         fs::remove(p.file);
         fs::create_symlink(p.elsewhere + "/screensaver-password", p.file);
     },
     false},
    {"TheFolderIsOpenToEveryone",
     [](const Planted& p) { fs::permissions(p.folder, fs::perms::all, fs::perm_options::replace); }, true},
    {"TheFolderIsALinkToAFolderElsewhere",
     [](const Planted& p) {
         fs::remove_all(p.folder);
         fs::create_directory_symlink(p.elsewhere, p.folder);
     },
     true},
};

class PasswordFile : public ::testing::TestWithParam<Case> {};

TEST_P(PasswordFile, FoundInAnyStateTheDialogShowsAtOnceAndNothingIsChanged) {
    testsupport::Xvfb x;
    testsupport::TempDir data;
    Display* d = Connect(x);
    faulttest::StorePassword(data);
    Planted p{faulttest::ConfigHome(data) + "/velmora", faulttest::ConfigHome(data) + "/velmora/screensaver-password",
              data.path() + "/elsewhere"};
    fs::create_directory(p.elsewhere);
    fs::permissions(p.elsewhere, fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(p.file, p.elsewhere + "/screensaver-password");
    GetParam().plant(p);
    Before before(data);
    faulttest::Tree elsewhere = faulttest::Snapshot(p.elsewhere);

    Process program(Args({"/A"}), ProgramEnv(x, data));
    std::vector<Window> dialogs;
    ASSERT_TRUE(WaitFor([&] { return !(dialogs = ViewableTopLevels(d)).empty(); }, kPatienceMs))
        << "no dialog: " << program.Stderr();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(Title(d, dialogs[0]), "Change Screen Saver Password");
    SendDeleteWindow(d, dialogs[0]);
    int status = -1;
    ASSERT_TRUE(program.Wait(kPatienceMs, &status)) << "still running with its dialog closed";
    EXPECT_EQ(status, 0);
    // One line that says the stored password cannot be read, naming what is in the way.
    std::string said = program.Stderr();
    EXPECT_TRUE(faulttest::OneLine(said)) << said;
    EXPECT_NE(said.find(GetParam().folderInTheWay ? p.folder + " " : p.file), std::string::npos) << said;

    before.ExpectNothingLeftBehind();
    EXPECT_EQ(faulttest::Snapshot(p.elsewhere), elsewhere) << "what a link leads to";
}

INSTANTIATE_TEST_SUITE_P(Plants, PasswordFile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
