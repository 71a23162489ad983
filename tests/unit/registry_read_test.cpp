// The host's registry reader and the password setting it feeds, against a
// registry file of the test's own.
// link-wrap: _ZN8platform13RegOpenKeyExAEiPKcjjPi _ZN8platform11RegCloseKeyEi
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/PasswordRoutines.h"
#include "platform/failure.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "tests/support/xvfb.h"

using namespace platform;

namespace {
// Tests EkranKoruYordam::ReadRegistryString and PasswordEnabled against a registry file written
// into a temporary config folder, and also tests FormatNumber, which turns numbers into text by a
// digit pattern. RegOpenKeyExA and RegCloseKey are wrapped at link time, so these counters record
// every open and close the reader makes. Read resets the counters, calls the reader, and checks
// that it left no key open and closed each key it opened exactly once. Tests then read the
// counters to show which roots lead to a registry call at all.
int opens = 0;   // RegOpenKeyExA calls that opened a key
int calls = 0;   // RegOpenKeyExA calls of any outcome
int closes = 0;  // RegCloseKey calls
}  // namespace

extern "C" {
LONG __real__ZN8platform13RegOpenKeyExAEiPKcjjPi(HKEY, const char*, DWORD, REGSAM, HKEY*);
// With the linker's symbol wrapping, calls to the mangled RegOpenKeyExA arrive here, and the
// __real_ name reaches the layer's own function. Only successful opens add to opens.
LONG __wrap__ZN8platform13RegOpenKeyExAEiPKcjjPi(HKEY k, const char* s, DWORD o, REGSAM a, HKEY* r) {
    ++calls;
    LONG result = __real__ZN8platform13RegOpenKeyExAEiPKcjjPi(k, s, o, a, r);
    if (result == ERROR_SUCCESS) ++opens;
    return result;
}
LONG __real__ZN8platform11RegCloseKeyEi(HKEY);
// Every close counts, even one of an invalid handle. So closes equal to opens shows there was no
// extra close and none missing.
LONG __wrap__ZN8platform11RegCloseKeyEi(HKEY k) {
    ++closes;
    return __real__ZN8platform11RegCloseKeyEi(k);
}
}

class RegistryRead : public ::testing::Test {
protected:
    // Each test's registry is looked for under its own temporary folder.
    void SetUp() override { setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1); }

    // A registry with the given lines under HKEY_CURRENT_USER\Control Panel\Desktop.
    void WriteDesktop(const std::string& lines) {
        Write("[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" + lines + "\n");
    }
    void Write(const std::string& body) {
        std::filesystem::create_directories(dir_.path() + "/config/velmora");
        // The folder as the program keeps it: closed to everyone else.
        std::filesystem::permissions(dir_.path() + "/config/velmora", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        std::ofstream(dir_.path() + "/config/velmora/registry.reg", std::ios::binary)
            << "Windows Registry Editor Version 5.00\n\n" << body;
    }
    std::string Read(int32_t root, const std::string& subKey, const std::string& value) {
        // The counters are reset for each read, so a test sees only the traffic of this one call.
        calls = opens = closes = 0;
        int openBefore = RegOpenKeyCount();
        std::string text = EkranKoruYordam::ReadRegistryString(root, subKey, value);
        EXPECT_EQ(RegOpenKeyCount(), openBefore) << "a key was left open";
        EXPECT_EQ(closes, opens) << "every opened key is closed, once";
        return text;
    }

    testsupport::TempDir dir_;
};

