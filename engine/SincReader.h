#pragma once

#include "engine/DspMath.h"
#include "engine/Sizes.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TVL_SINC_SSE2 1
#else
#define TVL_SINC_SSE2 0
#endif

namespace tvl
{
constexpr int sincResolution = 1024;                                  // table entries per zero crossing
constexpr int sincTableSize = sincZeroCrossings * sincResolution + 2; // one guard entry for interpolation
constexpr float minSincCutoff = 0.125f;                               // at most 64 taps a side

/** Builds the windowed-sinc tables the readers share, one per kernel length that
    decimatingZeroCrossings gives. Idempotent; call it from the engine's constructor,
    never from the audio thread. Allocates nothing.
*/
void buildSincTable();

/** The table of the kernel with this many zero crossings a side (8, 6 or 4; any
    other count gives the one of 8): zeroCrossings x sincResolution + 2 entries,
    built by buildSincTable().
*/
const float* sincTable (int zeroCrossings = sincZeroCrossings) noexcept;

/** table[j + 1] - table[j] for each entry (0 for the last), as float, so a
    reader that takes the step from here gets the same value as one that
    subtracts.
*/
const float* sincTableSteps (int zeroCrossings = sincZeroCrossings) noexcept;

/** Zero crossings a side of the kernel that reads a voice faster than rate 1 (its
    cutoff below 1) at this host rate. That read must pass what lies under 20 kHz and
    stop what would fold back under it, which lies above the host rate minus 20 kHz:
    the higher the host rate, the wider the transition band, and a shorter kernel
    (fewer taps) gives it. 8 up to 88 kHz, 6 up to 176 kHz, 4 above (flat within
    0.1 dB to a quarter of the host rate, 80 dB down from 0.86 of it). Any thread.
*/
inline int decimatingZeroCrossings (double hostRate) noexcept
{
    return hostRate < 88000.0 ? sincZeroCrossings : (hostRate < 176000.0 ? 6 : 4);
}

/** Reads one stereo sample at a fractional position of a buffer treated as
    circular, with a kernel of zeroCrossings a side. The reference form: every
    call recomputes everything. The taps are summed in four interleaved partial
    sums (tap j into sum j mod 4, then (s0 + s1) + (s2 + s3)), the order a
    four-lane reader can match exactly. Any thread once the table is built; no
    allocation.
*/
void readSincInterpolated (const float* left, const float* right, int numSamples, double position, float cutoff,
                           float& outLeft, float& outRight, int zeroCrossings = sincZeroCrossings);

namespace sincdetail
{
// Weight of a tap at distance u (already scaled by the cutoff), times the cutoff.
// Both readers go through this one expression so their results are identical.
inline float tapWeight (const float* table, float u, float c, int zeroCrossings) noexcept
{
    if (! (u < (float) zeroCrossings))
        return 0.0f;

    const float p = u * (float) sincResolution;
    const int j = (int) p;
    const float t = p - (float) j;
    return (table[j] + (table[j + 1] - table[j]) * t) * c;
}

inline int64_t wrapIndex (int64_t i, int64_t n) noexcept
{
    return positiveModulo (i, n);
}

// Beyond this the position has no fractional precision left; read silence.
constexpr double maxPosition = 4.0e15;

// Splits a read position into its whole sample and fraction; false when there is nothing to read.
inline bool splitPosition (int numSamples, double position, int64_t& whole, double& frac) noexcept
{
    if (numSamples <= 0 || ! (std::abs (position) < maxPosition))
        return false;

    const double w = std::floor (position);
    whole = (int64_t) w;
    frac = position - w;
    return true;
}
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
    void setup (const float* newLeft, const float* newRight, int newNumSamples, float cutoff,
                int newZeroCrossings = sincZeroCrossings) noexcept
    {
        left = newLeft;
        right = newRight;
        numSamples = newNumSamples;
        plainWhenWhole = cutoff >= 1.0f;
        c = std::fmin (std::fmax (cutoff, minSincCutoff), 1.0f);
        table = sincTable (newZeroCrossings);
        steps = sincTableSteps (newZeroCrossings);
        zeroCrossings = table == sincTable() ? sincZeroCrossings : newZeroCrossings;
        halfTaps = (int) std::ceil ((float) zeroCrossings / c);
        cachedFrac = -1.0f;
    }

    void read (double position, float& outLeft, float& outRight) noexcept
    {
        outLeft = 0.0f;
        outRight = 0.0f;

        int64_t ip = 0;
        double frac = 0.0;

        if (! sincdetail::splitPosition (numSamples, position, ip, frac))
            return;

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
            computeWeights (f);
            cachedFrac = f;
        }

