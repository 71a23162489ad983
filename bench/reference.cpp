// The bare reference for Velmora's start-up and frame cost: the steps that
// any program showing our panorama this way cannot skip, written straight on
// Xlib, GLX and libjpeg-turbo, so that the program's own figures have a floor
// to be compared with.
//
// Start-up: open the display; a full-screen window with a double-buffered
// RGBA visual and a 24-bit depth buffer, and a GL context on it; decode the
// 2048 x 2048 panorama; write it as a 24-bit bottom-up BMP file and read it
// back; upload it as a GL_BGR texture with linear filters; one full redraw
// of the sphere (display list compiled and executed, two presents, the first
// under the context's initial projection, as the program's full redraw does).
// Then it waits to be killed, or measures what it was asked to:
//
//   velmora_reference [--picture FILE] [--redraw N] [--tour SECONDS] [--tick-ms MS]
//
//   --redraw N      N quick redraws (replay of the list + present) and N full
//                   redraws (rebuild + two presents), each batch timed
//   --tour SECONDS  a window timer of --tick-ms (default 10, the shortest the
//                   program's timers run at) turning the view by a quick
//                   redraw per tick, ticks not made up; reports ticks per second
//
// With VELMORA_TIMING=1 it writes its phase marks on standard error (timing.h).
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>  // jpeglib.h needs FILE first
#include <jpeglib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace {

constexpr double PI = 3.14159265358979;
constexpr int kBmpHeader = 54;

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "velmora_reference: %s\n", text.c_str());
    std::exit(1);
}

struct View {
    Display* dpy = nullptr;
    Window window = 0;
    int width = 0, height = 0;
    float rotX = 0, rotY = 0, zoomScale = 0.6f;
    int fieldOfView = 100;
};

// ---- display, window, context ----------------------------------------------

void OpenWindow(View& v) {
    v.dpy = XOpenDisplay(nullptr);
    if (!v.dpy) Fail("cannot open the display (is DISPLAY set?)");
    bench::Mark("display");
    int screen = DefaultScreen(v.dpy);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* vi = glXChooseVisual(v.dpy, screen, attributes);
    if (!vi) Fail("no double-buffered RGBA visual with a 24-bit depth buffer");
    Window root = RootWindow(v.dpy, screen);
    v.width = DisplayWidth(v.dpy, screen);
    v.height = DisplayHeight(v.dpy, screen);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(v.dpy, root, vi->visual, AllocNone);
    wa.override_redirect = True;
    wa.event_mask = StructureNotifyMask;
    v.window = XCreateWindow(v.dpy, root, 0, 0, v.width, v.height, 0, vi->depth, InputOutput, vi->visual,
                             CWColormap | CWOverrideRedirect | CWEventMask, &wa);
    GLXContext context = glXCreateContext(v.dpy, vi, nullptr, True);
    if (!context) Fail("cannot create a GL context");
    glXMakeCurrent(v.dpy, v.window, context);
    XFree(vi);
    bench::Mark("context");
    // Mapped now, so that the server shows it while we decode.
    XMapWindow(v.dpy, v.window);
    XFlush(v.dpy);
}

void WaitUntilMapped(View& v) {
    XEvent e;
    do XNextEvent(v.dpy, &e);
    while (e.type != MapNotify || e.xmap.window != v.window);
}

// ---- panorama: decode, BMP round trip, upload -------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot read " + path);
    struct stat st;
    fstat(fd, &st);
    std::vector<uint8_t> bytes(st.st_size);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) Fail("cannot read " + path);
        done += size_t(n);
    }
    close(fd);
    return bytes;
}

