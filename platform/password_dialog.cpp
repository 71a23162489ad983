// The password provider's dialog: raw Xlib for the window and its input, Xft
// for everything drawn. See password_dialog.h.
#include "platform/forms_internal.h"
#include "platform/password_dialog.h"  // after the toolkit's names, which Xlib's macros would trip over

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "platform/x11.h"

namespace platform::password_ui {

// ---- the typed text ----

void SecretField::Append(char32_t c) {
    char encoded[4];
    size_t n = 0;
    if (c < 0x80) {
        encoded[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        encoded[n++] = static_cast<char>(0xC0 | (c >> 6));
        encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        encoded[n++] = static_cast<char>(0xE0 | (c >> 12));
        encoded[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        encoded[n++] = static_cast<char>(0xF0 | (c >> 18));
        encoded[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        encoded[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (length_ + n <= kCapacity) {
        std::copy(encoded, encoded + n, bytes_.begin() + static_cast<std::ptrdiff_t>(length_));
        length_ += n;
    }
    explicit_bzero(encoded, sizeof encoded);
}

void SecretField::Backspace() {
    // Back over the continuation bytes (10xxxxxx) to the start of the last character.
    while (length_ > 0) {
        char c = bytes_[--length_];
        bytes_[length_] = 0;
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
    }
}

void SecretField::Clear() {
    explicit_bzero(bytes_.data(), bytes_.size());
    length_ = 0;
}

size_t SecretField::Characters() const {
    return static_cast<size_t>(std::count_if(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(length_),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

SecretFields::SecretFields() {
    long pageSize = sysconf(_SC_PAGESIZE);
    size_ = pageSize > 0 ? static_cast<size_t>(pageSize) : 4096;
    while (size_ < sizeof(Fields)) size_ *= 2;
    page_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page_ == MAP_FAILED) throw std::bad_alloc();
    // Over the limit the fields still work, only swap may see them.
    locked_ = mlock(page_, size_) == 0;
    madvise(page_, size_, MADV_DONTDUMP);
    fields_ = new (page_) Fields();
}

SecretFields::~SecretFields() {
    fields_->~Fields();  // each field wipes itself
    explicit_bzero(page_, size_);
    if (locked_) munlock(page_, size_);
    munmap(page_, size_);
}

Undumpable::Undumpable() : before_(prctl(PR_GET_DUMPABLE)) { prctl(PR_SET_DUMPABLE, 0); }

Undumpable::~Undumpable() {
    if (before_ > 0) prctl(PR_SET_DUMPABLE, before_);
}

namespace {

// ---- layout, pixels ----
constexpr int kMargin = 12;
constexpr int kLabelWidth = 160;
constexpr int kFieldWidth = 200;
constexpr int kFieldHeight = 24;
constexpr int kRowStep = 34;
constexpr int kMessageHeight = 22;  // at the least
constexpr int kLineHeight = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kTextBaseline = 17;  // from the top of a field or button
constexpr const char* kBullet = "\xE2\x80\xA2";

// The character a key gives in the keyboard's layout (ş, ğ, ı, Cyrillic,
// keypad digits, Unicode keysyms alike), 0 for keys that give none or only a
// control code (Return, Tab, BackSpace and Delete among them).
char32_t CharacterOf(KeySym sym) {
    char32_t c = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
    bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return control || surrogate || c > 0x10FFFF ? 0 : c;
}

bool HasProperty(::Display* d, ::Window w, Atom property) {
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, w, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return type != None;
}

// The top-level window that hWnd lies in: the first window up the tree that
// a window manager has taken on (WM_STATE), else, with no window manager,
// the child of the root. 0 when hWnd names no window or one not shown.
::Window OwnerOf(HWND hWnd) {
    ::Display* d = x11::Dpy();
    ::Window root = x11::Root();
    if (hWnd <= 0 || static_cast<::Window>(hWnd) == root) return 0;
    x11::ErrorTrap trap;
    ::Window w = static_cast<::Window>(hWnd), top = 0;
    while (!top) {
        if (HasProperty(d, w, x11::AtomOf("WM_STATE"))) {
            top = w;
            break;
        }
        ::Window rootReturn, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        if (parent == 0) return 0;
        if (parent == root) top = w;
        w = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, top, &attributes) || trap.Failed()) return 0;
    return attributes.map_state == IsViewable ? top : 0;
}

bool IsInput(int type) {
    return type == KeyPress || type == KeyRelease || type == ButtonPress || type == ButtonRelease ||
           type == MotionNotify;
}

}  // namespace

// ---- the window ----

PasswordDialog::PasswordDialog(HWND owner, DialogKind kind) : kind_(kind) {
    switch (kind) {
        case DialogKind::ChangeWithOld:
            labels_ = {"Old password:", "New password:", "Confirm new password:"};
            fieldCount_ = 3;
            break;
        case DialogKind::ChangeFirst:
            labels_ = {"New password:", "Confirm new password:", nullptr};
            fieldCount_ = 2;
            break;
        case DialogKind::Verify:
            labels_ = {"Password:", nullptr, nullptr};
            fieldCount_ = 1;
            break;
    }
    for (size_t i = 0; i < fieldCount_; ++i) {
        fieldBoxes_[i] = {kMargin + kLabelWidth, kMargin + static_cast<int>(i) * kRowStep, kFieldWidth, kFieldHeight};
    }
    width_ = 2 * kMargin + kLabelWidth + kFieldWidth;
    CreateWindow(owner);
}

// The messages' lines under the fields decide where the buttons go and how
// tall the window is. The user cannot resize the dialog; it grows and
// shrinks with what it has to say.
void PasswordDialog::Layout() {
    lines_.clear();
    auto say = [&](const std::string& text) {
        if (text.empty()) return;
        for (std::string& line : toolkit::WrapText(font_, text, width_ - 2 * kMargin)) lines_.push_back(std::move(line));
    };
    if (keyboardNotHeld_) say("Another program holds the keyboard; what you type may be seen by it.");
    say(message_);
    int messageHeight = std::max(kMessageHeight, static_cast<int>(lines_.size()) * kLineHeight + 6);
    int buttonsTop = kMargin + static_cast<int>(fieldCount_) * kRowStep + messageHeight;
    cancelBox_ = {width_ - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight};
    okBox_ = {cancelBox_.x - kButtonGap - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight};
    int height = buttonsTop + kButtonHeight + kMargin;
    if (height == height_) return;
    height_ = height;
    if (!window_) return;
    x11::ErrorTrap trap;
    SetNormalHints();
    XResizeWindow(display_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
}

// Where the dialog goes and that its size is fixed: the position that centres
// it, with centre gravity so that a window manager centres its frame there
// too, and a least size equal to the largest.
void PasswordDialog::SetNormalHints() {
    XSizeHints size{};
    size.flags = USPosition | PMinSize | PMaxSize | PWinGravity;
    size.x = x_;
    size.y = y_;
    size.min_width = size.max_width = width_;
    size.min_height = size.max_height = height_;
    size.win_gravity = CenterGravity;
    XSetWMNormalHints(display_, window_, &size);
}

void PasswordDialog::CreateWindow(HWND ownerHandle) {
    display_ = x11::Dpy();
    const XVisualInfo& visual = x11::WindowVisual();
    Colormap colormap = x11::WindowColormap();
    int screen = x11::Screen();

    font_ = XftFontOpenName(display_, screen, "Liberation Sans:pixelsize=13");
    if (!font_) font_ = XftFontOpenName(display_, screen, "sans-serif:pixelsize=13");
    auto color = [&](XftColor& c, int r, int g, int b) {
        XRenderColor value{static_cast<unsigned short>(r * 257), static_cast<unsigned short>(g * 257),
                           static_cast<unsigned short>(b * 257), 0xFFFF};
        XftColorAllocValue(display_, visual.visual, colormap, &value, &c);
    };
    color(face_, 240, 240, 240);
    color(text_, 0, 0, 0);
    color(field_, 255, 255, 255);
    color(frame_, 122, 122, 122);
    color(focusFrame_, 0, 84, 166);
    color(error_, 176, 0, 0);
    colorsMade_ = true;
    Layout();

    // Over the owner's middle when it has one on the screen, else the screen's.
    ::Window owner = OwnerOf(ownerHandle);
    int screenWidth = DisplayWidth(display_, screen), screenHeight = DisplayHeight(display_, screen);
    int x = (screenWidth - width_) / 2, y = (screenHeight - height_) / 2;
    if (owner) {
        x11::ErrorTrap trap;
        XWindowAttributes attributes;
        ::Window child;
        int ownerX, ownerY;
        if (XGetWindowAttributes(display_, owner, &attributes) &&
            XTranslateCoordinates(display_, owner, x11::Root(), 0, 0, &ownerX, &ownerY, &child) && !trap.Failed()) {
            x = std::clamp(ownerX + (attributes.width - width_) / 2, 0, std::max(0, screenWidth - width_));
            y = std::clamp(ownerY + (attributes.height - height_) / 2, 0, std::max(0, screenHeight - height_));
        }
    }

    XSetWindowAttributes attributes{};
    attributes.background_pixel = face_.pixel;
    attributes.border_pixel = 0;
    attributes.colormap = colormap;
    attributes.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | FocusChangeMask;
    window_ = XCreateWindow(display_, x11::Root(), x, y, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, visual.depth, InputOutput, visual.visual,
                            CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);

    x11::SetWindowTitle(static_cast<HWND>(window_),
                        kind_ == DialogKind::Verify ? "Screen Saver Password" : "Change Screen Saver Password");
    XClassHint classHint{const_cast<char*>("velmora"), const_cast<char*>("Velmora")};
    XSetClassHint(display_, window_, &classHint);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display_, window_, &hints);
    x_ = x;
    y_ = y;
    SetNormalHints();
    deleteWindow_ = x11::AtomOf("WM_DELETE_WINDOW");
    XSetWMProtocols(display_, window_, &deleteWindow_, 1);
    Atom dialogType = x11::AtomOf("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display_, window_, x11::AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialogType), 1);
    // As the message box: moved and closed, never maximized or made full
    // screen, which some managers still offer a window of fixed size.
    using namespace toolkit;
    SetMotifHints(window_, kMwmFuncMove | kMwmFuncClose, kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu);
    if (owner) {
        XSetTransientForHint(display_, window_, owner);
        x11::SetNetWmState(static_cast<HWND>(window_), "_NET_WM_STATE_MODAL", true);
    }
    draw_ = XftDrawCreate(display_, window_, visual.visual, colormap);
}

PasswordDialog::~PasswordDialog() {
    if (!display_) return;
    // The window may be gone already, taken down by another client.
    x11::ErrorTrap trap;
    if (keyboardHeld_) XUngrabKeyboard(display_, CurrentTime);
    if (draw_) XftDrawDestroy(draw_);
    if (font_) XftFontClose(display_, font_);
    if (colorsMade_) {
        const XVisualInfo& visual = x11::WindowVisual();
        for (XftColor* c : {&face_, &text_, &field_, &frame_, &focusFrame_, &error_}) {
            XftColorFree(display_, visual.visual, x11::WindowColormap(), c);
        }
    }
    if (window_) XDestroyWindow(display_, window_);
}

bool PasswordDialog::Run() {
    if (!window_) return false;
    {
        x11::ErrorTrap trap;
        XMapRaised(display_, window_);
        if (trap.Failed()) Gone();
    }
    outcome_ = window_ ? Outcome::Open : Outcome::Cancel;
    while (outcome_ == Outcome::Open) {
        int waitMs = -1;
        if (wantKeyboard_ && !keyboardHeld_) {
            auto now = std::chrono::steady_clock::now();
            if (now >= nextGrab_) GrabKeyboard();
            if (wantKeyboard_ && !keyboardHeld_) {
                waitMs = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(std::max(nextGrab_ - now, Clock::duration{})).count());
            }
        }
        if (!XPending(display_)) {
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, waitMs);
            continue;
        }
        XEvent event;
        XNextEvent(display_, &event);
        if (event.xany.window == window_) {
            x11::NoteEventTime(event);
            Handle(event);
        } else if (!IsInput(event.type)) {
            x11::DispatchEvent(event);
        }
    }
    return outcome_ == Outcome::Ok;
}

void PasswordDialog::Retry(std::string_view message, size_t firstToClear) {
    for (size_t i = firstToClear; i < fieldCount_; ++i) fields_[i].Clear();
    focus_ = std::min(firstToClear, fieldCount_ - 1);
    message_ = message;
    Layout();
    Draw();
}

// While the dialog has the focus no other client may see the keys: the
// keyboard is grabbed. Another client holding it is said in the dialog, and
// the grab tried again now and then. Only the very first grab after the
// dialog first shows is tried quietly for a moment (a window manager may
// hold the keyboard while it maps a window); once the dialog has held the
// keyboard, or has been hidden, a client that holds it is said at once: a
// client could otherwise hide the dialog, take the keyboard, show the dialog
// again and let go within the moment, over and over, unseen.
void PasswordDialog::WantKeyboard(bool want) {
    if (want == wantKeyboard_ && (want || !keyboardHeld_)) return;
    wantKeyboard_ = want;
    if (want) {
        nextGrab_ = Clock::now();
        if (firstGrab_ == Clock::time_point{}) firstGrab_ = nextGrab_;
        return;
    }
    if (keyboardHeld_) {
        x11::ErrorTrap trap;
        XUngrabKeyboard(display_, CurrentTime);
        keyboardHeld_ = false;
    }
    SetKeyboardNotHeld(false);
}

void PasswordDialog::GrabKeyboard() {
    constexpr auto kQuietly = std::chrono::milliseconds(500);
    int result = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    auto now = Clock::now();
    keyboardHeld_ = result == GrabSuccess;
    if (keyboardHeld_) {
        quietOver_ = true;
        SetKeyboardNotHeld(false);
    } else if (!quietOver_ && now - firstGrab_ < kQuietly) {
        nextGrab_ = now + std::chrono::milliseconds(50);
    } else {
        quietOver_ = true;
        SetKeyboardNotHeld(true);
        nextGrab_ = now + std::chrono::milliseconds(250);
    }
}

void PasswordDialog::SetKeyboardNotHeld(bool notHeld) {
    if (notHeld == keyboardNotHeld_) return;
    keyboardNotHeld_ = notHeld;
    Layout();
    Draw();
}

// Another client took the window down: that is Cancel, and nothing of the
// window may be asked for again.
void PasswordDialog::Gone() {
    window_ = 0;
    outcome_ = Outcome::Cancel;
}

void PasswordDialog::Handle(XEvent& event) {
    // Keys and clicks made up by another client (XSendEvent) could type a
    // password of its choosing or press OK: only the keyboard and mouse count.
    if (IsInput(event.type) && event.xany.send_event) return;
    switch (event.type) {
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) Gone();
            break;
        case UnmapNotify:
            if (event.xunmap.window == window_) {
                quietOver_ = true;
                WantKeyboard(false);
            }
            break;
        case FocusIn:
            // Also when the focus comes back after another client's grab ends.
            if (event.xfocus.detail != NotifyInferior) WantKeyboard(true);
            break;
        case FocusOut:
            // A focus moved elsewhere while the keyboard is ours changes
            // nothing: the keys still come here. Otherwise they go elsewhere,
            // and so does the need for the keyboard.
            if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior && !keyboardHeld_) {
                WantKeyboard(false);
            }
            break;
        case Expose:
            if (event.xexpose.count == 0) Draw();
            break;
        case MapNotify: {
            // With no window manager nobody else gives a new window the keyboard.
            x11::ErrorTrap trap;
            XSetInputFocus(display_, window_, RevertToParent, x11::ActivationTime());
            break;
        }
        case KeyPress: Key(event.xkey); break;
        case ButtonPress:
            if (event.xbutton.button != Button1) break;
            for (size_t i = 0; i < fieldCount_; ++i) {
                if (fieldBoxes_[i].Contains(event.xbutton.x, event.xbutton.y)) focus_ = i;
            }
            pressed_ = okBox_.Contains(event.xbutton.x, event.xbutton.y)       ? 0
                       : cancelBox_.Contains(event.xbutton.x, event.xbutton.y) ? 1
                                                                               : -1;
            Draw();
            break;
        case ButtonRelease:
            if (event.xbutton.button != Button1) break;
            // A button acts when the mouse is let go over the button it went down on.
            if (pressed_ == 0 && okBox_.Contains(event.xbutton.x, event.xbutton.y)) outcome_ = Outcome::Ok;
            if (pressed_ == 1 && cancelBox_.Contains(event.xbutton.x, event.xbutton.y)) outcome_ = Outcome::Cancel;
            pressed_ = -1;
            Draw();
            break;
        case ClientMessage:
            if (event.xclient.message_type == x11::AtomOf("WM_PROTOCOLS") &&
                static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
                outcome_ = Outcome::Cancel;
            }
            break;
        default: break;
    }
}

void PasswordDialog::Key(XKeyEvent& event) {
    char text[32];
    KeySym sym = NoSymbol;
    XLookupString(&event, text, sizeof text, &sym, nullptr);
    explicit_bzero(text, sizeof text);
    switch (sym) {
        case XK_Return:
        case XK_KP_Enter: outcome_ = Outcome::Ok; return;
        case XK_Escape: outcome_ = Outcome::Cancel; return;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            if (sym == XK_ISO_Left_Tab || (event.state & ShiftMask)) {
                focus_ = (focus_ + fieldCount_ - 1) % fieldCount_;
            } else {
                focus_ = (focus_ + 1) % fieldCount_;
            }
            break;
        case XK_BackSpace: fields_[focus_].Backspace(); break;
        default:
            if (event.state & ControlMask) return;
            if (char32_t c = CharacterOf(sym)) fields_[focus_].Append(c);
            break;
    }
    Draw();
}

// ---- drawing ----

void PasswordDialog::DrawText(const char* utf8, int x, int baseline, const XftColor& color) {
    if (!font_ || !utf8) return;
    XftDrawStringUtf8(draw_, &color, font_, x, baseline, reinterpret_cast<const FcChar8*>(utf8),
                      static_cast<int>(strlen(utf8)));
}

void PasswordDialog::Fill(const Box& box, const XftColor& color) {
    XftDrawRect(draw_, &color, box.x, box.y, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
}

void PasswordDialog::DrawFrame(const Box& box, int t, const XftColor& color) {
    Fill({box.x, box.y, box.width, t}, color);
    Fill({box.x, box.y + box.height - t, box.width, t}, color);
    Fill({box.x, box.y, t, box.height}, color);
    Fill({box.x + box.width - t, box.y, t, box.height}, color);
}

void PasswordDialog::Draw() {
    if (!window_) return;
    x11::ErrorTrap trap;
    Fill({0, 0, width_, height_}, face_);
    int bulletWidth = 8;
    if (font_) {
        XGlyphInfo extents;
        XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(kBullet), 3, &extents);
        bulletWidth = std::max<int>(1, extents.xOff);
    }
    for (size_t i = 0; i < fieldCount_; ++i) {
        const Box& box = fieldBoxes_[i];
        bool focused = i == focus_;
        DrawText(labels_[i], kMargin, box.y + kTextBaseline, text_);
        Fill(box, field_);
        DrawFrame(box, focused ? 2 : 1, focused ? focusFrame_ : frame_);
        // Only bullets, as many as fit: the last characters typed.
        size_t shown = std::min<size_t>(fields_[i].Characters(), static_cast<size_t>((box.width - 12) / bulletWidth));
        std::string bullets;
        for (size_t b = 0; b < shown; ++b) bullets += kBullet;
        DrawText(bullets.c_str(), box.x + 5, box.y + kTextBaseline, text_);
        if (focused) Fill({box.x + 5 + static_cast<int>(shown) * bulletWidth, box.y + 5, 1, box.height - 10}, text_);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        DrawText(lines_[i].c_str(), kMargin,
                 kMargin + static_cast<int>(fieldCount_) * kRowStep + kTextBaseline - 5 + static_cast<int>(i) * kLineHeight,
                 error_);
    }
    struct Button {
        const Box& box;
        const char* label;
        bool isDefault, pressed;
    } buttons[] = {{okBox_, "OK", true, pressed_ == 0}, {cancelBox_, "Cancel", false, pressed_ == 1}};
    for (const Button& b : buttons) {
        Fill(b.box, b.pressed ? frame_ : field_);
        DrawFrame(b.box, b.isDefault ? 2 : 1, b.isDefault ? focusFrame_ : frame_);
        int labelWidth = 0;
        if (font_) {
            XGlyphInfo extents;
            XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(b.label),
                               static_cast<int>(strlen(b.label)), &extents);
            labelWidth = extents.xOff;
        }
        DrawText(b.label, b.box.x + (b.box.width - labelWidth) / 2, b.box.y + kTextBaseline + 1, text_);
    }
    if (trap.Failed()) Gone();
}

}  // namespace platform::password_ui
