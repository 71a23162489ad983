// The form toolkit: forms, picture boxes, labels and timers with their
// events, the application object, the screen, message boxes and the end of
// the process. Built on win.h; the program's forms derive from Form and wire
// their handlers into the event slots in their constructors.
//
// Units: a form's Left/Top/Width/Height are twips, outer size. A container's
// ScaleWidth/ScaleHeight and the Left/Top/Width/Height of the controls inside
// it are in the container's ScaleMode (pixels or twips). Fractional values are
// turned into whole pixels by rounding half to even.
//
// Life of a form: constructed (no window yet) -> Load(): windows are created,
// enabled timers start, then OnLoad runs -> Show(): loads if needed, maps the
// window, then OnResize, OnActivate -> Unload(): OnUnload (a Cancel set non-zero
// keeps the form), windows destroyed, OnTerminate when the object goes.
// When no form is loaded any more, RunApplication returns.
//
// Events are raised on the one thread, one message at a time. A Failure that
// an event handler lets through gets the toolkit's default handling: a
// message box "Run-time error 'N':" with the description, then End().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/win.h"

namespace platform {

class Picture;  // picture.h

// Colours: 0x00BBGGRR, or a system colour 0x80000000 | index.
using Color = uint32_t;
constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr Color SystemColor(int index) { return 0x80000000u | static_cast<Color>(index); }
inline constexpr Color kColorWindow = SystemColor(5);      // COLOR_WINDOW
inline constexpr Color kColorWindowText = SystemColor(8);  // COLOR_WINDOWTEXT

enum class ScaleMode { Twips, Pixels };
enum class BorderStyle { None, FixedSingle, Sizable };
enum class WindowState { Normal, Minimized, Maximized };
enum class StartUpPosition { Manual, CenterScreen };

struct Font {
    std::string Name = "MS Sans Serif";  // Times New Roman and MS Sans Serif map to Liberation Serif / Sans
    float Size = 8.25f;                  // points
    bool Bold = false;
    bool Italic = false;
    int Charset = 0;  // 162 is Turkish; text is UTF-8 throughout
};

struct FormDesign {
    std::string Caption;
    BorderStyle Border = BorderStyle::Sizable;
    bool MaxButton = true;
    bool MinButton = true;
    WindowState State = WindowState::Normal;
    ScaleMode Scale = ScaleMode::Twips;
    bool AutoRedraw = false;
    bool KeyPreview = false;
    bool ShowInTaskbar = true;
    StartUpPosition StartUp = StartUpPosition::CenterScreen;
    float ClientWidth = 4800;   // design size of the inner area, twips
    float ClientHeight = 3600;  // twips
    Color BackColor = SystemColor(15);
    Color ForeColor = kColorWindowText;
    Font FormFont;
    const Picture* Icon = nullptr;
};

struct PictureBoxDesign {
    float Left = 0, Top = 0, Width = 0, Height = 0;  // container's scale units
    bool Visible = true;
    bool Border = true;  // the default single border
    ScaleMode Scale = ScaleMode::Twips;
    bool AutoRedraw = false;
    bool HidePointer = false;  // custom pointer style without a picture
    Color BackColor = kColorWindow;
    Color ForeColor = kColorWindowText;
    const Picture* Image = nullptr;  // drawn at the top-left corner, not scaled
    int TabIndex = 0;                // lowest gets the focus first
};

struct LabelDesign {
    std::string Caption;
    float Left = 0, Top = 0;  // container's scale units
    Font LabelFont;
    Color ForeColor = kColorWindowText;
    bool Transparent = true;
    bool AutoSize = true;
};

class Form;
class PictureBox;

// A label has no window of its own: its container draws it.
class Label {
public:
    Label(Form& form, PictureBox* container /* null: the form */, LabelDesign design);
    const std::string& Caption() const { return design_.Caption; }
    void SetCaption(std::string caption);
    const LabelDesign& Design() const { return design_; }
    PictureBox* Container() const { return container_; }

private:
    Form& form_;
    PictureBox* container_;
    LabelDesign design_;
};

class PictureBox {
public:
    PictureBox(Form& form, PictureBox* container /* null: the form */, PictureBoxDesign design);
    ~PictureBox();
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    HWND hWnd() const;  // 0 while the form is not loaded
    HDC hDC() const { return hWnd(); }

    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void SetLeft(float v);
    void SetTop(float v);
    void SetWidth(float v);
    void SetHeight(float v);
    void Move(float left, float top, float width, float height);
    float ScaleWidth() const;   // inner size in its own ScaleMode
    float ScaleHeight() const;

