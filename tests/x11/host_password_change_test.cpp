// "/A <window>": the password change is handed to the provider "SCRSAVE" with
// the window as owner, whatever else runs. The provider is stood in for here;
// Main runs in this process against a private X server.
// link-wrap: _ZN8platform18PwdChangePasswordAEPKcijPv
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/EkranKoruYordam.h"
#include "platform/forms.h"
#include "platform/password.h"
#include "tests/x11/host_x11.h"

namespace {

// One recorded call to the password-change provider, keeping every argument it received so each
// test can check them all.
struct Call {
    std::string provider;
    platform::HWND owner;
    platform::UINT reserved1;
    void* reserved2;
};
// Shared by the wrapper and the tests. It is cleared in SetUp and before each case, because Main
// runs in this process again and again.
std::vector<Call> calls;

}  // namespace

// Takes the place of platform::PwdChangePasswordA through the linker's wrap of its mangled name
// (the link-wrap line above), so no real provider runs. A null provider is recorded as "(null)".
extern "C" platform::LONG __wrap__ZN8platform18PwdChangePasswordAEPKcijPv(const char* provider, platform::HWND owner,
                                                                            platform::UINT reserved1, void* reserved2) {
    calls.push_back({provider ? provider : "(null)", owner, reserved1, reserved2});
    // An arbitrary result that the tests look for in EkranKoruYordam::ApiResult, showing that the
    // provider's return value is kept.
    return 77;
}

namespace {

class PasswordChange : public ::testing::Test {
protected:
    testsupport::Xvfb x;
    Display* d = hosttest::Connect(x);

    // Main runs in this process, so the statics it writes are reset before each test and the
    // toolkit is pointed at this test's X server.
    void SetUp() override {
        x.UseForThisProcess();
        calls.clear();
        EkranKoruYordam::PreviewParent = 0;
        EkranKoruYordam::ApiResult = 0;
    }
    // A program name is put first as argv[0]. The char pointers point into args, which lives until
    // Main returns.
    void RunMain(std::vector<std::string> args) {
        args.insert(args.begin(), "velmora");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        platform::App::Init(static_cast<int>(argv.size()), argv.data());
        EkranKoruYordam::Main();
    }
};

TEST_F(PasswordChange, TheWindowAfterTheModeOwnsTheProvidersDialog) {
    struct Case {
        std::vector<std::string> args;
        platform::HWND owner;
    } cases[] = {{{"/a", "5678"}, 5678}, {{"/A"}, 0}, {{"/a12.5"}, 12}, {{"/A", "13.5"}, 14}, {{"/a:5678"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        calls.clear();
        RunMain(c.args);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].provider, "SCRSAVE");
        EXPECT_EQ(calls[0].owner, c.owner);
        EXPECT_EQ(calls[0].reserved1, 0u);
        EXPECT_EQ(calls[0].reserved2, nullptr);
        EXPECT_EQ(EkranKoruYordam::PreviewParent, c.owner);
        EXPECT_EQ(EkranKoruYordam::ApiResult, 77);
    }
    // Every mode reads the screen first: 15 twips per pixel at 96 DPI.
    EXPECT_EQ(EkranKoruYordam::TwipsPerPixelX, 15);
    EXPECT_EQ(EkranKoruYordam::TwipsPerPixelY, 15);
}

// Unlike "/S", this mode goes ahead even while a mapped top-level window bears the caption.
TEST_F(PasswordChange, IsNotRefusedWhileAWindowBearsTheCaption) {
    Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(d, other, hosttest::kCaption);
    XMapWindow(d, other);
    XSync(d, False);
    RunMain({"/a", "42"});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].owner, 42);
}

// "-a" and "a" do not select the mode; only the slash form does.
TEST_F(PasswordChange, NoOtherModeCallsTheProvider) {
    for (std::string text : {"/X", "/", "-a", "a"}) {
        RunMain({text});
        EXPECT_TRUE(calls.empty()) << text;
    }
}

}  // namespace
