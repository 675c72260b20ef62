#pragma once

#include <cmath>

namespace tvl
{
// MSVC has no M_PI, so the engine keeps its own.
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

/** Clamps value to lo..hi; a NaN or infinity becomes fallback. Any thread, no allocation.
    std::clamp lets NaN through, which would latch in smoothed or fed-back state. */
inline float clampFinite (float value, float lo, float hi, float fallback)
{
    if (! std::isfinite (value))
        return fallback;

    return value < lo ? lo : (value > hi ? hi : value);
}

/** Zero for a NaN or infinity, else the value itself. */
inline float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace tvl
