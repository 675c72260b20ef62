/*
 * Checks a track's channel strip by ear-relevant numbers and then sample by sample. The first
 * tests push test signals through runStrip and compare the output with closed-form values for
 * filter, drive, pan, sends and mute. After them ReferenceStrip, a plain model of the same stages,
 * runs beside the real strip through a long series of knob moves. The last tests drive the strips
 * through the engine for mute, solo and peak metering. Strip state carries over from call to call,
 * and a fresh strip takes its first parameters at once, so the order of runs within a test
 * matters.
 */
#include "engine/ChannelStrip.h"
#include "engine/Engine.h"
#include "engine/StateVariableFilter.h"
#include "tests/engine/SignalHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace testsignals;

// ReferenceStrip takes its rate from this constant, so a strip compared with it has to be
// processed at the same rate.
constexpr double rate = 48000.0;
constexpr int chunk = 256;

// Output of one run, with each buffer as long as the input.
struct StripRun
{
    std::vector<float> left, right, reverbLeft, reverbRight, delayLeft, delayRight;
    // Largest of the peaks that the strip returned for the separate chunks.
    float peak = 0.0f;
};

// Runs a strip over whole signals in engine-sized chunks, as the chunk renderer does.
StripRun runStrip (tvl::StripState& strip, const std::vector<float>& inLeft, const std::vector<float>& inRight,
                   const tvl::TrackParams& params, double sampleRate = rate)
{
    StripRun r;
    const size_t count = inLeft.size();
    // The strip adds to its outputs instead of overwriting them, so the buffers must start at zero
    // for the result to be the strip's signal alone.
    for (auto* v : { &r.left, &r.right, &r.reverbLeft, &r.reverbRight, &r.delayLeft, &r.delayRight })
        v->assign (count, 0.0f);

    // The last chunk may be shorter: 960 samples run as 256, 256, 256 and 192. The strip is the
    // caller's, so a second run continues from the smoothing and filter memory the first one left.
    for (size_t at = 0; at < count; at += chunk)
    {
        const int n = (int) std::min ((size_t) chunk, count - at);
        const tvl::StripOutputs out { &r.left[at],        &r.right[at],     &r.reverbLeft[at],
                                      &r.reverbRight[at], &r.delayLeft[at], &r.delayRight[at] };
        r.peak = std::max (r.peak, strip.process (&inLeft[at], &inRight[at], n, params, false, sampleRate, out));
    }

    return r;
}

// Steady-state gain of the filter at one frequency. One second of sine goes through a fresh strip
// and the RMS of output and input are compared.
double gainDb (double filter, double resonance, double frequency)
{
    tvl::StripState strip;
    tvl::TrackParams p;
    p.filter = (float) filter;
    p.resonance = (float) resonance;
    const auto in = sine (frequency, 0.25, rate, (size_t) rate);
    const auto r = runStrip (strip, in, in, p);
    // Measuring the second half skips the filter's settling. At 30 Hz that half second holds 15
    // whole cycles, so the phase of the sine does not colour the RMS.
    const size_t from = in.size() / 2;
    return decibels (rms (r.left, from, in.size()) / rms (in, from, in.size()));
}
} // namespace

