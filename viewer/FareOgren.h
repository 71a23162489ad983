// Asking where the pointer is, one coordinate at a time. Nothing in the
// running program calls these; the mouse look reads the pointer through Fare.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/win.h"

namespace FareÖğren {

extern platform::POINT CursorQueryPoint;            // screen pixels, (0, 0) at start
extern std::optional<int32_t> CursorQueryResult;    // GetCursorPos's last answer; empty at start

// Reads the pointer and returns its x (CursorY: its y), screen pixels.
int32_t CursorX();
int32_t CursorY();

}  // namespace FareÖğren
