/*
 * Each call shifts the pointer's display count one step through ShowCursor: false hides, true
 * shows.
 */
#include "viewer/FareGosterGizle.h"

#include "platform/numbers.h"
#include "platform/win.h"

namespace FareGösterGizle {

void HideCursor() { platform::ShowCursor(platform::kFalse); }

void RevealCursor() { platform::ShowCursor(platform::kTrue); }

}  // namespace FareGösterGizle