TEST (ChannelStrip, FilterResponseAtTheKnobExtremesAndResonance)
{
    // Cutoff 1 kHz on the low-pass side: 20000 * 0.003^-b = 1000.
    const double lowPassAt1k = -std::log (0.05) / -std::log (0.003);

    struct Case
    {
        const char* what;
        double filter, resonance, frequency, expectedDb, toleranceDb;
    };

    // The expected values follow from the second-order response with k = 2 - 1.85 x resonance. At
    // the cutoff the gain is 1/k, so k = 2 gives -6.02 dB and k = 0.15 gives 16.48 dB. One octave
    // below a low-pass cutoff with k = 2 it is 1 / (1 + 0.25) = 0.8, or -1.94 dB.
    const Case cases[] = {
        { "low-pass 60 Hz, 1 kHz two octaves and more above", -1.0, 0.0, 1000.0, -48.9, 1.0 },
        { "low-pass 60 Hz passes 30 Hz", -1.0, 0.0, 30.0, -1.94, 0.2 },
        // -35.3 dB in the analog prototype; the bilinear map squeezes 1 kHz towards 0.
        { "high-pass 8 kHz, 1 kHz three octaves below", 1.0, 0.0, 1000.0, -37.9, 0.5 },
        { "high-pass 20 Hz at 2 % travel passes 1 kHz", 0.02, 0.0, 1000.0, 0.0, 0.05 },
        { "no resonance: -6 dB at the cutoff", -lowPassAt1k, 0.0, 1000.0, -6.02, 0.2 },
        { "full resonance: k = 0.15, +16.5 dB peak", -lowPassAt1k, 1.0, 1000.0, 16.48, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (gainDb (c.filter, c.resonance, c.frequency), c.expectedDb, c.toleranceDb);
    }

    // The high-pass side fits 20 x 400^b: 20 x 400^0.02 is 22.55 Hz. Full travel would give 8 kHz,
    // which at a rate of 16 kHz lies above the cap of 0.45 x 16000 = 7200.
    EXPECT_NEAR (tvl::stripCutoffHz (0.02f, rate), 22.55, 0.01);
    EXPECT_NEAR (tvl::stripCutoffHz (1.0f, 16000.0), 7200.0, 1e-6); // capped at 0.45 x rate
}

TEST (ChannelStrip, CentredFilterIsBitExactAndForgetsItsMemory)
{
    tvl::StripState strip;
    tvl::TrackParams p;
    const auto in = sine (300.0, 0.5, rate, 4096);

    // Exact equality also requires the drive to be bypassed and the centred pan and default volume
    // to multiply by exactly 1.
    auto r = runStrip (strip, in, in, p);
    EXPECT_EQ (r.left, in);
    EXPECT_EQ (r.right, in);

    // Sweep to full low-pass, then back to the centre: once the smoothing has arrived
    // the filter is bypassed again and holds no memory.
    p.filter = -1.0f;
    runStrip (strip, in, in, p);
    // Shows that the sweep really filled the filter's memory; otherwise the zeros checked below
    // would prove nothing.
    EXPECT_NE (strip.filterState2Left, 0.0f);

    p.filter = 0.0f;
    // Half a second is 50 time constants of 10 ms, ample for the smoothed filter value to land on
    // exactly 0 and not merely near it.
    runStrip (strip, sine (300.0, 0.5, rate, 24000), sine (300.0, 0.5, rate, 24000), p);
    EXPECT_EQ (strip.smoothFilter, 0.0f);
    EXPECT_EQ (strip.filterState1Left, 0.0f);
    EXPECT_EQ (strip.filterState2Right, 0.0f);

    // The same strip, not a fresh one, must be bit-exact again, so nothing of the sweep may linger
    // in it.
    r = runStrip (strip, in, in, p);
    EXPECT_EQ (r.left, in);
}

TEST (ChannelStrip, DriveBypassAndFullDrive)
{
    const std::vector<float> steady (1024, 0.3f);

    {
        SCOPED_TRACE ("drive 0.001 passes the signal untouched");
        tvl::StripState strip;
        tvl::TrackParams p;
        // The bypass includes its threshold: the drive stage starts above 0.001.
        p.drive = 0.001f;
        const auto in = sine (440.0, 0.8, rate, 2048);
        EXPECT_EQ (runStrip (strip, in, in, p).left, in);
    }
    {
        SCOPED_TRACE ("drive 1: tanh of 15 x input, scaled by 15^-0.6, fully wet");
        tvl::StripState strip;
        tvl::TrackParams p;
        p.drive = 1.0f;
        const auto r = runStrip (strip, steady, steady, p);
        // A constant input makes the step between samples zero, where the drive uses tanh of the
        // midpoint, here tanh (4.5). The last sample is read because the first one still averages
        // from the initial drive memory of 0.
        EXPECT_NEAR (r.left.back(), std::tanh (15.0 * 0.3) * std::pow (15.0, -0.6), 1e-6);
    }
    {
        SCOPED_TRACE ("drive 1 bounds a hot sine by the compensation 0.197");
        tvl::StripState strip;
        tvl::TrackParams p;
        p.drive = 1.0f;
        const auto in = sine (110.0, 4.0, rate, 9600);
        const auto r = runStrip (strip, in, in, p);
        // The shaped signal cannot exceed 1 in magnitude, so the output stays within 15^-0.6 =
        // 0.197 apart from rounding. The lower bound below makes sure that the sine of amplitude 4
        // does reach saturation.
        EXPECT_LE (r.peak, std::pow (15.0, -0.6) + 1e-4);
        EXPECT_GT (r.peak, 0.19);
    }
}

// The drive divides a difference of ln cosh values by the input step, so any rounding in ln cosh
// is magnified by the small divisor.
TEST (ChannelStrip, DriveAntiderivativeKeepsDoublePrecisionNearLargeInputs)
{
    // A slow ramp that drives u = 15 x input towards 15, where ln cosh is about 14.3
    // and its float resolution is coarse against steps of about 1.5e-4.
    std::vector<float> in (4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.95f + 1e-5f * (float) i;

    tvl::StripState strip;
    tvl::TrackParams p;
    p.drive = 1.0f;
    const auto r = runStrip (strip, in, in, p);

    const auto lnCoshLong = [] (long double v) { return std::log (std::cosh (v)); };
    // Floats between 8 and 16 are about 9.5e-7 apart. Against a difference of 1.5e-4 that is an
    // error of up to roughly 0.6 %, which the last expectation of this test relies on.
    const auto lnCoshFloat = [] (float v) { return std::log (std::cosh (v)); };
    const long double compensation = std::pow (15.0L, -0.6L);
    double worstDouble = 0.0, worstFloat = 0.0;

    // Starts at 1 because the first sample's predecessor is the strip's zeroed memory, not a point
    // on the ramp.
    for (size_t i = 1; i < in.size(); ++i)
    {
        // The arguments are rounded to float just as the strip sees them, so the comparison
        // isolates the precision of ln cosh itself.
        const float u = 15.0f * in[i];
        const float last = 15.0f * in[i - 1];
        const long double du = (long double) u - (long double) last;
        // Below a step of 1e-4 the drive switches to tanh of the midpoint and does not divide. The
        // ramp has to stay above that, or the test would miss the path it is about.
        ASSERT_GE (std::abs ((double) du), 1e-4);

        const long double reference = (lnCoshLong (u) - lnCoshLong (last)) / du * compensation;
        const long double floatForm = (lnCoshFloat (u) - lnCoshFloat (last)) / du * compensation;
        worstDouble = std::max (worstDouble, (double) std::abs ((r.left[i] - reference) / reference));
        worstFloat = std::max (worstFloat, (double) std::abs ((floatForm - reference) / reference));
    }

    EXPECT_LT (worstDouble, 1e-5);
    EXPECT_GT (worstFloat, 1e-3); // the float form this replaces would fail the bound above
}

TEST (ChannelStrip, DriveMatchesTheDirectLogCoshFormula)
{
    // The drive evaluates ln cosh by polynomials, a chunk at a time; the sound must stay
    // that of log (cosh (u)) in double, across levels from quiet to far past |u| = 15.
    const auto direct = [] (double v)
    { return std::abs (v) <= 15.0 ? std::log (std::cosh (v)) : std::abs (v) - 0.693147; };

    // The range crosses the switch at |v| = 15 on both sides. Past it the direct form subtracts
    // 0.693147, about 1.8e-7 short of ln 2, and the tolerance of 1e-13 holds the polynomial
    // version to that same rounded constant.
    for (double v = -40.0; v <= 40.0; v += 0.0137)
        ASSERT_NEAR (tvl::lnCosh (v), direct (v), 1e-13) << v;

    std::vector<float> in (12000);
    uint32_t seed = 9;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // A fixed seed makes the noise repeatable. The upper 24 bits divided by 2^23, minus 1,
        // give values from -1 up to just below 1.
        seed = seed * 1664525u + 1013904223u;
        const double level = 0.01 * std::pow (300.0, (double) i / (double) in.size()); // up to 3
        in[i] =
            (float) (level * (0.7 * std::sin (0.013 * (double) i) + 0.3 * ((double) (seed >> 8) / 8388608.0 - 1.0)));
    }

    // The drives cover partial and full wetness: 0.05 blends in 20 %, while 0.3 already exceeds
    // the full-wet point of 0.25.
    for (float drive : { 0.05f, 0.3f, 0.6f, 1.0f })
    {
        tvl::StripState strip;
        tvl::TrackParams p;
        p.drive = drive;
        const auto r = runStrip (strip, in, in, p);

        // At drive 1 the input gain is 15 and the compensation 15^-0.6; at 0.05 the gain is 1.035
        // and the stage barely bends the signal.
        const float inputGain = 1.0f + 14.0f * drive * drive;
        const float compensation = 1.0f / std::pow (inputGain, 0.6f);
        const float wet = std::clamp (4.0f * drive, 0.0f, 1.0f);
        const auto centre = (float) (std::cos (3.14159265358979323846 / 4.0) * std::sqrt (2.0));
        // Matches the zeroed drive memory of a fresh strip, so the very first sample can be
        // compared too.
        float last = 0.0f;
        double worst = 0.0;

        for (size_t i = 0; i < in.size(); ++i)
        {
            const float u = inputGain * in[i];
            // The step is taken in double. When it is tiny the quotient would approach 0 / 0,
            // hence the switch to tanh of the midpoint below 1e-4.
            const double du = (double) u - (double) last;
            const float shaped =
                std::abs (du) >= 1e-4 ? (float) ((direct (u) - direct (last)) / du) : std::tanh ((u + last) * 0.5f);
            last = u;
            const float expected = centre * (in[i] + (shaped * compensation - in[i]) * wet);
            worst = std::max (worst, (double) std::abs (r.left[i] - expected));
        }

        EXPECT_LT (worst, 1e-5) << "drive " << drive;
    }
}

TEST (ChannelStrip, EqualPowerPanAndVolume)
{
    struct Case
    {
        float pan, volumeDb;
        double left, right;
    };

    // Gains are cos and sin of (pan + 1) x pi / 4, each times the square root of 2, so their
    // squares sum to 2 at any pan. For -0.5 the angle is pi / 8, giving 1.3066 and 0.5412.
    const Case cases[] = {
        { -1.0f, 0.0f, 1.41421356, 0.0 },
        { -0.5f, 0.0f, 1.30656296, 0.54119610 },
        { 0.0f, 0.0f, 1.0, 1.0 },
        { 0.5f, 0.0f, 0.54119610, 1.30656296 },
        { 1.0f, 0.0f, 0.0, 1.41421356 },
        { 0.0f, -60.0f, 0.001, 0.001 }, // quiet, not silent
        { 0.0f, 6.0f, 1.99526231, 1.99526231 },
    };

    const std::vector<float> ones (256, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pan " << c.pan << " volume " << c.volumeDb);
        tvl::StripState strip;
        tvl::TrackParams p;
        p.pan = c.pan;
        p.volumeDb = c.volumeDb;
        const auto r = runStrip (strip, ones, ones, p);
        // Any index would do: a fresh strip starts on its targets, so there is no ramp to wait
        // for.
        EXPECT_NEAR (r.left[100], c.left, 1e-6);
        EXPECT_NEAR (r.right[100], c.right, 1e-6);
    }
}

TEST (ChannelStrip, SendsFollowThePannedSignal)
{
    tvl::StripState strip;
    tvl::TrackParams p;
    p.pan = -1.0f;
    p.reverbSend = 0.5f;
    p.delaySend = 0.25f;
    const std::vector<float> ones (256, 1.0f);
    const auto r = runStrip (strip, ones, ones, p);
    // The send is taken after the pan gain: hard left gives 1.414 x 0.5 = 0.707 on the left and
    // nothing on the right.
    EXPECT_NEAR (r.reverbLeft[10], 0.5 * 1.41421356, 1e-6);
    EXPECT_NEAR (r.delayLeft[10], 0.25 * 1.41421356, 1e-6);
    EXPECT_NEAR (r.reverbRight[10], 0.0, 1e-7);
}

TEST (ChannelStrip, MuteRampsOverTenMilliseconds)
{
    tvl::StripState strip;
    tvl::TrackParams p;
    const std::vector<float> ones (256, 1.0f);
    // Settles the strip at full gain first. A fresh strip would adopt the muted gain at once and
    // there would be no ramp to measure.
    runStrip (strip, ones, ones, p);

    p.mute = true;
    const auto r = runStrip (strip, std::vector<float> (960, 1.0f), std::vector<float> (960, 1.0f), p);
    EXPECT_NEAR (r.left[479], std::exp (-1.0), 0.005); // one time constant after the step
    // Sample 959 ends the second time constant of 480 samples, where the gain is exp (-2) = 0.135.
    EXPECT_LT (r.left[959], 0.14);
    EXPECT_GT (r.left[959], 0.13);
}

TEST (ChannelStrip, HostileParametersAndInputsStayFinite)
{
    tvl::StripState strip;
    tvl::TrackParams p;
    p.volumeDb = NAN;
    p.pan = INFINITY;
    p.filter = -NAN;
    p.drive = 7.0f;
    std::vector<float> in = sine (200.0, 0.5, rate, 1024);
    // Bad samples early in the signal leave about a thousand after them, so a NaN caught in the
    // filter or drive memory would show in the rest of the output.
    in[10] = NAN;
    in[11] = INFINITY;

    const auto r = runStrip (strip, in, in, p);

    for (size_t i = 0; i < r.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (r.left[i])) << i;
        ASSERT_TRUE (std::isfinite (r.right[i])) << i;
    }

    // Finite output alone could also be silence; the strip must still pass sound.
    EXPECT_GT (r.peak, 0.0f);
}

