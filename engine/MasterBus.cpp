#include "engine/MasterBus.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr float outputSmoothing = 0.002f;

bool allZero (const float* left, const float* right, int n)
{
    float loudest = 0.0f;

    for (int i = 0; i < n; ++i)
        loudest = std::max (loudest, std::max (std::abs (left[i]), std::abs (right[i])));

    return loudest == 0.0f; // a NaN compares unequal and is not silence
}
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
    delay.setTarget (samplesPerBeat * delayTimeBeats (params.delayTimeIndex), params.delayFeedback);
    glue.setAmount (params.glue);
    const float outputTarget = std::pow (10.0f, clampFinite (params.outputDb, -24.0f, 12.0f, 0.0f) / 20.0f);
    const bool limiterOn = params.limiter;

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
        for (int i = 0; i < n; ++i)
        {
            const float next = outputGain + (outputTarget - outputGain) * outputSmoothing;

            if (next == outputGain)
                break;

            outputGain = next;
        }

        limiter.skip (n);
        std::fill (io.left, io.left + n, 0.0f);
        std::fill (io.right, io.right + n, 0.0f);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        float reverbLeft = 0.0f, reverbRight = 0.0f;

        if (! reverbIdle)
            reverb.process (io.reverbLeft[i], io.reverbRight[i], reverbLeft, reverbRight);

        float echoLeft = 0.0f, echoRight = 0.0f;

        if (! delayIdle)
            delay.process (io.delayLeft[i], io.delayRight[i], echoLeft, echoRight);

        const float mixLeft = reverbLeft + io.left[i] + echoLeft;
        const float mixRight = reverbRight + io.right[i] + echoRight;

        const float glueGain = glue.process (mixLeft, mixRight);
        outputGain += (outputTarget - outputGain) * outputSmoothing;

        float outLeft = 0.0f, outRight = 0.0f;
        limiter.process (mixLeft * outputGain * glueGain, mixRight * outputGain * glueGain, limiterOn, outLeft,
                         outRight);

        io.left[i] = outLeft;
        io.right[i] = outRight;
        peakLeft = std::max (peakLeft, std::abs (outLeft));
        peakRight = std::max (peakRight, std::abs (outRight));
    }
}
} // namespace tvl
