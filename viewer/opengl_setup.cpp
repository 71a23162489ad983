// The OpenGL set-up of Form1 (opengl_ayarlar1) and the panorama texture
// (LoadGLTextures): the picture goes out as a BMP file on drive C: and its
// pixels come back from that file into the one texture of the program.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/numbers.h"
#include "platform/picture.h"
#include "viewer/Form1.h"
#include "viewer/GLinicializace.h"

using namespace platform;

namespace {

// Fictitious: from the 555-0100 to 555-0199 block kept for fiction.
const char kSupportTelephone[] = "+1 212 555 0147";

const char kTempFolder[] = "C:\\zorvanth";
const char kTempFile[] = "C:\\zorvanth\\quindral.com";

// The two headers of the BMP file as they are read back, field by field.
struct BmpHeaders {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0, bfReserved2 = 0;
    uint32_t bfOffBits = 0;
    uint32_t biSize = 0;
    int32_t biWidth = 0, biHeight = 0;
    uint16_t biPlanes = 0;
    int16_t biBitCount = 0;
    uint32_t biCompression = 0, biSizeImage = 0;
    int32_t biXPelsPerMeter = 0, biYPelsPerMeter = 0;
    int32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

template <class Field>
void GetField(int fileNumber, Field& field) {
    Get(fileNumber, &field, sizeof field);  // little-endian on file and here
}

// Reads up to count bytes at the current position, in pieces, so that a
// header promising more than the file holds costs no more memory than the
// file itself and one piece. A piece holds the large panorama in one go.
// Returns the bytes read, in order; fewer at the end of the file.
std::vector<uint8_t> ReadUpTo(int fileNumber, int64_t count) {
    constexpr int64_t kPiece = 1 << 24;
    std::vector<uint8_t> bytes;
    while (static_cast<int64_t>(bytes.size()) < count) {
        size_t at = bytes.size();
        size_t want = static_cast<size_t>(std::min<int64_t>(kPiece, count - static_cast<int64_t>(at)));
        bytes.resize(at + want);
        size_t got = Get(fileNumber, bytes.data() + at, want);
        if (got < want) {
            bytes.resize(at + got);
            break;
        }
    }
    return bytes;
}

// Passes over count bytes at the current position without keeping them.
void SkipUpTo(int fileNumber, int64_t count) {
    constexpr int64_t kPiece = 1 << 16;
    std::vector<uint8_t> scratch(static_cast<size_t>(std::min<int64_t>(kPiece, std::max<int64_t>(count, 0))));
    while (count > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(kPiece, count));
        if (Get(fileNumber, scratch.data(), want) < want) break;
        count -= static_cast<int64_t>(want);
    }
}

// a * b in 32-bit signed arithmetic; a result outside it is an overflow.
int32_t Times(int32_t a, int32_t b) {
    int64_t product = static_cast<int64_t>(a) * b;
    if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max())
        Raise(kOverflow, "Overflow");
    return static_cast<int32_t>(product);
}

// Bytes that glTexImage2D reads for width x height pixels of three bytes under
// the default unpack alignment of 4 (every row but the last padded to 4).
// Width and height are positive; then the count fits in 64 bits unsigned,
// where signed arithmetic would overflow for sizes near 2^31.
uint64_t UploadBytes(int32_t width, int32_t height) {
    uint64_t row = static_cast<uint64_t>(width) * 3;
    uint64_t stride = (row + 3) / 4 * 4;
    return stride * static_cast<uint64_t>(height - 1) + row;
}

}  // namespace

