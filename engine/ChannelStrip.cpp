#include "engine/ChannelStrip.h"

#include "engine/DspMath.h"
#include "engine/Sizes.h"
#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr int coefficientInterval = 16; // samples between filter coefficient updates
constexpr float driveBypass = 0.001f;
constexpr float driveMinStep = 1e-4f; // below this the antiderivative quotient is ill-conditioned

// Filter and drive memories below this are taken as silence: what they would still
// add to the output lies far under 1e-6.
constexpr float silentState = 1e-9f;

// A one-pole never lands exactly on its target; without the snap the filter would
// never bypass again after the knob returns to centre, and gains would creep into
// denormal range while muted.
constexpr float snapDistance = 1e-6f;

inline void smoothTowards (float& value, float target, float coefficient)
{
    const float difference = target - value;

    if (std::abs (difference) < snapDistance)
        value = target;
    else
        value += coefficient * difference;
}

struct Targets
{
    float gain, filter, pan, drive, reverb, delay, damping;
};

Targets targetsOf (const TrackParams& p, bool anySolo)
{
    Targets t {};
    const bool silent = p.mute || (anySolo && ! p.solo);
    t.gain = silent ? 0.0f : std::pow (10.0f, clampFinite (p.volumeDb, -60.0f, 6.0f, 0.0f) / 20.0f);
    t.filter = clampFinite (p.filter, -1.0f, 1.0f, 0.0f);
    t.pan = clampFinite (p.pan, -1.0f, 1.0f, 0.0f);
    t.drive = clampFinite (p.drive, 0.0f, 1.0f, 0.0f);
    t.reverb = clampFinite (p.reverbSend, 0.0f, 1.0f, 0.0f);
    t.delay = clampFinite (p.delaySend, 0.0f, 1.0f, 0.0f);
    t.damping = 2.0f - 1.85f * clampFinite (p.resonance, 0.0f, 1.0f, 0.0f);
    return t;
}

// First-order antiderivative anti-aliasing of tanh.
inline float shapeDrive (float u, float last, double fu, double fLast)
{
    const double difference = (double) u - (double) last;

    if (std::abs (difference) >= driveMinStep)
        return (float) ((fu - fLast) / difference);

    return std::tanh ((u + last) * 0.5f);
}

// shapeDrive with the quotient already formed (ignored where the step is too small).
inline float pickShape (float u, float last, float quotient)
{
    if (std::abs ((double) u - (double) last) >= driveMinStep)
        return quotient;

    return std::tanh ((u + last) * 0.5f);
}
} // namespace

double stripCutoffHz (float filter, double sampleRate)
{
    const double b = filter;
    const double f = b >= 0.0 ? 20.0 * std::pow (400.0, b) : 20000.0 * std::pow (0.003, -b);
    return std::min (f, 0.45 * sampleRate);
}

void StripState::reset()
{
    const bool skip = skipWhenSilent;
    *this = StripState {};
    skipWhenSilent = skip;
}

bool StripState::settledAndSilent (const float* inLeft, const float* inRight, int n, const float* targets) const
{
    const float smoothed[] = { smoothGain, smoothFilter, smoothPan, smoothDrive, smoothReverb, smoothDelay };

    for (int i = 0; i < 6; ++i)
        if (smoothed[i] != targets[i])
            return false;

    const float memory[] = { filterState1Left,  filterState2Left, filterState1Right,
                             filterState2Right, driveLastLeft,    driveLastRight };

    for (float v : memory)
        if (! (std::abs (v) < silentState))
            return false;

    float any = 0.0f;

    for (int i = 0; i < n; ++i)
        any = std::max (any, std::max (std::abs (inLeft[i]), std::abs (inRight[i])));

    return any == 0.0f;
}

void StripState::skipSilentChunk (int n, double sampleRate)
{
    // What the full path leaves behind: the memories decay towards zero, the settled
    // values stay, and the filter tangent is the one for the settled cutoff.
    filterState1Left = filterState2Left = filterState1Right = filterState2Right = 0.0f;
    driveLastLeft = driveLastRight = 0.0f;
    driveLastFValid = false;

    const uint32_t phase = sampleCounter % coefficientInterval;

    if (phase == 0 || phase + (uint32_t) n > (uint32_t) coefficientInterval)
        updateFilterG (sampleRate);

    sampleCounter += (uint32_t) n;
}

