// The panorama texture: which picture the largest texture size chooses, the
// round trip through the BMP file on drive C:, and what reaches glTexImage2D
// when the file read back is not what it should be. OpenGL is stood in for,
// and so (where a case says so) is the picture writer.
//
// link-wrap: glGetIntegerv glGenTextures glBindTexture glTexParameteri glTexImage2D
// link-wrap: _ZN8platform11SavePictureERKNS_7PictureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
// link-wrap: _ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "tests/support/xvfb.h"
#include "viewer/Form1.h"

namespace fs = std::filesystem;
using platform::Picture;

namespace {

// Snapshot of the most recent glTexImage2D call; each call overwrites every field, and calls
// counts them, so a test can tell one upload from none.
struct Upload {
    int calls = 0;
    GLint level = -1, internalFormat = -1, border = -1;
    GLsizei width = -1, height = -1;
    GLenum format = 0, type = 0;
    // Sized by GlBytes from the width and height passed, so it holds exactly the bytes OpenGL
    // would read, padding included, and nothing the caller did not promise.
    std::vector<uint8_t> bytes;  // what OpenGL reads under an unpack alignment of 4
};

// Global state read and written by the link-wrapped functions below; each test or case resets it
// with stand = Stand{} before building a Form1, because the wrappers keep no state of their own.
struct Stand {
    // Value handed back for GL_MAX_TEXTURE_SIZE; the test cases use it to steer which panorama is
    // chosen.
    GLint largest = 0;
    // Empty: the real writer runs. Otherwise these bytes are what "writing
    // the picture" puts into the file.
    std::vector<uint8_t> crafted;
    // Address of the picture passed to the writer, so a test can compare it with the asset it
    // expects without looking at the file.
    const Picture* saved = nullptr;
    // Writing the picture runs out of memory: before anything is written,
    // or after the file is there.
    enum class OutOfMemory { Never, BeforeWriting, AfterWriting } outOfMemory = OutOfMemory::Never;
    // Counts message boxes shown; a wrapped call returns 1 without showing anything.
    int messages = 0;
    Upload upload;
    // Last name bound to GL_TEXTURE_2D; other targets are ignored.
    GLuint bound = 0;
    // Every glTexParameteri call in order, target dropped, so the filter settings can be compared
    // as one list.
    std::vector<std::pair<GLenum, GLint>> parameters;
} stand;

// Byte count OpenGL reads for a w by h BGR upload with rows aligned to 4: every row but the last
// is padded, the last is not. For example 1 x 2 gives row 3, stride 4, so 4 + 3 = 7 bytes; 4 x 2
// gives 12 + 12 = 24; 3 x 3 gives 12 * 2 + 9 = 33. Zero or negative sizes read nothing.
int64_t GlBytes(GLsizei w, GLsizei h) {
    if (w <= 0 || h <= 0) return 0;
    // 64-bit arithmetic so a width near the top of GLsizei does not overflow when multiplied by 3.
    int64_t row = int64_t(w) * 3, stride = (row + 3) / 4 * 4;
    return stride * (h - 1) + row;
}

}  // namespace

extern "C" {
void __real__ZN8platform11SavePictureERKNS_7PictureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const Picture&, const std::string&);

