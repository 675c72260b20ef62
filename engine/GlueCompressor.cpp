/*
 * Computes one gain per sample for both channels of the mix: the louder channel drives a peak
 * envelope, a knee curve in dB turns that into a target, and glueGain glides towards the target.
 * prepare() derives the envelope coefficients and setAmount() the curve, so both must run before
 * process(). skipSilent() advances the same state for silent input without the per-sample curve.
 */
#include "engine/GlueCompressor.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
// Corner frequencies of one-pole smoothers, not times: the time constants are 1 / (2 pi f), about
// 1.6 ms for the attack and 24 ms for the release.
constexpr double attackHz = 100.0;
constexpr double releaseHz = 100.0 / 15.0;
constexpr float disengaged = 0.001f;
constexpr float kneeHalfWidthDb = 3.0f;
constexpr float gainSmoothing = 0.02f;
} // namespace

void GlueCompressor::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    targetGain = 1.0f;
    attack = (float) (1.0 - std::exp (-twoPi * attackHz / sampleRate));
    release = (float) (1.0 - std::exp (-twoPi * releaseHz / sampleRate));
}

void GlueCompressor::setAmount (float amount)
{
    const float a = clampFinite (amount, 0.0f, 1.0f, 0.0f);
    engaged = a > disengaged;
    // At amount 1 the ratio is 4, the slope 0.75, the threshold -24 dB and the make-up 0.35 x 0.75
    // x 24 = 6.3 dB.
    const float ratio = 2.0f + 2.0f * a;
    slope = 1.0f - 1.0f / ratio;
    thresholdDb = -6.0f - 18.0f * a;
    makeupDb = 0.35f * slope * (6.0f + 18.0f * a);
    restingGain = std::pow (10.0f, makeupDb / 20.0f);
    // A thousandth under the knee's lower edge: far more than the rounding of the level
    // in dB, so below it the level surely gives no reduction and no logarithm is needed.
    kneeFloor = (float) (0.999 * std::pow (10.0, ((double) thresholdDb - kneeHalfWidthDb) / 20.0));
}

bool GlueCompressor::skipSilent (int n)
{
    if (engaged)
    {
        const float level = 20.0f * std::log10 (envelope + 1e-9f);

        if (level - thresholdDb > -kneeHalfWidthDb)
            return false;

        glideSteps (envelope, 0.0f, release, n);
        targetGain = restingGain;
    }
    else
    {
        targetGain = 1.0f;
    }

    glideSteps (glueGain, targetGain, gainSmoothing, n);
    return true;
}

void GlueCompressor::process (const float* mixLeft, const float* mixRight, float* gains, int n)
{
    float gain = glueGain;

    if (! engaged)
    {
        targetGain = 1.0f; // the envelope holds

        for (int i = 0; i < n; ++i)
        {
            gain += (1.0f - gain) * gainSmoothing;
            gains[i] = gain;
        }

        glueGain = gain;
        return;
    }

    float env = envelope;
    // Loaded from the field, so a call with n = 0 stores the old target back unchanged.
    float target = targetGain;

    for (int i = 0; i < n; ++i)
    {
        const float x = std::max (std::abs (mixLeft[i]), std::abs (mixRight[i]));

        // A NaN in the mix must not latch in the envelope and mute the bus for good.
        if (std::isfinite (x))
            env += (x - env) * (x > env ? attack : release);

        const float level = env + 1e-9f;

        if (level < kneeFloor)
        {
            target = restingGain;
        }
        else
        {
            // The pieces meet at the knee's edges: 3 dB over gives slope x 36 / 12 = 3 x slope
            // from the curve and the line alike, and 3 dB under gives 0.
            const float over = 20.0f * std::log10 (level) - thresholdDb;
            float reduction = 0.0f;

            if (over > kneeHalfWidthDb)
                reduction = slope * over;
            else if (over > -kneeHalfWidthDb)
                reduction = slope * (over + kneeHalfWidthDb) * (over + kneeHalfWidthDb) / (4.0f * kneeHalfWidthDb);

            target = std::pow (10.0f, (makeupDb - reduction) / 20.0f);
        }

        gain += (target - gain) * gainSmoothing;
        gains[i] = gain;
    }

    envelope = env;
    targetGain = target;
    glueGain = gain;
}
} // namespace tvl
