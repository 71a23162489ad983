// Forms: a top-level window with its controls, its life cycle (Load, Show,
// Resize, Activate, Deactivate, Unload, Terminate) and the toolkit's window
// procedure, the first procedure of every window the toolkit makes.
#include "platform/forms_internal.h"

#include <algorithm>

namespace platform {

namespace toolkit {

namespace {
int ScreenPixels(bool across) {
    ::Display* d = x11::Dpy();
    return across ? DisplayWidth(d, x11::Screen()) : DisplayHeight(d, x11::Screen());
}

struct Extents {
    int l = 0, r = 0, t = 0, b = 0;
};
// The window manager's frame counts to a form's outer size once it is shown.
Extents FrameOf(const Form::Impl& f) {
    Extents e;
    if (f.hwnd && f.shown) FrameExtents(static_cast<::Window>(f.hwnd), &e.l, &e.r, &e.t, &e.b);
    return e;
}

// The outer top-left corner in pixels: where the window manager put the
// frame while the form shows, else where the program placed it.
void OuterOrigin(const Form::Impl& f, int* x, int* y) {
    *x = f.x;
    *y = f.y;
    if (!f.hwnd || !f.shown) return;
    ::Window child;
    int cx, cy;
    x11::ErrorTrap trap;
    if (XTranslateCoordinates(x11::Dpy(), static_cast<::Window>(f.hwnd), x11::Root(), 0, 0, &cx, &cy, &child) &&
        !trap.Failed()) {
        Extents e = FrameOf(f);
        *x = cx - e.l;
        *y = cy - e.t;
    }
}

// A form shown maximized covers the whole screen as it is now, from the
// origin; the screen's size may change while it shows (WM_DISPLAYCHANGE).
void CoverTheScreen(Form::Impl& f) {
    f.x = f.y = 0;
    f.w = ScreenPixels(true);
    f.h = ScreenPixels(false);
}

void SetSizeHints(const Form::Impl& f) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    // The program places its forms itself: the position is the user's choice
    // as far as the window manager is concerned.
    hints->flags = USPosition | USSize | PWinGravity;
    hints->x = f.x;
    hints->y = f.y;
    hints->width = ClampSize(f.w);
    hints->height = ClampSize(f.h);
    hints->win_gravity = NorthWestGravity;
    if (f.design.Border == BorderStyle::FixedSingle) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = hints->width;
        hints->min_height = hints->max_height = hints->height;
    }
    XSetWMNormalHints(x11::Dpy(), static_cast<::Window>(f.hwnd), hints);
    XFree(hints);
}

void RaiseResize(Form::Impl& f) {
    if (!f.shown || !f.loaded || (f.w == f.resizedW && f.h == f.resizedH)) return;
    f.resizedW = f.w;
    f.resizedH = f.h;
    if (f.self->OnResize) RaiseEvent([&] { f.self->OnResize(); });
}

void ApplyGeometry(Form::Impl& f) {
    if (!f.hwnd) return;
    {
        x11::ErrorTrap trap;
        XMoveResizeWindow(x11::Dpy(), static_cast<::Window>(f.hwnd), ClampCoord(f.x), ClampCoord(f.y), ClampSize(f.w),
                          ClampSize(f.h));
        SetSizeHints(f);
    }
    RaiseResize(f);
}

// What the window really is now; a size the program set below 1 pixel stays
// as it was set while the window keeps its 1 x 1.
void ReadBackSize(Form::Impl& f) {
    XWindowAttributes a{};
    x11::ErrorTrap trap;
    if (!XGetWindowAttributes(x11::Dpy(), static_cast<::Window>(f.hwnd), &a) || trap.Failed()) return;
    if (a.width != ClampSize(f.w)) f.w = a.width;
    if (a.height != ClampSize(f.h)) f.h = a.height;
}

void SetTopLevelProperties(Form::Impl& f) {
    const FormDesign& d = f.design;
    ::Window w = static_cast<::Window>(f.hwnd);
    // The window table gave it WM_CLASS, WM_PROTOCOLS and _NET_WM_PID already.
    x11::SetWindowTitle(f.hwnd, d.Caption);
    if (d.Icon) SetIcon(w, *d.Icon);
    XWMHints* wm = XAllocWMHints();
    if (wm) {
        wm->flags = InputHint | StateHint;
        wm->input = True;
        wm->initial_state = NormalState;
        XSetWMHints(x11::Dpy(), w, wm);
        XFree(wm);
    }
    Atom normal = x11::AtomOf("_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(x11::Dpy(), w, x11::AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&normal), 1);
    switch (d.Border) {
    case kBorderNone:
        SetMotifHints(w, -1, 0);
        break;
    case BorderStyle::FixedSingle:
        SetMotifHints(w, kMwmFuncMove | kMwmFuncClose, kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu);
        break;
    case BorderStyle::Sizable:
        SetMotifHints(w,
                      kMwmFuncResize | kMwmFuncMove | kMwmFuncClose | (d.MinButton ? kMwmFuncMinimize : 0) |
                          (d.MaxButton ? kMwmFuncMaximize : 0),
                      kMwmDecorBorder | kMwmDecorResizeH | kMwmDecorTitle | kMwmDecorMenu |
                          (d.MinButton ? kMwmDecorMinimize : 0) | (d.MaxButton ? kMwmDecorMaximize : 0));
        break;
    }
    std::vector<const char*> states;
    if (!d.ShowInTaskbar || !TaskVisible()) {
        states.push_back("_NET_WM_STATE_SKIP_TASKBAR");
        states.push_back("_NET_WM_STATE_SKIP_PAGER");
    }
    if (d.State == WindowState::Maximized) {
        if (d.Border == kBorderNone) {
            states.push_back("_NET_WM_STATE_FULLSCREEN");
        } else {
            states.push_back("_NET_WM_STATE_MAXIMIZED_VERT");
            states.push_back("_NET_WM_STATE_MAXIMIZED_HORZ");
        }
    }
    for (const char* state : states) x11::SetNetWmState(f.hwnd, state, true);
}

// Takes the form's windows down: timers first, then the controls (the boxes
// inside others before their containers), then the form's own window.
void DestroyWindows(Form::Impl& f) {
    StopTimers(f);
    f.destroying = true;
    for (auto it = f.boxes.rbegin(); it != f.boxes.rend(); ++it) DestroyBoxWindow(*(*it)->impl());
    if (f.hwnd) {
        HWND h = f.hwnd;
        Unregister(h);
        if (x11::IsOurs(h)) x11::DestroyWindowX(h);
        f.hwnd = 0;
    }
    f.loaded = f.shown = f.active = false;
    f.destroying = false;
    f.resizedW = f.resizedH = -1;
    XFlush(x11::Dpy());
}

void PaintForm(Form::Impl& f) {
    if (!f.hwnd) return;
    ::Display* d = x11::Dpy();
    ::Window w = static_cast<::Window>(f.hwnd);
    GC gc = SharedGc();
    int width = ClampSize(f.w), height = ClampSize(f.h);
    XSetForeground(d, gc, PixelOf(f.design.BackColor));
    XFillRectangle(d, w, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    DrawLabels(f, nullptr, w, 0, f.w, f.h);
}
}  // namespace

LRESULT FormMessage(Form::Impl& f, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_PAINT:
        PaintForm(f);
        return 0;
    case WM_SIZE:
        if (f.loaded && f.hwnd) {
            ReadBackSize(f);
            RaiseResize(f);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        // Placed and sized anew, which raises Resize: a window manager may do
        // the same for a full-screen window, but without one nobody else does.
        if (f.loaded && f.shown && f.design.State == WindowState::Maximized) {
            CoverTheScreen(f);
            ApplyGeometry(f);
            // Some managers (icewm) keep a full-screen window at the old
            // screen's size and turn down a request for another. Taken out of
            // full screen and put back, it is measured against the screen as
            // it is now.
            if (f.design.Border == kBorderNone && x11::WindowManagerRunning()) {
                x11::SetNetWmState(f.hwnd, "_NET_WM_STATE_FULLSCREEN", false);
                x11::SetNetWmState(f.hwnd, "_NET_WM_STATE_FULLSCREEN", true);
            }
        }
        return 0;
    case WM_ACTIVATE:
        if (!f.loaded) return 0;
        if ((wParam & 0xFFFF) != 0) {
            ResyncModifiers();
            if (!f.active) {
                f.active = true;
                if (f.self->OnActivate) RaiseEvent([&] { f.self->OnActivate(); });
            }
        } else if (f.active) {
            // A form is the program's active form until another form of the
            // program takes the keyboard: focus moving to one of its controls
            // or to a message box leaves it active, and so does another
            // program taking the keyboard (the program as a whole is then
            // inactive, its active form unchanged). Coming back from another
            // program raises no Activate for the same reason.
            Form::Impl* focused = FocusedForm();
            if (focused && focused != &f) {
                f.active = false;
                if (f.self->OnDeactivate) RaiseEvent([&] { f.self->OnDeactivate(); });
            }
        }
        return 0;
    case WM_CLOSE:
        f.self->Unload();
        return 0;
    case WM_TIMER:
        TimerTick(f, static_cast<UINT>(wParam));
        return 0;
    case WM_DESTROY:
        // Destroyed by someone else (our own Unload takes it out of the
        // table before it goes).
        FormLost(f);
        return 0;
    default:
        return 0;
    }
}

void FormLost(Form::Impl& f) {
    if (!f.loaded || f.destroying) return;
    int16_t cancel = 0;
    if (f.self->OnUnload) RaiseEvent([&] { f.self->OnUnload(cancel); });
    if (f.loaded) DestroyWindows(f);
}

LRESULT ToolkitProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    NoteKey(uMsg, wParam, lParam);
    Form::Impl* form = FormOf(hWnd);
    PictureBox::Impl* box = form ? nullptr : BoxOf(hWnd);
    LRESULT result = form ? FormMessage(*form, uMsg, wParam, lParam) : box ? BoxMessage(*box, uMsg, wParam, lParam) : 0;
    // Alt+F4 asks the form to close, as the system menu's Close does. A window
    // manager usually takes the key for itself and sends the close request;
    // without one the key reaches us and the form closes all the same.
    constexpr WPARAM kF4 = 115;
    if (uMsg == WM_SYSKEYDOWN && wParam == kF4 && (ShiftState(lParam) & 4)) {
        Form::Impl* owner = form ? form : box ? box->form.impl() : nullptr;
        if (owner && owner->hwnd) PostMessageA(owner->hwnd, WM_CLOSE, 0, 0);
    }
    return result;
}

}  // namespace toolkit