        float sumLeft[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        float sumRight[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        const int64_t first = ip + 1 - halfTaps;

        if (first >= 0 && first + taps <= n)
        {
            const float* l = left + first;
            const float* r = right + first;
            int j = 0;
#if TVL_SINC_SSE2
            __m128 accLeft = _mm_setzero_ps();
            __m128 accRight = _mm_setzero_ps();

            for (; j + 4 <= taps; j += 4)
            {
                const __m128 w = _mm_load_ps (weights + j);
                accLeft = _mm_add_ps (accLeft, _mm_mul_ps (_mm_loadu_ps (l + j), w));
                accRight = _mm_add_ps (accRight, _mm_mul_ps (_mm_loadu_ps (r + j), w));
            }

            _mm_storeu_ps (sumLeft, accLeft);
            _mm_storeu_ps (sumRight, accRight);
#endif
            for (; j < taps; ++j)
            {
                sumLeft[j & 3] += l[j] * weights[j];
                sumRight[j & 3] += r[j] * weights[j];
            }
        }
        else
        {
            int64_t index = sincdetail::wrapIndex (first, n);

            for (int j = 0; j < taps; ++j)
            {
                sumLeft[j & 3] += left[index] * weights[j];
                sumRight[j & 3] += right[index] * weights[j];

                if (++index == n)
                    index = 0;
            }
        }

        outLeft = (sumLeft[0] + sumLeft[1]) + (sumLeft[2] + sumLeft[3]);
        outRight = (sumRight[0] + sumRight[1]) + (sumRight[2] + sumRight[3]);
    }

    int tapCount() const noexcept
    {
        return 2 * halfTaps;
    }

private:
    // The weights of all taps for one fractional position: the same float
    // operations as the reference, four taps at a time where SSE2 exists.
    void computeWeights (float f) noexcept
    {
        const int taps = 2 * halfTaps;
        const float firstTap = (float) (1 - halfTaps);
        const float limit = (float) zeroCrossings;
        int j = 0;
#if TVL_SINC_SSE2
        const __m128 vc = _mm_set1_ps (c);
        const __m128 vf = _mm_set1_ps (f);
        const __m128 vLimit = _mm_set1_ps (limit);
        const __m128 vResolution = _mm_set1_ps ((float) sincResolution);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 vi = _mm_add_ps (_mm_set1_ps (firstTap), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        const __m128 four = _mm_set1_ps (4.0f);

        for (; j + 4 <= taps; j += 4, vi = _mm_add_ps (vi, four))
        {
            const __m128 u = _mm_and_ps (_mm_mul_ps (_mm_sub_ps (vi, vf), vc), absMask);
            const __m128 inside = _mm_cmplt_ps (u, vLimit);
            // Outside the kernel the lookup reads the last entry and the result is masked to 0.
            const __m128 p = _mm_mul_ps (_mm_min_ps (u, vLimit), vResolution);
            const __m128i entry = _mm_cvttps_epi32 (p);
            const __m128 t = _mm_sub_ps (p, _mm_cvtepi32_ps (entry));

            alignas (16) int32_t e[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (e), entry);
            const __m128 base = _mm_set_ps (table[e[3]], table[e[2]], table[e[1]], table[e[0]]);
            const __m128 step = _mm_set_ps (steps[e[3]], steps[e[2]], steps[e[1]], steps[e[0]]);
            const __m128 w = _mm_mul_ps (_mm_add_ps (base, _mm_mul_ps (step, t)), vc);
            _mm_store_ps (weights + j, _mm_and_ps (w, inside));
        }
#endif
        for (; j < taps; ++j)
        {
            const float i = firstTap + (float) j;
            const float u = std::abs ((i - f) * c);

            if (! (u < limit))
            {
                weights[j] = 0.0f;
                continue;
            }

            const float p = u * (float) sincResolution;
            const int entry = (int) p;
            const float t = p - (float) entry;
            weights[j] = (table[entry] + steps[entry] * t) * c;
        }
    }

    const float* left = nullptr;
    const float* right = nullptr;
    const float* table = nullptr;
    const float* steps = nullptr;
    int numSamples = 0;
    int zeroCrossings = sincZeroCrossings;
    bool plainWhenWhole = true;
    float c = 1.0f;
    int halfTaps = sincZeroCrossings;
    float cachedFrac = -1.0f;
    alignas (16) float weights[maxSincTaps];
};
} // namespace tvl
