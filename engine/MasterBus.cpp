/*
 * Runs one chunk of audio through the master bus: reverb and delay returns are added to the dry
 * mix, the glue compressor derives a gain per sample, that gain and the smoothed output gain are
 * applied, and the limiter writes the result over the dry buffers. Effects whose tails have
 * decayed are skipped while their sends are silent, and a wholly silent bus returns early. The
 * output gain and the effects' states carry over between calls, so chunks must arrive in order.
 */
#include "engine/MasterBus.h"

#include "engine/DspMath.h"
#include "engine/Sizes.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
// Share of the remaining distance covered per sample: after 500 samples about 37 % of a gain
// change is left (0.998^500).
constexpr float outputSmoothing = 0.002f;
} // namespace

void MasterBus::prepare (double sampleRate)
{
    reverb.prepare (sampleRate);
    delay.prepare (sampleRate);
    glue.prepare (sampleRate);
    limiter.prepare (sampleRate);
}

void MasterBus::process (const MasterBusBuffers& io, int n, const GlobalParams& params, double samplesPerBeat,
                         float& peakLeft, float& peakRight)
{
    reverb.setSize (params.reverbSize, params.reverbDamping);
    // At 24000 samples per beat, a delay time of 0.75 beats gives 18000 samples.
    delay.setTarget (samplesPerBeat * delayTimeBeats (params.delayTimeIndex), params.delayFeedback);
    glue.setAmount (params.glue);
    // Decibels to linear gain: -24 gives about 0.063, 0 gives 1 and 12 gives about 3.98.
    const float outputTarget = std::pow (10.0f, clampFinite (params.outputDb, -24.0f, 12.0f, 0.0f) / 20.0f);
    const bool limiterOn = params.limiter;

    // Cleared before the silent early return, which therefore reports zero peaks.
    peakLeft = 0.0f;
    peakRight = 0.0f;

    // A decayed reverb or delay fed silence returns silence: skipped.
    const bool reverbIdle = skipWhenSilent && reverb.isSilent() && allZero (io.reverbLeft, io.reverbRight, n);
    const bool delayIdle = skipWhenSilent && delay.isSilent() && allZero (io.delayLeft, io.delayRight, n);

    if (reverbIdle)
        reverb.skip (n);

    if (delayIdle)
        delay.skip (n);

    // Nothing sounding anywhere: only the smoothed gains and the counters move.
    if (reverbIdle && delayIdle && limiter.isSettledInSilence() && allZero (io.left, io.right, n)
        && glue.skipSilent (n))
    {
        glideSteps (outputGain, outputTarget, outputSmoothing, n);
        limiter.skip (n);
        std::fill (io.left, io.left + n, 0.0f);
        std::fill (io.right, io.right + n, 0.0f);
        return;
    }

    // Stage by stage over the chunk, in pieces the scratch arrays hold.
    float mixLeft[maxChunk], mixRight[maxChunk], echoLeft[maxChunk], echoRight[maxChunk], glueGain[maxChunk];

    for (int done = 0; done < n; done += maxChunk)
    {
        const int m = std::min (n - done, maxChunk);
        float* left = io.left + done;
        float* right = io.right + done;

        if (reverbIdle)
        {
            // The scratch arrays start uninitialised and are summed below regardless, so an idle
            // effect must supply zeros.
            std::fill (mixLeft, mixLeft + m, 0.0f);
            std::fill (mixRight, mixRight + m, 0.0f);
        }
        else
        {
            reverb.process (io.reverbLeft + done, io.reverbRight + done, mixLeft, mixRight, m);
        }

        if (delayIdle)
        {
            std::fill (echoLeft, echoLeft + m, 0.0f);
            std::fill (echoRight, echoRight + m, 0.0f);
        }
        else
        {
            for (int i = 0; i < m; ++i)
                delay.process (io.delayLeft[done + i], io.delayRight[done + i], echoLeft[i], echoRight[i]);
        }

        for (int i = 0; i < m; ++i)
        {
            // The dry samples are read here, before the limiter overwrites the same memory.
            mixLeft[i] = mixLeft[i] + left[i] + echoLeft[i];
            mixRight[i] = mixRight[i] + right[i] + echoRight[i];
        }

        glue.process (mixLeft, mixRight, glueGain, m);

        // A settled output gain stays put on every later step: one multiply per side.
        const bool settled = outputGain + (outputTarget - outputGain) * outputSmoothing == outputGain;

        for (int i = 0; i < m; ++i)
        {
            if (! settled)
                outputGain += (outputTarget - outputGain) * outputSmoothing;

            mixLeft[i] = mixLeft[i] * outputGain * glueGain[i];
            mixRight[i] = mixRight[i] * outputGain * glueGain[i];
        }

        limiter.process (mixLeft, mixRight, limiterOn, left, right, m);

        for (int i = 0; i < m; ++i)
        {
            // Measured after the limiter, with the maximum carried across pieces.
            peakLeft = std::max (peakLeft, std::abs (left[i]));
            peakRight = std::max (peakRight, std::abs (right[i]));
        }
    }
}
} // namespace tvl