// Decodes straight into BMP order (blue, green, red; bottom row first)
// behind room for the two headers, so the file is written in one piece.
std::vector<uint8_t> DecodeAsBmp(const std::string& path, int& width, int& height) {
    std::vector<uint8_t> jpeg = ReadFile(path);
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    if (setjmp(err.jump)) Fail("cannot decode " + path);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    size_t row = size_t(width) * 3;
    if (row % 4 != 0) Fail("the panorama's rows would need padding");
    std::vector<uint8_t> bmp(kBmpHeader + row * height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        unsigned want = std::min(16u, cinfo.output_height - cinfo.output_scanline);
        for (unsigned k = 0; k < want; ++k)
            rows[k] = bmp.data() + kBmpHeader + row * (height - 1 - (cinfo.output_scanline + k));
        jpeg_read_scanlines(&cinfo, rows, want);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return bmp;
}

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

void WriteBmp(const std::string& path, std::vector<uint8_t>& bmp, int width, int height) {
    uint8_t* h = bmp.data();
    std::memset(h, 0, kBmpHeader);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, uint32_t(bmp.size()));
    Put32(h + 10, kBmpHeader);
    Put32(h + 14, 40);
    Put32(h + 18, uint32_t(width));
    Put32(h + 22, uint32_t(height));
    Put16(h + 26, 1);
    Put16(h + 28, 24);
    Put32(h + 34, uint32_t(bmp.size() - kBmpHeader));
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, bmp.data(), bmp.size()) != ssize_t(bmp.size())) Fail("cannot write " + path);
    close(fd);
}

// Reads the headers, then width x height x 3 bytes of pixels.
std::unique_ptr<uint8_t[]> ReadBmp(const std::string& path, int& width, int& height) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    uint8_t h[kBmpHeader];
    if (fd < 0 || read(fd, h, kBmpHeader) != kBmpHeader) Fail("cannot read back " + path);
    int32_t w, hgt;
    std::memcpy(&w, h + 18, 4);
    std::memcpy(&hgt, h + 22, 4);
    width = w;
    height = hgt;
    size_t n = size_t(w) * size_t(hgt) * 3;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[n]);
    size_t done = 0;
    while (done < n) {
        ssize_t got = read(fd, pixels.get() + done, n - done);
        if (got <= 0) Fail("short BMP file " + path);
        done += size_t(got);
    }
    close(fd);
    return pixels;
}

// The temporary file lives in a private folder under the data home, as the
// program's does.
std::string TemporaryFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = data && *data ? data : std::string(home ? home : "/tmp") + "/.local/share";
    std::string folder = base + "/velmora-reference";
    for (size_t at = 0; at != std::string::npos;) {  // mkdir -p
        at = folder.find('/', at + 1);
        mkdir(folder.substr(0, at).c_str(), 0700);
    }
    return folder;
}

void LoadPanorama(const std::string& picture) {
    bench::Mark("decode_start");
    int width = 0, height = 0;
    std::vector<uint8_t> bmp = DecodeAsBmp(picture, width, height);
    bench::Mark("decode");

    std::string path = TemporaryFolder() + "/quindral.com";
    unlink(path.c_str());
    WriteBmp(path, bmp, width, height);
    bmp = {};
    std::unique_ptr<uint8_t[]> pixels = ReadBmp(path, width, height);
    unlink(path.c_str());
    bench::Mark("bmp");

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, pixels.get());
    bench::Mark("upload");
}

// ---- sphere, frame, camera ---------------------------------------------------

// 32 bands from the south pole up, each a quad strip of 65 vertex pairs,
// radius 8000, the panorama mapped by longitude and latitude.
void Sphere() {
    for (double i = 0; i <= 64.0 / 2 - 2 * PI / 64; i += 1) {
        double a0 = i * (2 * PI) / 64 - PI / 2;
        double a1 = (i + 1) * (2 * PI) / 64 - PI / 2;
        glBegin(GL_QUAD_STRIP);
        glColor3f(1, 1, 1);
        for (int j = 0; j <= 64; ++j) {
            double b = j * (2 * PI) / 64;
            for (int edge = 0; edge < 2; ++edge) {
                double a = edge == 0 ? a1 : a0;
                double t = 2 * (edge == 0 ? i + 1 : i) / 64;
                double px = 80 * (std::cos(a) * std::cos(b)), py = 80 * std::sin(a),
                       pz = 80 * (std::cos(a) * std::sin(b));
                glTexCoord2f(float(j / 64.0), float(t));
                glVertex3f(float(100 * px), float(100 * py), float(100 * pz));
            }
        }
        glEnd();
    }
}

void ModelView(const View& v) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(v.rotX, 1, 0, 0);
    glRotatef(v.rotY, 0, 1, 0);
    glRotatef(0, 0, 0, 1);
    glScalef(v.zoomScale, v.zoomScale, v.zoomScale);
}

