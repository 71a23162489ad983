// Module EkranKoruYordam: the start procedure Main and the screen-saver host's
// module variables and routines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/numbers.h"
#include "platform/win.h"

namespace EkranKoruYordam {

// Main's hand-over to the preview form, and results nobody reads.
extern int32_t ApiResult;
extern int32_t PreviewParent;    // window handle after "/P" (or "/A")
extern int16_t TwipsPerPixelX;   // whole twips per screen pixel, across
extern int16_t TwipsPerPixelY;   // and down

// The start procedure: reads the command line and starts one of the modes.
void Main();

}  // namespace EkranKoruYordam
