/*
 * Feeds the reverb and the glue compressor the same input as a reference that advances one sample
 * at a time, and compares with exact equality, not a tolerance. Each reference works on a copy of
 * the prepared object and changes its members directly, so both sides start from the same buffers,
 * filter memories and positions. Any setting changed on the way has to reach both sides at the
 * same sample, or the two states part for good.
 */
#include "engine/DspMath.h"
#include "engine/GlueCompressor.h"
#include "engine/Reverb.h"
#include "tests/engine/SignalHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The reverb and the glue go over a chunk stage by stage; these tests hold them to the
// plain one-sample-at-a-time form they were written in first.
namespace
{
using testsignals::noise;

// The reverb one sample at a time, on a copy of a prepared reverb's state.
struct SampleBySampleReverb
{
    tvl::Reverb state;

    void process (float inLeft, float inRight, float& outLeft, float& outRight)
    {
        auto& r = state;
        // The bound has to come before any state is touched: a NaN added into r.dc would stay
        // there, since each new value is computed from the old one.
        const float x = tvl::clampFinite ((inLeft + inRight) * 0.5f, -1e6f, 1e6f, 0.0f);
        // r.dc is a slow average of the input and is updated before it is subtracted. A constant
        // input of 1 gives 0.02 here and passes on 0.98, then less with each sample.
        r.dc += (x - r.dc) * 0.02f;
        float signal = x - r.dc;

        // loudest collects the largest magnitude among the values kept for later samples. Counting
        // r.dc means a constant input is not taken for silence once the difference has faded.
        float loudest = std::max (std::abs (r.dc), std::abs (signal));
        r.preDelay[(size_t) r.preDelayIndex] = signal;
        // The wrap comes after preDelayLength, so the ring has one slot more than the delay. The
        // slot reached after the step is the oldest one, written preDelayLength samples ago.
        r.preDelayIndex = r.preDelayIndex == r.preDelayLength ? 0 : r.preDelayIndex + 1;
        signal = r.preDelay[(size_t) r.preDelayIndex];

        for (auto& d : r.diffusers)
        {
            // An all-pass stage. An impulse of 1 into an empty buffer comes out as -0.6 and leaves
            // 0.64 stored, which returns d.length samples later.
            float& stored = d.buffer[(size_t) d.index];
            const float out = stored - 0.6f * signal;
            stored = signal + 0.6f * out;
            loudest = std::max (loudest, std::abs (stored));
            d.index = d.index + 1 == d.length ? 0 : d.index + 1;
            signal = out;
        }

        r.modulationPhase += (float) (tvl::twoPi * 0.31f / r.sampleRate);

        if (r.modulationPhase > (float) tvl::twoPi)
            r.modulationPhase -= (float) tvl::twoPi;

        // Damping 0 gives 0.85 and damping 1 gives 0.2; a smaller c makes the low-pass in each
        // line slower, so highs die sooner.
        const float c = 1.0f - (r.damping * 0.65f + 0.15f);
        float v[tvl::Reverb::numLines];

        for (int i = 0; i < tvl::Reverb::numLines; ++i)
        {
            auto& line = r.lines[i];
            float read;

            if (i < 2)
            {
                // The first two lines read at a moving point, 0 to 3 samples further back at 48
                // kHz and 0 to 12 at 192 kHz. The added 1.5 keeps the swing from ever shortening
                // the delay.
                double position = (double) (line.writeIndex - line.delay);
                position -= (std::sin (1.7f * (float) i + r.modulationPhase) * 1.5f + 1.5f) * (r.sampleRate / 48000.0);
                read = tvl::readWrapped (line.buffer, position);
            }
            else
            {
                int index = line.writeIndex - line.delay;

                if (index < 0)
                    index += (int) line.buffer.size();

                read = line.buffer[(size_t) index];
            }

            line.damp += (read - line.damp) * c;
            v[i] = line.damp * line.feedback;
            loudest = std::max (loudest, std::abs (line.damp));
        }

        // Taking a quarter of the sum from each of the eight values keeps their energy. A lone 1
        // becomes 0.75 and seven times -0.25, whose squares again add up to 1, so the decay comes
        // from feedback and damping.
        const float sum = 0.25f * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);

        // Writing needs a loop of its own, because sum depends on all eight reads.
        for (int i = 0; i < tvl::Reverb::numLines; ++i)
        {
            auto& line = r.lines[i];
            const float written = v[i] - sum + 0.5f * signal;
            line.buffer[(size_t) line.writeIndex] = written;
            loudest = std::max (loudest, std::abs (written));
            line.writeIndex = line.writeIndex + 1 == (int) line.buffer.size() ? 0 : line.writeIndex + 1;
        }

        // One value at or above silentLevel restarts the count, and the cap stops it from growing
        // through a long silence.
        r.quietSamples = loudest < tvl::Reverb::silentLevel ? std::min (r.quietSamples + 1, r.quietNeeded) : 0;
        outLeft = 0.6f * (v[0] - v[2] + v[4] - v[6]);
        outRight = 0.6f * (v[1] - v[3] + v[5] - v[7]);
    }
};

