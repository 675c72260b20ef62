/*
 * Renders one slice voice in two ways and demands identical floats: tvl::renderVoice against a
 * plain sample-by-sample loop over readSincInterpolated. Both start from equal copies of a Voice
 * and advance through the same uneven spans, so position and fade counters must carry over
 * correctly from one call to the next. Afterwards the state of the two voices is compared as well
 * as both channels. The sum buffers start at a nonzero value, so a renderer that overwrote them
 * instead of adding would fail.
 */
#include "engine/ChunkRendering.h"
#include "engine/SincReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int fadeLength = 58;

// One voice written sample by sample through the reference interpolating read.
void renderReference (tvl::Engine::Voice& v, const tvl::Audio& a, float* sumLeft, float* sumRight, int from, int to)
{
    // Above unity rate the read is band-limited to 1 / rate, so a rate of 1.25 reads with a cutoff
    // of 0.8. At or below unity it keeps the full band.
    const float cutoff = v.rate > 1.0 ? (float) (1.0 / v.rate) : 1.0f;
    const double length = (double) a.numSamples;

    for (int i = from; i < to; ++i)
    {
        float g = 1.0f;

        // A voice starting at fadeIn 0 writes a silent first sample and reaches 57/58 on its 58th;
        // from then on the counter rests at 58 and the gain stays 1.
        if (v.fadeIn < fadeLength)
            g = (float) v.fadeIn++ / (float) fadeLength;

        bool ends = false;

        if (v.fadeOut >= 0)
        {
            // The counter is used before it is incremented, so a fade begins at full gain and its
            // last sample has gain 1/58. The voice ends only after that sample is written:
            // entering with fadeOut at 10 leaves 48 samples.
            g *= 1.0f - (float) v.fadeOut++ / (float) fadeLength;
            ends = v.fadeOut >= fadeLength;
        }

        float l, r;
        tvl::readSincInterpolated (a.left.data(), a.right.data(), a.numSamples, v.position, cutoff, l, r);
        // Keep this order of multiplication: another grouping can round differently, and the
        // comparison is exact.
        sumLeft[i] += l * g * v.gain;
        sumRight[i] += r * g * v.gain;
        v.position += v.direction * v.rate;

        if (v.loopMode)
        {
            // A single correction suffices only while one step is shorter than the audio.
            if (v.position >= length)
                v.position -= length;
            else if (v.position < 0.0)
                v.position += length;
        }
        else if (v.fadeOut < 0 && (v.direction > 0 ? v.position >= v.end : v.position < v.start))
        {
            // The end is exclusive and the start inclusive. Forwards from 100 to 400 at rate 1,
            // positions 100 to 399 play before the fade, which then reads on from 400.
            v.fadeOut = 0;
        }

        if (ends)
        {
            v.active = false;
            return;
        }
    }
}
} // namespace

TEST (SliceVoices, AVoiceAtUnityRateGivesTheInterpolatingReadBitForBit)
{
    tvl::Engine::prepareLookupTables();
    tvl::Audio audio;
    audio.numSamples = 1000;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);

    for (int i = 0; i < audio.numSamples; ++i)
    {
        audio.left.push_back (d (rng));
        audio.right.push_back (d (rng));
    }

    tvl::LoopData loop;
    loop.original = std::make_shared<tvl::Audio> (audio);

    struct Case
    {
        const char* name;
        double position, start, end, rate;
        int direction, fadeIn, fadeOut;
        bool loopMode;
    };
    const Case cases[] = {
        { "a slice from its start, faded in", 100.0, 100.0, 400.0, 1.0, 1, 0, -1, false },
        { "a slice whose end is not a whole sample", 100.0, 100.0, 350.5, 1.0, 1, 0, -1, false },
        { "reversed from its end", 399.0, 100.0, 400.0, 1.0, -1, 0, -1, false },
        { "reversed to a start that is not a whole sample", 399.0, 120.25, 400.0, 1.0, -1, fadeLength, -1, false },
        { "the last slice, fading on past the audio's end", 900.0, 900.0, 1000.0, 1.0, 1, fadeLength, -1, false },
        { "the first slice reversed, fading on before the start", 60.0, 0.0, 61.0, 1.0, -1, fadeLength, -1, false },
        { "already fading out", 500.0, 100.0, 900.0, 1.0, 1, fadeLength, 10, false },
        { "a whole loop across its end", 990.0, 0.0, 1000.0, 1.0, 1, fadeLength, -1, true },
        { "a whole loop backwards across its start", 5.0, 0.0, 1000.0, 1.0, -1, fadeLength, -1, true },
        { "a fractional position reads through the interpolator", 100.5, 100.0, 400.0, 1.0, 1, 0, -1, false },
        { "another rate reads through the interpolator", 100.0, 100.0, 400.0, 1.25, 1, 0, -1, false },
    };
    const int spans[] = { 0, 37, 256, 300, 512, 555, 768, 1024, 1280 }; // chunks of uneven length

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tvl::Engine::Voice v;
        v.loop = &loop;
        v.active = true;
        v.position = c.position;
        v.start = c.start;
        v.end = c.end;
        v.rate = c.rate;
        v.direction = c.direction;
        v.fadeIn = c.fadeIn;
        v.fadeOut = c.fadeOut;
        v.gain = 0.7f;
        tvl::Engine::Voice expectedVoice = v;

        std::vector<float> got[2], expected[2];
        for (auto* b : { &got[0], &got[1], &expected[0], &expected[1] })
            b->assign (1280, 0.125f);

        for (size_t s = 0; s + 1 < std::size (spans); ++s)
        {
            if (v.active)
                tvl::renderVoice (v, got[0].data(), got[1].data(), spans[s], spans[s + 1], fadeLength);

            if (expectedVoice.active)
                renderReference (expectedVoice, audio, expected[0].data(), expected[1].data(), spans[s], spans[s + 1]);
        }

        EXPECT_EQ (v.active, expectedVoice.active);
        EXPECT_EQ (v.position, expectedVoice.position);
        EXPECT_EQ (v.fadeIn, expectedVoice.fadeIn);
        EXPECT_EQ (v.fadeOut, expectedVoice.fadeOut);

        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < got[ch].size(); ++i)
                ASSERT_EQ (got[ch][i], expected[ch][i]) << "channel " << ch << ", sample " << i;
    }
}
