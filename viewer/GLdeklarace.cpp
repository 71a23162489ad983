/*
 * Defines the shared first-active-window handle, 0 until Timer1 sets it.
 */
#include "viewer/GLdeklarace.h"

namespace GLdeklarace {

platform::HWND FirstActiveWindow = 0;

}  // namespace GLdeklarace
