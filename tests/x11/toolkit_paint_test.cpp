// What the toolkit draws, read back from the screen by a second client: the
// background colours, a box's picture at its inner top-left corner and cut
// off by the box, the sunken border, labels (Xft text at the top of their
// text box, transparent, repainted on a new caption), and a picture box used
// as an OpenGL surface by its Paint handler.
#include "tests/x11/toolkit_fixture.h"

#include <GL/gl.h>
#include <jpeglib.h>

#include <cstdio>

namespace toolkittest {
namespace {

// The picture's four quadrant colours; they are compared with Near, not for equality, because JPEG
// does not keep colours exact.
constexpr Rgb8 kRed{220, 30, 30}, kGreen{30, 200, 30}, kBlue{30, 30, 220}, kYellow{230, 220, 40};

// A 60 x 40 JPEG in four flat quadrants: red, green above; blue, yellow below.
const std::vector<uint8_t>& QuadrantJpeg() {
    // Built once, on the first call, by the immediately invoked lambda; every later call returns
    // the same bytes.
    static const std::vector<uint8_t> bytes = [] {
        const int w = 60, h = 40;
        std::vector<uint8_t> rgb(w * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows 0 to 19 are the upper half and columns 0 to 29 the left half, so the pixel
                // at (45, 10) is green and the one at (5, 25) is blue.
                Rgb8 c = y < 20 ? (x < 30 ? kRed : kGreen) : (x < 30 ? kBlue : kYellow);
                // Pixels are packed row by row, three bytes each; the pixel at (1, 1) starts at
                // byte (60 + 1) * 3 = 183.
                uint8_t* p = &rgb[(y * w + x) * 3];
                p[0] = static_cast<uint8_t>(c.r);
                p[1] = static_cast<uint8_t>(c.g);
                p[2] = static_cast<uint8_t>(c.b);
            }
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // libjpeg allocates the output buffer itself and fills in out and size by the time
        // compression finishes.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = w;
        c.image_height = h;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 100, TRUE);
        // Full-resolution chroma for all three components keeps the quadrants flat up to their
        // borders; libjpeg's default subsampling would blend colours across them.
        for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        jpeg_start_compress(&c, TRUE);
        // Each jpeg_write_scanlines call writes one row and advances next_scanline, which ends the
        // loop after row 39.
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = &rgb[c.next_scanline * w * 3];
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        // The bytes are copied out before the compressor is destroyed and the libjpeg buffer is
        // freed.
        std::vector<uint8_t> v(out, out + size);
        jpeg_destroy_compress(&c);
        free(out);
        return v;
    }();
    return bytes;
}

// One Picture decoded from those bytes, shared by every test that shows it.
const Picture& Quadrants() {
    static const Picture picture(Picture::Kind::Jpeg, QuadrantJpeg());
    return picture;
}

// A pixel-scaled form whose client area is 300 x 200 pixels, given at 15 units per pixel; the
// shots below cover exactly that area.
FormDesign PaintDesign(Color back) {
    FormDesign d;
    d.Caption = "Paint";
    d.Scale = ScaleMode::Pixels;
    d.ClientWidth = 300 * 15;
    d.ClientHeight = 200 * 15;
    d.BackColor = back;
    return d;
}

class Paint : public ::testing::Test {
protected:
    void SetUp() override { Server(); }
    // Shows the form and waits until it has had its first paint.
    static Geometry ShowAndSettle(Form& form) {
        form.Show();
        // Waits a fixed 150 ms instead of for an event, so the screen is read only after this
        // pause.
        PumpFor(150);
        auto g = GeometryOf(form.hWnd());
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot return a value; on failure an
        // empty Geometry comes back and the test goes on with zeros.
        EXPECT_TRUE(g && g->viewable);
        return g ? *g : Geometry{};
    }
};

TEST_F(Paint, ABoxShowsItsPictureAtTheInnerTopLeftCutOffByTheBox) {
    const Rgb8 formBack{10, 80, 10};
    Form form(PaintDesign(Rgb(formBack.r, formBack.g, formBack.b)));
    // 40 x 30 outside, 36 x 26 inside the border: less than the 60 x 40 picture.
    PictureBox box(form, nullptr,
                   PictureBoxDesign{.Left = 10, .Top = 10, .Width = 40, .Height = 30, .Border = true,
                                    .Scale = ScaleMode::Pixels, .Image = &Quadrants()});
    Geometry f = ShowAndSettle(form);
    // bx and by are the box's outer top-left corner in screen coordinates, the same coordinates
    // Shot::At takes.
    int bx = f.x + 10, by = f.y + 10;
    Shot shot(f.x, f.y, 300, 200);
    // With a 2-pixel border on each side, the 40 x 30 box leaves an inner area of 36 x 26.
    int ix = bx + 2, iy = by + 2;  // the inner top-left corner
    EXPECT_TRUE(shot.At(ix, iy).Near(kRed)) << shot.At(ix, iy);
    EXPECT_TRUE(shot.At(ix + 10, iy + 10).Near(kRed)) << shot.At(ix + 10, iy + 10);
    // Inner column 34 is still inside the 36-pixel-wide inside but past picture column 30, so it
    // is green. Row 24 is past picture row 20, so it is in the lower half.
    EXPECT_TRUE(shot.At(ix + 34, iy + 5).Near(kGreen)) << shot.At(ix + 34, iy + 5);
    EXPECT_TRUE(shot.At(ix + 5, iy + 24).Near(kBlue)) << shot.At(ix + 5, iy + 24);
    EXPECT_TRUE(shot.At(ix + 34, iy + 24).Near(kYellow)) << shot.At(ix + 34, iy + 24);
    // Cut off: past the box the form shows, and the border is not painted over.
    EXPECT_EQ(shot.At(bx + 40, by + 5), formBack);
    EXPECT_EQ(shot.At(bx + 5, by + 30), formBack);
    // Four border points are checked exactly: the outer and inner pixels of the top-left edges,
    // then of the bottom-right edges.
    EXPECT_EQ(shot.At(bx, by), (Rgb8{160, 160, 160}));
    EXPECT_EQ(shot.At(bx + 1, by + 10), (Rgb8{105, 105, 105}));
    EXPECT_EQ(shot.At(bx + 39, by + 29), (Rgb8{255, 255, 255}));
    EXPECT_EQ(shot.At(bx + 38, by + 10), (Rgb8{227, 227, 227}));
}

TEST_F(Paint, BackgroundsTakeSystemColoursAndRgbValues) {
    Form form(PaintDesign(SystemColor(15)));
    // This box has no BackColor of its own, so its default colour shows, while the form takes
    // SystemColor(15).
    PictureBox window(form, nullptr,
                      PictureBoxDesign{.Left = 0, .Top = 0, .Width = 50, .Height = 50, .Border = false,
                                       .Scale = ScaleMode::Pixels});
    PictureBox black(form, nullptr,
                     PictureBoxDesign{.Left = 60, .Top = 0, .Width = 50, .Height = 50, .Border = false,
                                      .BackColor = Rgb(0, 0, 0)});
    PictureBox coloured(form, nullptr,
                        PictureBoxDesign{.Left = 120, .Top = 0, .Width = 50, .Height = 50, .Border = false,
                                         .BackColor = Rgb(12, 34, 56)});
    Geometry f = ShowAndSettle(form);
    Shot shot(f.x, f.y, 300, 200);
    // Each point is the centre of one 50 x 50 box; the last point lies on bare form.
    EXPECT_EQ(shot.At(f.x + 25, f.y + 25), (Rgb8{255, 255, 255}));  // the window colour
    EXPECT_EQ(shot.At(f.x + 85, f.y + 25), (Rgb8{0, 0, 0}));
    EXPECT_EQ(shot.At(f.x + 145, f.y + 25), (Rgb8{12, 34, 56}));
    EXPECT_EQ(shot.At(f.x + 250, f.y + 150), (Rgb8{240, 240, 240}));  // the button face
}

TEST_F(Paint, AControlEarlierInTheDesignLiesOnTopOfALaterOne) {
    Form form(PaintDesign(Rgb(0, 0, 0)));
    PictureBox first(form, nullptr,
                     PictureBoxDesign{.Left = 0, .Top = 0, .Width = 60, .Height = 60, .Border = false,
                                      .Scale = ScaleMode::Pixels, .BackColor = Rgb(255, 0, 0)});
    PictureBox second(form, nullptr,
                      PictureBoxDesign{.Left = 30, .Top = 30, .Width = 60, .Height = 60, .Border = false,
                                       .Scale = ScaleMode::Pixels, .BackColor = Rgb(0, 0, 255)});
    Geometry f = ShowAndSettle(form);
    Shot shot(f.x, f.y, 300, 200);
    // (45, 45) lies in both boxes; red there means the first box is drawn over the second.
    EXPECT_EQ(shot.At(f.x + 45, f.y + 45), (Rgb8{255, 0, 0}));
    EXPECT_EQ(shot.At(f.x + 75, f.y + 75), (Rgb8{0, 0, 255}));
}

// The rows and columns of the rectangle that hold ink (pixels far from the background).
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1, count = 0;
};
// The scan goes row by row, so the first inked row is the top and the last is the bottom, while
// left and right are the running minimum and maximum columns. A tolerance of 60 leaves out faint
// anti-aliased edges. With no ink at all, every edge stays -1 and count stays 0.
Ink InkOf(const Shot& shot, const Rgb8& back, int x, int y, int w, int h) {
    Ink ink;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) {
            if (shot.At(i, j).Near(back, 60)) continue;
            ++ink.count;
            if (ink.top < 0) ink.top = j;
            ink.bottom = j;
            if (ink.left < 0 || i < ink.left) ink.left = i;
            if (i > ink.right) ink.right = i;
        }
    return ink;
}