using namespace toolkit;

Form::Form(FormDesign design) : impl_(new Impl(this, std::move(design))) {
    Impl& f = *impl_;
    f.w = ToPixels(f.design.ClientWidth, ScaleMode::Twips, true);
    f.h = ToPixels(f.design.ClientHeight, ScaleMode::Twips, false);
    AddForm(impl_.get());
}

Form::~Form() {
    Impl& f = *impl_;
    if (f.loaded) DestroyWindows(f);
    RemoveForm(impl_.get());
    if (f.everLoaded && OnTerminate) RaiseEvent([&] { OnTerminate(); });
}

void Form::Load() {
    Impl& f = *impl_;
    if (f.loaded) return;
    f.hwnd = x11::CreateWindowX(0, ClampCoord(f.x), ClampCoord(f.y), ClampSize(f.w), ClampSize(f.h), ToolkitProc);
    if (!f.hwnd) Raise(kOutOfMemory, "Out of memory");
    RegisterForm(f.hwnd, &f);
    x11::SetBackground(f.hwnd, PixelOf(f.design.BackColor));
    SetTopLevelProperties(f);
    SetSizeHints(f);
    for (PictureBox* b : f.boxes) CreateBoxWindow(*b->impl());
    // The control first in the design lies on top of those after it.
    for (PictureBox* b : f.boxes)
        if (b->hWnd()) XLowerWindow(x11::Dpy(), static_cast<::Window>(b->hWnd()));
    f.loaded = f.everLoaded = true;
    f.resizedW = f.resizedH = -1;
    StartTimers(f);
    if (OnLoad) toolkit::RaiseEvent([&] { OnLoad(); });
}

