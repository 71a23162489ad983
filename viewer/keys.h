// Keyboard commands of the viewer. The part of each command that only
// changes view values is kept apart from Form1 so that the table and its
// bounds can be checked without a display; key_isle (keys.cpp) runs it and
// then does what the command asks for next.
#pragma once

#include <cstdint>

#include "platform/numbers.h"
#include "viewer/view_limits.h"

namespace keys {

// Windows virtual-key codes, as KeyDown delivers them.
inline constexpr int16_t vbKeyEscape = 27;
inline constexpr int16_t vbKeyPageUp = 33;
inline constexpr int16_t vbKeyPageDown = 34;
inline constexpr int16_t vbKeyEnd = 35;
inline constexpr int16_t vbKeyHome = 36;
inline constexpr int16_t vbKeyLeft = 37;
inline constexpr int16_t vbKeyUp = 38;
inline constexpr int16_t vbKeyRight = 39;
inline constexpr int16_t vbKeyDown = 40;
inline constexpr int16_t vbKeyF1 = 112;
inline constexpr int16_t vbKeyF2 = 113;
inline constexpr int16_t vbKeyF3 = 114;
inline constexpr int16_t vbKeyF4 = 115;
inline constexpr int16_t vbKeyF5 = 116;
inline constexpr int16_t vbKeyF6 = 117;
inline constexpr int16_t vbKeyF7 = 118;
inline constexpr int16_t vbKeyF8 = 119;
inline constexpr int16_t vbKeyF9 = 120;
inline constexpr int16_t vbKeyF10 = 121;

using viewlimits::kLargestScale;
using viewlimits::kNarrowest;
using viewlimits::kSmallestScale;
using viewlimits::kWidest;

inline constexpr int32_t kFieldOfViewStep = 3;  // degrees per PageUp / PageDown
inline constexpr double kScaleUp = 1.1;
inline constexpr double kScaleDown = 0.9;

// The help box, pixels: four rows taller than the 650 x 286 picture it holds.
inline constexpr float kHelpWidth = 650;
inline constexpr float kHelpHeight = 290;

// What key_isle does after a key's view change.
enum class Then {
    Nothing,         // no command for this key
    ShowHelp,        // F1: place and show the help picture
    HideHelp,        // F9
    EscapeKey,       // the teardown if the help picture shows, else as F1
    Teardown,        // F10
    FullRedraw,      // F2, PageUp, PageDown
    RedrawFromList,  // Home, End and the arrows
    Lighting,        // F3 to F8: the preset, then otoc and Pohled
};

// Scale and turn: the product or sum in double precision, stored in single
// precision; the scale is set back to its limit only when the stored value
// lies strictly beyond it.
inline float ScaledUp(float scale) {
    float stored = platform::CSng(scale * kScaleUp);
    return stored > kLargestScale ? kLargestScale : stored;
}
inline float ScaledDown(float scale) {
    float stored = platform::CSng(scale * kScaleDown);
    return stored < kSmallestScale ? kSmallestScale : stored;
}
inline float Turned(float angle, double degrees) {
    return platform::CSng(static_cast<double>(angle) + degrees);
}

// The view change of the key's command, if it has one, and what follows it.
// View is anything with FieldOfView, ZoomScale, RotX and RotY (Form1, or a
// plain struct in a test). Up tilts the view up, Right turns it right.
template <class View>
Then ChangeView(int16_t KeyCode, View& view) {
    switch (KeyCode) {
    case vbKeyF1: return Then::ShowHelp;
    case vbKeyEscape: return Then::EscapeKey;
    case vbKeyF9: return Then::HideHelp;
    case vbKeyF10: return Then::Teardown;
    case vbKeyF2:
        view.FieldOfView = kWidest;
        view.ZoomScale = kSmallestScale;
        return Then::FullRedraw;
    case vbKeyPageDown:
        view.FieldOfView = view.FieldOfView + kFieldOfViewStep;
        if (view.FieldOfView > kWidest) view.FieldOfView = kWidest;
        return Then::FullRedraw;
    case vbKeyPageUp:
        view.FieldOfView = view.FieldOfView - kFieldOfViewStep;
        if (view.FieldOfView < kNarrowest) view.FieldOfView = kNarrowest;
        return Then::FullRedraw;
    case vbKeyHome: view.ZoomScale = ScaledUp(view.ZoomScale); return Then::RedrawFromList;
    case vbKeyEnd: view.ZoomScale = ScaledDown(view.ZoomScale); return Then::RedrawFromList;
    case vbKeyUp: view.RotX = Turned(view.RotX, -1); return Then::RedrawFromList;
    case vbKeyDown: view.RotX = Turned(view.RotX, +1); return Then::RedrawFromList;
    case vbKeyLeft: view.RotY = Turned(view.RotY, -1); return Then::RedrawFromList;
    case vbKeyRight: view.RotY = Turned(view.RotY, +1); return Then::RedrawFromList;
    case vbKeyF3:
    case vbKeyF4:
    case vbKeyF5:
    case vbKeyF6:
    case vbKeyF7:
    case vbKeyF8: return Then::Lighting;
    default: return Then::Nothing;
    }
}

// Where the help box goes on a form of the given inner size (pixels): centred,
// 325 pixels left of and 145 above the form's centre, in single precision.
// Nothing keeps it on the form: on a form narrower than 650 pixels Left is
// negative.
struct Place {
    float Left, Top;
};
inline Place HelpBoxPlace(float ScaleWidth, float ScaleHeight) {
    return {platform::CSng(ScaleWidth / 2.0 - kHelpWidth / 2),
            platform::CSng(ScaleHeight / 2.0 - kHelpHeight / 2)};
}

// The lighting preset of F3 (off) or F4 to F8 (on: green, red, blue, bright
// white, a soft blue with colour material and blending): switches lighting,
// GL_LIGHT0 and GL_LIGHT1 and gives GL_LIGHT0 its ambient, diffuse and
// specular colours in the current rendering context; F8 sets its further
// material, blending and line state. Draws nothing.
void Lighting(int16_t KeyCode);

}  // namespace keys
