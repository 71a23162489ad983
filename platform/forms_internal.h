// Inside the form toolkit only: the state behind Form, PictureBox and Timer,
// the toolkit's window procedure, and the drawing and window-manager helpers
// that the forms_*.cpp files share. Nothing outside platform/ includes this.
#pragma once

// forms.h before any X11 header: X.h makes None a macro, and the toolkit
// has a BorderStyle::None.
#include "platform/forms.h"

namespace platform {
inline constexpr BorderStyle kBorderNone = BorderStyle::None;
}

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>

#include <new>
#include <string>
#include <vector>

#include "platform/x11.h"

namespace platform {

struct Form::Impl {
    Impl(Form* form, FormDesign d) : self(form), design(std::move(d)) {}
    Form* self;
    FormDesign design;
    HWND hwnd = 0;
    bool loaded = false;
    bool everLoaded = false;
    bool shown = false;        // mapped by Show, not hidden since
    bool active = false;       // OnActivate raised, OnDeactivate not yet
    bool movedByCode = false;  // Move was called: no centring on Show
    bool destroying = false;   // our own Unload is taking the windows down
    bool controlsGone = false;  // the derived form's controls are being destroyed
    // Outer top-left corner and inner size, pixels. The inner size is what the
    // program set (it may be 0); the X window is never smaller than 1 x 1.
    int x = 0, y = 0, w = 0, h = 0;
    int resizedW = -1, resizedH = -1;  // size last reported through OnResize
    std::vector<PictureBox*> boxes;    // design order
    std::vector<Label*> labels;
    std::vector<Timer*> timers;
};

struct PictureBox::Impl {
    PictureBox* self;
    Form& form;
    PictureBox* container;
    PictureBoxDesign design;
    HWND hwnd = 0;
    // As the program set them, in the container's scale units.
    float left, top, width, height;
    bool visible;
    bool mapped = false;
};

struct Timer::Impl {
    Timer* self;
    Form& form;
    int interval;
    bool enabled;
    UINT id;
    bool running = false;
};

namespace toolkit {

// The first procedure of every window the toolkit makes: turns messages into
// form and control events.
LRESULT ToolkitProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Runs one event handler; a Failure it lets through gets the default handling.
template <class Handler>
void RaiseEvent(Handler&& handler) {
    try {
        handler();
    } catch (const Failure& f) {
        DefaultFailureHandling(f);
    } catch (const std::bad_alloc&) {
        DefaultFailureHandling(Failure(kOutOfMemory, "Out of memory"));
    }
}

// Timers of a form: started when its windows exist, stopped when they go.
void StartTimers(Form::Impl& form);
void StopTimers(Form::Impl& form);
void TimerTick(Form::Impl& form, UINT id);

// Picture boxes: their windows (containers first), paint and messages.
void CreateBoxWindow(PictureBox::Impl& box);
void DestroyBoxWindow(PictureBox::Impl& box);  // with the boxes inside it
void PaintBox(PictureBox::Impl& box);
LRESULT BoxMessage(PictureBox::Impl& box, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT FormMessage(Form::Impl& form, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Another client took a window of the form away (closed a control of it, or
// destroyed the form's window or a control's): the form cannot go on, so it
// is unloaded. Unload is raised, its cancel has no effect, and the windows
// left are taken down.
void FormLost(Form::Impl& form);
// Shift 1 | Ctrl 2 | Alt 4 held for the key message being handled. Every key
// message to our windows passes NoteKey first; ResyncModifiers reads what is
// held when the keyboard comes to the program.
void NoteKey(UINT uMsg, WPARAM wParam, LPARAM lParam);
void ResyncModifiers();
int16_t ShiftState(LPARAM keyLParam);

// Windows of ours and what they belong to.
void RegisterForm(HWND hWnd, Form::Impl* form);
void RegisterBox(HWND hWnd, PictureBox::Impl* box);
void Unregister(HWND hWnd);
Form::Impl* FormOf(HWND hWnd);
PictureBox::Impl* BoxOf(HWND hWnd);
// Every constructed form, loaded or not.
void AddForm(Form::Impl* form);
void RemoveForm(Form::Impl* form);
int LoadedFormCount();
bool TaskVisible();
// Sends what Xlib still holds and waits until the server has done it; before
// the process ends. Flushing alone is not enough: a server that finds the
// connection closed may drop requests it has not read yet.
void FlushDisplay();

// Pixels <-> scale units. Twips per pixel of the screen, across or down.
double TwipsPerPixel(bool across);
int ToPixels(double value, ScaleMode mode, bool across);  // rounded half to even, clamped to X's range
double FromPixels(int pixels, ScaleMode mode, bool across);
// The X server keeps coordinates in 16 bits and sizes of at least 1.
int ClampCoord(long v);
int ClampSize(long v);

// Colours. A system colour index or 0x00BBGGRR to red, green, blue.
void ColorRgb(Color c, int* r, int* g, int* b);
unsigned long PixelOf(int r, int g, int b);  // in the windows' visual
unsigned long PixelOf(Color c);
XftColor XftColorOf(int r, int g, int b);
GC SharedGc();

// Pictures in the windows' visual, converted once and kept.
XImage* ImageOf(const Picture& picture);
XImage* ImageFromRgb(int width, int height, const uint8_t* rgb);

// Text.
XftFont* FontFor(const Font& font);
XftFont* FontNamed(const std::string& family, double points, bool bold, bool italic);
int TextWidth(XftFont* font, const std::string& utf8);
// Breaks text into lines no wider than maxWidth (pixels): at line breaks,
// between words, and inside a word only when it is wider than a line by itself.
std::vector<std::string> WrapText(XftFont* font, const std::string& text, int maxWidth);
// Draws the labels whose container is `container` (null: the form) on
// `window`, offset by the container's border, clipped to its inner area.
void DrawLabels(Form::Impl& form, PictureBox* container, ::Window window, int offset, int innerW, int innerH);

// The sunken 3-D frame of a picture box's default single border: 2 pixels.
inline constexpr int kBorderPixels = 2;
void DrawSunkenBorder(::Window window, int width, int height);

// What the window manager is told (ICCCM, EWMH, Motif hints).
void SetUtf8Property(::Window window, const char* property, const std::string& value);
// functions < 0: leave the functions to the window manager.
void SetMotifHints(::Window window, long functions, long decorations);
inline constexpr long kMwmFuncResize = 2, kMwmFuncMove = 4, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16,
                      kMwmFuncClose = 32;
inline constexpr long kMwmDecorBorder = 2, kMwmDecorResizeH = 4, kMwmDecorTitle = 8, kMwmDecorMenu = 16,
                      kMwmDecorMinimize = 32, kMwmDecorMaximize = 64;
void SetIcon(::Window window, const Picture& icon);
// Polls the window's map state until it is viewable; events stay queued for
// the event loop. False when it did not become viewable in time.
bool WaitViewable(::Window window, int timeoutMs);
// Asks the window manager, if one runs, to make the window the active one.
void RequestActive(::Window window);
// The loaded form whose window (or a control of it, or a window manager's
// frame around it) holds the keyboard, if any.
Form::Impl* FocusedForm();
// Frame extents the window manager put around a top-level window: left,
// right, top, bottom (pixels); all 0 without a frame.
void FrameExtents(::Window window, int* left, int* right, int* top, int* bottom);
// The frame a window manager will put around a window not mapped yet, when
// it can say so (_NET_REQUEST_FRAME_EXTENTS); false and all 0 otherwise.
bool FrameExtentsBeforeMapping(::Window window, int* left, int* right, int* top, int* bottom);

// Dots per inch of the screen: Xft.dpi, else its size in millimetres.
double ScreenDpi(bool across);

}  // namespace toolkit
}  // namespace platform
