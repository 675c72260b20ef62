#pragma once

#include <cmath>
#include <cstdint>

namespace tvl
{
constexpr int sincZeroCrossings = 8;
constexpr int sincResolution = 1024;                                   // table entries per zero crossing
constexpr int sincTableSize = sincZeroCrossings * sincResolution + 2; // one guard entry for interpolation
constexpr float minSincCutoff = 0.125f;                               // at most 64 taps a side
constexpr int maxSincTaps = 2 * 64;

/** Builds the windowed-sinc table the readers share. Idempotent; call it from
    the engine's constructor, never from the audio thread. Allocates nothing.
*/
void buildSincTable();

/** The table: sincTableSize entries, built by buildSincTable(). */
const float* sincTable() noexcept;

/** Reads one stereo sample at a fractional position of a buffer treated as
    circular. The reference form: every call recomputes everything. Any thread
    once the table is built; no allocation.
*/
void readSincInterpolated (const float* left, const float* right, int numSamples, double position,
                           float cutoff, float& outLeft, float& outRight);

namespace sincdetail
{
// Weight of a tap at distance u (already scaled by the cutoff), times the cutoff.
// Both readers go through this one expression so their results are identical.
inline float tapWeight (const float* table, float u, float c) noexcept
{
    if (! (u < (float) sincZeroCrossings))
        return 0.0f;

    const float p = u * (float) sincResolution;
    const int j = (int) p;
    const float t = p - (float) j;
    return (table[j] + (table[j + 1] - table[j]) * t) * c;
}

inline int64_t wrapIndex (int64_t i, int64_t n) noexcept
{
    const int64_t m = i % n;
    return m < 0 ? m + n : m;
}

// Beyond this the position has no fractional precision left; read silence.
constexpr double maxPosition = 4.0e15;
} // namespace sincdetail

/** readSincInterpolated for one voice: the cutoff and the buffer are fixed
    while it reads, so the tap count and the scale are computed once, the
    weights are reused while the fractional part stays the same, and the ring
    index is wrapped only when the taps reach past an end of the buffer. Gives
    exactly the results of readSincInterpolated. Audio thread; no allocation.
*/
class SincReader final
{
public:
    void setup (const float* newLeft, const float* newRight, int newNumSamples, float cutoff) noexcept
    {
        left = newLeft;
        right = newRight;
        numSamples = newNumSamples;
        plainWhenWhole = cutoff >= 1.0f;
        c = std::fmin (std::fmax (cutoff, minSincCutoff), 1.0f);
        halfTaps = (int) std::ceil ((float) sincZeroCrossings / c);
        cachedFrac = -1.0f;
        table = sincTable();
    }

    void read (double position, float& outLeft, float& outRight) noexcept
    {
        outLeft = 0.0f;
        outRight = 0.0f;

        if (numSamples <= 0 || ! (std::abs (position) < sincdetail::maxPosition))
            return;

        const double whole = std::floor (position);
        const int64_t ip = (int64_t) whole;
        const double frac = position - whole;
        const int64_t n = numSamples;

        if (frac == 0.0 && plainWhenWhole)
        {
            const int64_t index = (ip >= 0 && ip < n) ? ip : sincdetail::wrapIndex (ip, n);
            outLeft = left[index];
            outRight = right[index];
            return;
        }

        const float f = (float) frac;
        const int taps = 2 * halfTaps;

        if (f != cachedFrac)
        {
            for (int j = 0; j < taps; ++j)
            {
                const float i = (float) (j + 1 - halfTaps);
                weights[j] = sincdetail::tapWeight (table, std::abs ((i - f) * c), c);
            }

            cachedFrac = f;
        }

        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        const int64_t first = ip + 1 - halfTaps;

        if (first >= 0 && first + taps <= n)
        {
            const float* l = left + first;
            const float* r = right + first;

            for (int j = 0; j < taps; ++j)
            {
                sumLeft += l[j] * weights[j];
                sumRight += r[j] * weights[j];
            }
        }
        else
        {
            int64_t index = sincdetail::wrapIndex (first, n);

            for (int j = 0; j < taps; ++j)
            {
                sumLeft += left[index] * weights[j];
                sumRight += right[index] * weights[j];

                if (++index == n)
                    index = 0;
            }
        }

        outLeft = sumLeft;
        outRight = sumRight;
    }

    int tapCount() const noexcept { return 2 * halfTaps; }

private:
    const float* left = nullptr;
    const float* right = nullptr;
    const float* table = nullptr;
    int numSamples = 0;
    bool plainWhenWhole = true;
    float c = 1.0f;
    int halfTaps = sincZeroCrossings;
    float cachedFrac = -1.0f;
    float weights[maxSincTaps];
};
} // namespace tvl
