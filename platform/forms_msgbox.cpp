// Message boxes: a small modal window with the text, the style's icon and an
// OK button, centred on the screen above everything else. While it is open
// only its own events are handled: other windows of ours are repainted when
// uncovered, but get no input, no timer ticks and no posted messages.
// Without a display the text goes to standard error.
#include "platform/forms_internal.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>


namespace platform {

namespace {
using namespace toolkit;

// A red disc with a white cross, the error sign, drawn antialiased on white.
XImage* ErrorIcon(int size) {
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
    const double c = size / 2.0, radius = size / 2.0 - 0.5;
    const double half = size * 0.065, arm = size * 0.21;
    const int n = 4;  // samples per pixel and axis
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int red = 0;
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    double px = x + (sx + 0.5) / n - c, py = y + (sy + 0.5) / n - c;
                    if (px * px + py * py > radius * radius) continue;
                    // Distance along and across each diagonal of the cross.
                    double u1 = (px + py) / std::sqrt(2.0), v1 = (px - py) / std::sqrt(2.0);
                    bool bar = (std::fabs(v1) <= half && std::fabs(u1) <= arm) ||
                               (std::fabs(u1) <= half && std::fabs(v1) <= arm);
                    if (!bar) ++red;
                }
            }
            double a = red / double(n * n);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
            p[0] = static_cast<uint8_t>(std::lround(255 * (1 - a) + 232 * a));
            p[1] = static_cast<uint8_t>(std::lround(255 * (1 - a) + 17 * a));
            p[2] = static_cast<uint8_t>(std::lround(255 * (1 - a) + 35 * a));
        }
    }
    return ImageFromRgb(size, size, rgb.data());
}

// The events of other windows that may be handled while a box is open: those
// that keep their picture and the window table right, none that is input.
bool PassesModalFilter(const XEvent& e) {
    switch (e.type) {
    case Expose:
    case GraphicsExpose:
    case NoExpose:
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    case DestroyNotify:
    case ReparentNotify:
    case GravityNotify:
    case CirculateNotify:
    case VisibilityNotify:
        return true;
    default:
        return false;
    }
}

