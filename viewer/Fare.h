// The pointer as the mouse look sees it, in screen pixels. The viewer covers
// the screen from (0, 0) without a border, so a screen position is also a
// position on Form1.
#pragma once

#include <cstdint>

#include "platform/win.h"

namespace Fare {

// Where the pointer was when the last mouse-look step ended (or the centre
// the step put it at, until the step reads it again). (0, 0) at start.
extern platform::POINT CursorPoint;

// Reads the pointer into CursorPoint. A failed read leaves the old value.
void ReadCursorPos();

// Puts the pointer at (x, y), screen pixels. Nothing calls it: the mouse look
// moves the pointer itself.
void MoveCursor(int32_t& x, int32_t& y);

}  // namespace Fare