TEST_F(Paint, ALabelIsDrawnFromTheTopLeftOfItsTextBoxOverTheBoxBackground) {
    const Rgb8 back{200, 100, 50};
    Form form(PaintDesign(Rgb(0, 0, 0)));
    PictureBox box(form, nullptr,
                   PictureBoxDesign{.Left = 20, .Top = 20, .Width = 260, .Height = 160, .Border = false,
                                    .Scale = ScaleMode::Twips, .BackColor = Rgb(back.r, back.g, back.b)});
    // 40 pixels in, 30 down, in the box's twips.
    Label label(form, &box,
                LabelDesign{.Caption = "ĞÜŞİÖÇ ğüşıöç",
                            .Left = 600,
                            .Top = 450,
                            .LabelFont = platform::Font{.Name = "Times New Roman", .Size = 14.25f, .Charset = 162},
                            .ForeColor = Rgb(0, 0, 0)});
    Geometry f = ShowAndSettle(form);
    // The label's screen origin is the form plus the box offset (20) plus the label's twips
    // divided by 15: 600 / 15 = 40 and 450 / 15 = 30.
    int x0 = f.x + 20 + 40, y0 = f.y + 20 + 30;
    {
        Shot shot(f.x, f.y, 300, 200);
        Ink ink = InkOf(shot, back, f.x + 20, f.y + 20, 260, 160);
        ASSERT_GT(ink.count, 100);
        // The accents of the capitals reach near the top of the text box, not above it.
        EXPECT_GE(ink.top, y0);
        EXPECT_LE(ink.top, y0 + 4);
        EXPECT_LE(ink.bottom, y0 + 24);  // 14.25 points are 19 pixels at 96 DPI
        EXPECT_GE(ink.left, x0);
        EXPECT_LE(ink.left, x0 + 3);
        EXPECT_GT(ink.right, x0 + 100);
        // Transparent: between the letters the box shows through.
        EXPECT_EQ(shot.At(x0 - 1, y0 + 10), back);
    }
    // An empty caption must clear the old text: afterwards no ink may remain anywhere in the box.
    label.SetCaption("");
    PumpFor(100);
    Shot after(f.x, f.y, 300, 200);
    EXPECT_EQ(InkOf(after, back, f.x + 20, f.y + 20, 260, 160).count, 0);
}

