/*
 * Checks a Fourier transform and an onset detector on synthetic audio whose hit positions are
 * known in advance. The fixtures place clicks or drum-like hits in a buffer, detectOnsets returns
 * slice starts in samples, and these are compared with the positions used. The tests expect a
 * start at 0 in each result, so the list is one longer than the hits unless a hit sits at sample 0
 * itself. Noise comes from a generator with a fixed seed, so a change in the order of calls
 * changes the fixtures.
 */
#include "engine/OnsetSlicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int rate = 48000;
// In seconds, as the detector takes it: about 2160 samples at 48 kHz.
constexpr double minGap = 0.045;
constexpr int hop = 256;

// Small deterministic noise source, so fixtures are the same on every platform.
struct Noise
{
    uint32_t state = 12345;
    float next()
    {
        // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The top
        // 24 bits fit a float exactly and map to -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

// Each position must lie inside numSamples, as the write is not checked.
std::vector<float> clickTrain (int numSamples, const std::vector<int>& clicks)
{
    std::vector<float> x ((size_t) numSamples, 0.0f);
    for (int c : clicks)
        x[(size_t) c] = 1.0f;
    return x;
}

// Kick, snare and hat shapes: a falling sine with a click, a noise burst with a tone, a short noise tick.
void addHit (std::vector<float>& x, int at, int kind, float gain, Noise& noise)
{
    // A hit lasts 200 ms, or less if the buffer ends first.
    const int length = std::min<int> ((int) x.size() - at, rate / 5);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        float v = 0.0f;
        if (kind == 0)
        {
            // The pitch falls from 150 Hz towards 50 Hz, so the phase is summed step by step;
            // multiplying the current pitch by t would give a different sweep.
            phase += 2.0 * pi * (50.0 + 100.0 * std::exp (-t * 30.0)) / rate;
            // The beater's click is what makes a kick stand out from a bass note.
            v = (float) (std::sin (phase) * std::exp (-t * 20.0) + 0.5 * noise.next() * std::exp (-t * 400.0));
        }
        else if (kind == 1)
        {
            v = (float) ((0.6 * noise.next() + 0.4 * std::sin (2.0 * pi * 190.0 * t)) * std::exp (-t * 25.0));
        }
        else
        {
            v = (float) (0.5 * noise.next() * std::exp (-t * 120.0));
        }
        // Fade the tail out: a cut-off tail is an onset of its own.
        const float fade = std::min (1.0f, (float) (length - i) / (float) (length / 10));
        // Hits are added to what is there, so they can overlap each other or lie over a noise
        // floor.
        x[(size_t) (at + i)] += gain * fade * v;
    }
}

// Equal neighbours fail as well, so a repeated start is caught, and an empty list is not accepted.
bool startsAtZeroAndIncreases (const std::vector<int>& starts)
{
    if (starts.empty() || starts.front() != 0)
        return false;
    for (size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1])
            return false;
    return true;
}

// With fewer than two starts this returns the largest int, so a lower bound on the gap then holds
// trivially.
int smallestGap (const std::vector<int>& starts)
{
    int gap = std::numeric_limits<int>::max();
    for (size_t i = 1; i < starts.size(); ++i)
        gap = std::min (gap, starts[i] - starts[i - 1]);
    return gap;
}
} // namespace

TEST (OnsetSlicer, FftMatchesADirectTransform)
{
    for (size_t size : { 1u, 2u, 8u, 64u, 1024u })
    {
        SCOPED_TRACE (size);
        Noise noise;
        std::vector<std::complex<float>> data (size);
        for (auto& v : data)
            v = { noise.next(), noise.next() };
        // The transform works in place, so the input has to be kept for the direct sum.
        const auto input = data;

        tvl::fft (data);

        double worst = 0.0;
        for (size_t k = 0; k < size; ++k)
        {
            std::complex<double> expected;
            for (size_t i = 0; i < size; ++i)
            {
                // Taking i * k modulo size keeps the angle within one turn without changing its
                // value, which preserves precision. For size 8, 5 * 7 = 35 becomes 3.
                const double angle = -2.0 * pi * (double) (i * k % size) / (double) size;
                expected += std::complex<double> (input[i]) * std::polar (1.0, angle);
            }
            worst = std::max (worst, std::abs (expected - std::complex<double> (data[k])));
        }
        // The allowance grows with the size because each output sums that many terms.
        EXPECT_LT (worst, 1.0e-4 * (double) size);
    }
}

