/*
 * Checks how a Step survives being packed into one word, and how patternFromSlices turns slice
 * start samples into a Pattern. The word tests pin the limits of the fields, two exact words and
 * the meaning of zero. The pattern tests pass the starts, a length in samples, a length in beats
 * and a step count, then look at which steps are on, which slice they hold and how far they are
 * nudged.
 */
#include "engine/Pattern.h"

#include <gtest/gtest.h>

using tvl::Pattern;
using tvl::Step;

TEST (StepWord, PackingClampsEveryField)
{
    Step s;
    s.on = true;
    s.slice = 70;
    s.velocity = 0;
    s.ratchet = 12;
    s.probability = 150;
    s.nudge = -100;

    // Only the pair is tested: the result does not show whether pack() or unpack() does the
    // clamping.
    const auto back = Step::unpack (s.pack());
    EXPECT_TRUE (back.on);
    EXPECT_EQ (back.slice, 63);
    EXPECT_EQ (back.velocity, 1);
    EXPECT_EQ (back.ratchet, 8);
    EXPECT_EQ (back.probability, 100);
    EXPECT_EQ (back.nudge, -63);
}

TEST (StepWord, KnownWordsAndTheZeroWord)
{
    Step off;
    // Literal words pin the bit layout, so moving a field fails here even if pack() and unpack()
    // still agree with each other.
    EXPECT_EQ (off.pack(), 0x81903200u);

    Step on;
    on.on = true;
    EXPECT_EQ (on.pack(), 0x81903201u);

    // Zero is a special case: if its fields were merely clamped, velocity would come back as 1,
    // not 100.
    const auto zero = Step::unpack (0);
    EXPECT_FALSE (zero.on);
    EXPECT_EQ (zero.velocity, 100);
    EXPECT_EQ (zero.probability, 100);
    EXPECT_EQ (zero.ratchet, 1);
    EXPECT_EQ (zero.nudge, 0);
}

TEST (StepWord, EveryFieldSurvivesARoundTrip)
{
    Step s;
    s.on = true;
    s.slice = 41;
    s.velocity = 77;
    s.reverse = true;
    s.ratchet = 5;
    s.probability = 33;
    s.nudge = -17;

    const auto back = Step::unpack (s.pack());
    // Equal words alone would not reveal a field that pack() leaves out, hence the separate checks
    // below.
    EXPECT_EQ (back.pack(), s.pack());
    EXPECT_TRUE (back.reverse);
    EXPECT_EQ (back.slice, 41);
    EXPECT_EQ (back.velocity, 77);
    EXPECT_EQ (back.ratchet, 5);
    EXPECT_EQ (back.probability, 33);
    EXPECT_EQ (back.nudge, -17);
}

TEST (PatternFromSlices, SlicesLandOnTheirSixteenths)
{
    const int s = 3000; // samples per sixteenth: 16 sixteenths over 4 beats
    const auto p = tvl::patternFromSlices ({ 0, s * 4, s * 8, s * 12 }, s * 16, 4.0, 16);

    EXPECT_EQ (p.length, 16);

    for (int i = 0; i < 16; ++i)
    {
        const bool expectOn = i % 4 == 0;
        EXPECT_EQ (p.steps[(size_t) i].on, expectOn) << "step " << i;

        if (expectOn)
        {
            EXPECT_EQ (p.steps[(size_t) i].slice, i / 4);
            EXPECT_EQ (p.steps[(size_t) i].velocity, 100);
            EXPECT_EQ (p.steps[(size_t) i].nudge, 0);
        }
    }
}

TEST (PatternFromSlices, OffGridSlicesBecomeNudges)
{
    const int s = 1000;
    struct Case
    {
        double offset;
        int step;
        int nudge;
    };

    // Half a step is worth 63 units of nudge. At 5.3 the nearest step is 5 and 0.3 remains, 0.3 *
    // 126 = 37.8, giving 38. At 5.5 the tie goes up to step 6, half a step early, giving -63.
    for (const auto c : { Case { 5.3, 5, 38 }, Case { 5.7, 6, -38 }, Case { 5.5, 6, -63 } })
    {
        const auto p = tvl::patternFromSlices ({ 0, (int) (c.offset * s) }, s * 16, 4.0, 16);
        EXPECT_TRUE (p.steps[(size_t) c.step].on) << c.offset;
        EXPECT_EQ (p.steps[(size_t) c.step].slice, 1) << c.offset;
        EXPECT_EQ (p.steps[(size_t) c.step].nudge, c.nudge) << c.offset;
    }
}

TEST (PatternFromSlices, DropsWhatCannotBePlaced)
{
    // 16 beats into 32 steps: only the first 8 beats are placed.
    std::vector<int> starts;
    // At 4000 samples per beat the slices fall four steps apart, on 0, 4, up to 60; those on 0 to
    // 28 fit into 32 steps.
    for (int i = 0; i < 16; ++i)
        starts.push_back (i * 4000);

    const auto p = tvl::patternFromSlices (starts, 64000, 16.0, 32);
    int on = 0;
    for (const auto& step : p.steps)
        on += step.on ? 1 : 0;
    EXPECT_EQ (on, 8);

    // Slices beyond 64 are never placed.
    std::vector<int> many;
    for (int i = 0; i < 100; ++i)
        many.push_back (i * 10);
    // Half a beat is two sixteenths of 500000 samples each, so all 100 starts compete for step 0.
    const auto q = tvl::patternFromSlices (many, 1000000, 0.5, 32);
    for (const auto& step : q.steps)
        if (step.on)
        {
            EXPECT_LT (step.slice, 64);
        }

    const Pattern empty32 = []
    {
        Pattern x;
        x.length = 32;
        return x;
    }();
    // No slices, no samples, no beats and non-finite beats must each leave the steps at their
    // defaults while still setting the requested length.
    EXPECT_EQ (tvl::patternFromSlices ({}, 1000, 4.0, 32), empty32);
    EXPECT_EQ (tvl::patternFromSlices ({ 0 }, 0, 4.0, 32), empty32);
    EXPECT_EQ (tvl::patternFromSlices ({ 0 }, 1000, 0.0, 32), empty32);
    EXPECT_EQ (tvl::patternFromSlices ({ 0 }, 1000, std::numeric_limits<double>::quiet_NaN(), 32), empty32);
    EXPECT_EQ (tvl::patternFromSlices ({ 0 }, 1000, std::numeric_limits<double>::infinity(), 32), empty32);
}

TEST (PatternFromSlices, HugePositionsDoNotWrapIntoThePattern)
{
    // A tiny length in beats puts the second slice billions of steps away.
    const auto p = tvl::patternFromSlices ({ 0, 2000000000 }, 2000000001, 1e-9, 16);
    int on = 0;
    for (const auto& step : p.steps)
        on += step.on ? 1 : 0;
    EXPECT_EQ (on, 1);
}