TEST (ChannelStrip, MovedKnobsLandExactlyOnTheirTargets)
{
    // Float steps of a 10 ms one-pole round away short of a target of magnitude above
    // about 0.07; each value must still arrive, or the strip never counts as settled.
    struct Move
    {
        const char* name;
        void (*set) (tvl::TrackParams&);
    };
    const Move moves[] = {
        { "drive 0.5", [] (tvl::TrackParams& p) { p.drive = 0.5f; } },
        { "drive 1", [] (tvl::TrackParams& p) { p.drive = 1.0f; } },
        { "pan -1", [] (tvl::TrackParams& p) { p.pan = -1.0f; } },
        { "pan 0.7", [] (tvl::TrackParams& p) { p.pan = 0.7f; } },
        { "filter -0.5", [] (tvl::TrackParams& p) { p.filter = -0.5f; } },
        { "filter 0.08", [] (tvl::TrackParams& p) { p.filter = 0.08f; } },
        { "filter 1", [] (tvl::TrackParams& p) { p.filter = 1.0f; } },
        { "volume -3 dB", [] (tvl::TrackParams& p) { p.volumeDb = -3.0f; } },
        { "volume +6 dB", [] (tvl::TrackParams& p) { p.volumeDb = 6.0f; } },
        { "volume -60 dB", [] (tvl::TrackParams& p) { p.volumeDb = -60.0f; } },
        { "mute", [] (tvl::TrackParams& p) { p.mute = true; } },
        { "sends 0.3 and 0.9",
          [] (tvl::TrackParams& p)
          {
              p.reverbSend = 0.3f;
              p.delaySend = 0.9f;
          } },
    };

    // Higher rates are harder, as the smoothing step shrinks. At 192 kHz it is about 1/1920 of the
    // distance, so a float climbing towards 1 stops changing some 5.7e-5 short of it.
    for (const double sampleRate : { 44100.0, 48000.0, 192000.0 })
        for (const auto& move : moves)
        {
            SCOPED_TRACE (testing::Message() << move.name << " at " << sampleRate << " Hz");
            tvl::StripState strip;
            tvl::TrackParams p;
            p.pan = 0.2f; // every value starts away from where the moves go
            p.filter = -0.1f;
            p.volumeDb = -10.0f;
            p.drive = 0.2f;
            p.reverbSend = 0.6f;
            p.delaySend = 0.1f;
            const auto in = sine (300.0, 0.5, sampleRate, (size_t) (0.2 * sampleRate)); // 20 time constants
            // One chunk makes the strip adopt the starting values, so the move that follows is a
            // true ramp and not a first-call jump.
            runStrip (strip, std::vector<float> (chunk, 0.1f), std::vector<float> (chunk, 0.1f), p, sampleRate);

            move.set (p);
            runStrip (strip, in, in, p, sampleRate);

            // Computed with the same float expression as the smoothing target, because the checks
            // below ask for exact equality.
            const float gain = p.mute ? 0.0f : std::pow (10.0f, p.volumeDb / 20.0f);
            EXPECT_EQ (strip.smoothGain, gain);
            EXPECT_EQ (strip.smoothFilter, p.filter);
            EXPECT_EQ (strip.smoothPan, p.pan);
            EXPECT_EQ (strip.smoothDrive, p.drive);
            EXPECT_EQ (strip.smoothReverb, p.reverbSend);
            EXPECT_EQ (strip.smoothDelay, p.delaySend);
        }
}

