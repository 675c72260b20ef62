/*
 * Compares patterns by their packed steps, and builds a loop's starting pattern by rounding each
 * slice start to its nearest sixteenth and keeping the rounding error as a nudge.
 */
#include "Pattern.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
bool Pattern::operator== (const Pattern& other) const
{
    if (length != other.length)
        return false;

    // Steps past length count too, so two patterns that differ only there are unequal.
    for (int i = 0; i < maxSteps; ++i)
        if (steps[(size_t) i].pack() != other.steps[(size_t) i].pack())
            return false;

    return true;
}

Pattern patternFromSlices (const std::vector<int>& sliceStarts, int totalSamples, double lengthBeats, int patternLength)
{
    Pattern pattern;
    pattern.length = patternLength;

    if (sliceStarts.empty() || totalSamples < 1 || ! std::isfinite (lengthBeats) || lengthBeats <= 0.0)
        return pattern;

    // Four beats over 96000 samples give 6000 per sixteenth; a slice at 13500 has pos 2.25 and
    // lands on step 2 with nudge 32.
    const double samplesPerSixteenth = (double) totalSamples / (lengthBeats * 4.0);
    const int count = std::min ((int) sliceStarts.size(), maxSlices);

    for (int i = 0; i < count; ++i)
    {
        const double pos = (double) sliceStarts[(size_t) i] / samplesPerSixteenth;
        const double nearest = std::floor (pos + 0.5);

        // Compare as a double: a huge position must not wrap when converted.
        if (! (nearest >= 0.0 && nearest < (double) patternLength && nearest < (double) maxSteps))
            continue;

        const int step = (int) nearest;
        auto& s = pattern.steps[(size_t) step];

        if (s.on)
            continue; // the first slice to land on a step keeps it

        s.on = true;
        s.slice = i;
        s.velocity = 100;
        // A slice exactly halfway rounds up, giving -64, which the clamp raises to -63.
        s.nudge = std::clamp ((int) std::lround ((pos - nearest) * 128.0), -63, 63);
    }

    return pattern;
}
} // namespace tvl