void Form::Show() {
    Impl& f = *impl_;
    Load();
    if (!f.loaded) return;  // unloaded by its own Load handler
    ::Display* d = x11::Dpy();
    ::Window w = static_cast<::Window>(f.hwnd);
    if (!f.shown) {
        // A centred form is centred with the manager's frame: its edges as
        // the manager tells them beforehand, and, should a busy manager not
        // answer in time or its frame turn out otherwise, as they are once
        // the form shows.
        bool centred = false;
        Extents e;
        auto centre = [&] {
            f.x = (ScreenPixels(true) - (f.w + e.l + e.r)) / 2;
            f.y = (ScreenPixels(false) - (f.h + e.t + e.b)) / 2;
        };
        if (f.design.State == WindowState::Maximized) {
            x11::FollowRootSize();
            CoverTheScreen(f);
        } else if (f.design.StartUp == StartUpPosition::CenterScreen && !f.movedByCode) {
            if (f.design.Border != kBorderNone) FrameExtentsBeforeMapping(w, &e.l, &e.r, &e.t, &e.b);
            centre();
            centred = f.design.Border != kBorderNone && x11::WindowManagerRunning();
        }
        // The form asks for the keyboard as it is shown, never later: the
        // first Resize may draw for a long time on a busy machine, and the
        // user may activate another program meanwhile. So the requests carry
        // the moment of showing, read here before the map (nothing is handled
        // until SetFocus below, so ActivationTime() keeps answering it) and
        // the server drops a focus request older than the last change of
        // focus. And the window manager, which may weigh no time at all, is
        // asked together with the map: it handles the two in order.
        x11::ActivationTime();
        {
            x11::ErrorTrap trap;
            XMoveResizeWindow(d, w, ClampCoord(f.x), ClampCoord(f.y), ClampSize(f.w), ClampSize(f.h));
            SetSizeHints(f);
            XMapRaised(d, w);
        }
        RequestActive(w);
        f.shown = true;
        if (WaitViewable(w, 2000) && centred) {
            // A frame not told yet reads as none: the estimate stands then.
            Extents framed = FrameOf(f);
            bool told = framed.l || framed.r || framed.t || framed.b;
            if (told && (framed.l != e.l || framed.r != e.r || framed.t != e.t || framed.b != e.b)) {
                e = framed;
                centre();
                x11::ErrorTrap trap;
                XMoveWindow(d, w, ClampCoord(f.x), ClampCoord(f.y));
                SetSizeHints(f);
            }
        }
        ReadBackSize(f);
        RaiseResize(f);
        if (!f.loaded || !f.shown) return;
        // The control first in the tab order takes the keyboard as the form
        // comes up; SetFocus hands the X input focus to the form's window,
        // whose FocusIn raises Activate.
        PictureBox* first = nullptr;
        for (PictureBox* b : f.boxes)
            if (b->hWnd() && b->impl()->mapped && (!first || b->impl()->design.TabIndex < first->impl()->design.TabIndex))
                first = b;
        platform::SetFocus(first ? first->hWnd() : f.hwnd);
    } else {
        // Shown again while showing: to the front, with the keyboard.
        XRaiseWindow(d, w);
        RequestActive(w);
        x11::ErrorTrap trap;
        XSetInputFocus(d, w, RevertToParent, x11::ActivationTime());
    }
}

