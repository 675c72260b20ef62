#pragma once

#include "engine/BlockParams.h"
#include "engine/GlueCompressor.h"
#include "engine/Limiter.h"
#include "engine/Reverb.h"
#include "engine/TempoDelay.h"

namespace tvl
{
/** The buffers of one chunk on the master bus: the dry mix (overwritten with the
    final output) and the reverb and delay send buses. */
struct MasterBusBuffers
{
    float* left;
    float* right;
    const float* reverbLeft;
    const float* reverbRight;
    const float* delayLeft;
    const float* delayRight;
};

/** The master bus: reverb and tempo delay returned at unity into the mix, the glue
    compressor, the output gain and the look-ahead limiter. prepare() allocates and runs
    outside the audio callback; process() runs on the audio thread without allocating. */
struct MasterBus
{
    Reverb reverb;
    TempoDelay delay;
    GlueCompressor glue;
    Limiter limiter;
    float outputGain = 1.0f; // smoothed; keeps its value across prepare

    /** Off only to compare against the unskipped path: the reverb and delay then run
        on silence after their tails have decayed, and so does the rest of the bus. */
    bool skipWhenSilent = true;

    /** Latency of the bus in samples at a rate (the limiter's look-ahead), which the
        processor reports to the host. Any thread. */
    static int lookAheadSamples (double sampleRate) { return Limiter::lookAheadSamples (sampleRate); }

    void prepare (double sampleRate);

    /** Turns n samples (n <= 256) of the mix and sends into the final output in place
        and returns the largest absolute output sample of each side. samplesPerBeat comes
        from the clamped tempo; a value that is not positive keeps the previous delay time. */
    void process (const MasterBusBuffers& io, int n, const GlobalParams& params, double samplesPerBeat, float& peakLeft,
                  float& peakRight);
};
} // namespace tvl