// ---- against a plain per-sample strip

namespace
{
// The strip written sample by sample with the direct log-cosh: every stage in its
// simplest form, nothing skipped, hoisted or vectorised.
struct ReferenceStrip
{
    // False until the first sample, which takes all targets without smoothing.
    bool started = false;
    float gain = 0, filter = 0, pan = 0, drive = 0, reverb = 0, delay = 0;
    // Per channel, s1 and s2 hold the filter memory and last the previous drive input. The initial
    // g is replaced on the first sample, since the counter starts at 0.
    float g = 1.0f, s1[2] = {}, s2[2] = {}, last[2] = {};
    // Runs on across calls, so the filter coefficient is refreshed every 16 samples of signal,
    // wherever the chunk borders fall.
    uint32_t counter = 0;

    static double lnCosh (double v)
    {
        return std::abs (v) <= 15.0 ? std::log (std::cosh (v)) : std::abs (v) - 0.693147;
    }

    // Takes each sample through smoothing, filter, drive, then pan and gain, and adds the result
    // to the outputs. The sends and the returned peak are taken after the gain.
    float process (const float* inLeft, const float* inRight, int n, const tvl::TrackParams& p,
                   const tvl::StripOutputs& out)
    {
        // Same order as the pointers in values below; the smoothing loop pairs the two arrays by
        // index.
        const float targets[] = {
            p.mute ? 0.0f : std::pow (10.0f, p.volumeDb / 20.0f), p.filter, p.pan, p.drive, p.reverbSend, p.delaySend
        };
        float* values[] = { &gain, &filter, &pan, &drive, &reverb, &delay };
        // One-pole coefficient for 10 ms: at 48 kHz, 1 - exp (-1 / 480) = 0.00208 of the remaining
        // distance per sample.
        const auto a = (float) (1.0 - std::exp (-1.0 / (rate * 0.01)));
        const float k = 2.0f - 1.85f * p.resonance;
        float peak = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            for (int v = 0; v < 6; ++v)
            {
                const float distance = targets[v] - *values[v];
                // The value jumps to its target on the first sample, within 1e-6 of it, or when
                // the step is lost in float rounding. Without the last rule it could stall just
                // short for good.
                const float next = *values[v] + a * distance;
                *values[v] = ! started || std::abs (distance) < 1e-6f || next == *values[v] ? targets[v] : next;
            }

            started = true;

            if (counter++ % 16 == 0)
                g = (float) std::tan (pi * tvl::stripCutoffHz (filter, rate) / rate);

            // The filter fades in over the first 5 % of knob travel: 0.02 gives 40 % wet. This
            // keeps leaving the centre free of a jump.
            const float wet = std::min (20.0f * std::abs (filter), 1.0f);
            const float driveInput = 1.0f + 14.0f * drive * drive;
            const double theta = (pan + 1.0) * pi / 4.0;
            const float panGains[] = { (float) (std::cos (theta) * std::sqrt (2.0)),
                                       (float) (std::sin (theta) * std::sqrt (2.0)) };
            float y[] = { inLeft[i], inRight[i] };

            for (int c = 0; c < 2; ++c)
            {
                // An exactly centred filter is skipped and its memory cleared, so a later sweep
                // starts from rest and not from stale signal.
                if (wet == 0.0f)
                    s1[c] = s2[c] = 0.0f;
                else
                    y[c] +=
                        (tvl::svf (y[c], g, k, tvl::svfNormaliser (g, k), filter >= 0.0f, s1[c], s2[c]) - y[c]) * wet;

                if (drive > 0.001f)
                {
                    const float u = driveInput * y[c];
                    const double du = (double) u - (double) last[c];
                    const float shaped = std::abs (du) >= 1e-4 ? (float) ((lnCosh (u) - lnCosh (last[c])) / du)
                                                               : std::tanh ((u + last[c]) * 0.5f);
                    last[c] = u;
                    y[c] += (shaped / std::pow (driveInput, 0.6f) - y[c]) * std::min (4.0f * drive, 1.0f);
                }
                else
                {
                    // Keeps the drive memory following the signal during bypass. When the drive
                    // returns just above 0.001 its input gain is about 1.000014, so this is
                    // practically the previous drive input.
                    last[c] = y[c];
                }

                y[c] *= panGains[c] * gain;
                peak = std::max (peak, std::abs (y[c]));
            }

            out.left[i] += y[0];
            out.right[i] += y[1];
            out.reverbLeft[i] += y[0] * reverb;
            out.reverbRight[i] += y[1] * reverb;
            out.delayLeft[i] += y[0] * delay;
            out.delayRight[i] += y[1] * delay;
        }