TEST (OnsetSlicer, ClickTrainGivesASliceJustBeforeEveryLaterClick)
{
    const std::vector<int> clicks { 0, 24000, 48000, 72000 };
    const auto x = clickTrain (2 * rate, clicks);

    const auto starts = tvl::detectOnsets (x.data(), nullptr, (int) x.size(), rate, 0.5f, minGap);

    // The click at 0 coincides with the first slice, so the counts are equal here.
    ASSERT_EQ (starts.size(), clicks.size());
    EXPECT_EQ (starts[0], 0);
    for (size_t i = 1; i < clicks.size(); ++i)
    {
        // The walk back to a zero crossing goes at most 1 ms before the click.
        EXPECT_LE (starts[i], clicks[i]);
        EXPECT_GE (starts[i], clicks[i] - rate / 1000);
    }
}

TEST (OnsetSlicer, DrumHitsLandWithinAHopOfTheirStarts)
{
    // Two bars of eighths at 120 BPM: kick, hat, snare, hat...
    const int eighth = rate / 4;
    // The first hit comes 125 ms in, far enough from the start to earn a slice of its own.
    const int first = eighth / 2;
    const int length = first + 16 * eighth;
    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    Noise noise;
    std::vector<int> hits;
    for (int i = 0; i < 16; ++i)
    {
        const int at = first + i * eighth;
        // Odd steps are hats, steps 0, 4, 8 and 12 are kicks, and the other even ones are snares.
        const int kind = i % 2 == 1 ? 2 : (i % 4 == 0 ? 0 : 1);
        addHit (left, at, kind, 0.8f, noise);
        // This call draws further values from the same generator, so the noise in the two channels
        // differs and only the timing is shared.
        addHit (right, at, kind, 0.6f, noise);
        hits.push_back (at);
    }

    const auto starts = tvl::detectOnsets (left.data(), right.data(), length, rate, 0.5f, minGap);

    ASSERT_EQ (starts.size(), hits.size() + 1);
    EXPECT_TRUE (startsAtZeroAndIncreases (starts));
    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR (starts[i + 1], hits[i], hop) << "hit " << i;
}

TEST (OnsetSlicer, MonoGivesTheSameSlicesAsEqualStereoChannels)
{
    const int eighth = rate / 4;
    std::vector<float> x ((size_t) (9 * eighth), 0.0f);
    Noise noise;
    for (int i = 0; i < 8; ++i)
        addHit (x, eighth / 2 + i * eighth, i % 3, 0.7f, noise);

    const auto mono = tvl::detectOnsets (x.data(), nullptr, (int) x.size(), rate, 0.5f, minGap);
    const auto stereo = tvl::detectOnsets (x.data(), x.data(), (int) x.size(), rate, 0.5f, minGap);

    // Without this, two results holding nothing but the start would count as a match.
    EXPECT_GT (mono.size(), 1u);
    EXPECT_EQ (mono, stereo);
}

TEST (OnsetSlicer, ShortSilentOrUnusableInputGivesOnlyTheStart)
{
    // The buffer has clear clicks, one of them within the first 2047 samples, so a lone start must
    // come from the unusable argument and not from a lack of hits.
    const auto clicks = clickTrain (rate, { 1000, 12000, 30000 });
    const std::vector<float> silence ((size_t) rate, 0.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        const float* left;
        int numSamples;
        double sampleRate;
        double gap;
    };
    const Case cases[] = {
        { "2047 samples", clicks.data(), 2047, rate, minGap }, { "negative length", clicks.data(), -5, rate, minGap },
        { "silence", silence.data(), rate, rate, minGap },     { "no left channel", nullptr, rate, rate, minGap },
        { "zero rate", clicks.data(), rate, 0.0, minGap },     { "NaN rate", clicks.data(), rate, nan, minGap },
        { "NaN gap", clicks.data(), rate, rate, nan },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tvl::detectOnsets (c.left, nullptr, c.numSamples, c.sampleRate, 0.5f, c.gap), std::vector<int> { 0 })
            << c.name;
}

TEST (OnsetSlicer, EarlyAndCloseHitsAreDropped)
{
    // A hit 10 ms in belongs to slice 0; of each pair 20 ms apart only the first counts.
    std::vector<int> clicks { 480 };
    std::vector<int> pairFirsts;
    for (int at = 12000; at < 3 * rate; at += 12000)
    {
        clicks.push_back (at);
        // The second click follows after 960 samples, under the minimum gap of about 2160. The
        // next pair starts 12000 samples after the first and is well clear of it.
        clicks.push_back (at + rate / 50);
        pairFirsts.push_back (at);
    }
    const auto x = clickTrain (3 * rate, clicks);

    // Full sensitivity is used so that the close clicks are dropped for their distance, not for
    // being too weak.
    const auto starts = tvl::detectOnsets (x.data(), nullptr, (int) x.size(), rate, 1.0f, minGap);

    ASSERT_EQ (starts.size(), pairFirsts.size() + 1);
    for (size_t i = 0; i < pairFirsts.size(); ++i)
        EXPECT_NEAR (starts[i + 1], pairFirsts[i], rate / 1000);
}