    bool Visible() const;
    void SetVisible(bool visible);
    void SetFocus();
    void Refresh();  // raises Paint now

    // Events. The slots are plain functions; the form wires them.
    std::function<void(int16_t& KeyCode, int16_t Shift)> OnKeyDown;
    std::function<void(int16_t Button, int16_t Shift, float X, float Y)> OnMouseMove;
    std::function<void()> OnPaint;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// A window timer. Interval under 10 ms runs at 10 ms; a tick is delivered only
// when no other message waits, and missed ticks are not made up.
class Timer {
public:
    Timer(Form& form, int intervalMs, bool enabled);
    ~Timer();
    int Interval() const;
    void SetInterval(int ms);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    std::function<void()> OnTimer;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

class Form {
public:
    explicit Form(FormDesign design);
    virtual ~Form();  // raises OnTerminate if the form was ever loaded
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    void Load();    // creates the windows (hidden), starts enabled timers, raises OnLoad; no-op if loaded
    void Show();    // Load if needed, then map and raise OnResize and OnActivate
    void Hide();
    void Unload();  // OnUnload(Cancel); unless cancelled the windows go and the form is no longer loaded
    bool Loaded() const;

    HWND hWnd() const;  // top-level window, 0 while not loaded
    const FormDesign& Design() const;

    // Outer size and place, twips.
    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void SetWidth(float twips);
    void SetHeight(float twips);
    void Move(float leftTwips, float topTwips, float widthTwips, float heightTwips);
    // Inner size in the form's ScaleMode.
    float ScaleWidth() const;
    float ScaleHeight() const;

    std::function<void()> OnLoad;
    std::function<void()> OnResize;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void(int16_t& Cancel)> OnUnload;
    std::function<void()> OnTerminate;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

namespace App {
// Must run first in main(): keeps the command line, opens the display lazily.
void Init(int argc, char** argv);
// The argument text: what follows the program's name, without the blanks
// between the name and the first argument (arguments joined by one blank).
const std::string& Command();
const std::string& Title();          // the application's title: "Velmora"
void SetTaskVisible(bool visible);   // in the system's task list or not
std::string Path();                  // folder of the running program, no trailing slash
std::string ExeName();               // file name of the running program without extension
// Runs the message loop until no form is loaded; returns then.
void RunApplication();
}  // namespace App

namespace Screen {
float Width();   // twips
float Height();  // twips
float TwipsPerPixelX();  // 1440 / dots per inch: 15 at 96 DPI
float TwipsPerPixelY();
}  // namespace Screen

// Message box: modal, with the text, the style's icon and an OK button; the
// title. Without a display the text goes to standard error. Returns IDOK.
int MsgBox(const std::string& text, UINT style, const std::string& title);

// Ends the process at once: no further statement, destructor or event handler runs.
// The status is 0 unless SetFailedEndStatus was called.
[[noreturn]] void End();
// Makes End() report failure (status 1): for a service of the layer that
// failed where the program does not look at its answer (the password
// provider with no display to show its dialog on), and for a program that
// ends because it cannot go on (the viewer without an OpenGL visual).
void SetFailedEndStatus();

// The toolkit's default handling of a Failure no handler trapped.
[[noreturn]] void DefaultFailureHandling(const Failure& failure);

}  // namespace platform
