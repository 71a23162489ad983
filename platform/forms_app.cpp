// The application object, the screen, the end of the process and the default
// handling of failures; the toolkit's table of forms and windows and its units.
#include "platform/forms_internal.h"

#include <X11/Xresource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/numbers.h"

namespace platform {

namespace {
// A function-local static, built on its first call, so it is ready whatever the order of static
// initialisation.
std::string& CommandText() {
    static std::string text;
    return text;
}
bool g_taskVisible = true;
// The status End() passes to _exit; SetFailedEndStatus makes it 1.
int g_endStatus = 0;

// What a registered window belongs to: RegisterForm sets only form and RegisterBox sets only box.
struct Target {
    Form::Impl* form = nullptr;
    PictureBox::Impl* box = nullptr;
};
// Maps a window handle to its form or box. Registering a handle again replaces the earlier entry.
std::unordered_map<HWND, Target>& Windows() {
    static std::unordered_map<HWND, Target> windows;
    return windows;
}
// Holds every form Impl given to AddForm, loaded or not; LoadedFormCount counts only the loaded
// ones.
std::vector<Form::Impl*>& Forms() {
    static std::vector<Form::Impl*> forms;
    return forms;
}

std::string SelfExe() {
    char buf[4096];
    // readlink writes no terminating null, so the string is built from the returned length. A
    // failure gives the empty string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}
}  // namespace

namespace toolkit {

void RegisterForm(HWND hWnd, Form::Impl* form) { Windows()[hWnd] = Target{form, nullptr}; }
void RegisterBox(HWND hWnd, PictureBox::Impl* box) { Windows()[hWnd] = Target{nullptr, box}; }
void Unregister(HWND hWnd) { Windows().erase(hWnd); }
// Null for an unknown handle and also for a box's handle.
Form::Impl* FormOf(HWND hWnd) {
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second.form;
}
PictureBox::Impl* BoxOf(HWND hWnd) {
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second.box;
}

void AddForm(Form::Impl* form) { Forms().push_back(form); }
// std::erase removes every occurrence of the form.
void RemoveForm(Form::Impl* form) { std::erase(Forms(), form); }
int LoadedFormCount() {
    return static_cast<int>(std::count_if(Forms().begin(), Forms().end(), [](Form::Impl* f) { return f->loaded; }));
}
bool TaskVisible() { return g_taskVisible; }

void FlushDisplay() {
    if (::Display* d = x11::DisplayIfOpen()) XSync(d, False);
}

double ScreenDpi(bool across) {
    // Without a display nothing is drawn; the usual 96 DPI keeps the numbers sane.
    static double dpiX = 0, dpiY = 0;
    // Worked out on the first call only; zero marks the values as not yet known.
    if (dpiX == 0) {
        dpiX = dpiY = 96;
        if (x11::HaveDisplay()) {
            ::Display* d = x11::Dpy();
            double fromResource = 0;
            // Xft.dpi from the resource database takes precedence over the physical size and sets
            // both axes.
            if (const char* rms = XResourceManagerString(d)) {
                XrmInitialize();
                XrmDatabase db = XrmGetStringDatabase(rms);
                char* type = nullptr;
                XrmValue value;
                if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
                    fromResource = std::atof(value.addr);
                if (db) XrmDestroyDatabase(db);
            }
            if (fromResource > 0) {
                dpiX = dpiY = fromResource;
            } else {
                int s = x11::Screen();
                // Physical-size fallback: 1920 px over 508 mm gives 96. A size of zero millimetres
                // keeps 96.
                if (DisplayWidthMM(d, s) > 0) dpiX = DisplayWidth(d, s) * 25.4 / DisplayWidthMM(d, s);
                if (DisplayHeightMM(d, s) > 0) dpiY = DisplayHeight(d, s) * 25.4 / DisplayHeightMM(d, s);
            }
        }
    }
    // Dots per inch are whole numbers, as the desktop settings give them; the
    // size in whole millimetres makes a 96 DPI screen 95.85 DPI otherwise.
    return std::max(1.0, std::round(across ? dpiX : dpiY));
}

// 96 DPI gives 15 twips per pixel; 120 DPI gives 12.
double TwipsPerPixel(bool across) { return 1440.0 / ScreenDpi(across); }

// Coordinates are kept to the signed 16-bit range. Sizes are kept to 1..32767, so no window is
// zero-sized.
int ClampCoord(long v) { return static_cast<int>(std::clamp<long>(v, -32768, 32767)); }
int ClampSize(long v) { return static_cast<int>(std::clamp<long>(v, 1, 32767)); }

// 1000 twips at 15 twips per pixel is 66.67, which rounds to 67; 22.5 px rounds to 22. NaN gives
// 0, and the clamp keeps infinities within the int cast.
int ToPixels(double value, ScaleMode mode, bool across) {
    double px = mode == ScaleMode::Twips ? value / TwipsPerPixel(across) : value;
    if (std::isnan(px)) return 0;
    px = std::clamp(px, -1e6, 1e6);
    return static_cast<int>(RoundHalfEven(px));
}

// No rounding here: in Twips mode the result is a whole multiple of twips per pixel.
double FromPixels(int pixels, ScaleMode mode, bool across) {
    return mode == ScaleMode::Twips ? pixels * TwipsPerPixel(across) : pixels;
}

}  // namespace toolkit

namespace App {

// argv[0] is left out. Arguments are joined by one blank, so "a b" given as one argument reads the
// same as two arguments.
void Init(int argc, char** argv) {
    std::string& text = CommandText();
    text.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
}

const std::string& Command() { return CommandText(); }

const std::string& Title() {
    static const std::string title = "Velmora";
    return title;
}

// Only forms that have a window now are updated. A form is kept off taskbar and pager when either
// the application or its design hides it.
void SetTaskVisible(bool visible) {
    g_taskVisible = visible;
    for (Form::Impl* f : Forms()) {
        if (!f->hwnd) continue;
        bool skip = !visible || !f->design.ShowInTaskbar;
        x11::SetNetWmState(f->hwnd, "_NET_WM_STATE_SKIP_TASKBAR", skip);
        x11::SetNetWmState(f->hwnd, "_NET_WM_STATE_SKIP_PAGER", skip);
    }
}

std::string Path() {
    std::string exe = SelfExe();
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// "/usr/bin/a.b.c" gives "a.b"; a name such as ".x" keeps its leading dot because dot must be
// above 0.
std::string ExeName() {
    std::string exe = SelfExe();
    auto slash = exe.rfind('/');
    std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// The loop ends once a handler has unloaded the last form.
void RunApplication() {
    while (toolkit::LoadedFormCount() > 0) x11::PumpOne(-1);
}

}  // namespace App

namespace Screen {
// Without a display the width is 0.
float Width() {
    if (!x11::HaveDisplay()) return 0;
    return static_cast<float>(DisplayWidth(x11::Dpy(), x11::Screen()) * toolkit::TwipsPerPixel(true));
}
float Height() {
    if (!x11::HaveDisplay()) return 0;
    return static_cast<float>(DisplayHeight(x11::Dpy(), x11::Screen()) * toolkit::TwipsPerPixel(false));
}
float TwipsPerPixelX() { return static_cast<float>(toolkit::TwipsPerPixel(true)); }
float TwipsPerPixelY() { return static_cast<float>(toolkit::TwipsPerPixel(false)); }
}  // namespace Screen

// _exit runs no atexit handlers or static destructors, so every stdio stream is flushed by hand
// first.
void End() {
    // Requests still in Xlib's buffer (a window given back to its parent, the
    // pointer shown again) would be lost with the process, and so would those
    // the server has not read when the connection closes.
    std::fflush(nullptr);
    toolkit::FlushDisplay();
    _exit(g_endStatus);
}

void SetFailedEndStatus() { g_endStatus = 1; }

// Exits with status 1 whether or not SetFailedEndStatus was called. The message box is shown
// before the flush.
void DefaultFailureHandling(const Failure& failure) {
    MsgBox("Run-time error '" + std::to_string(failure.Number) + "':\n\n" + failure.what(), MB_ICONERROR,
           App::Title());
    std::fflush(nullptr);
    toolkit::FlushDisplay();
    _exit(1);
}

}  // namespace platform
