// The password provider where it cannot show its dialog: no X display, or a
// provider name that is not its own. It says why on standard error and
// answers 0; nothing stored changes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/password.h"
#include "tests/support/xvfb.h"

using namespace platform;

class PasswordProvider : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    }
    testsupport::TempDir dir_;
};

TEST_F(PasswordProvider, WithoutADisplayTheChangeSaysSoAndChangesNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(PwdChangePasswordA("SCRSAVE", 5678, 0, nullptr), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no X display"), std::string::npos) << said;
    EXPECT_FALSE(ScreenSavePasswordSet());
}

TEST_F(PasswordProvider, WithoutADisplayThePasswordTestRefusesUnlessNoneIsSet) {
    EXPECT_EQ(VerifyScreenSavePwd(0), 1) << "no password: nothing to ask";
    ASSERT_TRUE(SetScreenSavePassword("s3cret"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(VerifyScreenSavePwd(0), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no X display"), std::string::npos) << said;
    EXPECT_EQ(said.find("s3cret"), std::string::npos);
}

TEST_F(PasswordProvider, OnlyTheProviderScrsaveIsServed) {
    for (const char* name : {"MSNP32", "", "SCRSAVEX"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(PwdChangePasswordA(name, 0, 0, nullptr), 0) << name;
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("no password provider"), std::string::npos) << said;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(PwdChangePasswordA(nullptr, 0, 0, nullptr), 0);
    testing::internal::GetCapturedStderr();
    // The name is not case-sensitive: "scrsave" reaches the provider, which then finds no display.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PwdChangePasswordA("scrsave", 0, 0, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no X display"), std::string::npos);
}
