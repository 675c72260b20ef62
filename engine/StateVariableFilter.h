#pragma once

namespace tvl
{
/** The normalising term 1 / ((g + k) g + 1) of the state-variable filter below; it
    changes only with the coefficients, so callers may keep it beside them. */
inline float svfNormaliser (float g, float k) noexcept
{
    return 1.0f / ((g + k) * g + 1.0f);
}

/** One sample through a topology-preserving state-variable filter: g is
    tan (pi cutoff / rate), k the damping, h svfNormaliser (g, k), s1 and s2 its
    memories. High-pass when highPass, else low-pass. Audio thread. */
inline float svf (float in, float g, float k, float h, bool highPass, float& s1, float& s2) noexcept
{
    const float band = (in - s2) * h * g + s1 * h;
    const float low = band * g + s2;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return highPass ? in - k * band - low : low;
}
} // namespace tvl