// Answers only GL_MAX_TEXTURE_SIZE; any other query leaves *value as the caller set it.
void __wrap_glGetIntegerv(GLenum name, GLint* value) {
    if (name == GL_MAX_TEXTURE_SIZE) *value = stand.largest;
}
// Names start at 7, so the tests can expect TextureIds[0] == 7 and tell a generated name from the
// zero of an unused slot.
void __wrap_glGenTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 7 + i;
}
void __wrap_glBindTexture(GLenum target, GLuint name) {
    if (target == GL_TEXTURE_2D) stand.bound = name;
}
void __wrap_glTexParameteri(GLenum, GLenum name, GLint value) { stand.parameters.emplace_back(name, value); }
// Records the upload instead of sending it, copying the bytes OpenGL would read from data.
void __wrap_glTexImage2D(GLenum, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border, GLenum format,
                         GLenum type, const void* data) {
    Upload& u = stand.upload;
    ++u.calls;
    u.level = level, u.internalFormat = internalFormat, u.width = w, u.height = h, u.border = border;
    u.format = format, u.type = type;
    auto* p = static_cast<const uint8_t*>(data);
    // A buffer shorter than GlBytes says shows up here as an out-of-bounds read under the
    // sanitizers, as it would inside the driver.
    u.bytes.assign(p, p + GlBytes(w, h));  // out of bounds here is out of bounds in OpenGL
}
// Stands in for the picture writer: records which picture was asked for, can throw std::bad_alloc
// before or after writing, and either runs the real writer or writes stand.crafted to the same
// path.
void __wrap__ZN8platform11SavePictureERKNS_7PictureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const Picture& picture, const std::string& path) {
    stand.saved = &picture;
    // Thrown before the file exists, so the read-back that follows has nothing to read.
    if (stand.outOfMemory == Stand::OutOfMemory::BeforeWriting) throw std::bad_alloc();
    if (stand.crafted.empty()) {
        __real__ZN8platform11SavePictureERKNS_7PictureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(picture,
                                                                                                             path);
        return;
    }
    {
        // The path is in the program's own form, so it goes through platform::HostPath to reach
        // the file on this host; the inner scope closes the stream before any throw below.
        std::ofstream out(platform::HostPath(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(stand.crafted.data()), std::streamsize(stand.crafted.size()));
    }
    // Thrown with the crafted file already on disk, so the read-back can still find it.
    if (stand.outOfMemory == Stand::OutOfMemory::AfterWriting) throw std::bad_alloc();
}
int __wrap__ZN8platform6MsgBoxERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEjS7_(const std::string&,
                                                                                           unsigned,
                                                                                           const std::string&) {
    ++stand.messages;
    // Returns 1 as the box's answer without showing a window.
    return 1;
}
}