// The glue one sample at a time, on a copy of a set-up compressor's state.
float sampleBySampleGlue (tvl::GlueCompressor& g, float mixLeft, float mixRight)
{
    if (! g.engaged)
    {
        g.targetGain = 1.0f;
    }
    else
    {
        const float x = std::max (std::abs (mixLeft), std::abs (mixRight));

        // A non-finite peak is skipped, since it would stay in the envelope from then on.
        if (std::isfinite (x))
            g.envelope += (x - g.envelope) * (x > g.envelope ? g.attack : g.release);

        // The 1e-9 keeps the logarithm finite: an envelope of 0 reads as -180 dB.
        const float over = 20.0f * std::log10 (g.envelope + 1e-9f) - g.thresholdDb;
        float reduction = 0.0f;

        // The knee is 6 dB wide and joins without a step: at over = 3 the curve gives slope * 36 /
        // 12, the same 3 * slope as the straight line, and at -3 it gives 0.
        if (over > 3.0f)
            reduction = g.slope * over;
        else if (over > -3.0f)
            reduction = g.slope * (over + 3.0f) * (over + 3.0f) / 12.0f;

        g.targetGain = std::pow (10.0f, (g.makeupDb - reduction) / 20.0f);
    }

    // This smoothing also runs when the glue is disengaged, so the gain glides back to 1 instead
    // of jumping.
    g.glueGain += (g.targetGain - g.glueGain) * 0.02f;
    return g.glueGain;
}
} // namespace

// Exactly the same samples at every rate (down to delays shorter than a run), every
// chunk length, a size change on the way, non-finite input and a decay to silence.
TEST (MasterBusRuns, ReverbMatchesTheSampleBySampleForm)
{
    for (const double rate : { 1000.0, 8000.0, 44100.0, 48000.0, 192000.0 })
    {
        for (const int chunk : { 1, 37, 256, 300 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, chunks of " << chunk);
            tvl::Reverb reverb;
            reverb.prepare (rate);
            reverb.setSize (0.0f, 0.7f); // the shortest lines
            SampleBySampleReverb reference { reverb };

            const auto count = (size_t) (1.2 * rate) + 4000;
            auto left = noise (count, 0.8f, 5);
            auto right = noise (count, 0.8f, 6);
            std::fill (left.begin() + (long) (count / 3), left.end(), 0.0f); // the tail rings out
            std::fill (right.begin() + (long) (count / 3), right.end(), 0.0f);
            left[50] = NAN;
            right[60] = INFINITY;
            left[70] = 1e30f;

            std::vector<float> outLeft (count), outRight (count);
            bool resized = false;

            for (size_t at = 0; at < count; at += (size_t) chunk)
            {
                const int n = (int) std::min ((size_t) chunk, count - at);

                // The change lands between chunks while the noise still sounds, as the input falls
                // silent only after a third of the samples.
                if (! resized && at > count / 5)
                {
                    reverb.setSize (1.0f, 0.1f);
                    reference.state.setSize (1.0f, 0.1f);
                    resized = true;
                }

                reverb.process (&left[at], &right[at], &outLeft[at], &outRight[at], n);

                for (size_t i = at; i < at + (size_t) n; ++i)
                {
                    float l = 0.0f, r = 0.0f;
                    reference.process (left[i], right[i], l, r);
                    ASSERT_EQ (outLeft[i], l) << i;
                    ASSERT_EQ (outRight[i], r) << i;
                }

                ASSERT_EQ (reverb.quietSamples, reference.state.quietSamples) << at;
                ASSERT_EQ (reverb.modulationPhase, reference.state.modulationPhase) << at;
            }
        }
    }
}

// The idle test the bus skips on turns true on the same sample as before.
TEST (MasterBusRuns, ReverbFallsIdleWhenTheSampleBySampleFormDoes)
{
    tvl::Reverb reverb;
    reverb.prepare (48000.0);
    reverb.setSize (0.0f, 0.5f);
    SampleBySampleReverb reference { reverb };
    std::vector<float> in (256), out (256);
    in[0] = 1.0f;
    int chunks = 0;

    do
    {
        reverb.process (in.data(), in.data(), out.data(), out.data(), 256);

        for (int i = 0; i < 256; ++i)
        {
            float l = 0.0f, r = 0.0f;
            reference.process (in[(size_t) i], in[(size_t) i], l, r);
        }

        ASSERT_EQ (reverb.isSilent(), reference.state.isSilent()) << chunks;
        in[0] = 0.0f;
    } while (! reverb.isSilent() && ++chunks < 2000);

    EXPECT_TRUE (reverb.isSilent());
    EXPECT_GT (chunks, 10); // it rang first
}

// Quiet, around the knee, loud, a NaN, and the amounts that disengage it.
TEST (MasterBusRuns, GlueMatchesTheSampleBySampleForm)
{
    constexpr size_t count = 48000;
    std::vector<float> left (count), right (count);
    const auto hiss = noise (count, 1.0f, 3);

    for (size_t i = 0; i < count; ++i)
    {
        const float level = std::pow (10.0f, -4.0f + 4.2f * (float) i / (float) count); // -80 dB up to +4 dB
        left[i] = level * hiss[i];
        right[i] = -0.5f * left[i];
    }

    // Set after right is filled, so only the left channel carries the NaN.
    left[20000] = NAN;

    for (const float amount : { 0.0f, 0.001f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (amount);
        tvl::GlueCompressor glue;
        glue.prepare (48000.0);
        glue.setAmount (amount);
        auto reference = glue;
        std::vector<float> gains (count);

        for (size_t at = 0; at < count; at += 256)
            glue.process (&left[at], &right[at], &gains[at], (int) std::min<size_t> (256, count - at));

        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ (gains[i], sampleBySampleGlue (reference, left[i], right[i])) << i;

        EXPECT_EQ (glue.envelope, reference.envelope);
        EXPECT_EQ (glue.targetGain, reference.targetGain);
    }
}
