// Declarations shared by the viewer's modules.
#pragma once

#include "platform/win.h"

namespace GLdeklarace {

// The window that was active at the first tick of Timer1 that saw one of ours
// active; 0 until then. Once set it never changes: the tour timer ends the
// program as soon as any other window (or none of ours) is active.
extern platform::HWND FirstActiveWindow;

}  // namespace GLdeklarace