void Form::Hide() {
    Impl& f = *impl_;
    if (!f.loaded || !f.shown) return;
    f.shown = false;
    x11::ErrorTrap trap;
    XUnmapWindow(x11::Dpy(), static_cast<::Window>(f.hwnd));
    // A managed window goes back to the withdrawn state only with this message.
    XEvent e{};
    e.xunmap.type = UnmapNotify;
    e.xunmap.event = x11::Root();
    e.xunmap.window = static_cast<::Window>(f.hwnd);
    XSendEvent(x11::Dpy(), x11::Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x11::Dpy());
}

void Form::Unload() {
    Impl& f = *impl_;
    if (!f.loaded) return;
    int16_t cancel = 0;
    if (OnUnload) toolkit::RaiseEvent([&] { OnUnload(cancel); });
    if (cancel != 0 || !f.loaded) return;
    DestroyWindows(f);
}

bool Form::Loaded() const { return impl_->loaded; }
HWND Form::hWnd() const { return impl_->hwnd; }
const FormDesign& Form::Design() const { return impl_->design; }

float Form::Left() const {
    int x, y;
    OuterOrigin(*impl_, &x, &y);
    return static_cast<float>(FromPixels(x, ScaleMode::Twips, true));
}

float Form::Top() const {
    int x, y;
    OuterOrigin(*impl_, &x, &y);
    return static_cast<float>(FromPixels(y, ScaleMode::Twips, false));
}

float Form::Width() const {
    Extents e = FrameOf(*impl_);
    return static_cast<float>(FromPixels(impl_->w + e.l + e.r, ScaleMode::Twips, true));
}

float Form::Height() const {
    Extents e = FrameOf(*impl_);
    return static_cast<float>(FromPixels(impl_->h + e.t + e.b, ScaleMode::Twips, false));
}

void Form::SetWidth(float twips) {
    Extents e = FrameOf(*impl_);
    impl_->w = std::max(0, ToPixels(twips, ScaleMode::Twips, true) - e.l - e.r);
    ApplyGeometry(*impl_);
}

void Form::SetHeight(float twips) {
    Extents e = FrameOf(*impl_);
    impl_->h = std::max(0, ToPixels(twips, ScaleMode::Twips, false) - e.t - e.b);
    ApplyGeometry(*impl_);
}

void Form::Move(float leftTwips, float topTwips, float widthTwips, float heightTwips) {
    Impl& f = *impl_;
    Extents e = FrameOf(f);
    f.x = ToPixels(leftTwips, ScaleMode::Twips, true);
    f.y = ToPixels(topTwips, ScaleMode::Twips, false);
    f.w = std::max(0, ToPixels(widthTwips, ScaleMode::Twips, true) - e.l - e.r);
    f.h = std::max(0, ToPixels(heightTwips, ScaleMode::Twips, false) - e.t - e.b);
    f.movedByCode = true;
    ApplyGeometry(f);
}

float Form::ScaleWidth() const {
    return static_cast<float>(FromPixels(impl_->w, impl_->design.Scale, true));
}

float Form::ScaleHeight() const {
    return static_cast<float>(FromPixels(impl_->h, impl_->design.Scale, false));
}

}  // namespace platform
