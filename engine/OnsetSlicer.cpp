#include "engine/OnsetSlicer.h"

#include "engine/DspMath.h"
#include "engine/Sizes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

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

bool isPositive (float x)
{
    return x >= 0.0f;
}

// Plain product: the library's operator* also handles infinities, through a slow call.
std::complex<float> multiply (std::complex<float> a, std::complex<float> b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}
} // namespace

namespace
{
// The radix-2 transform with its bit-reversal swaps and per-stage twiddles computed
// once. The twiddles come from the same running product the direct form uses, so
// every butterfly sees the same factors and the result is the same to the bit.
struct FftPlan
{
    size_t size = 0;
    std::vector<std::pair<size_t, size_t>> swaps;
    std::vector<std::complex<float>> twiddles; // stage after stage: 1, 2, 4 ... size/2 factors

    explicit FftPlan (size_t n) : size (n)
    {
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j |= bit;

            if (i < j)
                swaps.emplace_back (i, j);
        }

        for (size_t len = 2; len <= n; len <<= 1)
        {
            const double angle = -2.0 * pi / (double) len;
            const std::complex<float> step ((float) std::cos (angle), (float) std::sin (angle));
            std::complex<float> w (1.0f, 0.0f);

            for (size_t k = 0; k < len / 2; ++k)
            {
                twiddles.push_back (w);
                w = multiply (w, step);
            }
        }
    }

    void run (std::complex<float>* data) const
    {
        for (const auto& [i, j] : swaps)
            std::swap (data[i], data[j]);

        const std::complex<float>* w = twiddles.data();

        for (size_t len = 2; len <= size; len <<= 1)
        {
            const size_t half = len / 2;

            for (size_t base = 0; base < size; base += len)
            {
                std::complex<float>* lo = data + base;
                std::complex<float>* hi = lo + half;

                for (size_t k = 0; k < half; ++k)
                {
                    const std::complex<float> a = lo[k];
                    const std::complex<float> b = multiply (hi[k], w[k]);
                    lo[k] = a + b;
                    hi[k] = a - b;
                }
            }

            w += half;
        }
    }
};
} // namespace

void fft (std::vector<std::complex<float>>& data)
{
    const size_t n = data.size();
    if (n < 2)
        return;

    FftPlan (n).run (data.data());
}

std::vector<int> detectOnsets (const float* left, const float* right, int numSamples, double sampleRate,
                               float sensitivity, double minGapSeconds, const std::function<bool()>& shouldStop)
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

    auto sum = [left, right] (int i) -> float { return right != nullptr ? left[i] + right[i] : 2.0f * left[i]; };

    // Onset curve: weighted rise of log magnitudes, frames centred on multiples of the hop.
    const int lastFrame = (n - 1) / hopSize;
    std::vector<float> flux ((size_t) lastFrame + 1, 0.0f);
    std::vector<float> window (frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * (float) pi * (float) i / (float) frameSize);

    std::vector<std::complex<float>> spectrum (frameSize);
    std::vector<float> previous (numBins + 1, 0.0f);
    std::vector<float> levels (2 * (numBins + 1), 0.0f);
    const FftPlan plan (frameSize);

    // The frames are real: two of them go through one complex transform, one as the
    // real part and the next as the imaginary part, and are separated afterwards.
    for (int j = 0; j <= lastFrame; j += 2)
    {
        // A long file takes a second or more; a loader being shut down must not wait for it.
        if (j % 256 == 0 && shouldStop != nullptr && shouldStop())
            return { 0 };

        const int first = j * hopSize - frameSize / 2;
        const bool pair = j + 1 <= lastFrame;

        for (int i = 0; i < frameSize; ++i)
            spectrum[(size_t) i] = { mono (first + i) * window[(size_t) i],
                                     pair ? mono (first + hopSize + i) * window[(size_t) i] : 0.0f };

        plan.run (spectrum.data());

        for (int b = 1; b <= numBins; ++b)
        {
            const std::complex<float> z = spectrum[(size_t) b];
            const std::complex<float> mirror = spectrum[(size_t) (frameSize - b) % frameSize];
            const double sumRe = (double) z.real() + (double) mirror.real();
            const double diffIm = (double) z.imag() - (double) mirror.imag();
            const double sumIm = (double) z.imag() + (double) mirror.imag();
            const double diffRe = (double) z.real() - (double) mirror.real();
            levels[(size_t) b] = std::log1p (100.0f * (float) (0.5 * std::sqrt (sumRe * sumRe + diffIm * diffIm)));
            levels[(size_t) (numBins + 1 + b)] =
                std::log1p (100.0f * (float) (0.5 * std::sqrt (sumIm * sumIm + diffRe * diffRe)));
        }

        for (int frame = j; frame <= std::min (j + 1, lastFrame); ++frame)
        {
            const float* level = levels.data() + (frame == j ? 0 : numBins + 1);
            float frameFlux = 0.0f;

            for (int b = 1; b <= numBins; ++b)
            {
                const float rise = level[b] - previous[(size_t) b];
                previous[(size_t) b] = level[b];

                // Higher bins weigh more: hits show up there, sustained notes do not.
                if (rise > 0.0f)
                    frameFlux += (1.0f + 2.0f * (float) b / (float) numBins) * rise;
            }

            flux[(size_t) frame] = frameFlux;
        }
    }

    const float peak = std::max (0.0f, *std::max_element (flux.begin(), flux.end()));
    if (peak <= 0.0f)
        return result;

    for (float& f : flux)
        f /= peak;

    const int gapFrames = std::max (1, truncToInt (sampleRate * minGapSeconds / hopSize));
    const int gapSamples = truncToInt (sampleRate * minGapSeconds);
    const int minStart = truncToInt (sampleRate * 0.02); // the first 20 ms belong to slice 0
    const int backoff = truncToInt (sampleRate * 0.001); // at most 1 ms back to a zero crossing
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
