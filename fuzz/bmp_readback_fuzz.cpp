// The texture loader's read-back of its BMP file, with any bytes in the file.
// Form1::LoadGLTextures runs as the program runs it; only its picture writer
// is stood in for (it writes the input as "C:\zorvanth\quindral.com", through
// the private drive C: as the real writer does) and so are OpenGL's texture
// calls. The stand-in glTexImage2D reads every byte OpenGL would read for the
// size it is given, so a size that promises more than the buffer holds is a
// heap-buffer or container overflow.
//
// Linked with -Wl,--wrap for glGetIntegerv glGenTextures glBindTexture
// glTexParameteri glTexImage2D and platform::SavePicture (see CMakeLists.txt).
#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/files.h"
#include "platform/picture.h"
#include "viewer/Form1.h"

namespace {

const char kFile[] = "C:\\zorvanth\\quindral.com";

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
} input;

struct Upload {
    int calls = 0;
    GLsizei width = 0, height = 0;
} upload;

}  // namespace

extern "C" {

void __wrap_glGetIntegerv(GLenum name, GLint* value) {
    if (name == GL_MAX_TEXTURE_SIZE) *value = 2048;
}
void __wrap_glGenTextures(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 1 + i;
}
void __wrap_glBindTexture(GLenum, GLuint) {}
void __wrap_glTexParameteri(GLenum, GLenum, GLint) {}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    ++upload.calls;
    upload.width = width;
    upload.height = height;
    FUZZ_CHECK(target == GL_TEXTURE_2D && level == 0 && internalFormat == 3 && border == 0);
    FUZZ_CHECK(format == GL_BGR_EXT && type == GL_UNSIGNED_BYTE);
    FUZZ_CHECK(width >= 0 && height >= 0);
    if (width == 0 || height == 0) return;
    // Rows of three bytes a pixel, every row but the last padded to the
    // default unpack alignment of 4, exactly as OpenGL reads them.
    int64_t row = int64_t{width} * 3, stride = (row + 3) / 4 * 4;
    int64_t bytes = stride * (height - 1) + row;
    const volatile uint8_t* p = static_cast<const uint8_t*>(pixels);
    unsigned sum = 0;
    for (int64_t i = 0; i < bytes; ++i) sum += p[i];
    (void)sum;
}

// The picture writer: the input's bytes become the file, opened as the real
// writer opens it (no link followed, made anew).
void __wrap__ZN8platform11SavePictureERKNS_7PictureERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const platform::Picture&, const std::string& path) {
    std::string host = platform::HostPath(path);
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    for (size_t at = 0; at < input.size;) {
        ssize_t n = write(fd, input.data + at, input.size - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    close(fd);
}

}  // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::PrivateHome();
    static Form1 form;  // never loaded: its design is all LoadGLTextures needs
    input = Input{data, size};
    upload = Upload{};

    FUZZ_CHECK(form.LoadGLTextures() == -1);
    FUZZ_CHECK(upload.calls == 1);
    FUZZ_CHECK(form.TextureIds.size() == 2 && form.TextureIds[0] == 1 && form.TextureIds[1] == 0);
    // The file and its folder are gone again.
    std::error_code ec;
    FUZZ_CHECK(!std::filesystem::exists(std::filesystem::symlink_status(platform::HostPath(kFile), ec)));
    return 0;
}
