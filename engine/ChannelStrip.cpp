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

// In float a step smaller than half the value's spacing rounds away, so a value of
// magnitude above about 0.07 stops short of its target by more than snapDistance; a
// step that no longer moves it lands it there instead, or the strip would never count
// as settled again.
inline void smoothTowards (float& value, float target, float coefficient)
{
    const float difference = target - value;
    const float next = value + coefficient * difference;

    value = std::abs (difference) < snapDistance || next == value ? target : next;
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

// One sample of both channels through the filter, mixed in by wet.
inline void filterPair (float& x, float& y, float g, float k, float h, bool highPass, float wet, float& s1Left,
                        float& s2Left, float& s1Right, float& s2Right)
{
    const float fl = svf (x, g, k, h, highPass, s1Left, s2Left);
    const float fr = svf (y, g, k, h, highPass, s1Right, s2Right);
    x += (fl - x) * wet;
    y += (fr - y) * wet;
}

// One coefficient run of the filter, mixed in by wet (not 0), over both channels or,
// when right is null, over the left one.
template <bool highPass>
void filterRun (float* left, float* right, int n, float g, float k, float h, float wet, float& s1Left, float& s2Left,
                float& s1Right, float& s2Right)
{
    float l1 = s1Left, l2 = s2Left, r1 = s1Right, r2 = s2Right;

    if (right == nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = left[i];
            left[i] = x + (svf (x, g, k, h, highPass, l1, l2) - x) * wet;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            filterPair (left[i], right[i], g, k, h, highPass, wet, l1, l2, r1, r2);
    }

    s1Left = l1;
    s2Left = l2;
    s1Right = r1;
    s2Right = r2;
}

// Whether two channels carry the same chunk (a scan that vectorises).
bool sameSamples (const float* a, const float* b, int n)
{
    int differ = 0;

    for (int i = 0; i < n; ++i)
        differ |= a[i] != b[i] ? 1 : 0;

    return differ == 0;
}

// First-order antiderivative anti-aliasing of tanh over one channel's chunk, every
// sample driven: the antiderivatives and their quotients are independent of each
// other, so each pass vectorises; only the rare steps too small for the quotient are
// redone one by one.
void driveAll (float* x, int n, const float* inputGain, const float* compensation, const float* wetness, float& last,
               double& lastF)
{
    float u[maxChunk], shaped[maxChunk];
    double wide[maxChunk], f[maxChunk], step[maxChunk];

    for (int i = 0; i < n; ++i)
    {
        u[i] = inputGain[i] * x[i];
        wide[i] = u[i];
        f[i] = lnCosh (wide[i]);
    }

    step[0] = wide[0] - (double) last;
    shaped[0] = (float) ((f[0] - lastF) / step[0]);

    for (int i = 1; i < n; ++i)
        step[i] = wide[i] - wide[i - 1];

    for (int i = 1; i < n; ++i)
        shaped[i] = (float) ((f[i] - f[i - 1]) / step[i]);

    // Steps that small are rare: a vectorised scan finds whether the chunk has any.
    double anySmall = 0.0;

    for (int i = 0; i < n; ++i)
        anySmall = std::abs (step[i]) >= driveMinStep ? anySmall : 1.0;

    if (anySmall != 0.0)
        for (int i = 0; i < n; ++i)
            if (! (std::abs (step[i]) >= driveMinStep))
                shaped[i] = std::tanh ((u[i] + (i > 0 ? u[i - 1] : last)) * 0.5f);

    for (int i = 0; i < n; ++i)
        x[i] += (shaped[i] * compensation[i] - x[i]) * wetness[i];

    last = u[n - 1];
    lastF = f[n - 1];
}

// The same, sample by sample, for a chunk where the drive crosses its bypass
// (inputGain 0 marks a bypassed sample, whose input becomes the last one undriven).
void driveMixed (float* x, int n, const float* inputGain, const float* compensation, const float* wetness, float& last,
                 double& lastF, bool& lastFValid)
{
    for (int i = 0; i < n; ++i)
    {
        if (inputGain[i] == 0.0f)
        {
            last = x[i];
            lastFValid = false;
            continue;
        }

        if (! lastFValid)
        {
            lastF = lnCosh (last);
            lastFValid = true;
        }

        const float u = inputGain[i] * x[i];
        const double f = lnCosh (u);
        const double difference = (double) u - (double) last;
        const float shaped =
            std::abs (difference) >= driveMinStep ? (float) ((f - lastF) / difference) : std::tanh ((u + last) * 0.5f);
        last = u;
        lastF = f;
        x[i] += (shaped * compensation[i] - x[i]) * wetness[i];
    }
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

bool StripState::memoriesAndInputSilent (const float* inLeft, const float* inRight, int n) const
{
    const float memory[] = { filterState1Left,  filterState2Left, filterState1Right,
                             filterState2Right, driveLastLeft,    driveLastRight };

    for (float v : memory)
        if (! (std::abs (v) < silentState))
            return false;

    return allZero (inLeft, inRight, n);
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
        updateFilterG (smoothFilter, sampleRate);

    sampleCounter += (uint32_t) n;
}

void StripState::updateFilterG (float filter, double sampleRate)
{
    if (filterGValue == filter && filterGRate == sampleRate)
        return;

    filterG = (float) std::tan (pi * stripCutoffHz (filter, sampleRate) / sampleRate);
    filterGValue = filter;
    filterGRate = sampleRate;
}

void StripState::updateDerived()
{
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
}

void StripState::filterSettled (float* left, float* right, int n, float k, double sampleRate)
{
    const float b = smoothFilter;
    const float wet = std::min (20.0f * std::abs (b), 1.0f);

    // The tangent follows the settled value from the next coefficient boundary on and
    // stays put after it, so the chunk is at most two runs.
    for (int at = 0; at < n;)
    {
        const auto phase = (int) (sampleCounter % coefficientInterval);

        if (phase == 0)
            updateFilterG (b, sampleRate);

        const int run = at == 0 && phase != 0 ? std::min (n, coefficientInterval - phase) : n - at;

        float* runRight = right != nullptr ? right + at : nullptr; // null: the left channel alone
        const float h = svfNormaliser (filterG, k);

        if (wet == 0.0f)
            filterState1Left = filterState2Left = filterState1Right = filterState2Right = 0.0f;
        else if (b >= 0.0f)
            filterRun<true> (left + at, runRight, run, filterG, k, h, wet, filterState1Left, filterState2Left,
                             filterState1Right, filterState2Right);
        else
            filterRun<false> (left + at, runRight, run, filterG, k, h, wet, filterState1Left, filterState2Left,
                              filterState1Right, filterState2Right);

        sampleCounter += (uint32_t) run;
        at += run;
    }
}

void StripState::filterMoving (float* left, float* right, int n, const float* filterAt, float k, double sampleRate)
{
    float h = svfNormaliser (filterG, k);

    for (int i = 0; i < n; ++i)
    {
        const float b = filterAt[i];

        if (sampleCounter % coefficientInterval == 0)
        {
            updateFilterG (b, sampleRate);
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
            filterPair (left[i], right[i], filterG, k, h, b >= 0.0f, wet, filterState1Left, filterState2Left,
                        filterState1Right, filterState2Right);
        }
    }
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

    // Settled values stay where they are for the whole chunk: no smoothing to run.
    const bool settled = smoothGain == target.gain && smoothFilter == target.filter && smoothPan == target.pan
        && smoothDrive == target.drive && smoothReverb == target.reverb && smoothDelay == target.delay;

    if (skipWhenSilent && settled && memoriesAndInputSilent (inLeft, inRight, n))
    {
        skipSilentChunk (n, sampleRate);
        return 0.0f;
    }

    if (n == 0)
        return 0.0f;

    // The chunk runs stage by stage over whole arrays, so that each stage but the
    // filter's recursion vectorises.
    float left[maxChunk], right[maxChunk];

    // A NaN from upstream would otherwise stay in the filter and drive memory.
    for (int i = 0; i < n; ++i)
        left[i] = finiteOrZero (inLeft[i]);

    for (int i = 0; i < n; ++i)
        right[i] = finiteOrZero (inRight[i]);

    // Each sample's smoothed values and what derives from them (an input gain of 0
    // marks a sample the drive bypasses).
    float filterAt[maxChunk], inputGain[maxChunk], compensation[maxChunk], wetness[maxChunk];
    float gainLeft[maxChunk], gainRight[maxChunk], reverbSend[maxChunk], delaySend[maxChunk];
    bool anyDrive = false, allDrive = true;

    if (settled)
    {
        updateDerived();
        anyDrive = allDrive = smoothDrive > driveBypass;
        std::fill_n (inputGain, n, anyDrive ? driveInput : 0.0f);
        std::fill_n (compensation, n, driveCompensation);
        std::fill_n (wetness, n, driveWet);
        std::fill_n (gainLeft, n, panLeft * smoothGain);
        std::fill_n (gainRight, n, panRight * smoothGain);
        std::fill_n (reverbSend, n, smoothReverb);
        std::fill_n (delaySend, n, smoothDelay);
    }
    else
    {
        const float a = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.01))); // 10 ms one-pole

        for (int i = 0; i < n; ++i)
        {
            smoothTowards (smoothGain, target.gain, a);
            smoothTowards (smoothFilter, target.filter, a);
            smoothTowards (smoothPan, target.pan, a);
            smoothTowards (smoothDrive, target.drive, a);
            smoothTowards (smoothReverb, target.reverb, a);
            smoothTowards (smoothDelay, target.delay, a);
            updateDerived();

            const bool driving = smoothDrive > driveBypass;
            anyDrive = anyDrive || driving;
            allDrive = allDrive && driving;
            filterAt[i] = smoothFilter;
            inputGain[i] = driving ? driveInput : 0.0f;
            compensation[i] = driveCompensation;
            wetness[i] = driveWet;
            gainLeft[i] = panLeft * smoothGain;
            gainRight[i] = panRight * smoothGain;
            reverbSend[i] = smoothReverb;
            delaySend[i] = smoothDelay;
        }
    }

    // The same input into the same memories gives the same output on both channels: such
    // a chunk (a synthesizer track, a mono loop) runs the left one and copies it.
    const bool mono = settled && filterState1Left == filterState1Right && filterState2Left == filterState2Right
        && driveLastLeft == driveLastRight && (! driveLastFValid || driveLastFLeft == driveLastFRight)
        && sameSamples (left, right, n);

    if (settled)
        filterSettled (left, mono ? nullptr : right, n, target.damping, sampleRate);
    else
        filterMoving (left, right, n, filterAt, target.damping, sampleRate);

    if (allDrive)
    {
        if (! driveLastFValid)
        {
            driveLastFLeft = lnCosh (driveLastLeft);
            driveLastFRight = lnCosh (driveLastRight);
            driveLastFValid = true;
        }

        driveAll (left, n, inputGain, compensation, wetness, driveLastLeft, driveLastFLeft);

        if (! mono)
            driveAll (right, n, inputGain, compensation, wetness, driveLastRight, driveLastFRight);
    }
    else if (anyDrive)
    {
        bool validLeft = driveLastFValid, validRight = driveLastFValid;
        driveMixed (left, n, inputGain, compensation, wetness, driveLastLeft, driveLastFLeft, validLeft);
        driveMixed (right, n, inputGain, compensation, wetness, driveLastRight, driveLastFRight, validRight);
        driveLastFValid = validLeft;
    }
    else
    {
        driveLastLeft = left[n - 1];
        driveLastRight = right[n - 1];
        driveLastFValid = false;
    }

    if (mono)
    {
        std::copy_n (left, n, right);
        filterState1Right = filterState1Left;
        filterState2Right = filterState2Left;
        driveLastRight = driveLastLeft;
        driveLastFRight = driveLastFLeft;
    }

    // A settled send or volume of zero adds nothing.
    const bool sendsReverb = ! settled || smoothReverb != 0.0f;
    const bool sendsDelay = ! settled || smoothDelay != 0.0f;

    if (settled && smoothGain == 0.0f)
        return 0.0f;

    // The peak folded in halves over a zero-padded array: each fold vectorises where
    // one running maximum would not. A NaN (from hostile input) is left out, as a
    // running maximum would leave it.
    float magnitude[maxChunk];

    for (int i = 0; i < n; ++i)
    {
        left[i] *= gainLeft[i];
        right[i] *= gainRight[i];
        magnitude[i] = std::max (std::max (0.0f, std::abs (left[i])), std::abs (right[i]));
    }

    std::fill (magnitude + n, magnitude + maxChunk, 0.0f);

    for (int width = maxChunk / 2; width > 0; width /= 2)
        for (int i = 0; i < width; ++i)
            magnitude[i] = std::max (magnitude[i], magnitude[i + width]);

    const float peak = magnitude[0];

    if (sendsReverb)
        for (int i = 0; i < n; ++i)
        {
            out.reverbLeft[i] += left[i] * reverbSend[i];
            out.reverbRight[i] += right[i] * reverbSend[i];
        }

    if (sendsDelay)
        for (int i = 0; i < n; ++i)
        {
            out.delayLeft[i] += left[i] * delaySend[i];
            out.delayRight[i] += right[i] * delaySend[i];
        }

    for (int i = 0; i < n; ++i)
    {
        out.left[i] += left[i];
        out.right[i] += right[i];
    }

    return peak;
}
} // namespace tvl