class MessageBoxWindow {
public:
    MessageBoxWindow(const std::string& text, UINT style, const std::string& title)
        : d_(x11::Dpy()), text_(text), error_((style & MB_ICONERROR) == MB_ICONERROR) {
        double s = ScreenDpi(false) / 96.0;
        auto px = [s](double v) { return static_cast<int>(std::lround(v * s)); };
        font_ = FontNamed("Liberation Sans", 9, false, false);
        margin_ = px(12);
        iconSize_ = error_ ? px(32) : 0;
        int gap = error_ ? px(12) : 0;
        lines_ = WrapText(font_, text, px(420));
        lineHeight_ = font_ ? font_->height : px(15);
        // A text taller than the screen is cut, so that the OK button stays in reach.
        size_t fit = static_cast<size_t>(std::max(1, (DisplayHeight(d_, x11::Screen()) - px(120)) / lineHeight_));
        if (lines_.size() > fit) {
            lines_.resize(fit);
            lines_.back() += "…";
        }
        int textW = 0;
        for (const std::string& l : lines_) textW = std::max(textW, TextWidth(font_, l));
        int textH = lineHeight_ * static_cast<int>(lines_.size());
        int contentH = std::max(iconSize_, textH);
        buttonW_ = px(75);
        buttonH_ = px(23);
        footerH_ = buttonH_ + 2 * px(10);
        width_ = std::max({2 * margin_ + iconSize_ + gap + textW, buttonW_ + 2 * margin_, px(220)});
        height_ = 2 * px(16) + contentH + footerH_;
        textX_ = margin_ + iconSize_ + gap;
        textY_ = px(16) + (contentH - textH) / 2;
        iconY_ = px(16) + (contentH - iconSize_) / 2;
        buttonX_ = (width_ - buttonW_) / 2;
        buttonY_ = height_ - footerH_ + px(10);

        int x = (DisplayWidth(d_, x11::Screen()) - width_) / 2;
        int y = (DisplayHeight(d_, x11::Screen()) - height_) / 2;
        // A window of the table, so that the program counts it as its own
        // (the forms' activation, GetActiveWindow); its events are read here.
        hwnd_ = x11::CreateWindowX(0, x, y, width_, height_, MessageBoxProc);
        if (!hwnd_) return;
        window_ = static_cast<::Window>(hwnd_);
        Open()[hwnd_] = this;
        XSetWindowBackground(d_, window_, PixelOf(255, 255, 255));
        // The pointer shows over the box even while the program hides it
        // elsewhere (the full-screen viewer), so that OK can be clicked.
        XUndefineCursor(d_, window_);
        XClassHint classHint{const_cast<char*>("velmora-msgbox"), const_cast<char*>("Velmora")};
        XSetClassHint(d_, window_, &classHint);
        x11::SetWindowTitle(hwnd_, title);
        // Tests and assistive tools read what the box says from here.
        SetUtf8Property(window_, "_VELMORA_MESSAGE_TEXT", text);
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = USPosition | USSize | PMinSize | PMaxSize | PWinGravity;
        hints->x = x;
        hints->y = y;
        hints->width = hints->min_width = hints->max_width = width_;
        hints->height = hints->min_height = hints->max_height = height_;
        hints->win_gravity = NorthWestGravity;
        XSetWMNormalHints(d_, window_, hints);
        XFree(hints);
        XWMHints* wm = XAllocWMHints();
        wm->flags = InputHint | StateHint;
        wm->input = True;
        wm->initial_state = NormalState;
        XSetWMHints(d_, window_, wm);
        XFree(wm);
        Atom dialog = x11::AtomOf("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(d_, window_, x11::AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dialog), 1);
        SetMotifHints(window_, kMwmFuncMove | kMwmFuncClose, kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu);
        x11::SetNetWmState(hwnd_, "_NET_WM_STATE_ABOVE", true);
        if (owner_) {
            XSetTransientForHint(d_, window_, static_cast<::Window>(owner_));
            x11::SetNetWmState(hwnd_, "_NET_WM_STATE_MODAL", true);
        }
        if (error_) icon_ = ErrorIcon(iconSize_);
    }

    ~MessageBoxWindow() {
        if (hwnd_) {
            Open().erase(hwnd_);
            x11::DestroyWindowX(hwnd_);
        }
        if (icon_) XDestroyImage(icon_);
        XFlush(d_);
    }

    int Run() {
        if (!hwnd_) return IDOK;
        ::Window previousFocus = 0;
        int revert;
        XGetInputFocus(d_, &previousFocus, &revert);
        XMapRaised(d_, window_);
        if (WaitViewable(window_, 2000)) {
            RequestActive(window_);
            // The keyboard, not the program's focus among its controls: that
            // stays where it was for when the box has gone.
            x11::ErrorTrap trap;
            XSetInputFocus(d_, window_, RevertToParent, x11::ActivationTime());
        }
        bool done = false;
        while (!done) {
            XEvent e;
            XNextEvent(d_, &e);
            x11::NoteEventTime(e);
            if (e.xany.window != window_) {
                if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
                if (PassesModalFilter(e) || IsPing(e)) x11::DispatchEvent(e);
                continue;
            }
            switch (e.type) {
            case Expose:
                if (e.xexpose.count == 0) Paint();
                break;
            case KeyPress: {
                KeySym k = XLookupKeysym(&e.xkey, 0);
                if (k == XK_Return || k == XK_KP_Enter || k == XK_Escape || k == XK_space) done = true;
                break;
            }
            case ButtonPress:
                if (e.xbutton.button == Button1 && InButton(e.xbutton.x, e.xbutton.y)) {
                    pressed_ = true;
                    Paint();
                }
                break;
            case ButtonRelease:
                if (e.xbutton.button == Button1 && pressed_) {
                    pressed_ = false;
                    if (InButton(e.xbutton.x, e.xbutton.y))
                        done = true;
                    else
                        Paint();
                }
                break;
            case ClientMessage:
                if (IsPing(e))
                    x11::DispatchEvent(e);
                else if (e.xclient.message_type == x11::AtomOf("WM_PROTOCOLS") &&
                         static_cast<Atom>(e.xclient.data.l[0]) == x11::AtomOf("WM_DELETE_WINDOW"))
                    done = true;
                break;
            default:
                break;
            }
        }
        // The keyboard goes back where it was, if that window is still there.
        if (previousFocus != None && previousFocus != PointerRoot && previousFocus != window_) {
            XUnmapWindow(d_, window_);
            x11::ErrorTrap trap;
            XSetInputFocus(d_, previousFocus, RevertToParent, x11::ActivationTime());
        }
        return IDOK;
    }

private:
    // The boxes open now (one, or a box opened by a handler that ran while
    // another box repainted the program's windows).
    static std::map<HWND, MessageBoxWindow*>& Open() {
        static std::map<HWND, MessageBoxWindow*> open;
        return open;
    }
    static LRESULT MessageBoxProc(HWND hWnd, UINT uMsg, WPARAM, LPARAM) {
        auto it = Open().find(hWnd);
        if (uMsg == WM_PAINT && it != Open().end()) it->second->Paint();
        return 0;
    }
    static bool IsPing(const XEvent& e) {
        return e.type == ClientMessage && e.xclient.message_type == x11::AtomOf("WM_PROTOCOLS") &&
               static_cast<Atom>(e.xclient.data.l[0]) == x11::AtomOf("_NET_WM_PING");
    }

    bool InButton(int x, int y) const {
        return x >= buttonX_ && x < buttonX_ + buttonW_ && y >= buttonY_ && y < buttonY_ + buttonH_;
    }

    void Paint() {
        GC gc = SharedGc();
        auto fill = [&](int r, int g, int b, int x, int y, int w, int h) {
            XSetForeground(d_, gc, PixelOf(r, g, b));
            XFillRectangle(d_, window_, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
        };
        int footerY = height_ - footerH_;
        fill(255, 255, 255, 0, 0, width_, footerY);
        fill(240, 240, 240, 0, footerY, width_, footerH_);
        fill(223, 223, 223, 0, footerY, width_, 1);
        if (icon_) XPutImage(d_, window_, gc, icon_, 0, 0, margin_, iconY_, icon_->width, icon_->height);
        // The OK button, the default one: a blue frame, darker while pressed.
        if (pressed_) {
            fill(0, 84, 153, buttonX_, buttonY_, buttonW_, buttonH_);
            fill(204, 228, 247, buttonX_ + 1, buttonY_ + 1, buttonW_ - 2, buttonH_ - 2);
        } else {
            fill(0, 120, 215, buttonX_, buttonY_, buttonW_, buttonH_);
            fill(225, 225, 225, buttonX_ + 1, buttonY_ + 1, buttonW_ - 2, buttonH_ - 2);
        }
        if (!managed_) {
            // No window manager draws a frame: a thin one keeps the box apart from what lies behind.
            XSetForeground(d_, gc, PixelOf(130, 135, 144));
            XDrawRectangle(d_, window_, gc, 0, 0, static_cast<unsigned>(width_ - 1), static_cast<unsigned>(height_ - 1));
        }
        if (!font_) return;
        XftDraw* draw = XftDrawCreate(d_, window_, x11::WindowVisual().visual, x11::WindowColormap());
        if (!draw) return;
        XftColor black = XftColorOf(0, 0, 0);
        for (size_t i = 0; i < lines_.size(); ++i)
            XftDrawStringUtf8(draw, &black, font_, textX_, textY_ + font_->ascent + static_cast<int>(i) * lineHeight_,
                              reinterpret_cast<const FcChar8*>(lines_[i].data()), static_cast<int>(lines_[i].size()));
        const std::string ok = "OK";
        int okX = buttonX_ + (buttonW_ - TextWidth(font_, ok)) / 2;
        int okY = buttonY_ + (buttonH_ - font_->height) / 2 + font_->ascent;
        XftDrawStringUtf8(draw, &black, font_, okX, okY, reinterpret_cast<const FcChar8*>(ok.data()),
                          static_cast<int>(ok.size()));
        XftColorFree(d_, x11::WindowVisual().visual, x11::WindowColormap(), &black);
        XftDrawDestroy(draw);
    }

    ::Display* d_;
    std::string text_;
    bool error_;
    XftFont* font_ = nullptr;
    std::vector<std::string> lines_;
    int margin_, iconSize_, lineHeight_, buttonW_, buttonH_, footerH_, width_, height_;
    int textX_, textY_, iconY_, buttonX_, buttonY_;
    HWND owner_ = GetActiveWindow();
    bool managed_ = x11::WindowManagerRunning();
    HWND hwnd_ = 0;
    ::Window window_ = 0;
    XImage* icon_ = nullptr;
    bool pressed_ = false;
};
}  // namespace

int MsgBox(const std::string& text, UINT style, const std::string& title) {
    if (!x11::HaveDisplay()) {
        // One line on the terminal: the box's line breaks become blanks.
        std::string line;
        for (char c : text) {
            if (c != '\n' && c != '\r') line += c;
            else if (!line.empty() && line.back() != ' ') line += ' ';
        }
        std::fprintf(stderr, "%s: %s\n", title.c_str(), line.c_str());
        return IDOK;
    }
    MessageBoxWindow box(text, style, title);
    return box.Run();
}

}  // namespace platform
