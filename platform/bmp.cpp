// Pictures written as Windows BMP files, in the one layout that the viewer's
// texture loader reads back: 24 bits, bottom-up, no colour table, pixels at 54.
#include <cstring>
#include <limits>

#include "platform/failure.h"
#include "platform/image_io.h"
#include "platform/picture.h"

namespace platform {
namespace imageio {
namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

}  // namespace

size_t BmpRowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }

size_t BmpFileBytes(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
    size_t bytes = kBmpHeaderBytes + BmpRowBytes(width) * static_cast<size_t>(height);
    return bytes <= std::numeric_limits<uint32_t>::max() ? bytes : 0;
}

void WriteBmpHeaders(uint8_t* out, int width, int height) {
    uint32_t imageBytes = static_cast<uint32_t>(BmpRowBytes(width) * static_cast<size_t>(height));
    std::memset(out, 0, kBmpHeaderBytes);
    // BITMAPFILEHEADER
    out[0] = 'B';
    out[1] = 'M';
    Put32(out + 2, static_cast<uint32_t>(kBmpHeaderBytes) + imageBytes);  // bfSize
    Put32(out + 10, static_cast<uint32_t>(kBmpHeaderBytes));              // bfOffBits
    // BITMAPINFOHEADER; resolution, colours used and important stay 0
    Put32(out + 14, 40);                            // biSize
    Put32(out + 18, static_cast<uint32_t>(width));   // biWidth
    Put32(out + 22, static_cast<uint32_t>(height));  // biHeight: positive, rows bottom-up
    Put16(out + 26, 1);                             // biPlanes
    Put16(out + 28, 24);                            // biBitCount
    Put32(out + 30, 0);                             // biCompression: BI_RGB
    Put32(out + 34, imageBytes);                    // biSizeImage
}

}  // namespace imageio

std::vector<uint8_t> EncodeBmp24(int width, int height, std::span<const uint8_t> rgbTopDown) {
    size_t fileBytes = imageio::BmpFileBytes(width, height);
    if (fileBytes == 0 || rgbTopDown.size() < static_cast<size_t>(width) * 3 * static_cast<size_t>(height))
        Raise(kInvalidProcedureCall, "Invalid picture size for a BMP file");
    std::vector<uint8_t> out(fileBytes, 0);
    imageio::WriteBmpHeaders(out.data(), width, height);
    size_t rowBytes = imageio::BmpRowBytes(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgbTopDown.data() + static_cast<size_t>(y) * width * 3;
        uint8_t* dst = out.data() + imageio::kBmpHeaderBytes + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return out;
}

void SavePicture(const Picture& picture, const std::string& path) {
    std::vector<uint8_t> file;
    bool ok;
    if (picture.kind() == Picture::Kind::Jpeg) {
        // Straight from the decoder into the file's layout: libjpeg-turbo
        // hands out B, G, R, and each row goes to its place from the bottom.
        // The picture's own RGB cache stays as it was.
        int height = 0;
        size_t rowBytes = 0;
        ok = imageio::DecodeJpeg(
            picture.Bytes(), true,
            [&](int w, int h) {
                size_t bytes = imageio::BmpFileBytes(w, h);
                if (bytes == 0) return false;
                file.assign(bytes, 0);
                imageio::WriteBmpHeaders(file.data(), w, h);
                height = h;
                rowBytes = imageio::BmpRowBytes(w);
                return true;
            },
            [&](int y) { return file.data() + imageio::kBmpHeaderBytes + static_cast<size_t>(height - 1 - y) * rowBytes; });
    } else {
        const std::vector<uint8_t>& rgb = picture.Rgb();
        ok = !rgb.empty();
        if (ok) file = EncodeBmp24(picture.Width(), picture.Height(), rgb);
    }
    if (!ok) Raise(kInvalidProcedureCall, "Invalid picture");
    imageio::WriteWholeFile(path, file);
}

}  // namespace platform
