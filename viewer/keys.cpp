// key_isle: the keyboard commands of the viewer.
#include "viewer/keys.h"

#include "viewer/Form1.h"

namespace {

// Left, Top, Width, Height, then Visible: the box is placed before it shows.
void ShowHelpPicture(Form1& form) {
    keys::Place place = keys::HelpBoxPlace(form.ScaleWidth(), form.ScaleHeight());
    form.Picture2.SetLeft(place.Left);
    form.Picture2.SetTop(place.Top);
    form.Picture2.SetWidth(keys::kHelpWidth);
    form.Picture2.SetHeight(keys::kHelpHeight);
    form.Picture2.SetVisible(true);
}

}  // namespace

// Every key, one with no command too, restarts the tour's idle count first.
// No error trap: a failure goes to the toolkit's default handling.
void Form1::key_isle(int16_t& KeyCode) {
    IdleTicks = 0;
    switch (keys::ChangeView(KeyCode, *this)) {
    case keys::Then::Nothing: break;
    case keys::Then::ShowHelp: ShowHelpPicture(*this); break;
    case keys::Then::HideHelp: Picture2.SetVisible(false); break;
    case keys::Then::EscapeKey:
        if (Picture2.Visible()) Teardown();
        ShowHelpPicture(*this);
        break;
    case keys::Then::Teardown: Teardown();  // does not return
    case keys::Then::FullRedraw: FullRedraw(); break;
    case keys::Then::RedrawFromList: RedrawFromList(); break;
    case keys::Then::Lighting:
        // otoc draws the one frame with the new lighting; Pohled then sets the
        // projection again, unchanged.
        keys::Lighting(KeyCode);
        otoc();
        Pohled();
        break;
    }
}

// The six picture boxes share this body; the shift state plays no part, so
// Shift+Home scales exactly as Home does.
void Form1::PictureBox_KeyDown(int16_t& KeyCode, int16_t) { key_isle(KeyCode); }
