// The automatic tour: what each tick of Timer1 does to the view once nobody
// has touched the keyboard or the mouse for a while. Kept apart from Form1 so
// that the phase table and its arithmetic can be checked without a display.
//
// Time is counted in ticks of Timer1 handled since the last key press or
// mouse move (Form1::IdleTicks), not in milliseconds.
#pragma once

#include <cstdint>

#include "platform/numbers.h"
#include "platform/win.h"
#include "viewer/view_limits.h"

namespace tour {

enum class Redraw {
    Full,      // otoc, Pohled, Paint: the field of view changed
    FromList,  // RedrawFromList: only the turn changed
};

enum class ViewValue { FieldOfView, RotX, RotY };

// While the idle count lies within [FirstTick, LastTick] (both ends count, so
// a tick on the boundary of two phases runs both, the earlier first), every
// tick adds Step to one view value and draws a frame.
struct Phase {
    int16_t FirstTick;
    int16_t LastTick;
    ViewValue Changes;
    double Step;  // whole degrees of field of view (rounded), or degrees of turn
    Redraw Then;
};

// Zoom out and back in, then pan and tilt. Per pass the view turns right by
// about 300.6 degrees and tilts down by 49.9 degrees.
inline constexpr Phase kPhases[] = {
    {250, 275, ViewValue::FieldOfView, +0.6, Redraw::Full},
    {275, 300, ViewValue::FieldOfView, -0.6, Redraw::Full},
    {300, 600, ViewValue::RotY, -0.2, Redraw::FromList},
    {600, 900, ViewValue::RotX, -0.2, Redraw::FromList},
    {900, 1200, ViewValue::RotY, +0.1, Redraw::FromList},
    {1200, 1500, ViewValue::RotY, +0.1, Redraw::FromList},
    {1500, 1800, ViewValue::RotX, -0.2, Redraw::FromList},
    {1800, 2100, ViewValue::RotX, -0.1, Redraw::FromList},
    {2100, 2400, ViewValue::RotY, +0.2, Redraw::FromList},
    {2400, 2900, ViewValue::RotX, +0.4, Redraw::FromList},
    {2900, 3500, ViewValue::RotY, +0.4, Redraw::FromList},
};

// The count goes back to kWrapTo (not to 0) once it reaches kWrapAt, so later
// passes repeat the turning phases only; the zoom comes back after an input.
inline constexpr int16_t kWrapAt = 3500;
inline constexpr int16_t kWrapTo = 300;

// One run of a phase's change. The field of view moves by its step rounded
// half to even to a whole degree (so by exactly one degree), bounded only on
// the side it moves to; an angle is stepped in double precision and stored
// back in single precision, never brought back into one turn.
inline void Apply(const Phase& phase, int32_t& FieldOfView, float& RotX, float& RotY) {
    switch (phase.Changes) {
    case ViewValue::FieldOfView:
        FieldOfView = platform::CLng(FieldOfView + phase.Step);
        if (phase.Step > 0 && FieldOfView > viewlimits::kWidest) FieldOfView = viewlimits::kWidest;
        if (phase.Step < 0 && FieldOfView < viewlimits::kNarrowest) FieldOfView = viewlimits::kNarrowest;
        break;
    case ViewValue::RotX: RotX = platform::CSng(static_cast<double>(RotX) + phase.Step); break;
    case ViewValue::RotY: RotY = platform::CSng(static_cast<double>(RotY) + phase.Step); break;
    }
}

// Every phase that the idle count falls in, in table order: its change, then
// redraw(its Redraw). View is anything with FieldOfView, RotX and RotY members
// (Form1, or a plain struct in a test); redraw sees each change before the
// next one is made.
template <class View, class RedrawFn>
void RunPhases(int16_t IdleTicks, View& view, RedrawFn&& redraw) {
    for (const Phase& phase : kPhases) {
        if (IdleTicks >= phase.FirstTick && IdleTicks <= phase.LastTick) {
            Apply(phase, view.FieldOfView, view.RotX, view.RotY);
            redraw(phase.Then);
        }
    }
}

// The active-window watch. `answer` is what GetActiveWindow said this tick.
// Until a non-zero answer arms it (FirstActiveWindow takes that window), it
// compares nothing. Armed, it tells whether the answer differs, which ends
// the program: 0 when another program's window took over, another handle
// when another window of ours did.
inline bool ActiveWindowChanged(platform::HWND& FirstActiveWindow, platform::HWND answer) {
    if (FirstActiveWindow == 0) {
        FirstActiveWindow = answer;
        return false;
    }
    return answer != FirstActiveWindow;
}

// How long the viewer waits, from its first tick, for a tick that finds it
// holding the keyboard: long enough for a window manager on a busy machine
// to hand it over after the map, short enough that nobody is left for long
// before a full screen that keys cannot reach.
inline constexpr int64_t kKeyboardWaitMs = 5000;

// The watch as each tick runs it (`answer` is this tick's GetActiveWindow,
// msSinceFirstTick the milliseconds since the first tick): true when the
// program is to end. Besides the change the watch looks for, a watch still
// unarmed once the wait is over ends it too. The keyboard then lies with
// another program, which kept it from the start or took it back before any
// tick saw the viewer active; F10 cannot reach the viewer and the watch would
// never arm, so the full screen could be ended by nothing.
inline bool WatchEnds(platform::HWND& FirstActiveWindow, platform::HWND answer, int64_t msSinceFirstTick) {
    if (ActiveWindowChanged(FirstActiveWindow, answer)) return true;
    return FirstActiveWindow == 0 && msSinceFirstTick >= kKeyboardWaitMs;
}

}  // namespace tour
