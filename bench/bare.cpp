// The bare references for the preview card ("/P") and the information dialog
// ("/C"): what any program must do to show the same thing, written straight on
// Xlib, Xft and libjpeg-turbo, with the screen's default visual and no GL.
//
//   velmora_bare card WINDOW   a black child window filling WINDOW's inside
//                              (decimal id) with the card's five lines of text
//   velmora_bare dialog        a 650 x 241 window in the middle of the screen
//                              showing the help picture (assets/help.jpg,
//                              decoded here) inside a 2-pixel border
//
// Each draws on its first Expose and then waits to be ended.
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>  // jpeglib.h needs FILE first
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the message with the program's prefix and exits with status 1, so any failed step ends
// the run and callers never continue after it.
[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "velmora_bare: %s\n", text.c_str());
    std::exit(1);
}

// Twips at 15 a pixel, as the program's forms place their labels.
int Px(int twips) { return twips / 15; }

// Takes only Expose events for `w`, looping until `count` is 0, the last of a batch, so drawing
// starts once the whole exposed area has been reported.
void WaitForExpose(Display* dpy, Window w) {
    XEvent event;
    do XWindowEvent(dpy, w, ExposureMask, &event);
    while (event.xexpose.count != 0);
}

// Keeps the connection open and drains its events, so the window stays shown until the process is
// ended from outside.
[[noreturn]] void IdleForever(Display* dpy) {
    XEvent event;
    for (;;) XNextEvent(dpy, &event);
}

