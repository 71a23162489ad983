// Hiding and showing the pointer, one step of the display count at a time.
// Nothing in the running program calls these: Form1 hides the pointer in Load
// and shows it again in its teardown itself.
#pragma once

namespace FareGösterGizle {

void HideCursor();    // the display count one lower
void RevealCursor();  // the display count one higher

}  // namespace FareGösterGizle