        return peak;
    }
};
} // namespace

TEST (ChannelStrip, MatchesAPlainPerSampleStripThroughKnobMoves)
{
    // Moves that cross each shortcut of the strip: the drive into and out of its bypass,
    // the filter across the centre and back onto it, mute, a send to zero, chunks of
    // every length and phase against the filter's coefficient interval, the same signal
    // on both channels, and silence long enough to be skipped. Without the drive the
    // strip matches to float rounding; the drive's polynomial log-cosh lies within 1e-5
    // of the direct one.
    const int sizes[] = { 256, 100, 37, 256, 1, 255, 64, 200 };

    for (const bool withDrive : { false, true })
    {
        SCOPED_TRACE (withDrive ? "with the drive" : "without the drive");
        // Both strips live through all 80 chunks, so an error in carried state at one move also
        // shows in the chunks after it.
        tvl::StripState strip;
        ReferenceStrip reference;
        tvl::TrackParams p;
        uint32_t seed = 5;
        double worst = 0.0, worstPeak = 0.0;

        for (int c = 0; c < 80; ++c)
        {
            if (c == 0)
            {
                p.filter = -0.5f;
                p.resonance = 0.3f;
                p.pan = -0.3f;
                p.reverbSend = 0.3f;
                p.drive = withDrive ? 0.5f : 0.0f;
            }
            else if (c == 4)
            {
                p.drive = 0.0f;
                p.filter = 0.4f;
                p.pan = 0.6f;
            }
            else if (c == 12)
            {
                // Chunks 12 to 15 hold 1 + 255 + 64 + 200 = 520 samples, just over one time
                // constant, so the mute is released while its ramp is still under way.
                p.drive = withDrive ? 0.8f : 0.0f;
                p.filter = 0.0f;
                p.mute = true;
            }
            else if (c == 16)
            {
                p.mute = false;
                p.volumeDb = -12.0f;
                p.reverbSend = 0.0f;
                p.delaySend = 0.4f;
            }
            else if (c == 70)
            {
                // The signal returns after 40 silent chunks with the filter at its extreme,
                // testing that the strip wakes from silence in the same state as the reference.
                p.filter = -1.0f;
                p.resonance = 1.0f;
                p.volumeDb = 6.0f;
            }

            const int n = sizes[c % 8];
            std::vector<float> inLeft ((size_t) n, 0.0f), inRight ((size_t) n, 0.0f);

            if (c < 30 || c >= 70)
                for (int i = 0; i < n; ++i)
                {
                    seed = seed * 1664525u + 1013904223u;
                    inLeft[(size_t) i] = 0.6f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                    inRight[(size_t) i] = c < 4
                        ? inLeft[(size_t) i] // mono, as a synthesizer track plays
                        : 0.8f * inLeft[(size_t) i] + 0.1f * std::sin (0.01f * (float) (c * 256 + i));
                }

            std::vector<float> got[6], expected[6];
            for (int b = 0; b < 6; ++b)
            {
                // Starting at 0.25 and not at 0 reveals a strip that overwrites its outputs, or
                // clears them when it skips silence, instead of adding.
                got[b].assign ((size_t) n, 0.25f);
                expected[b].assign ((size_t) n, 0.25f);
            }

            const auto outputsOf = [] (std::vector<float>* v) {
                return tvl::StripOutputs {
                    v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data(), v[5].data()
                };
            };
            const float peak = strip.process (inLeft.data(), inRight.data(), n, p, false, rate, outputsOf (got));
            const float expectedPeak = reference.process (inLeft.data(), inRight.data(), n, p, outputsOf (expected));
            worstPeak = std::max (worstPeak, (double) std::abs (peak - expectedPeak));

            for (int b = 0; b < 6; ++b)
                for (size_t i = 0; i < (size_t) n; ++i)
                    worst = std::max (worst, (double) std::abs (got[b][i] - expected[b][i]));
        }

        EXPECT_LT (worst, withDrive ? 1e-5 : 1e-6);
        EXPECT_LT (worstPeak, withDrive ? 1e-5 : 1e-6);
    }
}