void StripState::updateFilterG (double sampleRate)
{
    if (filterGValue == smoothFilter && filterGRate == sampleRate)
        return;

    filterG = (float) std::tan (pi * stripCutoffHz (smoothFilter, sampleRate) / sampleRate);
    filterGValue = smoothFilter;
    filterGRate = sampleRate;
}

float StripState::process (const float* inLeft, const float* inRight, int n, const TrackParams& params, bool anySolo,
                           double sampleRate, const StripOutputs& out)
{
    const Targets target = targetsOf (params, anySolo);
    n = std::clamp (n, 0, maxChunk);

    if (! initialised)
    {
        smoothGain = target.gain;
        smoothFilter = target.filter;
        smoothPan = target.pan;
        smoothDrive = target.drive;
        smoothReverb = target.reverb;
        smoothDelay = target.delay;
        initialised = true;
    }

    const float targets[] = { target.gain, target.filter, target.pan, target.drive, target.reverb, target.delay };

    if (skipWhenSilent && settledAndSilent (inLeft, inRight, n, targets))
    {
        skipSilentChunk (n, sampleRate);
        return 0.0f;
    }

    // Settled values stay where they are for the whole chunk: no smoothing to run.
    const bool settled = smoothGain == target.gain && smoothFilter == target.filter && smoothPan == target.pan
        && smoothDrive == target.drive && smoothReverb == target.reverb && smoothDelay == target.delay;

    const float a = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.01))); // 10 ms one-pole
    const float k = target.damping;
    float h = svfNormaliser (filterG, k);

    // Three passes: the filter and smoothing run sample by sample, the antiderivatives
    // of the whole chunk are computed together (independent, so they vectorise), then
    // the drive, pan and sends.
    float filteredLeft[maxChunk], filteredRight[maxChunk];
    float drivenLeft[maxChunk], drivenRight[maxChunk];
    double antiderivativeLeft[maxChunk], antiderivativeRight[maxChunk];
    float inputGain[maxChunk], compensation[maxChunk], wetness[maxChunk];
    float gainLeft[maxChunk], gainRight[maxChunk], reverbSend[maxChunk], delaySend[maxChunk];
    bool anyDrive = false, allDrive = n > 0;

    for (int i = 0; i < n; ++i)
    {
        // A NaN from upstream would otherwise stay in the filter and drive memory.
        float x = finiteOrZero (inLeft[i]);
        float y = finiteOrZero (inRight[i]);

        if (! settled)
        {
            smoothTowards (smoothGain, target.gain, a);
            smoothTowards (smoothFilter, target.filter, a);
            smoothTowards (smoothPan, target.pan, a);
            smoothTowards (smoothDrive, target.drive, a);
            smoothTowards (smoothReverb, target.reverb, a);
            smoothTowards (smoothDelay, target.delay, a);
        }

        const float b = smoothFilter;

        if (sampleCounter % coefficientInterval == 0)
        {
            updateFilterG (sampleRate);
            h = svfNormaliser (filterG, k);
        }

        ++sampleCounter;

        const float wet = std::min (20.0f * std::abs (b), 1.0f);

        if (wet == 0.0f)
        {
            filterState1Left = filterState2Left = 0.0f;
            filterState1Right = filterState2Right = 0.0f;
        }
        else
        {
            const bool highPass = b >= 0.0f;
            const float fl = svf (x, filterG, k, h, highPass, filterState1Left, filterState2Left);
            const float fr = svf (y, filterG, k, h, highPass, filterState1Right, filterState2Right);
            x += (fl - x) * wet;
            y += (fr - y) * wet;
        }

        if (! derivedValid || smoothDrive != derivedDrive)
        {
            derivedDrive = smoothDrive;
            driveInput = 1.0f + 14.0f * derivedDrive * derivedDrive;
            driveCompensation = 1.0f / std::pow (driveInput, 0.6f);
            driveWet = std::clamp (4.0f * derivedDrive, 0.0f, 1.0f);
        }

        if (! derivedValid || smoothPan != derivedPan)
        {
            derivedPan = smoothPan;
            const double theta = (derivedPan + 1.0) * pi / 4.0;
            panLeft = (float) (std::cos (theta) * std::sqrt (2.0));
            panRight = (float) (std::sin (theta) * std::sqrt (2.0));
        }

        derivedValid = true;

        const bool driving = smoothDrive > driveBypass;
        anyDrive = anyDrive || driving;
        allDrive = allDrive && driving;
        filteredLeft[i] = x;
        filteredRight[i] = y;
        inputGain[i] = driving ? driveInput : 0.0f; // 0 marks a bypassed sample
        drivenLeft[i] = driveInput * x;
        drivenRight[i] = driveInput * y;
        compensation[i] = driveCompensation;
        wetness[i] = driveWet;
        gainLeft[i] = panLeft * smoothGain;
        gainRight[i] = panRight * smoothGain;
        reverbSend[i] = smoothReverb;
        delaySend[i] = smoothDelay;
    }

    if (anyDrive)
    {
        for (int i = 0; i < n; ++i)
            antiderivativeLeft[i] = lnCosh (drivenLeft[i]);

        for (int i = 0; i < n; ++i)
            antiderivativeRight[i] = lnCosh (drivenRight[i]);
    }

    // Driven throughout, each sample's previous input is the one before it in the chunk,
    // so the antiderivative quotients can be formed together too (the same divisions).
    float quotientLeft[maxChunk], quotientRight[maxChunk];

    if (allDrive)
    {
        if (! driveLastFValid)
        {
            driveLastFLeft = lnCosh (driveLastLeft);
            driveLastFRight = lnCosh (driveLastRight);
            driveLastFValid = true;
        }

        quotientLeft[0] =
            (float) ((antiderivativeLeft[0] - driveLastFLeft) / ((double) drivenLeft[0] - (double) driveLastLeft));
        quotientRight[0] =
            (float) ((antiderivativeRight[0] - driveLastFRight) / ((double) drivenRight[0] - (double) driveLastRight));

        for (int i = 1; i < n; ++i)
            quotientLeft[i] = (float) ((antiderivativeLeft[i] - antiderivativeLeft[i - 1])
                                       / ((double) drivenLeft[i] - (double) drivenLeft[i - 1]));

        for (int i = 1; i < n; ++i)
            quotientRight[i] = (float) ((antiderivativeRight[i] - antiderivativeRight[i - 1])
                                        / ((double) drivenRight[i] - (double) drivenRight[i - 1]));
    }

    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float x = filteredLeft[i];
        float y = filteredRight[i];

        if (inputGain[i] == 0.0f)
        {
            driveLastLeft = x;
            driveLastRight = y;
            driveLastFValid = false;
        }
        else
        {
            if (! driveLastFValid)
            {
                driveLastFLeft = lnCosh (driveLastLeft);
                driveLastFRight = lnCosh (driveLastRight);
                driveLastFValid = true;
            }

            const float uLeft = drivenLeft[i];
            const float uRight = drivenRight[i];
            const double fLeft = antiderivativeLeft[i];
            const double fRight = antiderivativeRight[i];
            const float shapedLeft = allDrive ? pickShape (uLeft, driveLastLeft, quotientLeft[i])
                                              : shapeDrive (uLeft, driveLastLeft, fLeft, driveLastFLeft);
            const float shapedRight = allDrive ? pickShape (uRight, driveLastRight, quotientRight[i])
                                               : shapeDrive (uRight, driveLastRight, fRight, driveLastFRight);
            driveLastLeft = uLeft;
            driveLastRight = uRight;
            driveLastFLeft = fLeft;
            driveLastFRight = fRight;
            x += (shapedLeft * compensation[i] - x) * wetness[i];
            y += (shapedRight * compensation[i] - y) * wetness[i];
        }

        const float left = gainLeft[i] * x;
        const float right = gainRight[i] * y;

        peak = std::max (peak, std::max (std::abs (left), std::abs (right)));

        out.reverbLeft[i] += left * reverbSend[i];
        out.reverbRight[i] += right * reverbSend[i];
        out.delayLeft[i] += left * delaySend[i];
        out.delayRight[i] += right * delaySend[i];
        out.left[i] += left;
        out.right[i] += right;
    }

    return peak;
}
} // namespace tvl
