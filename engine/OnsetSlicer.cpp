#include "engine/OnsetSlicer.h"

#include "engine/DspMath.h"
#include "engine/Sizes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace tvl
{
namespace
{

constexpr int frameSize = 1024;
constexpr int hopSize = 256;
constexpr int numBins = frameSize / 2;
constexpr int minInputSamples = 2 * frameSize;
constexpr int meanRadiusFrames = 12;
constexpr int refineRadius = 3 * hopSize; // samples searched either side of a peak frame
constexpr int blockSize = 32;             // block-peak resolution of the attack search

// Truncates like a cast, but saturates so that absurd rates or gaps cannot overflow.
int truncToInt (double x)
{
    constexpr double lo = (double) std::numeric_limits<int>::min();
    constexpr double hi = (double) std::numeric_limits<int>::max();
    return (int) std::clamp (x, lo, hi);
}

bool isPositive (float x) { return x >= 0.0f; }

// Plain product: the library's operator* also handles infinities, through a slow call.
std::complex<float> multiply (std::complex<float> a, std::complex<float> b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}
} // namespace

void fft (std::vector<std::complex<float>>& data)
{
    const size_t n = data.size();
    if (n < 2)
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;

        if (i < j)
            std::swap (data[i], data[j]);
    }

    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * pi / (double) len;
        const std::complex<float> step ((float) std::cos (angle), (float) std::sin (angle));
        const size_t half = len / 2;

        for (size_t base = 0; base < n; base += len)
        {
            std::complex<float> w (1.0f, 0.0f);
            for (size_t k = 0; k < half; ++k)
            {
                const std::complex<float> a = data[base + k];
                const std::complex<float> b = multiply (data[base + k + half], w);
                data[base + k] = a + b;
                data[base + k + half] = a - b;
                w = multiply (w, step);
            }
        }
    }
}