// ---- through the engine: mute and solo across the eight tracks

namespace
{
// Feeds constant levels straight into the engine's track buffers and runs the strips one by one,
// so no loops or patterns are needed.
struct EngineStrips : testing::Test
{
    std::unique_ptr<tvl::Engine> engine = std::make_unique<tvl::Engine>();
    tvl::TrackParams params[tvl::numTracks];
    std::vector<float> outLeft = std::vector<float> (chunk), outRight = std::vector<float> (chunk);

    void SetUp() override { engine->prepare (rate, 512); }

    // Track t feeds 2^t, so the sum tells exactly which tracks passed.
    float mixOneChunk()
    {
        std::fill (outLeft.begin(), outLeft.end(), 0.0f);
        std::fill (outRight.begin(), outRight.end(), 0.0f);
        engine->chunkOutLeft = outLeft.data();
        engine->chunkOutRight = outRight.data();

        // Solo is gathered over all tracks before any strip runs, since a solo on a later track
        // must silence the earlier ones as well.
        bool anySolo = false;
        for (const auto& p : params)
            anySolo = anySolo || p.solo;

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            std::fill (engine->trackLeft[t].begin(), engine->trackLeft[t].end(), (float) (1 << t));
            std::fill (engine->trackRight[t].begin(), engine->trackRight[t].end(), (float) (1 << t));
            engine->processTrackStrip (t, params[t], anySolo, chunk);
        }

