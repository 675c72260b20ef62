/*
 * Tests the offline stretching of one stereo loop cycle to a given number of samples, with
 * independent control of tempo, sample rate and pitch. The small steps come first: wrapped
 * padding, the plan of lengths and ratios, the limits, and the copy that cuts the cycle out again.
 * The full stretchLoop call is then fed synthetic sines, noise and clicks, and its output is
 * measured for pitch, timing, loop point and repeatability. Refused or cancelled calls must return
 * false and leave the output buffers as they were, which the tests detect by filling them with a
 * known value beforehand.
 */
#include "engine/LoopStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Far outside the range of audio samples and exactly representable as a float, so an untouched
// sample can be recognised with a plain equality test.
constexpr float sentinel = 12345.0f;

struct Stereo
{
    std::vector<float> left, right;
};

// The right channel is a cosine, a quarter period ahead of the left, so the channels differ and
// are not silent at the same moment. The phase is computed afresh from the index in double
// precision, so no rounding error builds up over long signals.
Stereo sine (int numSamples, double frequency, double rate, float gain = 0.5f)
{
    Stereo s { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    for (int i = 0; i < numSamples; ++i)
    {
        const double phase = 2.0 * pi * frequency * i / rate;
        s.left[(size_t) i] = gain * (float) std::sin (phase);
        s.right[(size_t) i] = gain * (float) std::cos (phase);
    }
    return s;
}

// Output buffers with a guard zone past outCount, to see that nothing is written there.
struct Output
{
    // The sentinel fills the usable part as well as the guard, so one buffer serves both checks.
    // With a count of 0 the guard alone remains, and the data pointers still refer to real memory.
    explicit Output (int numSamples)
        : count (numSamples)
        , left ((size_t) numSamples + guard, sentinel)
        , right ((size_t) numSamples + guard, sentinel)
    {
    }

    // The length is taken from the left channel alone, so both input channels must be equally
    // long.
    bool stretch (const Stereo& in, double sourceRate, double targetRate, double semitones)
    {
        return tvl::stretchLoop (in.left.data(), in.right.data(), (int) in.left.size(), sourceRate, left.data(),
                                 right.data(), count, targetRate, semitones);
    }

    // Looks only at the samples past count, for calls that succeed. After a refused call,
    // untouched checks the whole buffer.
    bool guardIntact() const
    {
        for (size_t i = (size_t) count; i < left.size(); ++i)
            if (left[i] != sentinel || right[i] != sentinel)
                return false;
        return true;
    }

    bool untouched() const
    {
        return std::all_of (left.begin(), left.end(), [] (float v) { return v == sentinel; })
            && std::all_of (right.begin(), right.end(), [] (float v) { return v == sentinel; });
    }

    static constexpr size_t guard = 64;
    int count;
    std::vector<float> left, right;
};

// Frequency from the spacing of rising zero crossings, interpolated between samples.
double dominantFrequency (const std::vector<float>& x, int from, int to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        const float a = x[(size_t) i - 1], b = x[(size_t) i];
        // The pair of conditions makes b - a greater than zero, so the division below is sound.
        // For a = -0.1 and b = 0.3 the crossing lies 0.25 of a sample after the first of the two.
        if (a < 0.0f && b >= 0.0f)
        {
            const double at = (i - 1) + (double) (-a / (b - a));
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

// Gives the steepest move between neighbouring samples, a yardstick for how large a jump at the
// loop point may be before it stands out from the signal itself.
float largestStep (const std::vector<float>& x, int count)
{
    float step = 0.0f;
    for (int i = 1; i < count; ++i)
        step = std::max (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return step;
}

// The arguments of one stretchLoop call, named for the failure message.
struct StretchCase
{
    const char* name;
    int n;
    double sourceRate;
    int outCount;
    double targetRate;
    double semitones;
    bool sounds = false; // a real cycle, not a few samples
};
} // namespace

TEST (LoopStretcher, PositiveModuloWrapsIntoRange)
{
    struct Case
    {
        int64_t a, b, expected;
    };
    // The built-in remainder takes the sign of the dividend: -7 % 3 is -1, where 2 is wanted. The
    // smallest 64-bit value is included because negating it would overflow, so the result may not
    // be reached that way.
    const Case cases[] = {
        { 7, 3, 1 },
        { 6, 3, 0 },
        { 0, 5, 0 },
        { -1, 3, 2 },
        { -3, 3, 0 },
        { -7, 3, 2 },
        { -36064, 17, 10 },
        { 5, 1, 0 },
        { -5, 1, 0 },
        { -(int64_t (1) << 40) - 1, 1000, 223 },
        { std::numeric_limits<int64_t>::min(), 7, 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tvl::positiveModulo (c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST (LoopStretcher, PaddingWrapsTheCycleAroundItselfOnBothSides)
{
    const float cycle[] = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f };
    // Seven samples on each side of a cycle of five. The first padded sample is cycle index -7,
    // which wraps to 3, and the cycle itself starts at padded index 7.
    std::vector<float> padded (5 + 2 * 7, sentinel);
    tvl::padCycle (cycle, 5, 7, padded.data());

    // Padding longer than the cycle wraps more than once.
    const std::vector<float> expected = { 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1 };
    EXPECT_EQ (padded, expected);
}

TEST (LoopStretcher, PlanGivesTheLibraryTheLengthsRatiosAndRate)
{
    struct Case
    {
        StretchCase call;
        int64_t padding;
        double pitchScale;
        int engineRate;
    };
    // The paddings match 0.75 s of source plus 64 samples, 36064 at 48 kHz and 225064 at 300 kHz,
    // but no more than two cycles per side, so a cycle of 100 gets 200. The pitch scale combines
    // the transposition with source rate over target rate, as in 300000 / 96000 = 3.125. The
    // engine rate follows the source up to 192000.
    const Case cases[] = {
        { { "4 bars 100 to 120 BPM", 460800, 48000.0, 384000, 48000.0, 0.0 }, 36064, 1.0, 48000 },
        { { "up 3 semitones", 460800, 48000.0, 460800, 48000.0, 3.0 }, 36064, std::pow (2.0, 0.25), 48000 },
        { { "48 kHz loop played at 44.1 kHz", 460800, 48000.0, 352800, 44100.0, 0.0 },
          36064,
          48000.0 / 44100.0,
          48000 },
        { { "short cycle", 100, 44100.0, 250, 44100.0, -12.0 }, 200, 0.5, 44100 },
        { { "rate above the library's", 300000, 300000.0, 150000, 96000.0, 0.0 }, 225064, 3.125, 192000 },
    };

    for (const auto& [call, padding, pitchScale, engineRate] : cases)
    {
        SCOPED_TRACE (call.name);
        const auto plan = tvl::stretchPlanFor (call.n, call.sourceRate, call.outCount, call.targetRate, call.semitones);
        EXPECT_EQ (plan.padding, padding);
        EXPECT_EQ (plan.paddedLength, call.n + 2 * padding);
        EXPECT_EQ (plan.stretchedLength,
                   std::llround ((double) plan.paddedLength * (double) call.outCount / (double) call.n));
        // The ratio must come from the rounded length, so that both agree. In the first case
        // 532928 padded samples times 5/6 give 444106.67, rounded to 444107, and the ratio is
        // 444107 / 532928 and not exactly 5/6.
        EXPECT_DOUBLE_EQ (plan.timeRatio * (double) plan.paddedLength, (double) plan.stretchedLength);
        EXPECT_NEAR (plan.pitchScale, pitchScale, 1e-12);
        EXPECT_EQ (plan.engineRate, engineRate);
    }
}

TEST (LoopStretcher, LimitsRefuseWhatWouldNotFitBeforeAllocating)
{
    struct Case
    {
        const char* name;
        int n;
        double sourceRate;
        int outCount;
        double targetRate;
        bool accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The output limit applies to the padded work buffer and not just to the result. For 4800
    // samples stretched to 9000000, two cycles of padding per side make 24000 samples, and 1875
    // times that is 45000000, over 900 s at 48 kHz, although the output itself lasts 187.5 s. One
    // sample to 300 passes here, yet stretchLoop refuses it, because the stretch ratio is checked
    // separately.
    const Case cases[] = {
        { "4 bars at 120 BPM to 100 BPM", 384000, 48000, 460800, 48000, true },
        { "44.1 kHz source at 192 kHz", 352800, 44100, 1536000, 192000, true },
        { "one sample", 1, 48000, 300, 48000, true },
        { "120 s of source", 5760000, 48000, 5760000, 48000, true },
        { "empty cycle", 0, 48000, 1000, 48000, false },
        { "negative cycle", -4, 48000, 1000, 48000, false },
        { "empty output", 1000, 48000, 0, 48000, false },
        { "over 120 s of source", 5760001, 48000, 5760000, 48000, false },
        { "output of 900 s", 48000, 48000, 43200000, 48000, false },
        { "short cycle stretched far", 4800, 48000, 9000000, 48000, false },
        { "zero source rate", 1000, 0.0, 1000, 48000, false },
        { "negative target rate", 1000, 48000, 1000, -48000, false },
        { "NaN rate", 1000, nan, 1000, 48000, false },
        { "infinite rate", 1000, 48000, 1000, inf, false },
        { "rate above the ceiling", 1000, 48000, 1000, 1.0e7, false },
        { "target below 8 kHz", 48000, 48000, 1000, 1000.0, false },
        { "target of 8 kHz", 48000, 48000, 8000, 8000.0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tvl::stretchWithinLimits (c.n, c.sourceRate, c.outCount, c.targetRate), c.accepted) << c.name;
}

TEST (LoopStretcher, RefusedCallsLeaveTheOutputsUntouched)
{
    const auto in = sine (100, 440.0, 8000.0);
    // The last case would need a stretched work buffer of over 900 s.
    const StretchCase cases[] = {
        { "n = 0", 0, 8000, 1000, 8000, 0.0 },
        { "outCount = 0", 100, 8000, 0, 8000, 0.0 },
        { "NaN semitones", 100, 8000, 1000, 8000, std::numeric_limits<double>::quiet_NaN() },
        { "zero target rate", 100, 8000, 1000, 0.0, 0.0 },
        { "short loop stretched far", 100, 8000, 1500000, 8000, 0.0 },
        { "pitch scale beyond 64", 100, 192000, 1000, 8000, 24.0 },
        { "one sample 300 times longer", 1, 48000, 300, 48000, 0.0 },
        { "257 times longer", 100, 48000, 25700, 48000, 0.0 },
        { "100 times longer at a pitch scale of 24", 100, 48000, 10000, 8000, 24.0 },
    };
    for (const auto& c : cases)
    {
        Output out (c.outCount);
        EXPECT_FALSE (tvl::stretchLoop (in.left.data(), in.right.data(), c.n, c.sourceRate, out.left.data(),
                                        out.right.data(), c.outCount, c.targetRate, c.semitones))
            << c.name;
        EXPECT_TRUE (out.untouched()) << c.name;
    }
}

TEST (LoopStretcher, ASoundOfAFewFramesIsNotStretchedOverBars)
{
    // Eight beats at 120 BPM from a few frames: ratios in the thousands, where
    // the library writes past its own buffers.
    for (const int n : { 17, 24, 48, 63 })
    {
        for (const double rate : { 8000.0, 44100.0, 48000.0 })
        {
            const auto in = sine (n, 440.0, rate);
            Output out (192000);
            // The predicate and the full call are both checked, so the refusal cannot exist in one
            // and be skipped by the other.
            EXPECT_FALSE (tvl::stretchRatioAccepted (n, rate, 192000, 48000.0, 0.0)) << n << " at " << rate;
            EXPECT_FALSE (out.stretch (in, rate, 48000.0, 0.0)) << n << " at " << rate;
            EXPECT_TRUE (out.untouched());
        }
    }

    // The bound is on the ratio, not on the length: 63 frames at 200 times are stretched.
    const auto in = sine (63, 440.0, 48000.0);
    Output out (12600);
    EXPECT_TRUE (out.stretch (in, 48000.0, 48000.0, 0.0));
    EXPECT_TRUE (out.guardIntact());
}

TEST (LoopStretcher, WritesExactlyOutCountSoundingSamples)
{
    const StretchCase cases[] = {
        { "17 samples", 17, 48000, 300, 48000, 0.0, false },
        { "faster", 24000, 48000, 20000, 48000, 0.0, true },
        { "slower and transposed", 24000, 48000, 31111, 48000, -7.0, true },
        { "44.1 to 48 kHz", 22050, 44100, 26000, 48000, 3.0, true },
        // Far stretches overrun the library's output ring unless it is fed carefully.
        { "a hundred times longer", 2400, 48000, 240000, 48000, 0.0, true },
        { "8 kHz source at 192 kHz", 8000, 8000, 192000, 192000, 0.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = sine (c.n, 440.0, c.sourceRate);
        Output out (c.outCount);

        // The system writes no log; the library's warnings would land on standard error.
        testing::internal::CaptureStderr();
        const bool done = out.stretch (in, c.sourceRate, c.targetRate, c.semitones);
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

        ASSERT_TRUE (done);
        EXPECT_TRUE (out.guardIntact());
        EXPECT_TRUE (
            std::all_of (out.left.begin(), out.left.begin() + c.outCount, [] (float v) { return std::isfinite (v); }));

        if (c.sounds)
        {
            // Every 10 ms of the cycle carries the tone: no part of it got lost.
            const int window = (int) (c.targetRate * 0.01);
            for (int start = 0; start + window <= c.outCount; start += window)
            {
                float peak = 0.0f;
                for (int i = start; i < start + window; ++i)
                    peak = std::max (peak, std::abs (out.right[(size_t) i]));
                ASSERT_GT (peak, 0.25f) << "silent from sample " << start;
            }
        }
    }
}

TEST (LoopStretcher, UnchangedLengthAndRateGivesTheInputBack)
{
    const int n = 24000;
    Stereo in { std::vector<float> (n), std::vector<float> (n) };
    // A fixed seed makes the noise the same on every run. The unsigned arithmetic wraps by
    // definition, and the upper 24 bits divided by 2^23, less one, give values from -1 up to just
    // below 1.
    uint32_t state = 99;
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = (float) (state >> 8) / 8388608.0f - 1.0f;
        const double t = i / 48000.0;
        // Half a second holds 150 and 625 whole periods of the two tones, so they continue
        // smoothly when the cycle wraps around.
        in.left[(size_t) i] = (float) (0.4 * std::sin (2.0 * pi * 300.0 * t) + 0.2 * std::sin (2.0 * pi * 1250.0 * t));
        in.right[(size_t) i] = 0.5f * in.left[(size_t) i] + 0.05f * noise;
    }
    Output out (n);

    ASSERT_TRUE (out.stretch (in, 48000, 48000, 0.0));

    auto snrDb = [n] (const std::vector<float>& x, const std::vector<float>& y)
    {
        double signal = 0.0, error = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double d = (double) y[(size_t) i] - x[(size_t) i];
            signal += (double) x[(size_t) i] * x[(size_t) i];
            error += d * d;
        }
        // The floor on the error avoids a division by zero when both signals are identical. 60 dB
        // means an error power of one millionth of the signal's, and 40 dB one ten-thousandth.
        return 10.0 * std::log10 (signal / std::max (error, 1.0e-30));
    };

    // Tones pass almost exactly; noise that only one channel carries comes back less so.
    EXPECT_GT (snrDb (in.left, out.left), 60.0);
    EXPECT_GT (snrDb (in.right, out.right), 40.0);
}

TEST (LoopStretcher, PitchIsKeptAcrossTempoAndRateAndMovedBySemitones)
{
    struct Case
    {
        const char* name;
        double sourceRate, targetRate, lengthFactor, semitones, expectedHz;
    };
    // The length factor counts samples, not time. Going from 44.1 to 48 kHz at the same tempo
    // therefore needs 48000 / 44100, and the case with 2.0 * 0.9 doubles the samples for the
    // doubled rate while shortening the sound to nine tenths.
    const Case cases[] = {
        { "slower tempo", 48000, 48000, 1.25, 0.0, 440.0 },
        { "faster tempo", 48000, 48000, 0.8, 0.0, 440.0 },
        { "only the rate changes", 44100, 48000, 48000.0 / 44100.0, 0.0, 440.0 },
        { "tempo and rate change", 48000, 96000, 2.0 * 0.9, 0.0, 440.0 },
        { "octave up", 48000, 48000, 1.0, 12.0, 880.0 },
        { "octave up at another tempo", 48000, 48000, 1.2, 12.0, 880.0 },
        { "fifth down from 44.1 kHz", 44100, 48000, 48000.0 / 44100.0, -7.0, 440.0 * std::pow (2.0, -7.0 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = sine ((int) (c.sourceRate / 2), 440.0, c.sourceRate);
        Output out ((int) std::lround ((double) in.left.size() * c.lengthFactor));

        ASSERT_TRUE (out.stretch (in, c.sourceRate, c.targetRate, c.semitones));

        const double measured = dominantFrequency (out.left, 0, out.count, c.targetRate);
        // Half a percent is 2.2 Hz at 440 Hz, less than a tenth of a semitone, so a wrong
        // transposition or a missed rate conversion cannot pass.
        EXPECT_NEAR (measured, c.expectedHz, c.expectedHz * 0.005);
    }
}

TEST (LoopStretcher, LoopPointIsSmoothWhereTheStretchedCycleBreaksThePhase)
{
    // 220 whole periods in, about 275.25 out: played in a loop, the raw cycle would jump.
    const double rate = 48000;
    const int n = 48000;
    const auto in = sine (n, 220.0, rate);
    // A quarter period is left over at the end, so the raw cycle would jump by about 0.5 at the
    // loop point. The steepest step of this sine is only about 0.014, which makes the limit below
    // far stricter than that jump.
    Output out (60055);

    ASSERT_TRUE (out.stretch (in, rate, rate, 0.0));

    for (const auto* y : { &out.left, &out.right })
    {
        const float seam = std::abs ((*y)[0] - (*y)[(size_t) out.count - 1]);
        EXPECT_LE (seam, 1.2f * largestStep (*y, out.count));
    }
}

TEST (LoopStretcher, HitsLandWhereTheLengthRatioPutsThem)
{
    struct Case
    {
        const char* name;
        double sourceRate, targetRate, lengthFactor;
    };
    const Case cases[] = {
        { "slower", 48000, 48000, 1.5 },
        { "faster", 48000, 48000, 0.75 },
        { "44.1 to 48 kHz", 44100, 48000, 48000.0 / 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = (int) c.sourceRate;
        Stereo in { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };
        // The hits keep an eighth of the cycle away from both ends and a quarter from each other,
        // so the search windows below stay inside the buffer and contain one hit each.
        const std::vector<int> hits { n / 8, 3 * n / 8, 5 * n / 8, 7 * n / 8 };
        // Each click is loudest on its first sample and decays within 200 samples, so the position
        // of the largest value marks the onset.
        for (int h : hits)
            for (int i = 0; i < 200; ++i)
                in.left[(size_t) (h + i)] = in.right[(size_t) (h + i)] =
                    (float) std::exp (-i / 40.0) * (i % 2 == 0 ? 0.9f : -0.9f);

        const int outCount = (int) std::lround (n * c.lengthFactor);
        Output out (outCount);
        ASSERT_TRUE (out.stretch (in, c.sourceRate, c.targetRate, 0.0));

        const double ratio = (double) outCount / n;
        const int tolerance = (int) (0.005 * c.targetRate);
        for (int h : hits)
        {
            const int expected = (int) std::lround (h * ratio);
            // The search reaches 20 ms to either side while only 5 ms are tolerated, so a
            // displaced hit is found and reported with its real position. For the first hit of the
            // slower case, 6000 samples in should appear near 9000.
            int loudest = expected - 4 * tolerance;
            for (int i = expected - 4 * tolerance; i < expected + 4 * tolerance; ++i)
                if (std::abs (out.left[(size_t) i]) > std::abs (out.left[(size_t) loudest]))
                    loudest = i;
            EXPECT_NEAR (loudest, expected, tolerance) << "hit at " << h;
        }
    }
}

TEST (LoopStretcher, RepeatedAndConcurrentCallsGiveIdenticalOutput)
{
    const auto in = sine (30000, 330.0, 44100);
    const int outCount = 41000;

    // The input is shared by reference and only read, while each call owns its output, so the
    // calls can overlap without touching the same memory.
    auto run = [&]
    {
        Output out (outCount);
        EXPECT_TRUE (out.stretch (in, 44100, 48000, 2.0));
        return out.left;
    };

    const auto first = run();
    const auto second = run();
    EXPECT_EQ (0, std::memcmp (first.data(), second.data(), first.size() * sizeof (float)));

    std::vector<std::future<std::vector<float>>> others;
    // The async policy forces separate threads; the default could postpone each call until get and
    // run them one after another. All four are started before the first result is awaited.
    for (int i = 0; i < 4; ++i)
        others.push_back (std::async (std::launch::async, run));
    for (auto& f : others)
    {
        const auto result = f.get();
        EXPECT_EQ (0, std::memcmp (first.data(), result.data(), first.size() * sizeof (float)));
    }
}

TEST (LoopStretcher, CycleCopyStartsFromTheContinuationAndStaysInsideTheBuffer)
{
    struct Case
    {
        const char* name;
        int64_t length, offset;
        int outCount;
        double targetRate;
        int64_t expectedFade;
    };
    // The expected fade is the smallest of three limits: a quarter of the output (1000 / 4 = 250),
    // 20 ms at the target rate (960 at 48 kHz), and the frames left after the cycle less one (1400
    // - 1300 - 1 = 99). It does not go below zero.
    const Case cases[] = {
        { "room for the full fade", 2000, 300, 1000, 48000, 250 },
        { "fade limited by 20 ms", 20000, 5000, 8000, 48000, 960 },
        { "fade limited by the buffer end", 1400, 300, 1000, 48000, 99 },
        { "cycle ends on the last frame", 1300, 300, 1000, 48000, 0 },
        { "cycle runs past the buffer", 1000, 300, 1000, 48000, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A ramp, so every value names its index; NaN past the end shows any read there.
        std::vector<float> stretched ((size_t) c.length + 16, std::numeric_limits<float>::quiet_NaN());
        for (int64_t i = 0; i < c.length; ++i)
            stretched[(size_t) i] = (float) i;
        std::vector<float> out ((size_t) c.outCount);

        tvl::copyStretchedCycle (stretched.data(), c.length, c.offset, out.data(), c.outCount, c.targetRate);

        for (int j = 0; j < c.outCount; ++j)
            ASSERT_FALSE (std::isnan (out[(size_t) j])) << j;

        // The frame after the cycle's end is the natural successor of the last output sample.
        // Starting on it makes the loop point continuous, and the fade then leads back into the
        // cycle's own beginning.
        if (c.expectedFade > 0)
            EXPECT_EQ (out[0], stretched[(size_t) (c.offset + c.outCount)]);
        else
            EXPECT_EQ (out[0], (float) c.offset);

        // After the fade the frames are copied unchanged. In the last case the cycle would need
        // frames up to 1299 of only 1000, so the final valid frame, 999, is repeated.
        for (int j = (int) c.expectedFade; j < c.outCount; ++j)
            ASSERT_EQ (out[(size_t) j], (float) std::min (c.offset + j, c.length - 1)) << j;

        // Inside the fade the value moves from the continuation to the cycle itself.
        if (c.expectedFade > 2)
        {
            // In the middle of a fade of 250, at index 125, the result must lie strictly between
            // 425 from the cycle and 1425 from the continuation, so both contribute.
            const auto k = (size_t) (c.expectedFade / 2);
            EXPECT_LT (out[k], (float) (c.offset + c.outCount + (int64_t) k));
            EXPECT_GT (out[k], (float) (c.offset + (int64_t) k));
        }
    }
}

TEST (LoopStretcher, AskedToStopItGivesUpEarlyAndLeavesTheOutputAlone)
{
    const int n = 48000 * 4;
    std::vector<float> inL ((size_t) n), inR ((size_t) n);
    for (int i = 0; i < n; ++i)
        inL[(size_t) i] = inR[(size_t) i] = (float) std::sin (0.05 * i) * 0.5f;

    const int outCount = n * 2;
    std::vector<float> outL ((size_t) outCount, 7.0f), outR ((size_t) outCount, 7.0f);
    int asked = 0;
    // The callback says yes on its third call. The count must stay at exactly three: a higher one
    // would mean that work went on after the request. The value 7 at the start of one channel and
    // the end of the other shows that no partial result was written there.
    const bool done = tvl::stretchLoop (inL.data(), inR.data(), n, 48000.0, outL.data(), outR.data(), outCount, 48000.0,
                                        0.0, [&asked] { return ++asked >= 3; });

    EXPECT_FALSE (done);
    EXPECT_EQ (asked, 3) << "it stops at the first question answered yes";
    EXPECT_EQ (outL[0], 7.0f);
    EXPECT_EQ (outR[(size_t) outCount - 1], 7.0f);
}
