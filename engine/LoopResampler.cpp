/*
 * Resamples a looping stereo cycle through one SincReader set up for the whole cycle, working in
 * blocks so that a stop request can end it between them.
 */
#include "engine/LoopResampler.h"

#include "engine/SincReader.h"

#include <algorithm>

namespace tvl
{
namespace
{
constexpr int samplesBetweenStopChecks = 1 << 14;
}

bool resampleLoop (const float* inL, const float* inR, int n, float* outL, float* outR, int outCount,
                   const std::function<bool()>& shouldStop)
{
    if (n <= 0 || outCount <= 0 || inL == nullptr || inR == nullptr || outL == nullptr || outR == nullptr)
        return false;

    buildSincTable();
    // Above 1 when the cycle shrinks, and the cutoff then falls to match: 48000 samples to 44100
    // gives step 1.088 and cutoff 0.919. When it grows, the cutoff stays 1.
    const double step = (double) n / (double) outCount; // input samples per output sample
    SincReader reader;
    reader.setup (inL, inR, n, step > 1.0 ? (float) (1.0 / step) : 1.0f);

    for (int from = 0; from < outCount; from += samplesBetweenStopChecks)
    {
        if (shouldStop && shouldStop())
            return false;

        const int to = std::min (outCount, from + samplesBetweenStopChecks);

        // Each position from its index, so that no error accumulates along the cycle.
        for (int j = from; j < to; ++j)
            reader.read ((double) j * (double) n / (double) outCount, outL[j], outR[j]);
    }

    return true;
}
} // namespace tvl