        return outLeft[chunk - 1];
    }
};
} // namespace

TEST_F (EngineStrips, MuteAndSoloMatrix)
{
    params[1].mute = true;
    params[2].solo = true;
    params[3].solo = true;
    params[3].mute = true; // mute wins on its own track

    EXPECT_EQ (mixOneChunk(), 4.0f); // only track 2 sounds
    EXPECT_EQ (engine->trackPeak[2].load(), 4.0f);
    EXPECT_EQ (engine->trackPeak[1].load(), 0.0f);
    EXPECT_EQ (engine->trackPeak[0].load(), 0.0f); // soloed away

    // After a reset the strips adopt the new gains at once. Otherwise track 0, silenced by the
    // solo so far, would have climbed to only about 41 % by the end of the chunk.
    for (auto& s : engine->strips)
        s.reset();
    params[2].solo = params[3].solo = false;

    EXPECT_EQ (mixOneChunk(), 255.0f - 2.0f - 8.0f); // every track but the muted ones
    // The first sample is already at full level, which confirms that no ramp followed the reset.
    EXPECT_EQ (outRight[0], 245.0f);
}

TEST_F (EngineStrips, PeaksAreRaisedNotOverwritten)
{
    mixOneChunk();
    // Taking the peak returns it and sets the meter back to 0, so the next chunk starts a new
    // maximum.
    EXPECT_EQ (tvl::takePeak (engine->trackPeak[7]), 128.0f);
    EXPECT_EQ (engine->trackPeak[7].load(), 0.0f);

    params[7].volumeDb = -6.0f;
    mixOneChunk();
    const float lowered = engine->trackPeak[7].load();
    // The gain still ramps down from 1, so the peak is near the chunk's start, about 127.9, and
    // not the 64 that -6 dB will settle at.
    EXPECT_LT (lowered, 128.0f); // read and reset by the interface, then the new chunk's peak

    // A stored peak above anything the chunk can reach must survive, as a brief maximum has to
    // last until it is read.
    engine->trackPeak[7].store (1000.0f);
    mixOneChunk();
    EXPECT_EQ (engine->trackPeak[7].load(), 1000.0f);
}