// Builds a black child window at the host's top-left, sized to the host's inside, then draws the
// card's lines on it with Xft.
void Card(Display* dpy, Window host) {
    int screen = DefaultScreen(dpy);
    XWindowAttributes ha;
    // An id that names no window makes this call fail, and the run ends here.
    if (!XGetWindowAttributes(dpy, host, &ha)) Fail("no such window");
    Window w = XCreateSimpleWindow(dpy, host, 0, 0, unsigned(ha.width), unsigned(ha.height), 0, 0,
                                   BlackPixel(dpy, screen));
    XSelectInput(dpy, w, ExposureMask);
    XMapWindow(dpy, w);
    // Drawing waits for the first Expose, since text drawn before the window is mapped and shown
    // would not stay on screen.
    WaitForExpose(dpy, w);

    Visual* visual = DefaultVisual(dpy, screen);
    Colormap colormap = DefaultColormap(dpy, screen);
    XftDraw* draw = XftDrawCreate(dpy, w, visual, colormap);
    // Points at 96 dots per inch.
    auto font = [&](double points, bool bold) {
        // Converts points to pixels at 96 dpi; for example 14.25 pt gives 14.25 * 96 / 72 = 19
        // pixels, and 9.75 pt gives 13.
        return XftFontOpen(dpy, screen, XFT_FAMILY, XftTypeString, "Liberation Serif", XFT_PIXEL_SIZE, XftTypeDouble,
                           points * 96 / 72, XFT_WEIGHT, XftTypeInteger, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR,
                           nullptr);
    };
    XftFont* large = font(14.25, false);
    XftFont* small = font(9.75, false);
    XftFont* bold = font(14.25, true);
    XftColor white, red;
    // XRenderColor channels are 16-bit, with alpha fully opaque.
    XRenderColor w16{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, r16{0xFFFF, 0, 0, 0xFFFF};
    XftColorAllocValue(dpy, visual, colormap, &w16, &white);
    XftColorAllocValue(dpy, visual, colormap, &r16, &red);
    struct Line {
        const char* text;
        int left, top;
        XftFont* font;
        XftColor* colour;
    } lines[] = {
        {"Vel", 480, 0, large, &white},
        {"mora", 480, 240, large, &white},
        {"Ekran Koruyucu", 480, 720, small, &white},
        {"Velmora", 240, 1320, bold, &red},
        {"( Ver.1.0.0.3 )", 600, 960, small, &white},
    };
    // Positions are twips converted at 15 a pixel, and Xft draws at the baseline. So the font's
    // ascent is added to turn a label's top into a baseline; "mora" at 240 twips lands on 16 plus
    // the ascent.
    for (const Line& l : lines)
        XftDrawStringUtf8(draw, l.colour, l.font, Px(l.left), Px(l.top) + l.font->ascent,
                          reinterpret_cast<const FcChar8*>(l.text), int(std::strlen(l.text)));
    XFlush(dpy);
}

// `mgr` must stay the first member, because libjpeg hands back a pointer to it, which the error
// handler casts to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

std::vector<unsigned char> DecodeRgb(const std::string& path, int* width, int* height) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) Fail("cannot read " + path);
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    // Replaces libjpeg's exit on error with a jump back to the `setjmp` below, which then reports
    // the file through Fail.
    error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    if (setjmp(error.jump)) Fail("cannot decode " + path);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // Asks for three bytes a pixel in RGB order, whatever the file's own colour space, so the
    // buffer size below holds.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    std::vector<unsigned char> rgb(size_t(*width) * size_t(*height) * 3);
    while (info.output_scanline < info.output_height) {
        // Each call writes one row at its own offset, `output_scanline` * width * 3, and advances
        // `output_scanline`.
        JSAMPROW row = &rgb[size_t(info.output_scanline) * size_t(*width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return rgb;
}

void Dialog(Display* dpy) {
    int screen = DefaultScreen(dpy);
    const int width = 650, height = 241, border = 2;
    // Centres the window on the screen; on a screen smaller than 650 x 241 the position goes
    // negative.
    int x = (DisplayWidth(dpy, screen) - width) / 2, y = (DisplayHeight(dpy, screen) - height) / 2;
    Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, width, height, 0, 0, WhitePixel(dpy, screen));
    XStoreName(dpy, w, "Velmora Ekran Koruyucusu");
    XSelectInput(dpy, w, ExposureMask);
    XMapWindow(dpy, w);

    int pw, ph;
    std::vector<unsigned char> rgb = DecodeRgb(VELMORA_SOURCE_DIR "/assets/help.jpg", &pw, &ph);
    Visual* visual = DefaultVisual(dpy, screen);
    // The image is created without data so Xlib computes `bytes_per_line` for the default depth
    // and 32-bit padding; the buffer is then allocated from that.
    XImage* image = XCreateImage(dpy, visual, unsigned(DefaultDepth(dpy, screen)), ZPixmap, 0, nullptr,
                                 unsigned(pw), unsigned(ph), 32, 0);
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(ph)));
    for (int py = 0; py < ph; ++py)
        for (int px = 0; px < pw; ++px) {
            const unsigned char* s = &rgb[(size_t(py) * size_t(pw) + size_t(px)) * 3];
            // Packs each pixel as red << 16 | green << 8 | blue.
            XPutPixel(image, px, py, (unsigned long)s[0] << 16 | (unsigned long)s[1] << 8 | s[2]);
        }
    // Decoding and conversion happen before this wait, so the first Expose is answered at once.
    WaitForExpose(dpy, w);
    GC gc = DefaultGC(dpy, screen);
    XSetForeground(dpy, gc, 0x808080);
    // Draws a grey outline covering x 0..648 and y 0..240.
    XDrawRectangle(dpy, w, gc, 0, 0, width - 2, height - 1);
    // Copies the picture's top-left 645 x 237 pixels (650 - 1 - 4 by 241 - 4) to (2, 2), inside
    // the outline; the rest of the 650 x 286 picture is not shown.
    XPutImage(dpy, w, gc, image, 0, 0, border, border, unsigned(width - 1 - 2 * border),
              unsigned(height - 2 * border));
    XFlush(dpy);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    // Each mode takes an exact argument count: "card" needs a window id, and "dialog" takes
    // nothing more.
    if (!(mode == "card" && argc == 3) && !(mode == "dialog" && argc == 2))
        Fail("usage: velmora_bare card WINDOW | velmora_bare dialog");
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) Fail("cannot open the display (is DISPLAY set?)");
    if (mode == "card")
        Card(dpy, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
    else
        Dialog(dpy);
    // Never returns, so both modes keep their windows until the process is ended.
    IdleForever(dpy);
}