TEST_F(Paint, TheFormDrawsItsOwnLabelsInTheirColour) {
    Form form(PaintDesign(Rgb(255, 255, 255)));
    Label label(form, nullptr,
                LabelDesign{.Caption = "Velmora",
                            .Left = 10,
                            .Top = 10,
                            .LabelFont = platform::Font{.Name = "Times New Roman", .Size = 14.25f, .Bold = true},
                            .ForeColor = Rgb(255, 0, 0)});
    Geometry f = ShowAndSettle(form);
    Shot shot(f.x, f.y, 300, 200);
    // The whole white form is scanned, so the ink found is the label alone.
    Ink ink = InkOf(shot, Rgb8{255, 255, 255}, f.x, f.y, 300, 200);
    ASSERT_GT(ink.count, 50);
    EXPECT_GE(ink.top, f.y + 10);
    int reddest = 0;
    for (int j = ink.top; j <= ink.bottom; ++j)
        for (int i = ink.left; i <= ink.right; ++i) {
            Rgb8 c = shot.At(i, j);
            // Only strongly red pixels count, since the anti-aliased edges blend into pink.
            if (c.r > 200 && c.g < 60 && c.b < 60) ++reddest;
        }
    EXPECT_GT(reddest, 20);
}

TEST_F(Paint, APictureBoxIsAnOpenGlSurfaceForItsPaintHandler) {
    Form form(PaintDesign(Rgb(0, 0, 0)));
    PictureBox surface(form, nullptr,
                       PictureBoxDesign{.Left = 0, .Top = 0, .Width = 120, .Height = 90, .Border = false,
                                        .Scale = ScaleMode::Pixels});
    int paints = 0;
    surface.OnPaint = [&] {
        ++paints;
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SwapBuffers(surface.hDC());
    };
    // The pixel format and the GL context are set up in Load, so the context is current before the
    // first Paint calls glClear.
    form.OnLoad = [&] {
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 24;
        pfd.cDepthBits = 24;
        int format = ChoosePixelFormat(surface.hDC(), &pfd);
        ASSERT_NE(format, 0);
        ASSERT_TRUE(SetPixelFormat(surface.hDC(), format, &pfd));
        HGLRC rc = wglCreateContext(surface.hDC());
        ASSERT_NE(rc, 0);
        ASSERT_TRUE(wglMakeCurrent(surface.hDC(), rc));
    };
    Geometry f = ShowAndSettle(form);
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
    PumpFor(50);
    Shot shot(f.x, f.y, 300, 200);
    // Inside the 120 x 90 surface the cleared blue shows; at x = 150 the black form shows.
    EXPECT_EQ(shot.At(f.x + 60, f.y + 45), (Rgb8{0, 0, 255}));
    EXPECT_EQ(shot.At(f.x + 150, f.y + 45), (Rgb8{0, 0, 0}));
    // Refresh raises Paint at once.
    int before = paints;
    surface.Refresh();
    // Paint is counted with no pump in between, so Refresh must have run it synchronously.
    EXPECT_EQ(paints, before + 1);
}

}  // namespace
}  // namespace toolkittest
