// Pictures carried inside the program: JPEG (baseline or progressive) and
// Windows icons. A Picture keeps its compressed bytes and decodes only when
// its pixels are first asked for, so a picture that is never drawn or saved
// costs nothing but its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class Picture {
public:
    enum class Kind { Jpeg, Icon };
    Picture(Kind kind, std::span<const uint8_t> bytes);

    Kind kind() const { return kind_; }
    std::span<const uint8_t> Bytes() const { return bytes_; }

    // Size in pixels, read from the header without decoding; 0 x 0 when the
    // bytes are not a picture of their kind.
    int Width() const;
    int Height() const;

    // Top-down rows of R, G, B bytes (Width * 3 each, no padding); decoded on
    // first use and kept. Empty when the bytes cannot be decoded.
    const std::vector<uint8_t>& Rgb() const;
    // Drops the decoded pixels (the compressed bytes stay).
    void Release() const;

private:
    Kind kind_;
    std::span<const uint8_t> bytes_;
    mutable int width_ = -1, height_ = -1;
    mutable std::vector<uint8_t> rgb_;
    mutable bool decoded_ = false;
};

// Writes the picture as an uncompressed Windows BMP: 24 bits per pixel, rows
// bottom-up (positive height), each row padded to 4 bytes, no colour table,
// the 14-byte file header at 0, the 40-byte info header at 14, the pixels (blue,
// green, red) at 54. The path is a program path (files.h maps drive letters).
// A file that cannot be written raises Failure.
void SavePicture(const Picture& picture, const std::string& path);

// The bytes SavePicture writes, for width x height top-down RGB pixels.
std::vector<uint8_t> EncodeBmp24(int width, int height, std::span<const uint8_t> rgbTopDown);

// A Windows icon file (.ico): its first image as top-down RGBA, for the
// windows' icon (_NET_WM_ICON). False when the bytes are not a usable icon;
// never reads beyond the bytes given.
struct IconImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
bool DecodeIcon(std::span<const uint8_t> bytes, IconImage* out);

}  // namespace platform
