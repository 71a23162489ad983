// Timer1: the viewer's heartbeat. Every tick takes the keyboard focus back
// for Picture1, counts the idle tick, watches the active window (and ends a
// viewer that never got the keyboard) and runs the automatic tour (tour.h).
#include "viewer/tour.h"

#include <chrono>
#include <optional>

#include "platform/forms.h"
#include "viewer/Form1.h"
#include "viewer/GLdeklarace.h"

namespace {

// Milliseconds since the first tick, which comes once the form is shown.
int64_t MsSinceFirstTick() {
    using Clock = std::chrono::steady_clock;
    static std::optional<Clock::time_point> firstTick;
    Clock::time_point now = Clock::now();
    if (!firstTick) firstTick = now;
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - *firstTick).count();
}

}  // namespace

// No error trap: a failure ends the tick and goes to the toolkit's default
// handling. The watch ends the program without the teardown, so the pointer
// stays hidden and Picture1 keeps the wheel hook until the process is gone.
void Form1::Timer1_Timer() {
    Picture1.SetFocus();
    IdleTicks = static_cast<int16_t>(IdleTicks + 1);  // never above kWrapAt

    if (tour::WatchEnds(GLdeklarace::FirstActiveWindow, platform::GetActiveWindow(), MsSinceFirstTick()))
        platform::End();

    tour::RunPhases(IdleTicks, *this, [this](tour::Redraw redraw) {
        if (redraw == tour::Redraw::Full)
            FullRedraw();
        else
            RedrawFromList();
    });

    if (IdleTicks >= tour::kWrapAt) IdleTicks = tour::kWrapTo;
}
