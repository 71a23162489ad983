// The BMP writer: byte for byte the layout that the texture loader reads back
// (headers at 0 and 14, pixels at 54, bottom row first, B G R, rows padded
// to 4 bytes), for small pictures made by hand and for the real panorama.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "assets/assets.h"
#include "platform/failure.h"
#include "platform/picture.h"
#include "tests/unit/bytes.h"
#include "tests/support/xvfb.h"

using namespace platform;
using testbytes::Le16;
using testbytes::Le32;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian field writers for the fixtures, so that each fixture reads
// like the table of the layout.

std::vector<uint8_t> Headers(int width, int height, uint32_t imageBytes) {
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    Le32(v, 54 + imageBytes);  // bfSize
    Le16(v, 0);                // bfReserved1
    Le16(v, 0);                // bfReserved2
    Le32(v, 54);               // bfOffBits
    Le32(v, 40);               // biSize
    Le32(v, width);            // biWidth
    Le32(v, height);           // biHeight
    Le16(v, 1);                // biPlanes
    Le16(v, 24);               // biBitCount
    Le32(v, 0);                // biCompression
    Le32(v, imageBytes);       // biSizeImage
    Le32(v, 0);                // biXPelsPerMeter
    Le32(v, 0);                // biYPelsPerMeter
    Le32(v, 0);                // biClrUsed
    Le32(v, 0);                // biClrImportant
    return v;
}

// The header as the texture loader reads it: fields in file order.
struct ReadBack {
    uint16_t bfType;
    uint32_t bfSize, bfOffBits, biSize;
    int32_t biWidth, biHeight;
    uint16_t biPlanes;
    int16_t biBitCount;
    uint32_t biCompression, biSizeImage;
};

ReadBack ReadHeader(const std::vector<uint8_t>& f) {
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(f[at] | f[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    return {u16(0), u32(2), u32(10), u32(14), static_cast<int32_t>(u32(18)), static_cast<int32_t>(u32(22)),
            u16(26), static_cast<int16_t>(u16(28)), u32(30), u32(34)};
}

}  // namespace

TEST(Bmp, SmallPicturesMatchTheLayoutByteForByte) {
    // 3 x 2: rows of 9 bytes padded to 12. Top row red, green, blue; bottom
    // row white, black, grey.
    const std::vector<uint8_t> rgb3x2 = {255, 0, 0, 0, 255, 0, 0, 0, 255,  // top
                                         255, 255, 255, 0, 0, 0, 128, 128, 128};
    std::vector<uint8_t> want3x2 = Headers(3, 2, 24);
    const uint8_t rows3x2[] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,  // bottom row first, B G R
                               0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    want3x2.insert(want3x2.end(), std::begin(rows3x2), std::end(rows3x2));

    // 2 x 2: rows of 6 bytes padded to 8.
    const std::vector<uint8_t> rgb2x2 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> want2x2 = Headers(2, 2, 16);
    const uint8_t rows2x2[] = {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0};
    want2x2.insert(want2x2.end(), std::begin(rows2x2), std::end(rows2x2));

    // 4 x 1: 12 bytes, no padding at all.
    const std::vector<uint8_t> rgb4x1 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    std::vector<uint8_t> want4x1 = Headers(4, 1, 12);
    const uint8_t rows4x1[] = {30, 20, 10, 60, 50, 40, 90, 80, 70, 120, 110, 100};
    want4x1.insert(want4x1.end(), std::begin(rows4x1), std::end(rows4x1));

    struct Case {
        int w, h;
        const std::vector<uint8_t>& rgb;
        const std::vector<uint8_t>& want;
    } cases[] = {{3, 2, rgb3x2, want3x2}, {2, 2, rgb2x2, want2x2}, {4, 1, rgb4x1, want4x1}};
    for (const Case& c : cases) EXPECT_EQ(EncodeBmp24(c.w, c.h, c.rgb), c.want) << c.w << " x " << c.h;
}

TEST(Bmp, RefusesSizesItCannotWrite) {
    std::vector<uint8_t> rgb(12);
    struct Case {
        int w, h;
    } cases[] = {{0, 1}, {1, 0}, {-2, 2}, {2, -2}, {3, 2} /* 18 bytes wanted, 12 given */, {70000, 70000}};
    for (auto c : cases) EXPECT_THROW(EncodeBmp24(c.w, c.h, rgb), Failure) << c.w << " x " << c.h;
}

TEST(Bmp, SavedPanoramaReadsBackAsTheTextureLoaderExpects) {
    testsupport::TempDir dir;
    std::string path = dir.path() + "/quindral.com";
    const Picture& pano = assets::PanoramaSmall();
    SavePicture(pano, path);
    std::vector<uint8_t> file = ReadFile(path);

    ASSERT_EQ(file.size(), 54u + 3145728u);
    ReadBack h = ReadHeader(file);
    EXPECT_EQ(h.bfType, 0x4D42);  // "BM"
    EXPECT_EQ(h.bfSize, file.size());
    EXPECT_EQ(h.bfOffBits, 54u);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 1024);
    EXPECT_EQ(h.biHeight, 1024);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 3145728u);

    // Pixels: the picture's bottom row first, B G R.
    const std::vector<uint8_t>& rgb = pano.Rgb();
    ASSERT_EQ(rgb.size(), 3145728u);
    size_t mismatches = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * 1024 + x) * 3];
            const uint8_t* q = &file[54 + (static_cast<size_t>(1023 - y) * 1024 + x) * 3];
            mismatches += p[0] != q[2] || p[1] != q[1] || p[2] != q[0];
        }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(file, EncodeBmp24(1024, 1024, rgb));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Bmp, SavePictureRaisesFileErrorsAndWritesNothingForABadPicture) {
    testsupport::TempDir dir;
    const Picture& pano = assets::PanoramaSmall();
    mkdir((dir.path() + "/folder").c_str(), 0700);
    struct Case {
        std::string path;
        int number;
    } cases[] = {{dir.path() + "/missing/quindral.com", kPathNotFound},
                 {dir.path() + "/folder", kPathFileAccessError}};
    for (const Case& c : cases) {
        try {
            SavePicture(pano, c.path);
            ADD_FAILURE() << c.path;
        } catch (const Failure& f) {
            EXPECT_EQ(f.Number, c.number) << c.path;
        }
    }

    static const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 1, 2, 3};
    Picture bad(Picture::Kind::Jpeg, junk);
    std::string path = dir.path() + "/bad.com";
    EXPECT_THROW(SavePicture(bad, path), Failure);
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0) << "no file for a picture that cannot be decoded";
}
