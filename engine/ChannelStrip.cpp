#include "engine/ChannelStrip.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr int coefficientInterval = 16; // samples between filter coefficient updates
constexpr float driveBypass = 0.001f;
constexpr float driveMinStep = 1e-4f; // below this the antiderivative quotient is ill-conditioned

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

// Topology-preserving state-variable filter; high-pass when highPass, else low-pass.
inline float svf (float in, float g, float k, bool highPass, float& s1, float& s2)
{
    const float h = 1.0f / ((g + k) * g + 1.0f);
    const float band = (in - s2) * h * g + s1 * h;
    const float low = band * g + s2;
    s1 = 2.0f * band - s1;
    s2 = 2.0f * low - s2;
    return highPass ? in - k * band - low : low;
}

// First-order antiderivative anti-aliasing of tanh.
inline float shapeDrive (float u, float last, double fu, double fLast)
{
    const double difference = (double) u - (double) last;

    if (std::abs (difference) >= driveMinStep)
        return (float) ((fu - fLast) / difference);

    return std::tanh ((u + last) * 0.5f);
}
} // namespace

double stripCutoffHz (float filter, double sampleRate)
{
    const double b = filter;
    const double f = b >= 0.0 ? 20.0 * std::pow (400.0, b) : 20000.0 * std::pow (0.003, -b);
    return std::min (f, 0.45 * sampleRate);
}

double lnCosh (double v)
{
    const double magnitude = std::abs (v);
    return magnitude <= 15.0 ? std::log (std::cosh (v)) : magnitude - 0.693147;
}

void StripState::reset()
{
    *this = StripState {};
}

float StripState::process (const float* inLeft, const float* inRight, int n, const TrackParams& params,
                           bool anySolo, double sampleRate, const StripOutputs& out)
{
    const Targets target = targetsOf (params, anySolo);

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

    const float a = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.01))); // 10 ms one-pole
    const float k = target.damping;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // A NaN from upstream would otherwise stay in the filter and drive memory.
        float x = finiteOrZero (inLeft[i]);
        float y = finiteOrZero (inRight[i]);

        smoothTowards (smoothGain, target.gain, a);
        smoothTowards (smoothFilter, target.filter, a);
        smoothTowards (smoothPan, target.pan, a);
        smoothTowards (smoothDrive, target.drive, a);
        smoothTowards (smoothReverb, target.reverb, a);
        smoothTowards (smoothDelay, target.delay, a);

        const float b = smoothFilter;

        if (sampleCounter % coefficientInterval == 0)
            filterG = (float) std::tan (pi * stripCutoffHz (b, sampleRate) / sampleRate);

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
            const float filteredLeft = svf (x, filterG, k, highPass, filterState1Left, filterState2Left);
            const float filteredRight = svf (y, filterG, k, highPass, filterState1Right, filterState2Right);
            x += (filteredLeft - x) * wet;
            y += (filteredRight - y) * wet;
        }

        if (! derivedValid || smoothDrive != derivedDrive)
        {
            derivedDrive = smoothDrive;
            driveInput = 1.0f + 14.0f * derivedDrive * derivedDrive;
            driveCompensation = 1.0f / std::pow (driveInput, 0.6f);
            driveWet = std::clamp (4.0f * derivedDrive, 0.0f, 1.0f);
        }

        if (smoothDrive <= driveBypass)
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

            const float uLeft = driveInput * x;
            const float uRight = driveInput * y;
            const double fLeft = lnCosh (uLeft);
            const double fRight = lnCosh (uRight);
            const float shapedLeft = shapeDrive (uLeft, driveLastLeft, fLeft, driveLastFLeft);
            const float shapedRight = shapeDrive (uRight, driveLastRight, fRight, driveLastFRight);
            driveLastLeft = uLeft;
            driveLastRight = uRight;
            driveLastFLeft = fLeft;
            driveLastFRight = fRight;
            x += (shapedLeft * driveCompensation - x) * driveWet;
            y += (shapedRight * driveCompensation - y) * driveWet;
        }

        if (! derivedValid || smoothPan != derivedPan)
        {
            derivedPan = smoothPan;
            const double theta = (derivedPan + 1.0) * pi / 4.0;
            panLeft = (float) (std::cos (theta) * std::sqrt (2.0));
            panRight = (float) (std::sin (theta) * std::sqrt (2.0));
        }

        derivedValid = true;

        const float left = panLeft * smoothGain * x;
        const float right = panRight * smoothGain * y;

        peak = std::max (peak, std::max (std::abs (left), std::abs (right)));

        out.reverbLeft[i] += left * smoothReverb;
        out.reverbRight[i] += right * smoothReverb;
        out.delayLeft[i] += left * smoothDelay;
        out.delayRight[i] += right * smoothDelay;
        out.left[i] += left;
        out.right[i] += right;
    }

    return peak;
}
} // namespace tvl
