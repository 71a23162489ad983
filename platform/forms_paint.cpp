// Colours, pictures and borders in the visual of our windows.
#include "platform/forms_internal.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/picture.h"

namespace platform::toolkit {

namespace {
// The desktop's system colours (red, green, blue), by Windows index.
constexpr uint8_t kSystemColors[][3] = {
    {200, 200, 200},  // 0 scroll bar
    {0, 0, 0},        // 1 desktop
    {153, 180, 209},  // 2 active caption
    {191, 205, 219},  // 3 inactive caption
    {240, 240, 240},  // 4 menu
    {255, 255, 255},  // 5 window
    {100, 100, 100},  // 6 window frame
    {0, 0, 0},        // 7 menu text
    {0, 0, 0},        // 8 window text
    {0, 0, 0},        // 9 caption text
    {180, 180, 180},  // 10 active border
    {244, 247, 252},  // 11 inactive border
    {171, 171, 171},  // 12 application workspace
    {0, 120, 215},    // 13 highlight
    {255, 255, 255},  // 14 highlighted text
    {240, 240, 240},  // 15 button face
    {160, 160, 160},  // 16 button shadow
    {109, 109, 109},  // 17 grey text
    {0, 0, 0},        // 18 button text
    {0, 0, 0},        // 19 inactive caption text
    {255, 255, 255},  // 20 button highlight
    {105, 105, 105},  // 21 3-D dark shadow
    {227, 227, 227},  // 22 3-D light
    {0, 0, 0},        // 23 tool-tip text
    {255, 255, 225},  // 24 tool-tip background
};

// One colour channel of a TrueColor visual: where it sits and how wide it is.
struct Channel {
    int shift = 0;
    unsigned long max = 0;
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        max = mask;
    }
    unsigned long Put(int v) const { return ((static_cast<unsigned long>(v) * max + 127) / 255) << shift; }
};
}  // namespace

void ColorRgb(Color c, int* r, int* g, int* b) {
    if (c & 0x80000000u) {
        unsigned index = c & 0xFFu;
        const uint8_t* s = index < std::size(kSystemColors) ? kSystemColors[index] : kSystemColors[8];
        *r = s[0];
        *g = s[1];
        *b = s[2];
        return;
    }
    *r = c & 255;
    *g = (c >> 8) & 255;
    *b = (c >> 16) & 255;
}

unsigned long PixelOf(int r, int g, int b) {
    const XVisualInfo& v = x11::WindowVisual();
    if (v.c_class == TrueColor || v.c_class == DirectColor)
        return Channel(v.red_mask).Put(r) | Channel(v.green_mask).Put(g) | Channel(v.blue_mask).Put(b);
    static std::map<unsigned long, unsigned long> allocated;
    unsigned long key = (static_cast<unsigned long>(r) << 16) | (g << 8) | b;
    auto it = allocated.find(key);
    if (it != allocated.end()) return it->second;
    XColor xc{};
    xc.red = static_cast<unsigned short>(r * 257);
    xc.green = static_cast<unsigned short>(g * 257);
    xc.blue = static_cast<unsigned short>(b * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    unsigned long pixel = XAllocColor(x11::Dpy(), x11::WindowColormap(), &xc) ? xc.pixel : 0;
    allocated[key] = pixel;
    return pixel;
}

unsigned long PixelOf(Color c) {
    int r, g, b;
    ColorRgb(c, &r, &g, &b);
    return PixelOf(r, g, b);
}

XftColor XftColorOf(int r, int g, int b) {
    XftColor color{};
    XRenderColor rc{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(g * 257),
                    static_cast<unsigned short>(b * 257), 0xFFFF};
    XftColorAllocValue(x11::Dpy(), x11::WindowVisual().visual, x11::WindowColormap(), &rc, &color);
    return color;
}

GC SharedGc() {
    // A GC belongs to a depth; every window of ours has the one window visual.
    static GC gc = nullptr;
    if (!gc) {
        ::Display* d = x11::Dpy();
        Pixmap p = XCreatePixmap(d, x11::Root(), 1, 1, x11::WindowVisual().depth);
        gc = XCreateGC(d, p, 0, nullptr);
        XFreePixmap(d, p);
    }
    return gc;
}

XImage* ImageFromRgb(int width, int height, const uint8_t* rgb) {
    const XVisualInfo& v = x11::WindowVisual();
    ::Display* d = x11::Dpy();
    XImage* image = XCreateImage(d, v.visual, v.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
    if (!image) return nullptr;
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    bool trueColor = v.c_class == TrueColor || v.c_class == DirectColor;
    Channel red(v.red_mask), green(v.green_mask), blue(v.blue_mask);
    // The common case, 32 bits per pixel in this machine's byte order, is
    // written directly; anything else goes through XPutPixel.
    bool native32 = trueColor && image->bits_per_pixel == 32 &&
                    (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = rgb + static_cast<size_t>(y) * width * 3;
        if (native32) {
            auto* row = reinterpret_cast<uint32_t*>(image->data + static_cast<size_t>(y) * image->bytes_per_line);
            for (int x = 0; x < width; ++x, s += 3)
                row[x] = static_cast<uint32_t>(red.Put(s[0]) | green.Put(s[1]) | blue.Put(s[2]));
        } else {
            for (int x = 0; x < width; ++x, s += 3)
                XPutPixel(image, x, y, trueColor ? red.Put(s[0]) | green.Put(s[1]) | blue.Put(s[2]) : PixelOf(s[0], s[1], s[2]));
        }
    }
    return image;
}

XImage* ImageOf(const Picture& picture) {
    // Converted on first drawing and kept: the pictures are part of the forms'
    // design and live as long as the program. So does the cache: destroyed at
    // exit, it would strand the images it holds as leaks.
    static auto& cache = *new std::map<const Picture*, XImage*>;
    auto it = cache.find(&picture);
    if (it != cache.end()) return it->second;
    XImage* image = nullptr;
    const std::vector<uint8_t>& rgb = picture.Rgb();
    int w = picture.Width(), h = picture.Height();
    if (w > 0 && h > 0 && rgb.size() >= static_cast<size_t>(w) * h * 3) image = ImageFromRgb(w, h, rgb.data());
    cache.emplace(&picture, image);
    return image;
}

void DrawSunkenBorder(::Window window, int width, int height) {
    // Windows' sunken edge: shadow and dark shadow at the top and left, the
    // highlight and the light face colour at the bottom and right.
    ::Display* d = x11::Dpy();
    GC gc = SharedGc();
    auto line = [&](Color c, int x1, int y1, int x2, int y2) {
        XSetForeground(d, gc, PixelOf(c));
        XDrawLine(d, window, gc, x1, y1, x2, y2);
    };
    int r = width - 1, b = height - 1;
    line(SystemColor(16), 0, 0, r - 1, 0);
    line(SystemColor(16), 0, 0, 0, b - 1);
    line(SystemColor(20), 0, b, r, b);
    line(SystemColor(20), r, 0, r, b);
    if (width > 2 && height > 2) {
        line(SystemColor(21), 1, 1, r - 2, 1);
        line(SystemColor(21), 1, 1, 1, b - 2);
        line(SystemColor(22), 1, b - 1, r - 1, b - 1);
        line(SystemColor(22), r - 1, 1, r - 1, b - 1);
    }
}

}  // namespace platform::toolkit