TEST (OnsetSlicer, DenseHitsStopAtSixtyFourSlicesKeepingTheGap)
{
    std::vector<int> clicks;
    // Clicks 50 ms apart just clear the 45 ms gap, so the 200 of them would far exceed 64 slices
    // if the count were not capped.
    for (int at = 0; at < 10 * rate; at += rate / 20)
        clicks.push_back (at);
    const auto x = clickTrain (10 * rate, clicks);

    const auto starts = tvl::detectOnsets (x.data(), x.data(), (int) x.size(), rate, 1.0f, minGap);

    EXPECT_EQ (starts.size(), 64u);
    EXPECT_TRUE (startsAtZeroAndIncreases (starts));
    EXPECT_GE (smallestGap (starts), (int) (rate * minGap));
}

TEST (OnsetSlicer, HigherSensitivityFindsQuieterHitsAndKeepsTheLouderOnes)
{
    // Loud, medium and quiet hits over a noise floor: the sensitivity decides which count.
    const int quarterSecond = rate / 4;
    const int length = 4 * rate + quarterSecond;
    std::vector<float> x ((size_t) length);
    Noise noise;
    for (auto& v : x)
        v = 0.03f * noise.next();

    std::vector<int> loud, loudAndMedium, all;
    for (int i = 0; i < 16; ++i)
    {
        const int at = quarterSecond / 2 + i * quarterSecond;
        // Of the 16 hits, 4 are loud, 4 medium and 8 quiet, so the three runs expect 5, 9 and 17
        // starts.
        const float gain = i % 4 == 0 ? 1.0f : (i % 2 == 0 ? 0.3f : 0.15f);
        // Each hit fades by a factor of e every 800 samples and is cut after 4800, where it is
        // down to about 0.25 percent and the cut is lost in the noise floor.
        for (int k = 0; k < rate / 10; ++k)
            x[(size_t) (at + k)] += gain * std::exp ((float) -k / 800.0f) * noise.next();

        all.push_back (at);
        if (gain >= 0.3f)
            loudAndMedium.push_back (at);
        if (gain >= 1.0f)
            loud.push_back (at);
    }

    // A failed ASSERT returns only from this lambda, so the remaining sensitivities are still
    // tried.
    auto expectHits = [&] (float sensitivity, const std::vector<int>& hits)
    {
        SCOPED_TRACE (sensitivity);
        const auto starts = tvl::detectOnsets (x.data(), nullptr, length, rate, sensitivity, minGap);
        EXPECT_TRUE (startsAtZeroAndIncreases (starts));
        ASSERT_EQ (starts.size(), hits.size() + 1);
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR (starts[i + 1], hits[i], hop);
    };

    expectHits (0.0f, loud);
    expectHits (0.25f, loudAndMedium);
    expectHits (0.5f, all);
}

TEST (OnsetSlicer, AskedToStopItGivesUpWithOnlyTheStart)
{
    std::vector<int> clicks;
    for (int i = 0; i < 60; ++i)
        clicks.push_back (i * 24000);
    const auto x = clickTrain (30 * rate, clicks);

    int asked = 0;
    // The callback says stop on its second call. A count of exactly 2 then shows that the detector
    // does not ask again, and the result shows that slices found so far are not handed back.
    const auto stopped =
        tvl::detectOnsets (x.data(), nullptr, (int) x.size(), rate, 0.5f, minGap, [&] { return ++asked == 2; });
    EXPECT_EQ (stopped, (std::vector<int> { 0 }));
    EXPECT_EQ (asked, 2);

    // Never told to stop, it is asked often and finds every click.
    asked = 0;
    const auto starts = tvl::detectOnsets (x.data(), nullptr, (int) x.size(), rate, 0.5f, minGap,
                                           [&]
                                           {
                                               ++asked;
                                               return false;
                                           });
    // The 60 clicks include one at sample 0, which is the first slice itself, so no extra start is
    // added.
    EXPECT_EQ (starts.size(), clicks.size());
    EXPECT_GT (asked, 10);
}
