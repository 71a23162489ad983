// Inside the layer only: the pieces that the pictures (picture.cpp), the BMP
// writer (bmp.cpp), the icon reader (icon.cpp) and the file services
// (files.cpp) share. Nothing outside platform/ includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace platform::imageio {

// ---- JPEG (picture.cpp) ----

// Width and height in pixels from the frame header alone; false when the
// bytes are not a JPEG that we would decode.
bool ReadJpegSize(std::span<const uint8_t> bytes, int* width, int* height);

// Decodes the whole picture, three bytes a pixel, R G B (or B G R when bgr is
// set). begin(width, height) is called once before the first row and may
// refuse the picture by returning false; rowAt(y) then hands out the place
// of row y, counted from the top, Width * 3 bytes long. False when the bytes
// are corrupt or not a JPEG; the rows handed out may then be partly written.
// Never reads beyond the bytes given.
bool DecodeJpeg(std::span<const uint8_t> bytes, bool bgr, const std::function<bool(int, int)>& begin,
                const std::function<uint8_t*(int)>& rowAt);

// The largest picture we agree to decode (the panorama is 2048 x 2048); a
// corrupt header that claims more is refused instead of eating the memory.
inline constexpr int kMaxSide = 16384;
inline constexpr int64_t kMaxPixels = int64_t{8192} * 8192;

// ---- BMP (bmp.cpp) ----

inline constexpr size_t kBmpHeaderBytes = 54;  // 14-byte file header + 40-byte info header

// Bytes in one stored row of a 24-bit picture: width * 3 rounded up to 4.
size_t BmpRowBytes(int width);
// The file's full size, or 0 when the picture is empty or too large for the
// 32-bit size fields of the headers.
size_t BmpFileBytes(int width, int height);
// Writes both headers of a 24-bit bottom-up picture into out[0..53].
void WriteBmpHeaders(uint8_t* out, int width, int height);

// ---- Icons (icon.cpp) ----

// Size of the first image of a .ico from its directory and image header,
// after checking that the whole image lies inside the bytes; no pixels read.
bool ReadIconSize(std::span<const uint8_t> bytes, int* width, int* height);

// ---- Files (files.cpp) ----

// Writes bytes as the whole content of a program path: the file is opened
// with O_NOFOLLOW | O_CREAT | O_TRUNC, mode 0600 when it is made, so a link
// planted at its place is refused rather than followed. Raises Failure with
// the file error numbers; a file left half written is removed.
void WriteWholeFile(const std::string& programPath, std::span<const uint8_t> bytes);

}  // namespace platform::imageio
