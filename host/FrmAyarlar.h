// FrmAyarlar: the information dialog of "/C". One picture, the chart of the
// viewer's keys, on a white fixed-size window; no code of its own. Closing it
// (close box, window menu, Alt+F4) unloads it, and with no form left the
// process ends.
#pragma once

#include "platform/forms.h"

class FrmAyarlar : public platform::Form {
public:
    FrmAyarlar();

    platform::PictureBox Picture1;  // the information picture, not scaled, clipped by the box
};

// The program's one information dialog, created on first use (not loaded).
FrmAyarlar& TheFrmAyarlar();