namespace {

// A BMP file as the read-back sees it: the two headers, then `extra` bytes
// (a colour table, say), then the pixel bytes.
struct Bmp {
    // Defaults describe a 4 x 2 picture at 24 bits a pixel with no colour table.
    int32_t width = 4, height = 2;
    int16_t bitCount = 24;
    int32_t clrUsed = 0;
    std::vector<uint8_t> extra{};
    std::vector<uint8_t> pixels{};
};

// Appends v little-endian, low byte first; Put(out, 54, 4) appends 54, 0, 0, 0.
void Put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds the 14-byte file header and the 40-byte info header, then extra, then pixels.
std::vector<uint8_t> Bytes(const Bmp& b) {
    std::vector<uint8_t> out;
    Put(out, 0x4D42, 2);
    // File size field: the headers' 54 bytes plus whatever follows them.
    Put(out, 54 + b.extra.size() + b.pixels.size(), 4);
    Put(out, 0, 4);
    // Pixel-data offset stays 54 whatever extra holds.
    Put(out, 54, 4);
    Put(out, 40, 4);
    // Signed fields go through unsigned casts so negative values keep their two's-complement
    // bytes, for example width -4 is written as FC FF FF FF.
    Put(out, uint32_t(b.width), 4);
    Put(out, uint32_t(b.height), 4);
    Put(out, 1, 2);
    Put(out, uint16_t(b.bitCount), 2);
    Put(out, 0, 4);
    // Image size field follows the bytes actually present, not width times height.
    Put(out, b.pixels.size(), 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    // Colour-count field, also written through a cast so negative and top-of-range counts reach
    // the read-back as given.
    Put(out, uint32_t(b.clrUsed), 4);
    Put(out, 0, 4);
    out.insert(out.end(), b.extra.begin(), b.extra.end());
    out.insert(out.end(), b.pixels.begin(), b.pixels.end());
    return out;
}

// Values count up from `from` and wrap at 256; Ramp(8, 200) gives 200 to 207. Distinct bytes let a
// test see any reorder or shift.
std::vector<uint8_t> Ramp(size_t n, uint8_t from = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

class Texture : public ::testing::Test {
protected:
    void SetUp() override {
        // stand is global, so a fresh one is needed before every test.
        stand = Stand{};
        // Both variables point at the temporary folder so drive C: resolves under it and no test
        // touches the real home.
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        setenv("HOME", data.path().c_str(), 1);
    }
    fs::path DriveC() const { return fs::path(data.path()) / "velmora" / "drive_c"; }
    fs::path Folder() const { return DriveC() / "zorvanth"; }
    fs::path File() const { return Folder() / "quindral.com"; }
    // The folder "C:\\zorvanth" made beforehand, in a drive folder as the
    // program makes it (velmora/ and drive_c closed to everyone else, or the
    // program will not use them).
    void MakeFolder() const {
        // owner_all with replace removes group and other bits on velmora and drive_c.
        fs::create_directories(Folder());
        for (const fs::path& f : {DriveC().parent_path(), DriveC()})
            fs::permissions(f, fs::perms::owner_all, fs::perm_options::replace);
    }

    testsupport::TempDir data;
};

// The crafted 4 x 2 file makes the upload the same for every size; only stand.saved and the two
// banners show which picture was chosen.
TEST_F(Texture, OnlyALargestSizeOfExactly1024TakesTheSmallPictureAndTheLowBanner) {
    struct Case {
        GLint largest;
        bool small;
    } cases[] = {{1024, true}, {512, false}, {2048, false}, {4096, false}, {8192, false}, {0, false}, {1023, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("largest texture size " + std::to_string(c.largest));
        stand = Stand{};
        stand.largest = c.largest;
        // stand was just reset, so the crafted bytes are set again for each case.
        stand.crafted = Bytes(Bmp{.pixels = Ramp(24)});
        Form1 form;
        EXPECT_EQ(form.LoadGLTextures(), -1);
        EXPECT_EQ(stand.saved, c.small ? &assets::PanoramaSmall() : &assets::PanoramaLarge());
        EXPECT_EQ(form.Foto_Dusuk_Mesaj.Visible(), c.small);
        EXPECT_EQ(form.Foto_Orta_Mesaj.Visible(), !c.small);
        EXPECT_EQ(stand.upload.width, 4);
        EXPECT_EQ(stand.upload.height, 2);
    }
}

// No crafted bytes, so the real writer saves the large panorama and the read-back loads it.
TEST_F(Texture, TheLargePanoramaGoesUpBottomRowFirstInBlueGreenRedWithLinearFilters) {
    stand.largest = 16384;
    Form1 form;
    EXPECT_EQ(form.LoadGLTextures(), -1);
    ASSERT_EQ(stand.upload.calls, 1);
    const Upload& u = stand.upload;
    EXPECT_EQ(u.level, 0);
    EXPECT_EQ(u.internalFormat, 3);
    EXPECT_EQ(u.border, 0);
    EXPECT_EQ(u.format, GLenum(GL_BGR_EXT));
    EXPECT_EQ(u.type, GLenum(GL_UNSIGNED_BYTE));
    ASSERT_EQ(u.width, 2048);
    ASSERT_EQ(u.height, 2048);
    // The upload is compared with the picture's own pixels: rows reversed and each pixel's bytes
    // in reverse order.
    const std::vector<uint8_t>& rgb = assets::PanoramaLarge().Rgb();  // top row first
    ASSERT_EQ(rgb.size(), size_t(2048) * 2048 * 3);
    // Steps of 97 and 89 sample about 22 x 24 points spread over the 2048 x 2048 grid.
    for (int y = 0; y < 2048; y += 97) {
        for (int x = 0; x < 2048; x += 89) {
            size_t texel = (size_t(y) * 2048 + x) * 3;               // texture row y from the bottom
            size_t pixel = (size_t(2047 - y) * 2048 + x) * 3;        // the picture's row from the top
            ASSERT_EQ(u.bytes[texel + 0], rgb[pixel + 2]) << x << "," << y;
            ASSERT_EQ(u.bytes[texel + 1], rgb[pixel + 1]) << x << "," << y;
            ASSERT_EQ(u.bytes[texel + 2], rgb[pixel + 0]) << x << "," << y;
        }
    }
    // Only the first of the two slots gets a name; the second stays 0.
    ASSERT_EQ(form.TextureIds.size(), 2u);
    EXPECT_EQ(form.TextureIds[0], 7);
    EXPECT_EQ(form.TextureIds[1], 0);
    EXPECT_EQ(stand.bound, 7u);
    EXPECT_EQ(stand.parameters, (std::vector<std::pair<GLenum, GLint>>{{GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                                                                       {GL_TEXTURE_MIN_FILTER, GL_LINEAR}}));
    // After the upload both the temporary file and its folder are gone.
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_EQ(stand.messages, 0);
}

// Runs once with a plain file and once with a symbolic link at the file's path, each holding an
// older 2 x 1 picture.
TEST_F(Texture, AFileOrALinkAlreadyAtThePathIsDeletedFirstAndWrittenAnew) {
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        stand = Stand{};
        stand.largest = 1024;
        stand.crafted = Bytes(Bmp{.pixels = Ramp(24)});
        MakeFolder();
        fs::path elsewhere = fs::path(data.path()) / "elsewhere.bmp";
        std::vector<uint8_t> old = Bytes(Bmp{.width = 2, .height = 1, .pixels = Ramp(8, 200)});
        std::ofstream(link ? elsewhere : File(), std::ios::binary)
            .write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
        // The link points outside drive C:, at a file that must keep its content.
        if (link) fs::create_symlink(elsewhere, File());

        Form1 form;
        form.LoadGLTextures();
        EXPECT_EQ(stand.upload.width, 4);
        EXPECT_EQ(stand.upload.height, 2);
        EXPECT_EQ(stand.upload.bytes, Ramp(24));
        // symlink_status so a dangling link would still count as present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(File())));
        EXPECT_FALSE(fs::exists(Folder()));
        if (link) {
            // Same size as before shows nothing was written through the link.
            EXPECT_EQ(fs::file_size(elsewhere), old.size());  // what the link named is untouched
        }
    }
}

// Only the picture is removed; a folder that still holds other files stays.
TEST_F(Texture, AFolderThatHoldsOtherFilesKeepsThemAndLosesOnlyThePicture) {
    stand.largest = 1024;
    stand.crafted = Bytes(Bmp{.pixels = Ramp(24)});
    MakeFolder();
    std::ofstream(Folder() / "notes.txt") << "keep me";

    Form1 form;
    form.LoadGLTextures();
    EXPECT_EQ(stand.upload.bytes, Ramp(24));
    EXPECT_FALSE(fs::exists(File()));
    ASSERT_TRUE(fs::exists(Folder() / "notes.txt"));
    std::ifstream in(Folder() / "notes.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

// The real writer cannot save anything, yet LoadGLTextures still uploads once, with a 0 x 0
// texture.
TEST_F(Texture, WithoutAUsableDriveCEveryFileStepIsPassedOverAndTheTextureIsEmpty) {
    // Something that is not a folder where drive C: would be.
    fs::create_directories(DriveC().parent_path());
    // A plain file at drive C:'s place makes every file step fail.
    std::ofstream(DriveC()) << "not a folder";
    for (GLint largest : {1024, 2048}) {
        stand = Stand{};
        stand.largest = largest;  // the real writer runs and fails
        Form1 form;
        EXPECT_EQ(form.LoadGLTextures(), -1);
        EXPECT_EQ(largest == 1024 ? form.Foto_Dusuk_Mesaj.Visible() : form.Foto_Orta_Mesaj.Visible(), true);
        EXPECT_EQ(stand.upload.calls, 1);
        EXPECT_EQ(stand.upload.width, 0);
        EXPECT_EQ(stand.upload.height, 0);
        EXPECT_EQ(stand.bound, 7u);
        EXPECT_EQ(stand.messages, 0);
    }
}

// Each std::bad_alloc from the writer must stay inside its step: no throw out of LoadGLTextures,
// no message, and the banner still shown.
TEST_F(Texture, MemoryThatCannotBeHadFailsItsStepAndTheNextStepsRun) {
    struct Case {
        const char* what;
        Stand::OutOfMemory when;
        GLsizei width, height;  // what reaches OpenGL
    } cases[] = {
        {"before the file is written: nothing to read back", Stand::OutOfMemory::BeforeWriting, 0, 0},
        {"after the file is written: it is read back", Stand::OutOfMemory::AfterWriting, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand = Stand{};
        stand.largest = 1024;
        stand.crafted = Bytes(Bmp{.pixels = Ramp(24)});
        // BeforeWriting leaves no file, so 0 x 0 reaches OpenGL; AfterWriting leaves the crafted 4
        // x 2 file to read back.
        stand.outOfMemory = c.when;
        Form1 form;
        int16_t result = 0;
        EXPECT_NO_THROW(result = form.LoadGLTextures());
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(form.Foto_Dusuk_Mesaj.Visible()) << "the banner step after it ran";
        EXPECT_EQ(stand.upload.calls, 1);
        EXPECT_EQ(stand.upload.width, c.width);
        EXPECT_EQ(stand.upload.height, c.height);
        EXPECT_EQ(stand.messages, 0) << "no set-up failure message";
        EXPECT_FALSE(fs::exists(File()));
        EXPECT_FALSE(fs::exists(Folder()));
    }
}

// Each case is one crafted file; the expected upload is either the whole pixel data or an empty
// texture, never a partial read past the buffer.
TEST_F(Texture, AHeaderThatPromisesMoreThanTheBufferHoldsGivesAnEmptyTexture) {
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        Bmp bmp;
        GLsizei width, height;  // what reaches OpenGL
        std::vector<uint8_t> uploaded;
    } cases[] = {
        {"a sound 4 x 2 file", Bmp{.pixels = Ramp(24)}, 4, 2, Ramp(24)},
        {"a 1 x 2 file: rows padded to 4 by OpenGL fit in the spare byte", Bmp{.width = 1, .pixels = Ramp(6)}, 1, 2,
         {1, 2, 3, 4, 5, 6, 0}},
        {"3 x 3: OpenGL would read padded rows past the buffer", Bmp{.width = 3, .height = 3, .pixels = Ramp(36)}, 0,
         0, {}},
        {"2048 x 2048 promised, 100 bytes there", Bmp{.width = 2048, .height = 2048, .pixels = Ramp(100)}, 0, 0, {}},
        {"4 x 2 promised, 20 bytes there", Bmp{.pixels = Ramp(20)}, 0, 0, {}},
        {"negative width and height", Bmp{.width = -4, .height = -2, .pixels = Ramp(24)}, 0, 0, {}},
        {"negative width", Bmp{.width = -4, .pixels = Ramp(24)}, 0, 0, {}},
        {"size beyond 32 bits", Bmp{.width = 100000, .height = 100000, .pixels = Ramp(24)}, 0, 0, {}},
        {"1.2 GB promised in a small file", Bmp{.width = 20000, .height = 20000, .pixels = Ramp(24)}, 0, 0, {}},
        {"width times height beyond 32 bits at 0 bits a pixel",
         Bmp{.width = 70000, .height = 70000, .bitCount = 0, .pixels = Ramp(24)}, 0, 0, {}},
        {"negative depth", Bmp{.bitCount = -24, .pixels = Ramp(24)}, 0, 0, {}},
        {"8 bits a pixel: a colour table, then too few bytes for three a pixel",
         Bmp{.bitCount = 8, .clrUsed = 3, .extra = Ramp(16, 90), .pixels = Ramp(8)}, 0, 0, {}},
        {"23 bits round to three bytes: the pixels come after the colour table",
         Bmp{.bitCount = 23, .clrUsed = 1, .extra = Ramp(8, 90), .pixels = Ramp(24)}, 4, 2, Ramp(24)},
        {"a negative colour count reads no table",
         Bmp{.bitCount = 23, .clrUsed = -7, .pixels = Ramp(24)}, 4, 2, Ramp(24)},
        {"a colour count at the top of 32 bits reads no table",
         Bmp{.bitCount = 23, .clrUsed = kMax, .pixels = Ramp(24)}, 4, 2, Ramp(24)},
        {"a huge colour table in a small file", Bmp{.bitCount = 8, .clrUsed = 100000000, .pixels = Ramp(24)}, 0, 0,
         {}},
        {"32 bits a pixel: three of every four bytes' worth go up",
         Bmp{.bitCount = 32, .pixels = Ramp(32)}, 4, 2, Ramp(24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stand = Stand{};
        // 2048 chooses the large picture, but the crafted bytes replace whatever it would have
        // written.
        stand.largest = 2048;
        stand.crafted = Bytes(c.bmp);
        Form1 form;
        EXPECT_EQ(form.LoadGLTextures(), -1);
        EXPECT_EQ(stand.upload.calls, 1);
        EXPECT_EQ(stand.upload.width, c.width);
        EXPECT_EQ(stand.upload.height, c.height);
        // Compared byte for byte, padding included: the 1 x 2 case expects the 7 bytes GlBytes
        // counts.
        EXPECT_EQ(stand.upload.bytes, c.uploaded);
        EXPECT_FALSE(fs::exists(File()));
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// EXPECT_EXIT runs the body in a child, so the address-space limit set there does not affect the
// rest of the tests.
TEST_F(Texture, NonsenseSizesInTheHeaderCostNoMoreMemoryThanTheFile) {
    // Under a limit of address space a few hundred megabytes above what the
    // test already holds, a buffer sized by the header alone would not fit.
    EXPECT_EXIT(
        {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = rlim_t(pages) * 4096 + (rlim_t(400) << 20);
            setrlimit(RLIMIT_AS, &limit);
            for (Bmp bmp : {Bmp{.width = 20000, .height = 20000, .pixels = Ramp(24)},
                            Bmp{.width = 32767, .height = 21845, .pixels = Ramp(24)},
                            Bmp{.bitCount = 8, .clrUsed = 500000000, .pixels = Ramp(24)}}) {
                // stand is not reset between pictures, so the width checked at exit is that of the
                // last upload.
                stand.largest = 2048;
                stand.crafted = Bytes(bmp);
                // For 32767 x 21845 at three bytes a pixel, 2,147,385,345 bytes would be asked
                // for, far beyond the 400 MiB left.
                Form1 form;
                form.LoadGLTextures();
            }
            std::exit(stand.upload.width == 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
