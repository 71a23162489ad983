// Picture boxes: child windows with their own window handle, placed in their
// container's scale units, painted by the toolkit (background, picture,
// labels, border) before their own Paint event.
#include "platform/forms_internal.h"

#include <algorithm>
#include <map>

namespace platform {

namespace toolkit {

namespace {
ScaleMode ContainerScale(const PictureBox::Impl& b) {
    return b.container ? b.container->impl()->design.Scale : b.form.impl()->design.Scale;
}
// A child sits inside its container's border.
int ContainerOffset(const PictureBox::Impl& b) {
    return b.container && b.container->impl()->design.Border ? kBorderPixels : 0;
}
int Inset(const PictureBox::Impl& b) { return b.design.Border ? kBorderPixels : 0; }

struct Rect {
    int x, y, w, h;  // w and h may be 0 or less: nothing to show
};
Rect PixelRect(const PictureBox::Impl& b) {
    ScaleMode mode = ContainerScale(b);
    int off = ContainerOffset(b);
    return Rect{off + ToPixels(b.left, mode, true), off + ToPixels(b.top, mode, false), ToPixels(b.width, mode, true),
                ToPixels(b.height, mode, false)};
}

// A box shows when it is visible and has an area; X has no empty windows.
void UpdateMapping(PictureBox::Impl& b) {
    if (!b.hwnd) return;
    Rect r = PixelRect(b);
    bool want = b.visible && r.w > 0 && r.h > 0;
    if (want == b.mapped) return;
    x11::ErrorTrap trap;
    if (want)
        XMapWindow(x11::Dpy(), static_cast<::Window>(b.hwnd));
    else
        XUnmapWindow(x11::Dpy(), static_cast<::Window>(b.hwnd));
    b.mapped = want;
}

void ApplyGeometry(PictureBox::Impl& b) {
    if (!b.hwnd) return;
    Rect r = PixelRect(b);
    {
        x11::ErrorTrap trap;
        XMoveResizeWindow(x11::Dpy(), static_cast<::Window>(b.hwnd), ClampCoord(r.x), ClampCoord(r.y), ClampSize(r.w),
                          ClampSize(r.h));
    }
    x11::FitSurface(b.hwnd, ClampSize(r.w), ClampSize(r.h));
    UpdateMapping(b);
}

int InnerPixels(const PictureBox::Impl& b, bool across) {
    Rect r = PixelRect(b);
    return std::max(0, (across ? r.w : r.h) - 2 * Inset(b));
}
}  // namespace

void CreateBoxWindow(PictureBox::Impl& b) {
    if (b.hwnd) return;
    HWND parent = b.form.hWnd();
    if (b.container) {
        CreateBoxWindow(*b.container->impl());
        parent = b.container->hWnd();
    }
    if (!parent) return;
    Rect r = PixelRect(b);
    b.hwnd = x11::CreateWindowX(parent, ClampCoord(r.x), ClampCoord(r.y), ClampSize(r.w), ClampSize(r.h), ToolkitProc);
    if (!b.hwnd) return;
    RegisterBox(b.hwnd, &b);
    x11::SetBackground(b.hwnd, PixelOf(b.design.BackColor));
    if (b.design.HidePointer) x11::SetPointerHidden(b.hwnd, true);
    b.mapped = false;
    UpdateMapping(b);
}

void DestroyBoxWindow(PictureBox::Impl& b) {
    // The boxes inside go first, so that each leaves the window table itself.
    for (PictureBox* other : b.form.impl()->boxes)
        if (other->impl()->container == b.self) DestroyBoxWindow(*other->impl());
    HWND h = b.hwnd;
    if (!h) return;
    b.hwnd = 0;
    b.mapped = false;
    Unregister(h);
    if (x11::IsOurs(h)) x11::DestroyWindowX(h);
}

void PaintBox(PictureBox::Impl& b) {
    if (!b.hwnd) return;
    ::Display* d = x11::Dpy();
    ::Window w = static_cast<::Window>(b.hwnd);
    Rect r = PixelRect(b);
    int width = ClampSize(r.w), height = ClampSize(r.h);
    int inset = Inset(b);
    int innerW = std::max(0, width - 2 * inset), innerH = std::max(0, height - 2 * inset);
    GC gc = SharedGc();
    {
        x11::ErrorTrap trap;  // the window may have gone with a foreign parent
        XSetForeground(d, gc, PixelOf(b.design.BackColor));
        XFillRectangle(d, w, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (b.design.Image && innerW > 0 && innerH > 0) {
            // At the inner top-left corner, at its own size, cut off by the box.
            if (XImage* image = ImageOf(*b.design.Image))
                XPutImage(d, w, gc, image, 0, 0, inset, inset, static_cast<unsigned>(std::min(image->width, innerW)),
                          static_cast<unsigned>(std::min(image->height, innerH)));
        }
        DrawLabels(*b.form.impl(), b.self, w, inset, innerW, innerH);
        if (inset) DrawSunkenBorder(w, width, height);
        if (trap.Failed()) return;
    }
    if (b.self->OnPaint) RaiseEvent([&] { b.self->OnPaint(); });
}

namespace {
// Shift, Ctrl and Alt as the key messages have pressed and released them, by
// scan code, so that a key is read with the modifiers held when it was typed
// (the server's state, asked later, may have moved on). Modifiers already
// held when the keyboard came to the program count under negative keys.
std::map<int, int> heldModifiers;
int ModifierBit(WPARAM vk) { return vk == 0x10 ? 1 : vk == 0x11 ? 2 : vk == 0x12 ? 4 : 0; }
}  // namespace

void NoteKey(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    int bit = ModifierBit(wParam);
    if (!bit) return;
    int scan = (lParam >> 16) & 0xFF;
    if (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN) {
        heldModifiers[scan] = bit;
    } else if (uMsg == WM_KEYUP || uMsg == WM_SYSKEYUP) {
        heldModifiers.erase(scan);
        heldModifiers.erase(-bit);
    }
}

void ResyncModifiers() {
    heldModifiers.clear();
    ::Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(x11::Dpy(), x11::Root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (mask & ShiftMask) heldModifiers[-1] = 1;
    if (mask & ControlMask) heldModifiers[-2] = 2;
    if (mask & Mod1Mask) heldModifiers[-4] = 4;
}

int16_t ShiftState(LPARAM keyLParam) {
    int state = 0;
    for (const auto& [key, bit] : heldModifiers) state |= bit;
    if (keyLParam & (1 << 29)) state |= 4;  // the key message itself says Alt was down
    return static_cast<int16_t>(state);
}

namespace {
// The box lies in its own form, not lent to another client's window.
bool InItsForm(const PictureBox::Impl& b) {
    HWND form = b.form.impl()->hwnd;
    return form && x11::TopLevelOf(b.hwnd) == form;
}
}  // namespace

LRESULT BoxMessage(PictureBox::Impl& b, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    PictureBox& box = *b.self;
    // Input that was queued before the box was hidden does not reach it.
    bool takesInput = b.hwnd && b.mapped && b.form.impl()->loaded;
    switch (uMsg) {
    case WM_PAINT:
        PaintBox(b);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (takesInput && box.OnKeyDown) {
            int16_t keyCode = static_cast<int16_t>(wParam & 0xFFFF);
            int16_t shift = ShiftState(lParam);
            RaiseEvent([&] { box.OnKeyDown(keyCode, shift); });
        }
        return 0;
    case WM_MOUSEMOVE:
        if (takesInput && box.OnMouseMove) {
            int16_t button = static_cast<int16_t>((wParam & MK_LBUTTON ? 1 : 0) | (wParam & MK_RBUTTON ? 2 : 0) |
                                                  (wParam & MK_MBUTTON ? 4 : 0));
            int16_t shift = static_cast<int16_t>((wParam & MK_SHIFT ? 1 : 0) | (wParam & MK_CONTROL ? 2 : 0));
            int inset = Inset(b);
            int px = static_cast<int16_t>(lParam & 0xFFFF) - inset;
            int py = static_cast<int16_t>((lParam >> 16) & 0xFFFF) - inset;
            float x = static_cast<float>(FromPixels(px, b.design.Scale, true));
            float y = static_cast<float>(FromPixels(py, b.design.Scale, false));
            RaiseEvent([&] { box.OnMouseMove(button, shift, x, y); });
        }
        return 0;
    case WM_CLOSE: {
        // A picture box asked to close goes away, as any child window does,
        // and its form, left without it, with it.
        bool inItsForm = InItsForm(b);
        DestroyBoxWindow(b);
        if (inItsForm) FormLost(*b.form.impl());
        return 0;
    }
    case WM_DESTROY:
        // Destroyed from outside (our own destroy takes it out of the table
        // first), or gone with a parent that is not ours. A box lent to
        // another client's window that went with it is left to the program,
        // which watches that window itself; any other loss ends the form.
        if (b.hwnd) {
            bool lost = InItsForm(b) || IsWindow(x11::ParentOf(b.hwnd));
            Unregister(b.hwnd);
            b.hwnd = 0;
            b.mapped = false;
            if (lost) FormLost(*b.form.impl());
        }
        return 0;
    default:
        return 0;
    }
}

}  // namespace toolkit

using namespace toolkit;

PictureBox::PictureBox(Form& form, PictureBox* container, PictureBoxDesign design)
    : impl_(new Impl{this, form, container, design, 0, design.Left, design.Top, design.Width, design.Height,
                     design.Visible}) {
    form.impl()->boxes.push_back(this);
}

PictureBox::~PictureBox() {
    Form::Impl* f = impl_->form.impl();
    f->controlsGone = true;
    DestroyBoxWindow(*impl_);
    std::erase(f->boxes, this);
}

HWND PictureBox::hWnd() const { return impl_->hwnd; }

float PictureBox::Left() const { return impl_->left; }
float PictureBox::Top() const { return impl_->top; }
float PictureBox::Width() const { return impl_->width; }
float PictureBox::Height() const { return impl_->height; }

void PictureBox::SetLeft(float v) {
    impl_->left = v;
    ApplyGeometry(*impl_);
}
void PictureBox::SetTop(float v) {
    impl_->top = v;
    ApplyGeometry(*impl_);
}
void PictureBox::SetWidth(float v) {
    impl_->width = v;
    ApplyGeometry(*impl_);
}
void PictureBox::SetHeight(float v) {
    impl_->height = v;
    ApplyGeometry(*impl_);
}
void PictureBox::Move(float left, float top, float width, float height) {
    impl_->left = left;
    impl_->top = top;
    impl_->width = width;
    impl_->height = height;
    ApplyGeometry(*impl_);
}

float PictureBox::ScaleWidth() const {
    return static_cast<float>(FromPixels(InnerPixels(*impl_, true), impl_->design.Scale, true));
}
float PictureBox::ScaleHeight() const {
    return static_cast<float>(FromPixels(InnerPixels(*impl_, false), impl_->design.Scale, false));
}

bool PictureBox::Visible() const { return impl_->visible; }

void PictureBox::SetVisible(bool visible) {
    impl_->visible = visible;
    UpdateMapping(*impl_);
}

void PictureBox::SetFocus() {
    if (impl_->hwnd && impl_->mapped) platform::SetFocus(impl_->hwnd);
}

void PictureBox::Refresh() {
    if (impl_->hwnd && impl_->mapped) SendMessageA(impl_->hwnd, WM_PAINT, 0, 0);
}

}  // namespace platform
