// The layer's registry file: what RegOpenKeyExA / RegQueryValueExA read out
// of it, the sizes and errors they answer as Windows does, and files that are
// not what they should be.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "tests/support/xvfb.h"

using namespace platform;
using namespace std::string_literals;

namespace {
// The config folder as the program keeps it: ours and closed to everyone else.
void PrivateFolder(const std::string& path) {
    // Tests the registry layer, which reads a .reg text file and answers RegOpenKeyExA,
    // RegQueryValueExA and RegCloseKey with Windows result codes, sizes and types. The fixture
    // points XDG_CONFIG_HOME into a temporary folder and writes the file there. Query then reads
    // it back: it opens the key, asks for the size, asks for the data and closes the key. TearDown
    // fails any test that leaves a handle open, as counted by RegOpenKeyCount. The tests cover
    // value kinds, buffer sizes, key naming, handle checks, where the file is looked for,
    // per-handle snapshots, malformed input and which files are read at all.
    std::filesystem::create_directories(path);
    // Replace sets exactly owner read, write and execute, clearing any group or other bits the
    // umask left. A folder open to others is not read, as the last test shows.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}
}  // namespace

class RegistryFile : public ::testing::Test {
protected:
    // Set before each test so the layer looks under this test's temporary folder. Each test then
    // writes config/velmora/registry.reg below it.
    void SetUp() override { setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1); }
    void TearDown() override { EXPECT_EQ(RegOpenKeyCount(), 0) << "a key was left open"; }

    void WriteRaw(const std::string& text) {
        // WriteRaw writes the bytes exactly as given, with or without a header, so malformed files
        // can be planted. Binary mode keeps \r\n and every other byte unchanged.
        PrivateFolder(dir_.path() + "/config/velmora");
        std::ofstream(dir_.path() + "/config/velmora/registry.reg", std::ios::binary) << text;
    }
    // Write adds the version 5 header and a blank line, for tests whose body is a well-formed
    // file.
    void Write(const std::string& body) { WriteRaw("Windows Registry Editor Version 5.00\n\n" + body); }

    struct Data {
        DWORD type;
        std::string bytes;
    };
    // The value's type and bytes, or nullopt when the key or the value is not there.
    std::optional<Data> Query(HKEY root, const char* subKey, const char* value) {
        HKEY key = 0;
        LONG opened = RegOpenKeyExA(root, subKey, 0, KEY_READ, &key);
        // A failed open must answer ERROR_FILE_NOT_FOUND. Any other code, such as a handle or
        // access error, fails the calling test.
        if (opened != ERROR_SUCCESS) {
            EXPECT_EQ(opened, ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(key, 0);
            return std::nullopt;
        }
        // type starts at a value that no case expects. size starts at zero and the buffer is null,
        // so the first call only asks for the size needed.
        DWORD type = 99, size = 0;
        std::optional<Data> data;
        LONG sized = RegQueryValueExA(key, value, nullptr, &type, nullptr, &size);
        if (sized == ERROR_SUCCESS) {
            // The buffer is filled with '?', so any byte the layer does not write shows in the
            // comparison. For text values, size counts the terminating zero.
            std::string bytes(size, '?');
            EXPECT_EQ(RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size),
                      ERROR_SUCCESS);
            data = Data{type, bytes};
        } else {
            // A value missing from an existing key also answers ERROR_FILE_NOT_FOUND, so nullopt
            // stands for both a missing key and a missing value.
            EXPECT_EQ(sized, ERROR_FILE_NOT_FOUND);
        }
        // The key is closed on both paths, so TearDown's open-key count stays at zero.
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        return data;
    }

    testsupport::TempDir dir_;
};

