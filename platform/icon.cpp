// Windows icon files (.ico): the first image, when it is a device-independent
// bitmap of 24 or 32 bits. Every size, offset and count in the file is checked
// against the bytes we were given before anything is read through it.
//
// The layout: a 6-byte directory header (0, type 1, image count), 16-byte
// entries, and at an entry's offset a 40-byte BITMAPINFOHEADER whose height
// counts the colour rows and the mask rows together, then the colour rows
// (bottom-up, padded to 4 bytes), then the 1-bit AND mask (bottom-up, padded
// to 4 bytes; a set bit is a transparent pixel).
#include "platform/image_io.h"
#include "platform/picture.h"

namespace platform {
namespace {

uint32_t Get16(std::span<const uint8_t> b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t Get32(std::span<const uint8_t> b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

struct IconLayout {
    int width = 0, height = 0, bits = 0;
    std::span<const uint8_t> colour;  // the colour rows
    std::span<const uint8_t> mask;    // the AND mask; empty for a 32-bit image without one
    size_t colourRow = 0, maskRow = 0;
};

constexpr int kMaxIconSide = 256;

bool ReadLayout(std::span<const uint8_t> bytes, IconLayout* out) {
    if (bytes.size() < 6 + 16) return false;
    if (Get16(bytes, 0) != 0 || Get16(bytes, 2) != 1 || Get16(bytes, 4) == 0) return false;
    uint64_t imageBytes = Get32(bytes, 6 + 8);
    uint64_t imageAt = Get32(bytes, 6 + 12);
    if (imageAt + imageBytes > bytes.size()) return false;
    std::span<const uint8_t> image = bytes.subspan(imageAt, imageBytes);

    if (image.size() < 40) return false;  // also refuses PNG images, which we do not read
    uint32_t headerBytes = Get32(image, 0);
    int32_t width = static_cast<int32_t>(Get32(image, 4));
    int32_t doubleHeight = static_cast<int32_t>(Get32(image, 8));
    uint32_t planes = Get16(image, 12), bits = Get16(image, 14), compression = Get32(image, 16);
    if (headerBytes < 40 || headerBytes > image.size() || planes != 1 || compression != 0) return false;
    if (bits != 24 && bits != 32) return false;
    if (width <= 0 || width > kMaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > kMaxIconSide)
        return false;
    int height = doubleHeight / 2;

    size_t colourRow = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    size_t maskRow = (static_cast<size_t>(width) + 31) / 32 * 4;
    size_t colourBytes = colourRow * height, maskBytes = maskRow * height;
    std::span<const uint8_t> rest = image.subspan(headerBytes);
    if (rest.size() < colourBytes) return false;
    out->colour = rest.first(colourBytes);
    rest = rest.subspan(colourBytes);
    if (rest.size() >= maskBytes)
        out->mask = rest.first(maskBytes);
    else if (bits == 24)
        return false;  // a 24-bit image takes its transparency from the mask alone
    out->width = width;
    out->height = height;
    out->bits = static_cast<int>(bits);
    out->colourRow = colourRow;
    out->maskRow = maskRow;
    return true;
}

}  // namespace

namespace imageio {

bool ReadIconSize(std::span<const uint8_t> bytes, int* width, int* height) {
    IconLayout layout;
    if (!ReadLayout(bytes, &layout)) return false;
    *width = layout.width;
    *height = layout.height;
    return true;
}

}  // namespace imageio

bool DecodeIcon(std::span<const uint8_t> bytes, IconImage* out) {
    IconLayout l;
    if (!ReadLayout(bytes, &l)) return false;
    int step = l.bits / 8;
    // A 32-bit image whose alpha is 0 everywhere is of the older kind that
    // relies on its mask; then the mask decides, as for 24 bits.
    bool useAlpha = false;
    if (l.bits == 32)
        for (int y = 0; y < l.height && !useAlpha; ++y)
            for (int x = 0; x < l.width && !useAlpha; ++x) useAlpha = l.colour[y * l.colourRow + x * 4 + 3] != 0;
    if (!useAlpha && l.mask.empty()) return false;

    out->width = l.width;
    out->height = l.height;
    out->rgba.assign(static_cast<size_t>(l.width) * l.height * 4, 0);
    for (int y = 0; y < l.height; ++y) {
        size_t stored = static_cast<size_t>(l.height - 1 - y);  // the file keeps the bottom row first
        const uint8_t* src = l.colour.data() + stored * l.colourRow;
        uint8_t* dst = out->rgba.data() + static_cast<size_t>(y) * l.width * 4;
        for (int x = 0; x < l.width; ++x, src += step, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (useAlpha) {
                dst[3] = src[3];
            } else {
                bool transparent = (l.mask[stored * l.maskRow + x / 8] >> (7 - x % 8)) & 1;
                dst[3] = transparent ? 0 : 255;
            }
        }
    }
    return true;
}

}  // namespace platform
