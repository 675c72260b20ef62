#include "engine/MasterBus.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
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
    delay.setTarget (samplesPerBeat * delayTimeBeats (params.delayTimeIndex), params.delayFeedback);
    glue.setAmount (params.glue);
    const float outputTarget = std::pow (10.0f, clampFinite (params.outputDb, -24.0f, 12.0f, 0.0f) / 20.0f);
    const bool limiterOn = params.limiter;

    peakLeft = 0.0f;
    peakRight = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float reverbLeft = 0.0f, reverbRight = 0.0f;
        reverb.process (io.reverbLeft[i], io.reverbRight[i], reverbLeft, reverbRight);

        float echoLeft = 0.0f, echoRight = 0.0f;
        delay.process (io.delayLeft[i], io.delayRight[i], echoLeft, echoRight);

        const float mixLeft = reverbLeft + io.left[i] + echoLeft;
        const float mixRight = reverbRight + io.right[i] + echoRight;

        const float glueGain = glue.process (mixLeft, mixRight);
        outputGain += (outputTarget - outputGain) * outputSmoothing;

        float outLeft = 0.0f, outRight = 0.0f;
        limiter.process (mixLeft * outputGain * glueGain, mixRight * outputGain * glueGain, limiterOn,
                         outLeft, outRight);

        io.left[i] = outLeft;
        io.right[i] = outRight;
        peakLeft = std::max (peakLeft, std::abs (outLeft));
        peakRight = std::max (peakRight, std::abs (outRight));
    }
}
} // namespace tvl
