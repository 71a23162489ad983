// FrmÖnizleme: the preview form of "/P <window>". It is loaded hidden and
// never shown; what is seen is its picture box Picture1, a black card with the
// program's title, lent to the preview window (another program's window, known
// only by its handle).
//
// Road of a preview: Load hooks Picture1 (PreviewWndProc), sizes it to the
// preview window's client area and makes it that window's child. A WM_CLOSE
// to the card takes it back into the hidden form. Timer1 looks every 400 ms
// and unloads the form once the card was taken back or the preview window is
// gone; Unload puts Picture1's procedure back, and with no form left the
// process ends. The hidden form bears the program's caption, so a "/S" start
// finds it and stays away while a preview runs.
#pragma once

#include <array>
#include <cstdint>

#include "platform/forms.h"

class FrmÖnizleme : public platform::Form {
public:
    FrmÖnizleme();

    platform::Timer Timer1;        // 400 ms: watches the preview window
    platform::PictureBox Picture1;  // the card; its labels move with it
    // Label1[2] lies on the form itself with no text and is never seen; the
    // other five lie on the card, at fixed places in twips.
    std::array<platform::Label, 6> Label1;

    void Form_Load();
    void Form_Unload(int16_t& Cancel);
    void Timer1_Timer();
};

// The program's one preview form, created on first use (not loaded).
FrmÖnizleme& TheFrmÖnizleme();