TEST_F(RegistryFile, ValuesOfEachKindReadWithWindowsSizes) {
    // Each line holds one value kind. The line for "Long" ends with a backslash, which joins it
    // with the indented next line, and @ names the key's default value.
    Write("[HKEY_CURRENT_USER\\Software\\Velmora]\n"
          "\"Text\"=\"abc\"\n"
          "\"Empty\"=\"\"\n"
          "\"Escaped\"=\"C:\\\\Windows \\\"quoted\\\"\"\n"
          "\"Utf8\"=\"Ekran Koruyucusu \xC3\xA7\"\n"
          "\"Number\"=dword:0000abcd\n"
          "\"Short number\"=dword:7\n"
          "\"Bytes\"=hex:de,ad,be,ef\n"
          "\"Expand\"=hex(2):25,00\n"
          "\"Long\"=hex:01,02,\\\n"
          "  03,04\n"
          "@=\"default\"\n");
    // Expected bytes are as Windows stores them. Text keeps its terminating zero. A dword is
    // little-endian, so 0000abcd gives cd ab 00 00, and dword:7 is padded to 07 00 00 00. hex(2)
    // becomes REG_EXPAND_SZ. The empty name reads the @ value, and "TEXT" reads "Text" because
    // value names match without regard to case.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"Text", REG_SZ, "abc\0"s},
        {"Empty", REG_SZ, "\0"s},
        {"Escaped", REG_SZ, "C:\\Windows \"quoted\"\0"s},
        {"Utf8", REG_SZ, "Ekran Koruyucusu \xC3\xA7\0"s},
        {"Number", REG_DWORD, "\xcd\xab\0\0"s},
        {"Short number", REG_DWORD, "\x07\0\0\0"s},
        {"Bytes", REG_BINARY, "\xde\xad\xbe\xef"s},
        {"Expand", REG_EXPAND_SZ, "%\0"s},
        {"Long", REG_BINARY, "\x01\x02\x03\x04"s},
        {"", REG_SZ, "default\0"s},
        {"TEXT", REG_SZ, "abc\0"s},
    };
    for (const Case& c : cases) {
        auto data = Query(HKEY_CURRENT_USER, "Software\\Velmora", c.name);
        ASSERT_TRUE(data) << c.name;
        EXPECT_EQ(data->type, c.type) << c.name;
        EXPECT_EQ(data->bytes, c.bytes) << c.name;
    }
    // A value the key does not hold reads as nullopt, not as an empty value.
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, "Software\\Velmora", "Missing"));
}

TEST_F(RegistryFile, DataLargerThanTheBufferAnswersMoreDataAndTheSizeNeeded) {
    Write("[HKCU\\Software\\Velmora]\n\"Text\"=\"abc\"\n");
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora", 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // A size of 3 is one byte short of "abc" plus its terminating zero. The call therefore answers
    // ERROR_MORE_DATA, sets size to the 4 bytes needed, still reports the type and writes nothing
    // into the buffer.
    DWORD type = 0, size = 3;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "xxxxxxxx");
    // With exactly 4 bytes the data fits, and the trailing x bytes show that nothing past size is
    // touched.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "abc\0xxxx"s);
    // A non-null reserved pointer is refused with ERROR_INVALID_PARAMETER, and so is a buffer
    // without a size pointer.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Text", &reserved, &type, buffer, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, buffer, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryFile, KeysOpenByEitherRootNameAnyCaseAndAboveAndBelowOpenKeys) {
    // HKCU and lower-case root names are both accepted. A key written twice merges: B from the
    // second section joins A, and the later A replaces the first.
    Write("[HKCU\\Control Panel\\Desktop]\n\"A\"=\"short root\"\n"
          "[hkey_local_machine\\SOFTWARE\\Velmora]\n\"A\"=\"lower-case root\"\n"
          "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"B\"=\"same key again\"\n\"A\"=\"later wins\"\n");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "control panel\\DESKTOP", "a")->bytes, "later wins\0"s);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Control Panel\\Desktop", "B")->bytes, "same key again\0"s);
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Velmora", "A")->bytes, "lower-case root\0"s);
    // A trailing backslash is accepted. An empty part, whether doubled or leading, opens nothing,
    // and neither does the same path under another root.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Control Panel\\Desktop\\", "A")->bytes, "later wins\0"s);
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, "Control Panel", "A"));  // the key above exists, without values
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, "Control Panel\\\\Desktop", "A"));
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, "\\Control Panel\\Desktop", "A"));
    EXPECT_FALSE(Query(HKEY_USERS, "Control Panel\\Desktop", "A"));

    HKEY panel = 0, desktop = 0, again = 0;
    // Keys open relative to an already opened key. A null subkey opens a second, separate handle
    // to the same key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel", 0, KEY_READ, &panel), ERROR_SUCCESS);
    EXPECT_EQ(Query(panel, "Desktop", "A")->bytes, "later wins\0"s);
    ASSERT_EQ(RegOpenKeyExA(panel, "Desktop", 0, KEY_READ, &desktop), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(desktop, nullptr, 0, KEY_READ, &again), ERROR_SUCCESS);
    EXPECT_NE(again, desktop);
    // Three handles are open here: panel, desktop and again. Each is a positive number and must
    // close exactly once.
    EXPECT_EQ(RegOpenKeyCount(), 3);
    for (HKEY k : {panel, desktop, again}) {
        EXPECT_GT(k, 0);
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    }
    EXPECT_EQ(RegCloseKey(desktop), ERROR_INVALID_HANDLE);  // closed already
}

