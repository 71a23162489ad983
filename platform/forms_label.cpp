// Labels and the toolkit's text: Xft fonts through fontconfig, UTF-8 text.
// A label has no window; its container draws it on every paint.
#include "platform/forms_internal.h"

#include <map>
#include <tuple>

namespace platform {

namespace toolkit {

namespace {
// The faces the forms were designed with, and what stands in for them here.
std::string FamilyFor(const std::string& name) {
    // Keys are lower case and the name is lowered before lookup, so the match ignores ASCII case;
    // a face not in the table is passed through as the program named it.
    static const std::map<std::string, std::string> substitutes = {
        {"times new roman", "Liberation Serif"},
        {"ms sans serif", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"courier new", "Liberation Mono"},
    };
    std::string lower;
    // Only the bytes A to Z are lowered; all other bytes, UTF-8 included, are kept as they are, so
    // "Arial" finds "arial" and gives Liberation Sans.
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    auto it = substitutes.find(lower);
    return it == substitutes.end() ? name : it->second;
}

// Splits at each newline and drops every carriage return, so "a\r\nb" gives {"a", "b"}; there is
// always at least one line, and empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// UTF-8: where the code point that starts at i ends.
size_t NextCodePoint(const std::string& s, size_t i) {
    // Steps past the lead byte and then over continuation bytes (10xxxxxx): for "é" (C3 A9) at 0
    // this returns 2.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

}  // namespace

XftFont* FontNamed(const std::string& family, double points, bool bold, bool italic) {
    // Opened fonts are kept for the life of the process and never closed; the fallback is stored
    // under the asked-for key too, so a failed open is tried only once.
    static std::map<std::tuple<std::string, double, bool, bool>, XftFont*> fonts;
    auto key = std::make_tuple(family, points, bold, italic);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    // Points at the screen's dots per inch, as the desktop sizes its text.
    double pixels = points * ScreenDpi(false) / 72.0;
    ::Display* d = x11::Dpy();
    XftFont* font = XftFontOpen(d, x11::Screen(), XFT_FAMILY, XftTypeString, family.c_str(), XFT_PIXEL_SIZE,
                                XftTypeDouble, pixels, XFT_WEIGHT, XftTypeInteger,
                                bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, XFT_SLANT, XftTypeInteger,
                                italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, nullptr);
    if (!font) font = XftFontOpenName(d, x11::Screen(), "sans");
    fonts.emplace(key, font);
    return font;
}

XftFont* FontFor(const Font& font) { return FontNamed(FamilyFor(font.Name), font.Size, font.Bold, font.Italic); }

int TextWidth(XftFont* font, const std::string& utf8) {
    if (!font || utf8.empty()) return 0;
    XGlyphInfo extents{};
    XftTextExtentsUtf8(x11::Dpy(), font, reinterpret_cast<const FcChar8*>(utf8.data()), static_cast<int>(utf8.size()),
                       &extents);
    // xOff is the advance to where the next glyph would start, so the widths of pieces drawn one
    // after another add up.
    return extents.xOff;
}

std::vector<std::string> WrapText(XftFont* font, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    std::string paragraph;
    auto flushParagraph = [&] {
        std::string current;
        size_t start = 0;
        bool any = false;
        // The test is <= so a trailing space gives a final empty word and an empty paragraph still
        // yields one empty line; runs of spaces give empty words and are kept.
        while (start <= paragraph.size()) {
            size_t end = paragraph.find(' ', start);
            if (end == std::string::npos) end = paragraph.size();
            std::string word = paragraph.substr(start, end - start);
            start = end + 1;
            std::string candidate = any ? current + " " + word : word;
            if (TextWidth(font, candidate) <= maxWidth) {
                current = candidate;
                any = true;
                continue;
            }
            // The line built so far is closed before the word that does not fit starts a new one.
            if (any) lines.push_back(current);
            while (TextWidth(font, word) > maxWidth) {
                // The cut starts after the first code point, so each piece holds at least one code
                // point even when that one alone is wider than maxWidth; otherwise it grows while
                // the prefix still fits.
                size_t cut = NextCodePoint(word, 0);
                for (size_t next = NextCodePoint(word, cut); next <= word.size(); next = NextCodePoint(word, next)) {
                    if (TextWidth(font, word.substr(0, next)) > maxWidth) break;
                    cut = next;
                    if (next == word.size()) break;
                }
                lines.push_back(word.substr(0, cut));
                word.erase(0, cut);
            }
            current = word;
            any = true;
        }
        // Each paragraph ends in at least one line, so blank lines in the text stay blank lines.
        lines.push_back(current);
        paragraph.clear();
    };
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            flushParagraph();
        else
            paragraph += c;
    }
    flushParagraph();
    return lines;
}

void DrawLabels(Form::Impl& form, PictureBox* container, ::Window window, int offset, int innerW, int innerH) {
    // One Xft drawable serves all labels of this container and is made only when the first label
    // with a caption is reached.
    if (form.controlsGone || innerW <= 0 || innerH <= 0) return;
    ::Display* d = x11::Dpy();
    XftDraw* draw = nullptr;
    // Label positions are in the container's scale units, the form's when container is null.
    ScaleMode mode = container ? container->impl()->design.Scale : form.design.Scale;
    Color back = container ? container->impl()->design.BackColor : form.design.BackColor;
    for (Label* label : form.labels) {
        const LabelDesign& ld = label->Design();
        if (label->Container() != container || ld.Caption.empty()) continue;
        XftFont* font = FontFor(ld.LabelFont);
        if (!font) continue;
        if (!draw) {
            draw = XftDrawCreate(d, window, x11::WindowVisual().visual, x11::WindowColormap());
            if (!draw) return;
            XRectangle clip{static_cast<short>(offset), static_cast<short>(offset), static_cast<unsigned short>(innerW),
                            static_cast<unsigned short>(innerH)};
            XftDrawSetClipRectangles(draw, 0, 0, &clip, 1);
        }
        // Left and Top are the top-left corner of the text box, not the baseline.
        int x = ClampCoord(offset + static_cast<long>(ToPixels(ld.Left, mode, true)));
        int y = ClampCoord(offset + static_cast<long>(ToPixels(ld.Top, mode, false)));
        std::vector<std::string> lines = Lines(ld.Caption);
        int r, g, b;
        // An opaque label first fills its box with the container's colour: as wide as its widest
        // line, and as tall as the line height times the line count, so two lines at a height of
        // 16 fill 32 pixels.
        if (!ld.Transparent) {
            int width = 0;
            for (const std::string& line : lines) width = std::max(width, TextWidth(font, line));
            ColorRgb(back, &r, &g, &b);
            XftColor fill = XftColorOf(r, g, b);
            XftDrawRect(draw, &fill, x, y, static_cast<unsigned>(width),
                        static_cast<unsigned>(font->height * static_cast<int>(lines.size())));
            XftColorFree(d, x11::WindowVisual().visual, x11::WindowColormap(), &fill);
        }
        ColorRgb(ld.ForeColor, &r, &g, &b);
        XftColor color = XftColorOf(r, g, b);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // Top is the top of the text, so each baseline is the ascent below it plus one line
            // height per earlier line.
            XftDrawStringUtf8(draw, &color, font, x, y + font->ascent + static_cast<int>(i) * font->height,
                              reinterpret_cast<const FcChar8*>(line.data()), static_cast<int>(line.size()));
        }
        XftColorFree(d, x11::WindowVisual().visual, x11::WindowColormap(), &color);
    }
    if (draw) XftDrawDestroy(draw);
}

}  // namespace toolkit

Label::Label(Form& form, PictureBox* container, LabelDesign design)
    : form_(form), container_(container), design_(std::move(design)) {
    // Labels are drawn in the order they were made, so a later label paints over an earlier one.
    form_.impl()->labels.push_back(this);
}

void Label::SetCaption(std::string caption) {
    design_.Caption = std::move(caption);
    // Ask for a paint of the container, as any uncovered part would.
    HWND w = container_ ? container_->hWnd() : form_.hWnd();
    if (!w) return;
    x11::ErrorTrap trap;
    // Width and height 0 clear to the window's edges and True asks the server for an Expose, so
    // the next paint redraws the caption; a form not loaded keeps the caption until it is first
    // drawn.
    XClearArea(x11::Dpy(), static_cast<::Window>(w), 0, 0, 0, 0, True);
    XFlush(x11::Dpy());
}

}  // namespace platform