TEST_F(RegistryRead, PasswordSettingReadsAsTextAndTruthValue) {
    // PasswordEnabled answers -1 for true and 0 for false. Text that begins with a non-zero number
    // counts as true, so " 7 days" is true while "yes" and "-0.0" are false. Numbers are written
    // with at least three digits and then cut to three characters: 1234 gives "123". 0xffffffff
    // rounds in single precision to 4294967296 and so gives "429". hex(4) is a dword written as
    // bytes, and other kinds read their bytes as text.
    struct Case {
        const char* line;  // under Control Panel\Desktop; "" = no such value
        std::string text;
        int16_t enabled;
    } cases[] = {
        {"\"ScreenSaveUsePassword\"=\"1\"", "1", -1},
        {"\"ScreenSaveUsePassword\"=\"0\"", "0", 0},
        {"", "", 0},
        {"\"ScreenSaveUsePassword\"=dword:00000001", "001", -1},
        {"\"ScreenSaveUsePassword\"=dword:00000000", "000", 0},
        {"\"ScreenSaveUsePassword\"=dword:000004d2", "123", -1},  // 1234, cut to three characters
        {"\"ScreenSaveUsePassword\"=dword:00000063", "099", -1},
        {"\"ScreenSaveUsePassword\"=dword:ffffffff", "429", -1},  // 4294967296 as a single
        {"\"ScreenSaveUsePassword\"=dword:3b9ac9ff", "100", -1},  // 999999999 is 1000000000 as a single
        {"\"ScreenSaveUsePassword\"=\"\"", "", 0},
        {"\"ScreenSaveUsePassword\"=\" 7 days\"", " 7 days", -1},
        {"\"ScreenSaveUsePassword\"=\"yes\"", "yes", 0},  // begins with no number
        {"\"ScreenSaveUsePassword\"=\"-0.0\"", "-0.0", 0},
        {"\"screensaveusepassword\"=\"1\"", "1", -1},                   // names without regard to case
        {"\"ScreenSaveUsePassword\"=hex:31,00", "1", -1},               // other types read as text
        {"\"ScreenSaveUsePassword\"=hex(4):02,00,00,00", "002", -1},  // a number written as bytes
        {"\"ScreenSaveUsePassword\"=hex(1):", "", 0},                   // no data at all
    };
    for (const Case& c : cases) {
        WriteDesktop(c.line);
        EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveUsePassword"), c.text) << c.line;
        // PasswordEnabled takes no arguments yet follows each case's file, so it reads the Control
        // Panel\Desktop value itself.
        EXPECT_EQ(EkranKoruYordam::PasswordEnabled(), c.enabled) << c.line;
        EXPECT_EQ(RegOpenKeyCount(), 0);
    }
}

TEST_F(RegistryRead, NoRegistryFileOrNoKeyReadsAsEmptyAndDisabled) {
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "");
    EXPECT_EQ(EkranKoruYordam::PasswordEnabled(), 0);
    // The value exists but under another key, so the open fails and the reader never holds a key
    // to close.
    Write("[HKEY_CURRENT_USER\\Control Panel\\Colors]\n\"ScreenSaveUsePassword\"=\"1\"\n");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "");
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(EkranKoruYordam::PasswordEnabled(), 0);
}

TEST_F(RegistryRead, TextsUpTo254CharactersFitTheBufferLongerOnesReadAsEmpty) {
    struct Case {
        size_t length;
        bool fits;
    } cases[] = {{1, true}, {253, true}, {254, true}, {255, false}, {300, false}};
    // 254 characters are 255 bytes with the terminating zero, and they still read. At 255
    // characters or more the reader answers empty text rather than a cut one.
    for (auto c : cases) {
        std::string text(c.length, 'x');
        WriteDesktop("\"Long\"=\"" + text + "\"");
        EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Long"), c.fits ? text : "") << c.length;
    }
}