TEST_F(RegistryFile, WrongHandlesAndWritingAccessAreRefused) {
    Write("[HKCU\\Software]\n");
    // key starts non-zero, so the check below shows that a failed open writes zero into it.
    HKEY key = 12345;
    // 0x80000007 lies just past the seven predefined roots, and 0x100 is a handle never issued.
    // Both answer ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegOpenKeyExA(static_cast<HKEY>(0x80000007u), "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(RegOpenKeyExA(0, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(0x100, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    // Only reading access opens a key: KEY_WRITE and KEY_ALL_ACCESS both answer
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // None of the refused calls leaves a handle open.
    EXPECT_EQ(RegOpenKeyCount(), 0);
    DWORD size = 10;
    EXPECT_EQ(RegQueryValueExA(0x100, "A", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(0x100), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // root keys need no closing
}

TEST_F(RegistryFile, TheFileLivesInTheConfigFolderElseUnderHome) {
    // The first read comes from XDG_CONFIG_HOME. Once that is unset the layer falls back to
    // HOME/.config/velmora, and a relative XDG_CONFIG_HOME is passed over as if unset.
    Write("[HKCU\\Software]\n\"Where\"=\"config\"\n");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "Where")->bytes, "config\0"s);
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir_.path().c_str(), 1);
    // The second file differs only in Where, so each read shows which file was used. It also shows
    // that the file is looked up again on each open.
    PrivateFolder(dir_.path() + "/.config/velmora");
    std::ofstream(dir_.path() + "/.config/velmora/registry.reg")
        << "Windows Registry Editor Version 5.00\n[HKCU\\Software]\n\"Where\"=\"home\"\n";
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "Where")->bytes, "home\0"s);
    setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "Where")->bytes, "home\0"s);
}

TEST_F(RegistryFile, AKeyOpenedKeepsTheReadingItWasOpenedWith) {
    Write("[HKCU\\Software]\n\"A\"=\"before\"\n");
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Rewriting the file after the open changes nothing for that handle: it keeps the values read
    // when it was opened. A fresh open sees the new file.
    Write("[HKCU\\Software]\n\"A\"=\"after\"\n");
    EXPECT_EQ(Query(key, nullptr, "A")->bytes, "before\0"s);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software", "A")->bytes, "after\0"s);
    RegCloseKey(key);
}

// Each file must leave "Bad" unreadable (and "Good", where the file has one, readable).
TEST_F(RegistryFile, MalformedFilesAndLinesReadAsNoSuchKeyOrValue) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string key = "[HKEY_CURRENT_USER\\Software\\Velmora]\n";
    std::string binary;
    // All 256 byte values, zero included, placed before the header.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    // Where good is false, the file has no Good line and the fault lies in the header or in the
    // key line above Bad. Where good is true, a later Good line must survive the one spoiled line.
    // A removed value (=-) leaves Bad absent, and a continuation backslash on the last line drops
    // that value.
    struct Case {
        const char* what;
        std::string file;
        bool good;  // "Good"="yes" must still read
    } cases[] = {
        {"empty file", "", false},
        {"no header", key + "\"Bad\"=\"x\"\n", false},
        {"other version", "Windows Registry Editor Version 4.00\n" + key + "\"Bad\"=\"x\"\n", false},
        {"binary", binary + "\n" + key + "\"Bad\"=\"x\"\n", false},
        {"unclosed key line", header + "[HKEY_CURRENT_USER\\Software\\Velmora\n\"Bad\"=\"x\"\n", false},
        {"unknown root", header + "[HKEY_NOWHERE\\Software\\Velmora]\n\"Bad\"=\"x\"\n", false},
        {"empty part", header + "[HKEY_CURRENT_USER\\\\Software\\Velmora]\n\"Bad\"=\"x\"\n", false},
        {"removed key", header + "[-HKEY_CURRENT_USER\\Software\\Velmora]\n\"Bad\"=\"x\"\n", false},
        {"value before any key", header + "\"Bad\"=\"x\"\n" + key + "\"Good\"=\"yes\"\n", true},
        {"unclosed text", header + key + "\"Bad\"=\"x\n\"Good\"=\"yes\"\n", true},
        {"unclosed name", header + key + "\"Bad=\"x\"\n\"Good\"=\"yes\"\n", true},
        {"unknown escape", header + key + "\"Bad\"=\"a\\qb\"\n\"Good\"=\"yes\"\n", true},
        {"text then junk", header + key + "\"Bad\"=\"x\" junk\n\"Good\"=\"yes\"\n", true},
        {"no data", header + key + "\"Bad\"=\n\"Good\"=\"yes\"\n", true},
        {"no equals sign", header + key + "\"Bad\" \"x\"\n\"Good\"=\"yes\"\n", true},
        {"dword too long", header + key + "\"Bad\"=dword:123456789\n\"Good\"=\"yes\"\n", true},
        {"dword not hex", header + key + "\"Bad\"=dword:12z4\n\"Good\"=\"yes\"\n", true},
        {"dword empty", header + key + "\"Bad\"=dword:\n\"Good\"=\"yes\"\n", true},
        {"hex byte too long", header + key + "\"Bad\"=hex:123\n\"Good\"=\"yes\"\n", true},
        {"hex not hex", header + key + "\"Bad\"=hex:1g\n\"Good\"=\"yes\"\n", true},
        {"hex empty byte", header + key + "\"Bad\"=hex:01,,02\n\"Good\"=\"yes\"\n", true},
        {"hex type not hex", header + key + "\"Bad\"=hex(zz):01\n\"Good\"=\"yes\"\n", true},
        {"hex type unclosed", header + key + "\"Bad\"=hex(2:01\n\"Good\"=\"yes\"\n", true},
        {"unknown kind", header + key + "\"Bad\"=qword:01\n\"Good\"=\"yes\"\n", true},
        {"removed value", header + key + "\"Bad\"=\"x\"\n\"Bad\"=-\n\"Good\"=\"yes\"\n", true},
        {"stray line", header + key + "Bad=x\n\"Good\"=\"yes\"\n", true},
        {"line of a megabyte", header + key + "\"Bad\"=\"" + std::string(1 << 20, 'a') + "\n\"Good\"=\"yes\"\n", true},
        {"continued to the end", header + key + "\"Good\"=\"yes\"\n\"Bad\"=hex:01,\\\n", true},
    };
    // Each case overwrites the same file. Since each open reads the file again, no case sees
    // values left by an earlier one.
    for (const Case& c : cases) {
        WriteRaw(c.file);
        EXPECT_FALSE(Query(HKEY_CURRENT_USER, "Software\\Velmora", "Bad")) << c.what;
        auto good = Query(HKEY_CURRENT_USER, "Software\\Velmora", "Good");
        EXPECT_EQ(good.has_value(), c.good) << c.what;
        if (good) {
            EXPECT_EQ(good->bytes, "yes\0"s) << c.what;
        }
    }
}

