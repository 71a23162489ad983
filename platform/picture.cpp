// Pictures: JPEG through libjpeg-turbo, icons through icon.cpp.
//
// libjpeg reports a fatal error by calling error_exit, whose default ends the
// process; ours jumps back to the decoding function instead, so a corrupt
// picture only comes back as "no picture". Warnings about corrupt data count
// as errors too: a picture that decodes with holes is not one we show.
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/image_io.h"
#include "platform/picture.h"

namespace platform {
namespace imageio {
namespace {

// A corrupt progressive file can announce scan after scan; no real picture
// needs more than a few dozen.
constexpr int kMaxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf escape;
};

[[noreturn]] void JumpOut(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->escape, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // level -1 is a warning; most of them say the data is corrupt. The two
    // below only say something unusual about a sound file.
    if (level < 0 && cinfo->err->msg_code != JWRN_JFIF_MAJOR && cinfo->err->msg_code != JWRN_ADOBE_XFORM)
        JumpOut(cinfo);
}

void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) JumpOut(cinfo);
}

// Everything between setjmp and a possible longjmp is plain C data, so the
// jump leaves no C++ object half alive.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;

    // Reads the header; false for bytes that are not a JPEG we decode.
    bool Open(std::span<const uint8_t> bytes) {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = JumpOut;
        err.pub.emit_message = OnMessage;
        jpeg_create_decompress(&cinfo);
        progress.progress_monitor = OnProgress;
        cinfo.progress = &progress;
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        return cinfo.image_width > 0 && cinfo.image_height > 0 && cinfo.image_width <= kMaxSide &&
               cinfo.image_height <= kMaxSide &&
               int64_t{cinfo.image_width} * cinfo.image_height <= kMaxPixels;
    }
};

}  // namespace

bool ReadJpegSize(std::span<const uint8_t> bytes, int* width, int* height) {
    Decoder d;
    volatile bool ok = false;
    if (setjmp(d.err.escape) == 0) {
        ok = d.Open(bytes);
        if (ok) {
            *width = static_cast<int>(d.cinfo.image_width);
            *height = static_cast<int>(d.cinfo.image_height);
        }
    }
    jpeg_destroy_decompress(&d.cinfo);
    return ok;
}

bool DecodeJpeg(std::span<const uint8_t> bytes, bool bgr, const std::function<bool(int, int)>& begin,
                const std::function<uint8_t*(int)>& rowAt) {
    Decoder d;
    volatile bool ok = false;
    if (setjmp(d.err.escape) == 0) {
        if (d.Open(bytes)) {
            d.cinfo.out_color_space = bgr ? JCS_EXT_BGR : JCS_RGB;
            jpeg_start_decompress(&d.cinfo);
            int width = static_cast<int>(d.cinfo.output_width);
            int height = static_cast<int>(d.cinfo.output_height);
            if (d.cinfo.output_components == 3 && begin(width, height)) {
                while (d.cinfo.output_scanline < d.cinfo.output_height) {
                    JSAMPROW row = rowAt(static_cast<int>(d.cinfo.output_scanline));
                    jpeg_read_scanlines(&d.cinfo, &row, 1);
                }
                jpeg_finish_decompress(&d.cinfo);
                ok = true;
            }
        }
    }
    jpeg_destroy_decompress(&d.cinfo);
    return ok;
}

}  // namespace imageio

Picture::Picture(Kind kind, std::span<const uint8_t> bytes) : kind_(kind), bytes_(bytes) {}

int Picture::Width() const {
    if (width_ < 0) {
        int w = 0, h = 0;
        bool ok = kind_ == Kind::Jpeg ? imageio::ReadJpegSize(bytes_, &w, &h) : imageio::ReadIconSize(bytes_, &w, &h);
        width_ = ok ? w : 0;
        height_ = ok ? h : 0;
    }
    return width_;
}

int Picture::Height() const {
    Width();
    return height_;
}

const std::vector<uint8_t>& Picture::Rgb() const {
    if (decoded_) return rgb_;
    decoded_ = true;
    bool ok = false;
    if (kind_ == Kind::Jpeg) {
        int stride = 0;
        ok = imageio::DecodeJpeg(
            bytes_, false,
            [&](int w, int h) {
                stride = w * 3;
                rgb_.assign(static_cast<size_t>(stride) * h, 0);
                return true;
            },
            [&](int y) { return rgb_.data() + static_cast<size_t>(y) * stride; });
    } else {
        IconImage icon;
        ok = DecodeIcon(bytes_, &icon);
        if (ok) {
            rgb_.resize(icon.rgba.size() / 4 * 3);
            for (size_t i = 0, j = 0; i < icon.rgba.size(); i += 4, j += 3) {
                rgb_[j] = icon.rgba[i];
                rgb_[j + 1] = icon.rgba[i + 1];
                rgb_[j + 2] = icon.rgba[i + 2];
            }
        }
    }
    if (!ok) {
        // A header that reads well over data that does not: not a picture
        // after all, so its size goes to 0 x 0 as well.
        std::vector<uint8_t>().swap(rgb_);
        width_ = height_ = 0;
    }
    return rgb_;
}

void Picture::Release() const {
    std::vector<uint8_t>().swap(rgb_);
    decoded_ = false;
}

}  // namespace platform