TEST_F(RegistryRead, TheSevenRootKeysAreLookedUp) {
    const char* names[] = {"HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                           "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    std::string body;
    for (const char* name : names) body += std::string("[") + name + "\\Software\\Velmora]\n\"Root\"=\"" + name + "\"\n";
    Write(body);
    for (uint32_t i = 0; i < 7; ++i) {
        // The roots are the predefined handles 0x80000000 to 0x80000006, in the order of names, so
        // i = 2 reads HKEY_LOCAL_MACHINE's value. Each read opens exactly one key.
        int32_t root = static_cast<int32_t>(0x80000000u + i);
        EXPECT_EQ(Read(root, "Software\\Velmora", "Root"), names[i]) << std::hex << root;
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(RegistryRead, OtherRootKeysReadAsEmptyWithoutAnyRegistryCall) {
    WriteDesktop("\"ScreenSaveUsePassword\"=\"1\"");
    HKEY opened = 0;
    // A real handle from a successful open is passed as a root below, to show the reader accepts
    // only the seven predefined roots.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &opened), ERROR_SUCCESS);
    struct Case {
        int32_t root;
        const char* subKey;
    } cases[] = {
        {static_cast<int32_t>(0x80000007u), "Control Panel\\Desktop"},
        {static_cast<int32_t>(0x7FFFFFFFu), "Control Panel\\Desktop"},
        {static_cast<int32_t>(0xFFFFFFFFu), "Control Panel\\Desktop"},
        {0, "Control Panel\\Desktop"},
        {1, "Control Panel\\Desktop"},
        {opened, ""},  // would name the key itself, were it asked
    };
    // Roots outside the seven, including the opened handle, give empty text before any
    // RegOpenKeyExA call, as calls stays at zero.
    for (auto c : cases) {
        EXPECT_EQ(Read(c.root, c.subKey, "ScreenSaveUsePassword"), "") << std::hex << c.root;
        EXPECT_EQ(calls, 0) << std::hex << c.root;
    }
    RegCloseKey(opened);
}

TEST(FormatNumber, ThreeZerosWriteAtLeastThreeDigits) {
    // Each 0 in the pattern is a required digit. 7 gives "007", 2.5 rounds away from zero to
    // "003", -0.4 rounds to zero and loses its sign, and extra digits are never cut. A # is an
    // optional digit, so zero with "#" gives nothing. A pattern with a decimal part throws
    // Failure.
    struct Case {
        double value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {7, "000", "007"},    {0, "000", "000"},       {1234, "000", "1234"}, {99, "000", "099"},
        {2.5, "000", "003"},  {-5, "000", "-005"},     {-0.4, "000", "000"},  {4294967296.0, "000", "4294967296"},
        {0, "#", ""},         {42, "#0", "42"},        {3, "0", "3"},
    };
    for (auto c : cases) EXPECT_EQ(FormatNumber(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
    EXPECT_THROW(FormatNumber(1, "0.00"), Failure);
}

// A key path of a megabyte, in many short parts or in one, reads as a short
// one does: its value, nothing above or beside it, and nothing for a path
// that differs in its last part.
TEST_F(RegistryRead, AKeyPathOfAMegabyteReadsAsAnyOther) {
    std::string manyParts;
    // The parts k0, k1 and so on are joined by backslashes, three bytes each after the first,
    // until the path reaches a megabyte.
    for (int i = 0; manyParts.size() < (1u << 20); ++i) {
        manyParts += i ? "\\k" : "k";
        manyParts += static_cast<char>('0' + i % 10);
    }
    const std::string onePart(1u << 20, 'k');
    for (const std::string& path : {manyParts, onePart}) {
        SCOPED_TRACE(path == onePart ? "one part" : "many parts");
        Write("[HKEY_CURRENT_USER\\" + path + "]\n\"Deep\"=\"found\"\n"
              "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"ScreenSaveUsePassword\"=\"1\"\n");
        EXPECT_EQ(Read(HKEY_CURRENT_USER, path, "Deep"), "found");
        std::string upper = path;
        // Only the first letter changes case, so the lookup must compare the whole path without
        // regard to case.
        upper[0] = 'K';
        EXPECT_EQ(Read(HKEY_CURRENT_USER, upper, "deep"), "found") << "names in any case";
        // One character added to or dropped from the last part names another key, and so does the
        // same path under HKEY_LOCAL_MACHINE; each reads empty. The desktop value beside the deep
        // key still reads.
        EXPECT_EQ(Read(HKEY_CURRENT_USER, path + "x", "Deep"), "");
        EXPECT_EQ(Read(HKEY_CURRENT_USER, path.substr(0, path.size() - 1), "Deep"), "");
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, path, "Deep"), "");
        EXPECT_EQ(Read(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "1");
    }
}
