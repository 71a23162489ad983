/*
 * Reads the pointer on each call and returns one of its coordinates.
 */
#include "viewer/FareOgren.h"

namespace FareÖğren {

platform::POINT CursorQueryPoint = {0, 0};
std::optional<int32_t> CursorQueryResult;

int32_t CursorX() {
    // These are separate reads, so x and y may come from different pointer positions.
    CursorQueryResult = platform::GetCursorPos(&CursorQueryPoint);
    return CursorQueryPoint.x;
}

int32_t CursorY() {
    CursorQueryResult = platform::GetCursorPos(&CursorQueryPoint);
    return CursorQueryPoint.y;
}

}  // namespace FareÖğren
