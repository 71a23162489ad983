// Timer1: the viewer's heartbeat. Every tick takes the keyboard focus back
// for Picture1, counts the idle tick, watches the active window and runs the
// automatic tour (tour.h).
#include "viewer/tour.h"

#include "platform/forms.h"
#include "viewer/Form1.h"
#include "viewer/GLdeklarace.h"

// No error trap: a failure ends the tick and goes to the toolkit's default
// handling. The watch ends the program without the teardown, so the pointer
// stays hidden and Picture1 keeps the wheel hook until the process is gone.
void Form1::Timer1_Timer() {
    Picture1.SetFocus();
    IdleTicks = static_cast<int16_t>(IdleTicks + 1);  // never above kWrapAt

    if (tour::ActiveWindowChanged(GLdeklarace::FirstActiveWindow, platform::GetActiveWindow()))
        platform::End();

    tour::RunPhases(IdleTicks, *this, [this](tour::Redraw redraw) {
        if (redraw == tour::Redraw::Full)
            FullRedraw();
        else
            RedrawFromList();
    });

    if (IdleTicks >= tour::kWrapAt) IdleTicks = tour::kWrapTo;
}