std::vector<int> detectOnsets (const float* left, const float* right, int numSamples,
                               double sampleRate, float sensitivity, double minGapSeconds,
                               const std::function<bool()>& shouldStop)
{
    std::vector<int> result { 0 };
    const int n = numSamples;

    if (n < minInputSamples || left == nullptr || ! std::isfinite (sampleRate) || sampleRate <= 0.0
        || ! std::isfinite (minGapSeconds))
        return result;

    auto mono = [left, right, n] (int i) -> float
    {
        if (i < 0 || i >= n)
            return 0.0f;
        return right != nullptr ? (left[i] + right[i]) * 0.5f : left[i];
    };

    auto sum = [left, right] (int i) -> float
    {
        return right != nullptr ? left[i] + right[i] : 2.0f * left[i];
    };

    // Onset curve: weighted rise of log magnitudes, frames centred on multiples of the hop.
    const int lastFrame = (n - 1) / hopSize;
    std::vector<float> flux ((size_t) lastFrame + 1, 0.0f);
    std::vector<float> window (frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * (float) pi * (float) i / (float) frameSize);

    std::vector<std::complex<float>> spectrum (frameSize);
    std::vector<float> previous (numBins + 1, 0.0f);

    for (int j = 0; j <= lastFrame; ++j)
    {
        // A long file takes a second or more; a loader being shut down must not wait for it.
        if (j % 256 == 0 && shouldStop != nullptr && shouldStop())
            return { 0 };

        const int first = j * hopSize - frameSize / 2;
        for (int i = 0; i < frameSize; ++i)
            spectrum[(size_t) i] = { mono (first + i) * window[(size_t) i], 0.0f };

        fft (spectrum);

        float frameFlux = 0.0f;
        for (int b = 1; b <= numBins; ++b)
        {
            const float level = std::log1p (100.0f * std::abs (spectrum[(size_t) b]));
            const float rise = level - previous[(size_t) b];
            previous[(size_t) b] = level;

            // Higher bins weigh more: hits show up there, sustained notes do not.
            if (rise > 0.0f)
                frameFlux += (1.0f + 2.0f * (float) b / (float) numBins) * rise;
        }
        flux[(size_t) j] = frameFlux;
    }

    const float peak = std::max (0.0f, *std::max_element (flux.begin(), flux.end()));
    if (peak <= 0.0f)
        return result;

    for (float& f : flux)
        f /= peak;

    const int gapFrames = std::max (1, truncToInt (sampleRate * minGapSeconds / hopSize));
    const int gapSamples = truncToInt (sampleRate * minGapSeconds);
    const int minStart = truncToInt (sampleRate * 0.02);  // the first 20 ms belong to slice 0
    const int backoff = truncToInt (sampleRate * 0.001);  // at most 1 ms back to a zero crossing
    const float offset = (1.0f - std::clamp (sensitivity, 0.0f, 1.0f)) * 0.3f + 0.04f;
    int lastPeak = -100000;

    std::vector<float> blockPeaks;

    for (int o = 1; o < lastFrame; ++o)
    {
        if (o % 256 == 0 && shouldStop != nullptr && shouldStop())
            return { 0 };

        const float f = flux[(size_t) o];
        if (! (f >= flux[(size_t) o - 1] && f > flux[(size_t) o + 1]))
            continue;

        const int from = std::max (0, o - meanRadiusFrames);
        const int to = std::min (lastFrame, o + meanRadiusFrames);
        float total = 0.0f;
        for (int k = from; k <= to; ++k)
            total += flux[(size_t) k];
        const float mean = total / (float) (to - from + 1);

        if (! (f >= mean * 0.8f * (1.2f - sensitivity) + offset && o - lastPeak >= gapFrames))
            continue;

        // The flux peak is only hop-accurate; find the attack in the samples around it.
        const int t = o * hopSize;
        const int start = std::max (0, t - refineRadius);
        const int blocks = (std::min (t + refineRadius, n) - start) / blockSize;
        if (blocks <= 2)
            continue;

        blockPeaks.assign ((size_t) blocks, 0.0f);
        float top = 0.0f;
        for (int k = 0; k < blocks; ++k)
        {
            float e = 0.0f;
            for (int i = start + k * blockSize; i < start + (k + 1) * blockSize; ++i)
                e = std::max (e, std::abs (sum (i)));
            blockPeaks[(size_t) k] = e;
            top = std::max (top, e);
        }

        // The block that jumps most above the two before it is where the hit starts.
        int best = 0;
        float bestRatio = -1.0f;
        for (int k = 0; k < blocks; ++k)
        {
            const float e = blockPeaks[(size_t) k];
            if (e < 0.2f * top)
                continue;

            const float before1 = k >= 1 ? blockPeaks[(size_t) k - 1] : 0.0f;
            const float before2 = k >= 2 ? blockPeaks[(size_t) k - 2] : 0.0f;
            const float ratio = e / (0.01f * top + std::max (before2, before1) + 0.000000001f);
            if (ratio > bestRatio)
            {
                bestRatio = ratio;
                best = k;
            }
        }

        int pos = start + blockSize * best;
        const float attackLevel = 0.25f * blockPeaks[(size_t) best];
        for (int i = std::max (start, pos - blockSize); i < pos + blockSize && i < n; ++i)
        {
            if (std::abs (sum (i)) > attackLevel)
            {
                pos = i;
                break;
            }
        }

        // Starting on a zero crossing keeps the slice from clicking in.
        for (int step = 0; step < backoff && pos > 0 && isPositive (left[pos - 1]) == isPositive (left[pos]); ++step)
            --pos;

        if (pos >= minStart)
        {
            // Refinement can move a position before the previous one; the gap test drops it.
            if (pos - result.back() < gapSamples)
                continue;

            result.push_back (pos);
            if ((int) result.size() >= maxSlices)
                break;
        }

        lastPeak = o;
    }

    return result;
}
} // namespace tvl