TEST_F(RegistryFile, WindowsLineEndsAByteOrderMarkAndCommentsAreRead) {
    // A UTF-8 byte order mark, \r\n line ends, blank lines and lines starting with a semicolon are
    // all passed over.
    WriteRaw("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; a comment\r\n"
             "[HKEY_CURRENT_USER\\Software\\Velmora]\r\n\"Good\"=\"yes\"\r\n");
    auto good = Query(HKEY_CURRENT_USER, "Software\\Velmora", "Good");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->bytes, "yes\0"s);
    // The REGEDIT4 header is accepted too, while the "Version 4.00" header in the malformed cases
    // is not.
    WriteRaw("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Velmora]\n\"Good\"=\"yes\"\n");
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, "Software\\Velmora", "Good"));
}

// Only a regular file of ours in a private config folder is read; anything
// else reads as an empty registry, at once (a named pipe does not wait for a
// writer).
TEST_F(RegistryFile, OnlyARegularFileOfOursInAPrivateFolderIsRead) {
    const std::string folder = dir_.path() + "/config/velmora", file = folder + "/registry.reg";
    const std::string good = "Windows Registry Editor Version 5.00\n[HKCU\\Software]\n\"Good\"=\"yes\"\n";
    const std::string elsewhere = dir_.path() + "/elsewhere";
    // A well-formed registry kept in a second private folder, so a link to it would read Good if
    // links were followed.
    PrivateFolder(elsewhere);
    std::ofstream(elsewhere + "/registry.reg") << good;
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to a registry elsewhere",
         [&] { std::filesystem::create_symlink(elsewhere + "/registry.reg", file); }},
        {"a folder", [&] { std::filesystem::create_directory(file); }},
        {"in a folder open to everyone",
         [&] {
             std::ofstream(file) << good;
             // The file itself is fine here. Replacing the folder's permissions with all bits
             // opens it to everyone, and that alone makes the file unreadable.
             std::filesystem::permissions(folder, std::filesystem::perms::all,
                                          std::filesystem::perm_options::replace);
         }},
        {"in a folder that is a link to a folder elsewhere",
         [&] {
             // The real folder is removed so that the link can take its name.
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory_symlink(elsewhere, folder);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty private folder before planting its entry.
        std::filesystem::remove_all(folder);
        PrivateFolder(folder);
        c.plant();
        EXPECT_FALSE(Query(HKEY_CURRENT_USER, "Software", "Good")) << c.what;
    }
    // A plain file in the rebuilt private folder does read, so each refusal above comes from what
    // that case planted.
    std::filesystem::remove_all(folder);
    PrivateFolder(folder);
    std::ofstream(file) << good;
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, "Software", "Good")) << "a plain file of ours";
}
