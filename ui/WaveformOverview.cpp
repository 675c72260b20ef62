/*
 * Reduces audio to one minimum and maximum per pixel column and turns those columns into a closed
 * path. computeOverview reads the samples; overviewOutline works from its result alone and takes
 * its gain from overviewPeak over the whole overview, so strips traced separately share one scale.
 */
#include "ui/WaveformOverview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int64_t samplesReadPerColumn = 256; // keeps a long loop as cheap as a short one
}

WaveformOverview computeOverview (const tvl::Audio& audio, int columns)
{
    WaveformOverview overview ((size_t) std::max (columns, 1));

    // Never read past either channel, whatever the sample count claims.
    const int64_t n =
        std::min ({ (int64_t) audio.numSamples, (int64_t) audio.left.size(), (int64_t) audio.right.size() });

    if (n <= 0 || columns <= 0)
        return overview;

    for (int i = 0; i < columns; ++i)
    {
        const int64_t start = (int64_t) i * n / columns;
        // With more columns than samples a range can be empty: for n = 4 and 8 columns, column 0
        // would span 0 to 0, and start + 1 makes it read sample 0.
        const int64_t end = std::max ((int64_t) (i + 1) * n / columns, start + 1);
        const int64_t stride = std::max ((end - start) / samplesReadPerColumn, (int64_t) 1);

        float lo = 0.0f, hi = 0.0f;

        for (int64_t s = start; s < end && s < n; s += stride)
        {
            const float v = (audio.left[(size_t) s] + audio.right[(size_t) s]) * 0.5f;
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }

        overview[(size_t) i] = { lo, hi };
    }

    return overview;
}

float overviewPeak (const WaveformOverview& overview)
{
    // The floor keeps overviewOutline from dividing by zero on silence.
    float peak = 0.001f;

    for (const auto& column : overview)
        peak = std::max ({ peak, std::abs (column.minimum), std::abs (column.maximum) });

    return peak;
}

juce::Path overviewOutline (const WaveformOverview& overview, float x, float mid, float amplitude, float visibleLeft,
                            float visibleRight)
{
    const float gain = amplitude / overviewPeak (overview);
    const auto count = (float) overview.size();
    // Clamped while still a float, because converting a negative float to size_t is undefined.
    const auto first = (size_t) juce::jlimit (0.0f, count, std::floor (visibleLeft - x) - 2.0f);
    const auto end = (size_t) juce::jlimit (0.0f, count, std::ceil (visibleRight - x) + 2.0f);

    juce::Path path;

    if (first >= end)
        return path;

    path.preallocateSpace ((int) (end - first) * 6 + 8);
    path.startNewSubPath (x + (float) first, mid);

    for (size_t i = first; i < end; ++i)
        path.lineTo (x + (float) i, mid - overview[i].maximum * gain);

    // The test runs before the decrement, so the unsigned index also stops correctly when first is
    // 0.
    for (size_t i = end; i-- > first;)
        path.lineTo (x + (float) i, mid - overview[i].minimum * gain);

    path.closeSubPath();
    return path;
}
