// Mouse look: the pointer turns the view by one eighth of a degree per pixel
// and is put back in the middle of the form whenever it comes into the edge
// margin. Kept apart from Form1 so the arithmetic can be checked without a
// display.
#pragma once

#include <cstdint>

#include "platform/numbers.h"

namespace mouselook {

// Pixels of pointer travel per degree of turn.
inline constexpr double kPixelsPerDegree = 8;
// A position is in the margin when it is below kMargin, or above the form's
// extent minus kMargin (so the right and bottom margins are four pixels wide).
inline constexpr double kMargin = 5;

// The angle after the pointer went from `last` to `now` (pixels): stepped in
// double precision, stored in single precision.
inline float Turned(float angle, float last, int32_t now) {
    return platform::CSng(angle - (last - static_cast<double>(now)) / kPixelsPerDegree);
}

// position, extent: pixels of the form (ScaleWidth or ScaleHeight).
inline bool InMargin(int32_t position, float extent) {
    return position < kMargin || position > extent - kMargin;
}

// The middle of an extent, rounded half to even: 400 for 801, 402 for 803.
inline int32_t Centre(float extent) { return platform::CLng(extent / 2.0); }

// Steps 1 to 5 of a mouse-look step: turn by the travel since the last step,
// re-centre the pointer (setCursorPos(x, y), screen pixels) and X, Y when
// either coordinate is in its margin, and remember X, Y for the next step.
// View is anything with RotX, RotY, LastMouseX, LastMouseY (degrees, pixels).
// The vertical test sees the centre if the horizontal one re-centred, so on a
// form ten or more pixels high the pointer is moved at most once.
template <class View, class SetCursorPosFn>
void Step(View& view, int32_t& X, int32_t& Y, float ScaleWidth, float ScaleHeight,
          SetCursorPosFn&& setCursorPos) {
    view.RotY = Turned(view.RotY, view.LastMouseX, X);
    view.RotX = Turned(view.RotX, view.LastMouseY, Y);
    auto recentre = [&] {
        setCursorPos(Centre(ScaleWidth), Centre(ScaleHeight));
        X = Centre(ScaleWidth);
        Y = Centre(ScaleHeight);
    };
    if (InMargin(X, ScaleWidth)) recentre();
    if (InMargin(Y, ScaleHeight)) recentre();
    view.LastMouseX = platform::CSng(X);
    view.LastMouseY = platform::CSng(Y);
}

}  // namespace mouselook
