// Pictures: the embedded assets are what the viewer expects of them, JPEG
// decoding is lazy and kept, and corrupt bytes give no picture, never a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "assets/assets.h"
#include "platform/picture.h"
#include "tests/unit/bytes.h"

using namespace platform;

namespace {

// The frame marker of a JPEG: 0xC0 baseline, 0xC2 progressive; 0 if none.
int FrameMarker(std::span<const uint8_t> b) {
    // Walks segments from just after the 2-byte start marker. Each segment is FF, a marker byte
    // and a big-endian length counting itself but not FF and marker, hence the step of 2 plus the
    // length. The walk ends at a byte other than FF.
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        int marker = b[at + 1];
        // C4, C8 and CC lie in the frame range but are not frame headers in the JPEG standard, so
        // the walk passes them.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return marker;
        at += 2 + (b[at + 2] << 8 | b[at + 3]);
    }
    return 0;
}

// Mean absolute difference of two runs of RGB pixels.
double MeanDiff(const uint8_t* a, const uint8_t* b, size_t pixels, size_t strideA, size_t strideB) {
    // Strides are in bytes. One row's width compares columns; 3 compares neighbouring pixels along
    // a row. The sum is divided by pixels times 3 to give a per-channel average from 0 to 255.
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) sum += std::abs(int(a[i * strideA + c]) - int(b[i * strideB + c]));
    return sum / (pixels * 3);
}

}  // namespace

TEST(Picture, EmbeddedAssetsHaveTheirSizesAndFormats) {
    struct Case {
        const char* name;
        const Picture& picture;
        Picture::Kind kind;
        int width, height, marker;
    } cases[] = {
        {"large panorama", assets::PanoramaLarge(), Picture::Kind::Jpeg, 2048, 2048, 0xC0},
        {"small panorama", assets::PanoramaSmall(), Picture::Kind::Jpeg, 1024, 1024, 0xC0},
        {"medium banner", assets::BannerMedium(), Picture::Kind::Jpeg, 610, 80, 0xC0},
        {"low banner", assets::BannerLow(), Picture::Kind::Jpeg, 610, 80, 0xC0},
        {"help picture", assets::HelpPicture(), Picture::Kind::Jpeg, 650, 286, 0xC2},
        {"icon", assets::Icon(), Picture::Kind::Icon, 48, 48, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.picture.kind(), c.kind);
        EXPECT_EQ(c.picture.Width(), c.width);
        EXPECT_EQ(c.picture.Height(), c.height);
        if (c.kind == Picture::Kind::Jpeg) {
            EXPECT_EQ(FrameMarker(c.picture.Bytes()), c.marker);
        }
        // Three bytes per pixel with no row padding: for the icon, 48 * 48 * 3 = 6912.
        EXPECT_EQ(c.picture.Rgb().size(), static_cast<size_t>(c.width) * c.height * 3);
        // Drops the decoded pixels, so the large panorama's 2048 * 2048 * 3 bytes (12 MiB) do not
        // stay between cases.
        c.picture.Release();
    }
    EXPECT_EQ(assets::Icon().Bytes().size(), 7358u);
}

TEST(Picture, PanoramaClosesAtTheSeamAndIsPlainAtThePoles) {
    for (const Picture* p : {&assets::PanoramaLarge(), &assets::PanoramaSmall()}) {
        int w = p->Width(), h = p->Height();
        SCOPED_TRACE(w);
        const std::vector<uint8_t>& rgb = p->Rgb();
        size_t row = static_cast<size_t>(w) * 3;
        // The last column lies beside the first on the sphere: the step
        // between them is no larger than between neighbours inside.
        double seam = MeanDiff(&rgb[0], &rgb[row - 3], h, row, row);
        // Two neighbours mid-row as the reference. row / 2 is a multiple of 3 because the width is
        // even.
        double inside = MeanDiff(&rgb[row / 2], &rgb[row / 2 + 3], h, row, row);
        EXPECT_LT(seam, inside * 1.5 + 1.0);
        // Top and bottom rows are squeezed into the poles: one colour each.
        for (size_t y : {size_t{0}, static_cast<size_t>(h - 1)}) {
            const uint8_t* r = &rgb[y * row];
            // Pixels 0 to w - w/3 - 1 against the same row shifted by w/3. For w = 1024 that is
            // 683 pairs, 341 pixels apart; a mean under 2 means one colour.
            EXPECT_LT(MeanDiff(r, r + 3 * (w / 3), w - w / 3, 3, 3), 2.0) << "row " << y;
        }
        p->Release();
    }
}

TEST(Picture, SmallPanoramaIsTheLargeOneScaledDown) {
    const std::vector<uint8_t>& big = assets::PanoramaLarge().Rgb();
    const std::vector<uint8_t>& small = assets::PanoramaSmall().Rgb();
    double sum = 0;
    // Every third pixel of the small picture against the mean of the 2x2 block it covers in the
    // large one. That gives 342 samples per axis (0, 3, ..., 1023), hence the divisor.
    for (int y = 0; y < 1024; y += 3)
        for (int x = 0; x < 1024; x += 3)
            for (int c = 0; c < 3; ++c) {
                int avg = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) avg += big[((2 * y + dy) * 2048 + 2 * x + dx) * 3 + c];
                sum += std::abs(avg / 4.0 - small[(y * 1024 + x) * 3 + c]);
            }
    EXPECT_LT(sum / (342.0 * 342 * 3), 4.0);
    assets::PanoramaLarge().Release();
    assets::PanoramaSmall().Release();
}

TEST(Picture, DecodesOnceKeepsThePixelsAndReleasesThem) {
    const Picture& help = assets::HelpPicture();
    const std::vector<uint8_t>& first = help.Rgb();
    const uint8_t* data = first.data();
    std::vector<uint8_t> copy = first;
    // The same data pointer on the second call shows the pixels were kept.
    EXPECT_EQ(help.Rgb().data(), data) << "kept, not decoded again";
    help.Release();
    // After Release, the next Rgb decodes again and must give identical bytes.
    EXPECT_TRUE(help.Rgb().size() == copy.size() && help.Rgb() == copy) << "decoded again the same";
    help.Release();
}

TEST(Picture, CorruptJpegGivesNoPictureAndNoCrash) {
    std::span<const uint8_t> good = assets::BannerLow().Bytes();
    std::vector<uint8_t> flipped(good.begin(), good.end());
    for (size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
    std::vector<uint8_t> wideFrame(good.begin(), good.end());
    // A frame header that claims 65535 x 65535: refused before any memory is taken.
    for (size_t i = 2; i + 9 < wideFrame.size(); ++i)
        if (wideFrame[i] == 0xFF && wideFrame[i + 1] == 0xC0) {
            wideFrame[i + 5] = wideFrame[i + 6] = wideFrame[i + 7] = wideFrame[i + 8] = 0xFF;
            break;
        }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a jpeg", {'B', 'M', 1, 2, 3, 4, 5, 6}},
        {"only the start marker", {0xFF, 0xD8}},
        {"cut in the headers", std::vector<uint8_t>(good.begin(), good.begin() + 200)},
        {"cut in the data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"data garbled", flipped},
        {"frame too large", wideFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testbytes::ExactCopy bytes(c.bytes);
        Picture p(Picture::Kind::Jpeg, bytes.span());
        // Each corrupt input must give an empty picture with zero size instead of throwing or
        // crashing.
        EXPECT_TRUE(p.Rgb().empty());
        EXPECT_EQ(p.Width(), 0);
        EXPECT_EQ(p.Height(), 0);
    }
}
