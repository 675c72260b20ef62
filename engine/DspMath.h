#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

/** a modulo b in 0..b-1; b must be positive. Any thread. */
inline int64_t positiveModulo (int64_t a, int64_t b) noexcept
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

/** Zero for a NaN or infinity, else the value itself. */
inline float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}

/** n steps of the one-pole value += (target - value) x coefficient, stopping early once a
    step leaves the value as it is: what a skipped stretch of silence does to a smoothed
    value, exactly as the per-sample form would. Any thread. */
template <typename T>
void glideSteps (T& value, T target, T coefficient, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const T next = value + (target - value) * coefficient;

        if (next == value)
            return; // settled: every further step leaves it as it is

        value = next;
    }
}

/** True when every sample of both channels is zero (either sign); a NaN is not.
    Compares bits, so the scan vectorises. Any thread. */
inline bool allZero (const float* left, const float* right, int n) noexcept
{
    uint32_t bits = 0;

    for (int i = 0; i < n; ++i)
    {
        uint32_t l, r;
        std::memcpy (&l, left + i, sizeof (l));
        std::memcpy (&r, right + i, sizeof (r));
        bits |= l | r;
    }

    return (bits & 0x7fffffffu) == 0; // all but the sign bits
}

/** Linear read of a circular buffer at a fractional position (any value above
    minus one buffer length). Audio thread, no allocation. */
inline float readWrapped (const std::vector<float>& buffer, double position)
{
    const int length = (int) buffer.size();

    while (position < 0.0)
        position += length;

    int i0 = (int) position;
    const float frac = (float) (position - i0);

    if (i0 >= length)
        i0 -= length;

    const int i1 = i0 + 1 == length ? 0 : i0 + 1;
    const float a = buffer[(size_t) i0];
    return a + (buffer[(size_t) i1] - a) * frac;
}
} // namespace tvl
