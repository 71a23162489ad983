// Inside the layer only: the password provider's small modal dialog, drawn
// with Xlib and Xft. It shows bullets for what is typed, keeps the typed
// bytes in fixed buffers of its own, in a page locked into memory and left
// out of core dumps, and wipes them when they are cleared and when the
// dialog goes. Return is OK, Escape is Cancel, Tab moves between the fields.
// Keys and clicks that another client made up (XSendEvent) are not taken.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

namespace platform::password_ui {

// Text typed into one masked field, UTF-8, at most kCapacity bytes.
class SecretField {
public:
    static constexpr size_t kCapacity = 256;
    SecretField() = default;
    ~SecretField() { Clear(); }
    SecretField(const SecretField&) = delete;
    SecretField& operator=(const SecretField&) = delete;

    void Append(char32_t codePoint);  // ignored when it would not fit
    void Backspace();                 // removes the last character
    void Clear();                     // wipes the bytes
    std::string_view Text() const { return {bytes_.data(), length_}; }
    size_t Characters() const;        // what the bullets count

private:
    std::array<char, kCapacity> bytes_{};
    size_t length_ = 0;
};

// The three fields of a dialog, in a page of their own that is locked into
// memory where RLIMIT_MEMLOCK allows (never written to swap) and left out of
// core dumps; wiped and given back when they go.
class SecretFields {
public:
    SecretFields();
    ~SecretFields();
    SecretFields(const SecretFields&) = delete;
    SecretFields& operator=(const SecretFields&) = delete;
    SecretField& operator[](size_t index) { return (*fields_)[index]; }
    const SecretField& operator[](size_t index) const { return (*fields_)[index]; }

private:
    using Fields = std::array<SecretField, 3>;
    void* page_ = nullptr;
    size_t size_ = 0;
    bool locked_ = false;
    Fields* fields_ = nullptr;
};

// While it lives the process cannot be dumped, nor attached to by other
// processes of the same account (PR_SET_DUMPABLE 0); it puts back what was
// there before when it goes.
class Undumpable {
public:
    Undumpable();
    ~Undumpable();
    Undumpable(const Undumpable&) = delete;
    Undumpable& operator=(const Undumpable&) = delete;

private:
    int before_;
};

enum class DialogKind {
    ChangeWithOld,  // old password, new password, confirmation
    ChangeFirst,    // new password, confirmation (no password is set yet)
    Verify,         // the password
};

class PasswordDialog {
public:
    // The owner is the window the dialog stays above: its top-level window
    // when it names one that exists and is shown, else the dialog has none.
    // Needs an open display (x11::HaveDisplay()).
    PasswordDialog(HWND owner, DialogKind kind);
    ~PasswordDialog();
    PasswordDialog(const PasswordDialog&) = delete;
    PasswordDialog& operator=(const PasswordDialog&) = delete;

    // Shows the dialog (first call) and handles its input until OK (true) or
    // Cancel, Escape, the window's close box or the window destroyed by
    // another client (false; the dialog is then gone for good). Events of the
    // process's other windows are handed to the event loop's dispatch
    // meanwhile, except their keyboard and mouse input: the dialog is modal.
    bool Run();

    // The fields in the order they are shown.
    size_t FieldCount() const { return fieldCount_; }
    std::string_view Field(size_t index) const { return fields_[index].Text(); }

    // After a refused OK: wipes the fields from `firstToClear` on, puts the
    // typing focus there and shows the message under the fields (wrapped;
    // the window grows to hold it).
    void Retry(std::string_view message, size_t firstToClear);

    ::Window Window() const { return window_; }

private:
    struct Box {
        int x, y, width, height;
        bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    };
    enum class Outcome { Open, Ok, Cancel };

    using Clock = std::chrono::steady_clock;

    void CreateWindow(HWND owner);
    void Layout();
    void SetNormalHints();
    void Handle(XEvent& event);
    void Gone();
    void WantKeyboard(bool want);
    void GrabKeyboard();
    void SetKeyboardNotHeld(bool notHeld);
    void Key(XKeyEvent& event);
    void Draw();
    void DrawText(const char* utf8, int x, int baseline, const XftColor& color);
    void DrawFrame(const Box& box, int thickness, const XftColor& color);
    void Fill(const Box& box, const XftColor& color);

    DialogKind kind_;
    size_t fieldCount_ = 0;
    SecretFields fields_;
    std::array<const char*, 3> labels_{};
    std::array<Box, 3> fieldBoxes_{};
    Box okBox_{}, cancelBox_{};
    size_t focus_ = 0;
    std::string message_;
    std::vector<std::string> lines_;  // of the messages, as drawn
    int x_ = 0, y_ = 0;  // where it was placed, on the root
    int width_ = 0, height_ = 0;
    int pressed_ = -1;  // 0 OK, 1 Cancel while the mouse button is held on it
    Outcome outcome_ = Outcome::Open;
    // The keyboard grab: wanted while the dialog has the focus and is mapped.
    bool wantKeyboard_ = false, keyboardHeld_ = false;
    bool keyboardNotHeld_ = false;  // said in the dialog
    // The first grab's quiet moment is over: the keyboard was held once, the
    // dialog was hidden, or the moment passed.
    bool quietOver_ = false;
    Clock::time_point firstGrab_{}, nextGrab_{};

    ::Display* display_ = nullptr;
    ::Window window_ = 0;
    Atom deleteWindow_ = 0;
    XftDraw* draw_ = nullptr;
    XftFont* font_ = nullptr;
    XftColor face_{}, text_{}, field_{}, frame_{}, focusFrame_{}, error_{};
    bool colorsMade_ = false;
};

}  // namespace platform::password_ui