void Paint(const View& v) {
    glNewList(1, GL_COMPILE_AND_EXECUTE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Sphere();
    glEndList();
    glXSwapBuffers(v.dpy, v.window);
}

void Projection(const View& v) {
    glViewport(0, 0, v.width, v.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(v.fieldOfView, double(v.width) / double(v.height), 1, 100000);
    gluLookAt(0, 0, 18, 0, 0, 0, 0, 1, 0);
}

// Rebuilds the sphere twice and presents twice: once under the projection
// in force, once under the new one.
void FullRedraw(const View& v) {
    ModelView(v);
    Paint(v);
    Projection(v);
    Paint(v);
}

void QuickRedraw(const View& v) {
    ModelView(v);
    glCallList(1);
    glXSwapBuffers(v.dpy, v.window);
}

// ---- measurements after the start-up ----------------------------------------

template <class Step>
double AverageMs(View& v, int count, Step step) {
    for (int k = 0; k < 3; ++k) step();  // warm-up
    XSync(v.dpy, False);
    int64_t start = bench::MonotonicNs();
    for (int k = 0; k < count; ++k) step();
    XSync(v.dpy, False);  // the last present reaches the screen
    return double(bench::MonotonicNs() - start) / 1e6 / count;
}

void MeasureRedraws(View& v, int count) {
    bench::Result("quick_redraw_ms", AverageMs(v, count, [&] {
                      v.rotY -= 0.2f;
                      QuickRedraw(v);
                  }));
    bench::Result("full_redraw_ms", AverageMs(v, count, [&] {
                      v.rotY -= 0.2f;
                      FullRedraw(v);
                  }));
}

// A window timer as the program's event loop keeps it: a tick is due every
// tickMs; one that is missed while a tick is handled is not made up.
void MeasureTour(View& v, double seconds, int tickMs) {
    const int64_t interval = int64_t(tickMs) * 1000000;
    int64_t start = bench::MonotonicNs();
    int64_t end = start + int64_t(seconds * 1e9);
    int64_t due = start + interval;
    long ticks = 0;
    pollfd p{ConnectionNumber(v.dpy), POLLIN, 0};
    for (int64_t now = start; now < end; now = bench::MonotonicNs()) {
        while (XPending(v.dpy)) {
            XEvent e;
            XNextEvent(v.dpy, &e);
        }
        if (now < due) {
            poll(&p, 1, int((due - now + 999999) / 1000000));
            continue;
        }
        due += interval;
        if (due < now) due = now;
        v.rotY -= 0.2f;
        QuickRedraw(v);
        ++ticks;
    }
    bench::Result("tour_ticks_per_s", double(ticks) / (double(bench::MonotonicNs() - start) / 1e9));
}

}  // namespace

int main(int argc, char** argv) {
    bench::ProcessStartNs();
    std::string picture = VELMORA_SOURCE_DIR "/assets/panorama_2048.jpg";
    int redraws = 0, tickMs = 10;
    double tourSeconds = 0;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        bool hasValue = k + 1 < argc;
        if (a == "--picture" && hasValue) picture = argv[++k];
        else if (a == "--redraw" && hasValue) redraws = std::atoi(argv[++k]);
        else if (a == "--tour" && hasValue) tourSeconds = std::atof(argv[++k]);
        else if (a == "--tick-ms" && hasValue) tickMs = std::max(1, std::atoi(argv[++k]));
        else Fail("usage: velmora_reference [--picture FILE] [--redraw N] [--tour SECONDS] [--tick-ms MS]");
    }

    View v;
    OpenWindow(v);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glShadeModel(GL_FLAT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    LoadPanorama(picture);
    WaitUntilMapped(v);
    FullRedraw(v);
    XFlush(v.dpy);
    bench::Mark("first_frame");

    if (redraws > 0) MeasureRedraws(v, redraws);
    if (tourSeconds > 0) MeasureTour(v, tourSeconds, tickMs);
    if (redraws > 0 || tourSeconds > 0) {
        bench::Result("resident_kb", double(bench::ResidentKb()));
        return 0;
    }
    for (;;) {  // until killed; nothing we draw needs repainting
        XEvent e;
        XNextEvent(v.dpy, &e);
    }
}
