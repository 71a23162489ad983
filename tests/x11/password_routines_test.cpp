// The host's password test VerifyPassword and Form1's ekran_koruyucu_yap,
// which no path of the program calls, called here on their own against a
// private X server. The provider's answer is stood in for.
// link-wrap: _ZN8platform19VerifyScreenSavePwdEi
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/PasswordRoutines.h"
#include "platform/failure.h"
#include "platform/forms.h"
#include "platform/password.h"
#include "tests/support/xvfb.h"
#include "viewer/Form1.h"

namespace fs = std::filesystem;

namespace {
platform::BOOL answer = 0;
std::vector<platform::HWND> asked;
}  // namespace

extern "C" platform::BOOL __wrap__ZN8platform19VerifyScreenSavePwdEi(platform::HWND owner) {
    asked.push_back(owner);
    return answer;
}

namespace {

std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class PasswordRoutines : public ::testing::Test {
protected:
    testsupport::Xvfb x;
    testsupport::TempDir data;

    void SetUp() override {
        for (auto& [name, value] : testsupport::ProgramEnv(x, data)) setenv(name.c_str(), value.c_str(), 1);
        asked.clear();
    }
    std::string SystemFolder() const { return data.path() + "/data/velmora/system"; }
    std::string Self() const { return platform::App::Path() + "/" + platform::App::ExeName(); }
};

TEST_F(PasswordRoutines, VerifyPasswordLoadsForm1AndHandsBackTheLow16BitsOfTheAnswer) {
    Form1& form = TheForm1();
    EXPECT_FALSE(form.Loaded());
    struct Case {
        platform::BOOL answer;
        int16_t result;
    } cases[] = {{1, 1}, {0, 0}, {-1, -1}, {0x10000, 0}, {0x12345, 0x2345}, {0x8000, -32768}};
    for (auto c : cases) {
        answer = c.answer;
        EXPECT_EQ(EkranKoruYordam::VerifyPassword(), c.result) << std::hex << c.answer;
        EXPECT_TRUE(form.Loaded());
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back(), form.hWnd());
        EXPECT_NE(asked.back(), 0);
    }
    EXPECT_EQ(asked.size(), std::size(cases));
}

TEST_F(PasswordRoutines, InstallingCopiesTheProgramIntoTheSystemFolderAsAScreenSaver) {
    std::string target = SystemFolder() + "/" + platform::App::ExeName() + ".scr";
    TheForm1().ekran_koruyucu_yap();
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(Contents(target), Contents(Self()));
    EXPECT_EQ(fs::status(SystemFolder()).permissions() & fs::perms::all, fs::perms::owner_all);

    std::ofstream(target, std::ios::trunc) << "an older copy";
    TheForm1().ekran_koruyucu_yap();
    EXPECT_EQ(Contents(target), Contents(Self())) << "an older copy is replaced";
}

TEST_F(PasswordRoutines, AnUnwritableTargetOrNoSystemFolderFailsWithTheFileError) {
    std::string name = platform::App::ExeName() + ".scr";
    // The target cannot be written: a folder stands in its place (root ignores modes).
    fs::create_directories(SystemFolder() + "/" + name);
    EXPECT_THROW(TheForm1().ekran_koruyucu_yap(), platform::Failure);
    EXPECT_TRUE(fs::is_directory(SystemFolder() + "/" + name));

    // No system folder to be had: a file where the folder should be.
    fs::remove_all(SystemFolder());
    std::ofstream(SystemFolder()) << "not a folder";
    try {
        TheForm1().ekran_koruyucu_yap();
        ADD_FAILURE() << "copied without a system folder";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.Number, platform::kPathNotFound);
    }
    EXPECT_FALSE(fs::exists("/" + name)) << "copied into the root folder";
}

TEST_F(PasswordRoutines, AProgramRunningUnderAnotherNameHasNoFileToCopy) {
    if (getenv("VELMORA_TEST_INSTALL_HERE")) {  // this is the copy started below
        try {
            TheForm1().ekran_koruyucu_yap();
            std::printf("install: copied\n");
        } catch (const platform::Failure& failure) {
            std::printf("install: failure %d\n", failure.Number);
        }
        return;
    }
    // This test program, copied as "velmora.scr": its own name without the
    // extension is "velmora", and no file of that name lies beside it.
    std::string copy = data.path() + "/velmora.scr";
    fs::copy_file(Self(), copy);
    auto env = testsupport::ProgramEnv(x, data);
    env["VELMORA_TEST_INSTALL_HERE"] = "1";
    testsupport::Process child({copy, "--gtest_filter=PasswordRoutines.AProgramRunningUnderAnotherNameHasNoFileToCopy"},
                               env);
    int code = -1;
    ASSERT_TRUE(child.Wait(20000, &code));
    EXPECT_NE(child.Stdout().find("install: failure 53"), std::string::npos) << child.Stdout() << child.Stderr();
    EXPECT_FALSE(fs::exists(SystemFolder() + "/velmora.scr"));
}

}  // namespace