void Form1::opengl_ayarlar1() {
    try {
        if (ZoomScale == 0) ZoomScale = CSng(0.6);
        RotX = 0;
        RotY = 0;
        RotZ = 0;
        GlReady = 1;
        FrameDrawn = 0;
        GLinicializace::SetupPixelFormat(Picture1.hDC());
        HGLRC context = wglCreateContext(Picture1.hDC());
        wglMakeCurrent(Picture1.hDC(), context);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glShadeModel(GL_FLAT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        LoadGLTextures();
    } catch (const std::exception&) {
        MsgBox(std::string("Hata Oluştu - ") + kSupportTelephone + " Telefona bildire bildirebilirsiniz?", MB_OK,
               App::Title());
        End();
    }
}

int16_t Form1::LoadGLTextures() {
    // Every step that fails is passed over and the next one runs.
    int16_t result = kFalse;

    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    int fileNumber = 0;
    ResumeNext([&] { fileNumber = FreeFile(); });
    ResumeNext([&] { Kill(kTempFile); });
    ResumeNext([&] { RmDir(kTempFolder); });
    ResumeNext([&] { MkDir(kTempFolder); });

    // Only an implementation that stops at exactly 1024 gets the small
    // picture; any other answer, 0 and 512 included, the large one.
    const Picture& panorama = largest == 1024 ? assets::PanoramaSmall() : assets::PanoramaLarge();
    PictureBox& banner = largest == 1024 ? Foto_Dusuk_Mesaj : Foto_Orta_Mesaj;
    ResumeNext([&] { SavePicture(panorama, kTempFile); });
    ResumeNext([&] { banner.SetVisible(true); });
    panorama.Release();  // its holder is never drawn: the decoded pixels were for the file only

    ResumeNext([&] { OpenBinaryRead(fileNumber, kTempFile); });
    BmpHeaders h;
    ResumeNext([&] { GetField(fileNumber, h.bfType); });
    ResumeNext([&] { GetField(fileNumber, h.bfSize); });
    ResumeNext([&] { GetField(fileNumber, h.bfReserved1); });
    ResumeNext([&] { GetField(fileNumber, h.bfReserved2); });
    ResumeNext([&] { GetField(fileNumber, h.bfOffBits); });
    ResumeNext([&] { GetField(fileNumber, h.biSize); });
    ResumeNext([&] { GetField(fileNumber, h.biWidth); });
    ResumeNext([&] { GetField(fileNumber, h.biHeight); });
    ResumeNext([&] { GetField(fileNumber, h.biPlanes); });
    ResumeNext([&] { GetField(fileNumber, h.biBitCount); });
    ResumeNext([&] { GetField(fileNumber, h.biCompression); });
    ResumeNext([&] { GetField(fileNumber, h.biSizeImage); });
    ResumeNext([&] { GetField(fileNumber, h.biXPelsPerMeter); });
    ResumeNext([&] { GetField(fileNumber, h.biYPelsPerMeter); });
    ResumeNext([&] { GetField(fileNumber, h.biClrUsed); });
    ResumeNext([&] { GetField(fileNumber, h.biClrImportant); });

    // Shallower files carry a colour table of biClrUsed + 1 four-byte entries
    // before the pixels. It is of no use here; only the position after it is.
    // A count below 0 or beyond 32 bits can not be a table: nothing is read.
    if (h.biBitCount < 24) {
        ResumeNext([&] {
            int64_t entries = static_cast<int64_t>(h.biClrUsed) + 1;
            if (h.biClrUsed < 0 || entries > std::numeric_limits<int32_t>::max())
                Raise(kSubscriptOutOfRange, "Subscript out of range");
            SkipUpTo(fileNumber, entries * 4);
        });
    }

    int16_t bytesPerPixel = 0;
    ResumeNext([&] { bytesPerPixel = CInt(h.biBitCount / 8.0); });
    int32_t n = 0;
    ResumeNext([&] { n = Times(Times(h.biWidth, h.biHeight), bytesPerPixel); });
    if (n < 0) n = 0;  // a negative size (a negative width or depth) holds nothing

    // The buffer is zero-filled and one byte longer than the pixels; it holds
    // what the file gave, never more than n + 1 bytes.
    std::vector<uint8_t> pixels;
    ResumeNext([&] { pixels = ReadUpTo(fileNumber, static_cast<int64_t>(n) + 1); });
    pixels.resize(std::min<size_t>(pixels.size(), static_cast<size_t>(n)) + 1, 0);
    ResumeNext([&] { Close(fileNumber); });

    TextureIds.assign(2, 0);
    glGenTextures(1, reinterpret_cast<GLuint*>(&TextureIds[0]));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(TextureIds[0]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Width and height go to OpenGL only when the buffer really holds that
    // many pixels of three bytes; a file that promises more than it holds
    // (or a header of nonsense) gives the empty texture of a failed read.
    GLsizei width = 0, height = 0;
    if (h.biWidth > 0 && h.biHeight > 0 &&
        UploadBytes(h.biWidth, h.biHeight) <= pixels.size()) {
        width = h.biWidth;
        height = h.biHeight;
    }
    // Rows go in as the file keeps them, bottom row first: t = 0 is the bottom
    // of the picture, so the panorama stands upright on the sphere.
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, pixels.data());
    result = kTrue;

    ResumeNext([&] { Kill(kTempFile); });
    ResumeNext([&] { RmDir(kTempFolder); });
    return result;
}
