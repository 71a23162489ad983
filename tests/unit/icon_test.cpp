// The icon reader: the first image of a .ico as top-down RGBA, transparency
// from the AND mask (or from alpha for 32 bits), and no picture at all for
// a file whose sizes, offsets or counts point beyond its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "assets/assets.h"
#include "platform/picture.h"
#include "tests/unit/bytes.h"

using namespace platform;
using testbytes::Le16;
using testbytes::Le32;

namespace {


// A one-image .ico around the given colour rows and mask rows (both as
// stored: bottom row first, padded).
std::vector<uint8_t> MakeIco(int w, int h, int bits, const std::vector<uint8_t>& colour,
                             const std::vector<uint8_t>& mask) {
    std::vector<uint8_t> image;
    Le32(image, 40);
    Le32(image, w);
    Le32(image, h * 2);
    Le16(image, 1);
    Le16(image, bits);
    Le32(image, 0);
    Le32(image, static_cast<uint32_t>(colour.size() + mask.size()));
    for (int i = 0; i < 4; ++i) Le32(image, 0);
    image.insert(image.end(), colour.begin(), colour.end());
    image.insert(image.end(), mask.begin(), mask.end());
    std::vector<uint8_t> ico;
    Le16(ico, 0);
    Le16(ico, 1);
    Le16(ico, 1);
    ico.insert(ico.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0, 0});
    Le16(ico, 1);
    Le16(ico, bits);
    Le32(ico, static_cast<uint32_t>(image.size()));
    Le32(ico, 22);
    ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

bool Decode(const std::vector<uint8_t>& bytes, IconImage* out) {
    testbytes::ExactCopy copy(bytes);
    return DecodeIcon(copy.span(), out);
}

}  // namespace

TEST(Icon, SmallIconsDecodeToTopDownRgba) {
    // 2 x 2, 24 bits: rows of 6 bytes padded to 8, bottom row first, B G R.
    // Mask rows are 4 bytes; the top-right pixel is transparent.
    std::vector<uint8_t> colour24 = {30, 20, 10, 60, 50, 40, 0, 0,   // bottom: (10,20,30) (40,50,60)
                                     3, 2, 1, 6, 5, 4, 0, 0};        // top: (1,2,3) (4,5,6)
    std::vector<uint8_t> mask24 = {0x00, 0, 0, 0, 0x40, 0, 0, 0};   // top row: second pixel set
    IconImage a;
    ASSERT_TRUE(Decode(MakeIco(2, 2, 24, colour24, mask24), &a));
    EXPECT_EQ(a.width, 2);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(a.rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 0, 10, 20, 30, 255, 40, 50, 60, 255}));

    // 2 x 1, 32 bits with alpha: the alpha decides, the mask does not.
    std::vector<uint8_t> colour32 = {3, 2, 1, 128, 6, 5, 4, 255};
    std::vector<uint8_t> mask32 = {0xC0, 0, 0, 0};
    IconImage b;
    ASSERT_TRUE(Decode(MakeIco(2, 1, 32, colour32, mask32), &b));
    EXPECT_EQ(b.rgba, (std::vector<uint8_t>{1, 2, 3, 128, 4, 5, 6, 255}));

    // 32 bits with alpha 0 everywhere: an older icon, the mask decides.
    std::vector<uint8_t> colour32old = {3, 2, 1, 0, 6, 5, 4, 0};
    IconImage c;
    ASSERT_TRUE(Decode(MakeIco(2, 1, 32, colour32old, {0x80, 0, 0, 0}), &c));
    EXPECT_EQ(c.rgba, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 255}));
}

TEST(Icon, ProgramIconIsARoundEmblemOnATransparentGround) {
    std::span<const uint8_t> bytes = assets::Icon().Bytes();
    ASSERT_EQ(bytes.size(), 7358u);
    IconImage icon;
    ASSERT_TRUE(DecodeIcon(bytes, &icon));
    ASSERT_EQ(icon.width, 48);
    ASSERT_EQ(icon.height, 48);
    ASSERT_EQ(icon.rgba.size(), 48u * 48 * 4);
    auto alpha = [&](int x, int y) { return icon.rgba[(y * 48 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(47, 0), 0);
    EXPECT_EQ(alpha(0, 47), 0);
    EXPECT_EQ(alpha(47, 47), 0);
    EXPECT_EQ(alpha(24, 24), 255);
    // The sky is at the top and the dark water at the bottom: not upside down.
    auto px = [&](int x, int y) { return &icon.rgba[(y * 48 + x) * 4]; };
    int skyBlue = px(24, 6)[2], waterBright = px(24, 41)[0] + px(24, 41)[1] + px(24, 41)[2];
    EXPECT_GT(skyBlue, 60);
    EXPECT_LT(waterBright, 3 * 110);
}

TEST(Icon, TruncatedOrCorruptIconsAreRefused) {
    std::span<const uint8_t> real = assets::Icon().Bytes();
    std::vector<uint8_t> good(real.begin(), real.end());
    IconImage out;
    ASSERT_TRUE(Decode(good, &out));

    // Every cut short of the whole file: the AND mask is the file's last part,
    // so each one lacks something.
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_FALSE(Decode(std::vector<uint8_t>(good.begin(), good.begin() + n), &out)) << "cut at " << n;

    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 255;
    };
    auto put16 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        v[at] = x & 255;
        v[at + 1] = (x >> 8) & 255;
    };
    const size_t entry = 6, image = 22;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    } cases[] = {
        {"reserved word set", [&](auto& v) { put16(v, 0, 1); }},
        {"a cursor, not an icon", [&](auto& v) { put16(v, 2, 2); }},
        {"no images", [&](auto& v) { put16(v, 4, 0); }},
        {"image size beyond the file", [&](auto& v) { put32(v, entry + 8, 7337); }},
        {"image offset beyond the file", [&](auto& v) { put32(v, entry + 12, 7358); }},
        {"offset and size wrap around", [&](auto& v) { put32(v, entry + 12, 0xFFFFFFF0u); }},
        {"image size 0xFFFFFFFF", [&](auto& v) { put32(v, entry + 8, 0xFFFFFFFFu); }},
        {"header larger than the image", [&](auto& v) { put32(v, image, 8000); }},
        {"header smaller than 40", [&](auto& v) { put32(v, image, 12); }},
        {"width 0", [&](auto& v) { put32(v, image + 4, 0); }},
        {"width negative", [&](auto& v) { put32(v, image + 4, 0xFFFFFFD0u); }},
        {"width beyond the data", [&](auto& v) { put32(v, image + 4, 200); }},
        {"height odd", [&](auto& v) { put32(v, image + 8, 95); }},
        {"height negative", [&](auto& v) { put32(v, image + 8, 0xFFFFFFA0u); }},
        {"height beyond the data", [&](auto& v) { put32(v, image + 8, 98); }},
        {"two planes", [&](auto& v) { put16(v, image + 12, 2); }},
        {"8 bits a pixel", [&](auto& v) { put16(v, image + 14, 8); }},
        {"compressed", [&](auto& v) { put32(v, image + 16, 1); }},
        {"a PNG image", [&](auto& v) { v[image] = 0x89, v[image + 1] = 'P', v[image + 2] = 'N', v[image + 3] = 'G'; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.change(bad);
        EXPECT_FALSE(Decode(bad, &out)) << c.name;
        Picture p(Picture::Kind::Icon, bad);
        EXPECT_EQ(p.Width(), 0) << c.name;
        EXPECT_TRUE(p.Rgb().empty()) << c.name;
    }
}
