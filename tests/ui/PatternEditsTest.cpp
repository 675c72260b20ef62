/*
 * Checks that changing the step count or clearing a pattern yields the right steps in the returned
 * pattern. Steps are compared in packed form, against an input whose fields vary from step to
 * step.
 */
#include "editor/PatternEdits.h"

#include <gtest/gtest.h>

namespace
{
// Every field of every step differs from its neighbours and from the defaults.
tvl::Pattern distinctPattern (int length)
{
    // Fills steps past the length too, so the tests can see what happens to hidden ones. Step 5,
    // for example, is on, with slice 5, velocity 15, reverse, ratchet 6, probability 45 and nudge
    // -11.
    tvl::Pattern p;
    p.length = length;

    for (int i = 0; i < tvl::maxSteps; ++i)
    {
        auto& s = p.steps[(size_t) i];
        s.on = i % 3 != 0;
        s.slice = i;
        s.velocity = 10 + i;
        s.reverse = i % 2 == 1;
        s.ratchet = 1 + i % 8;
        s.probability = 40 + i;
        s.nudge = i - 16;
    }

    return p;
}
} // namespace

TEST (PatternEdits, LengtheningCopiesTheFirstBarAndShorteningKeepsTheRest)
{
    const auto sixteen = distinctPattern (16);
    const auto doubled = withStepCount (sixteen, true);

    EXPECT_EQ (doubled.length, 32);

    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (doubled.steps[i].pack(), sixteen.steps[i].pack()) << i;
        // The second bar held other data before, so step 19 must now carry slice 3 instead of 19.
        EXPECT_EQ (doubled.steps[i + 16].pack(), sixteen.steps[i].pack()) << i;
    }

    const auto thirtyTwo = distinctPattern (32);
    const auto halved = withStepCount (thirtyTwo, false);
    EXPECT_EQ (halved.length, 16);

    // Runs past the new length of 16: the hidden second bar must survive, ready for lengthening
    // again.
    for (size_t i = 0; i < (size_t) tvl::maxSteps; ++i)
        EXPECT_EQ (halved.steps[i].pack(), thirtyTwo.steps[i].pack()) << i;

    // The same length is no change at all.
    EXPECT_TRUE (withStepCount (sixteen, false) == sixteen);
    EXPECT_TRUE (withStepCount (thirtyTwo, true) == thirtyTwo);
}

TEST (PatternEdits, ClearingTurnsStepsOffAndKeepsTheirSettings)
{
    const auto before = distinctPattern (32);
    const auto cleared = withAllStepsOff (before);

    EXPECT_EQ (cleared.length, 32);

    for (size_t i = 0; i < (size_t) tvl::maxSteps; ++i)
    {
        auto expected = before.steps[i];
        // Only this flag may differ from the input.
        expected.on = false;
        EXPECT_FALSE (cleared.steps[i].on);
        EXPECT_EQ (cleared.steps[i].pack(), expected.pack()) << i;
    }
}
