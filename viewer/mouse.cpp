// Mouse look: every mouse-move event of a picture box of Form1 runs one step.
#include "viewer/mouse.h"

#include "platform/failure.h"
#include "viewer/Fare.h"
#include "viewer/Form1.h"

// The six picture boxes share this body. The event's own button, shift and
// position are not used: the step works on the pointer position read from the
// screen at the end of the step before (Fare::CursorPoint), so a movement
// turns the view one event late.
void Form1::PictureBox_MouseMove(int16_t, int16_t, float, float) {
    platform::ResumeNext([&] { opengl_hareket(Fare::CursorPoint.x, Fare::CursorPoint.y); });
    platform::ResumeNext([&] { IdleTicks = 0; });
}

// X, Y: pixels, the fields of Fare::CursorPoint; a re-centring writes the
// centre into them, which serves the rest of this step only, since the step
// ends by reading the pointer again. No error trap: a failure ends the step.
void Form1::opengl_hareket(int32_t& X, int32_t& Y) {
    mouselook::Step(*this, X, Y, ScaleWidth(), ScaleHeight(),
                    [](int32_t x, int32_t y) { platform::SetCursorPos(x, y); });
    RedrawFromList();
    Fare::ReadCursorPos();
}
