// The ranges the viewer holds its view values to. Every writer of the field
// of view (wheel, tour, keys) and of the sphere scale (keys) bounds them here.
#pragma once

#include <cstdint>

namespace viewlimits {

// Field of view, whole degrees.
inline constexpr int32_t kWidest = 120;
inline constexpr int32_t kNarrowest = 60;

// Sphere scale: the single-precision values of 9.99999 and 0.00321, i.e.
// exactly 9.9999904632568359375 and 0.00320999999530613422393798828125.
inline constexpr float kLargestScale = 9.99999f;
inline constexpr float kSmallestScale = 0.00321f;

}  // namespace viewlimits
