/*
 * Stores the pointer position that ReadCursorPos fills, and moves the pointer when asked.
 */
#include "viewer/Fare.h"

namespace Fare {

platform::POINT CursorPoint = {0, 0};

void ReadCursorPos() { platform::GetCursorPos(&CursorPoint); }

void MoveCursor(int32_t& x, int32_t& y) { platform::SetCursorPos(x, y); }

}  // namespace Fare
