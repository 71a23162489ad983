// The start-up marks of velmora_bench (program.cpp): the library calls that
// bound each phase, wrapped at link time (-Wl,--wrap, see bench.cmake).
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdio.h>  // jpeglib.h needs FILE first
#include <jpeglib.h>

#include <cstdint>

#include "bench/program_marks.h"
#include "bench/timing.h"

namespace {
// First display opened; stays null until an XOpenDisplay succeeds, and then gives the screen size
// for the viewport test and the connection SyncDisplay waits on.
Display* display = nullptr;
bool contextMarked = false;
// Set only between the start and finish of the panorama decode, so the finish wrapper marks that
// decode and no other.
j_decompress_ptr panoramaDecode = nullptr;
bool panoramaDecoded = false;
bool uploaded = false;
bool fullScreenViewport = false;
bool firstFrameShown = false;
// Counts every present from the start, including those made before the first full-screen frame.
int presents = 0;
constexpr unsigned kPanoramaSize = 2048;
}  // namespace

extern "C" {
Display* __real_XOpenDisplay(const char* name);
Bool __real_glXMakeCurrent(Display* dpy, GLXDrawable drawable, GLXContext context);
boolean __real_jpeg_start_decompress(j_decompress_ptr cinfo);
boolean __real_jpeg_finish_decompress(j_decompress_ptr cinfo);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
void __real_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void __real_glXSwapBuffers(Display* dpy, GLXDrawable drawable);

// Only the first successful open is marked; later opens pass through unmarked.
Display* __wrap_XOpenDisplay(const char* name) {
    Display* d = __real_XOpenDisplay(name);
    if (d && !display) {
        display = d;
        bench::Mark("display");
    }
    return d;
}

// A call that releases the context (null context) or fails does not count as the context mark.
Bool __wrap_glXMakeCurrent(Display* dpy, GLXDrawable drawable, GLXContext context) {
    Bool made = __real_glXMakeCurrent(dpy, drawable, context);
    if (made && context && !contextMarked) {
        contextMarked = true;
        bench::Mark("context");
    }
    return made;
}

// Marked before the real call so decode_start comes before libjpeg's start work; only a 2048 x
// 2048 image counts, and only while no panorama decode is pending or done.
boolean __wrap_jpeg_start_decompress(j_decompress_ptr cinfo) {
    if (!panoramaDecoded && !panoramaDecode && cinfo->image_width == kPanoramaSize &&
        cinfo->image_height == kPanoramaSize) {
        panoramaDecode = cinfo;
        bench::Mark("decode_start");
    }
    return __real_jpeg_start_decompress(cinfo);
}

// Matched by decompressor pointer, so other JPEG decodes finishing meanwhile leave the mark alone.
boolean __wrap_jpeg_finish_decompress(j_decompress_ptr cinfo) {
    boolean done = __real_jpeg_finish_decompress(cinfo);
    if (cinfo == panoramaDecode && !panoramaDecoded) {
        panoramaDecoded = true;
        panoramaDecode = nullptr;
        bench::Mark("decode");
    }
    return done;
}

// "bmp" is taken just before the first 2048 x 2048 upload and "upload" just after it; later
// textures of that size are not marked.
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    bool panorama = !uploaded && width == GLsizei(kPanoramaSize) && height == GLsizei(kPanoramaSize);
    if (panorama) bench::Mark("bmp");
    __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    if (panorama) {
        uploaded = true;
        bench::Mark("upload");
    }
}

void __wrap_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    __real_glViewport(x, y, width, height);
    if (display) {
        // The viewport counts as full screen when its area is at least half the default screen's,
        // e.g. 1900 x 1000 on 1920 x 1080 gives 3,800,000 >= 2,073,600; products are taken in 64
        // bits so twice a large area cannot overflow int. It is recomputed on every call, so the
        // last viewport set before a present decides.
        int s = DefaultScreen(display);
        // Over the whole screen, give or take a border the window may have.
        fullScreenViewport = 2 * int64_t(width) * height >= int64_t(DisplayWidth(display, s)) * DisplayHeight(display, s);
    }
}

// The first frame is the first present after the upload while the viewport is full screen; e.g. a
// present under a small viewport first makes presents_to_first_frame 2.
void __wrap_glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    __real_glXSwapBuffers(dpy, drawable);
    ++presents;
    if (!firstFrameShown && uploaded && fullScreenViewport) {
        firstFrameShown = true;
        bench::Mark("first_frame");
        bench::Result("presents_to_first_frame", presents);
    }
}
}  // extern "C"

namespace bench {
bool FirstFrameShown() { return firstFrameShown; }
void SyncDisplay() {
    if (display) XSync(display, False);
}
}  // namespace bench
