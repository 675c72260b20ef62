/*
 * Checks the random generator's exact outputs and how each variation mode rewrites a pattern. A
 * test builds a pattern with note(), makePattern() or groove(), sends a copy through varied(), and
 * compares packed steps with the original or with a result worked out by hand. Most loops run over
 * many seeds, because a seed selects one outcome and a rule has to hold for all those tried; sets
 * collected along the way then show that the different outcomes really came up. Many tests pass a
 * slice count of 1, which forces each random slice pick to 0 and so makes it recognisable.
 */
#include "engine/Rng.h"
#include "engine/Variation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

namespace
{
using tvl::Pattern;
using tvl::Rng;
using tvl::Step;
using tvl::VaryMode;

// varyPattern takes the mode as a plain int, which lets the tests pass numbers that no enumerator
// has; named modes go through this cast.
constexpr int mode (VaryMode m)
{
    return (int) m;
}

using Words = std::array<tvl::StepWord, tvl::maxSteps>;

// Packs all maxSteps steps, not just those inside the length, so comparing two results also shows
// a change beyond the end. The length itself is not part of the result and needs its own check. An
// array of words has both == and <, so it can be kept in a std::set.
Words words (const Pattern& p)
{
    Words w {};
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = p.steps[i].pack();
    return w;
}

// Fields without a parameter keep the defaults of Step.
Step note (int slice, int velocity = 100, int nudge = 0)
{
    Step s;
    s.on = true;
    s.slice = slice;
    s.velocity = velocity;
    s.nudge = nudge;
    return s;
}

// Steps listed as { index, slice }; everything else off.
Pattern makePattern (int length, std::initializer_list<std::pair<int, int>> notes)
{
    Pattern p;
    p.length = length;
    for (auto [index, slice] : notes)
        p.steps[(size_t) index] = note (slice);
    return p;
}

// Eight notes of mixed shape in 16 steps, a silent step with leftover fields,
// and sounding steps beyond the length that no variation may touch.
Pattern groove()
{
    // The length is not set here, so it is Pattern's default, which the tests below take to be 16.
    Pattern p;
    p.steps[0] = note (1);
    p.steps[2] = note (2, 100, 7);
    p.steps[4] = note (3);
    p.steps[6] = note (4, 100, -9);
    // The only sounding step with an odd index inside the 16, and the only one with a velocity
    // other than 100.
    p.steps[7] = note (5, 80);
    p.steps[10] = note (6);
    p.steps[10].reverse = true;
    p.steps[12] = note (7);
    p.steps[12].ratchet = 2;
    p.steps[14] = note (8);
    p.steps[14].probability = 50;

    p.steps[9].slice = 11; // off, but with fields left by an earlier edit
    p.steps[9].nudge = 20;
    p.steps[9].ratchet = 3;

    // Slices 40 to 43 appear nowhere in the first 16 steps, and the nudge of 3 makes these steps
    // differ from freshly written ones.
    for (int i = 16; i < tvl::maxSteps; ++i)
        p.steps[(size_t) i] = note (40 + i % 4, 90, 3);

    return p;
}

// Takes the pattern by value, so the caller's original stays as it was and can be compared with
// the result.
Pattern varied (Pattern p, int m, int slices, uint64_t seed)
{
    tvl::varyPattern (p, m, slices, seed);
    return p;
}

// Counts in the half-open range from..to, so passing the length as the end covers exactly the
// steps that play.
int countOn (const Pattern& p, int from, int to)
{
    int n = 0;
    for (int i = from; i < to; ++i)
        n += p.steps[(size_t) i].on ? 1 : 0;
    return n;
}

//==============================================================================
TEST (Rng, KnownOutputs)
{
    // These values fix the whole path from seed to output. If one changes, each stored seed gives
    // a different variation.
    Rng zero (0);
    EXPECT_EQ (zero.next(), 0x5cc60547776902baull);
    EXPECT_EQ (zero.next(), 0x2a4c004b6ae97d7full);
    EXPECT_EQ (zero.next(), 0xfccac7c96d3a1e78ull);

    // The seed that maps to a starting state of 0 must give the published
    // SplitMix64 reference sequence for state 0.
    uint64_t inverse = Rng::increment; // Newton's iteration for the inverse mod 2^64
    // An odd number is its own inverse mod 8, so the starting value is right in its lowest 3 bits.
    // Each round doubles that: 6, 12, 24, 48, then 96, so five rounds cover 64 bits and the sixth
    // changes nothing.
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - Rng::increment * inverse;

    // The starting state is seed * increment + seedOffset. Setting that to 0 and solving mod 2^64
    // gives this seed; the unsigned wraparound is intended.
    Rng reference ((0 - Rng::seedOffset) * inverse);
    EXPECT_EQ (reference.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ (reference.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ (reference.next(), 0x06C45D188009454Full);
}

// Adding 1 to the seed moves the starting state by one increment, the same distance as one call of
// next(). Neighbouring seeds therefore share their sequence, shifted by one output. With ~0 the
// second seed wraps to 0 and the rule still holds.
TEST (Rng, NextSeedSkipsOneOutput)
{
    for (uint64_t seed : { 0ull, 1ull, 7919ull, 1ull << 63, ~0ull })
    {
        Rng a (seed), b (seed + 1);
        a.next();
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ (a.next(), b.next()) << "seed " << seed << " output " << i;
    }
}

TEST (Rng, DerivedDrawsUseOneOutputEach)
{
    // Both generators start alike, and b supplies the raw outputs that a's derived draws should
    // have used. A draw that took none or two would put them out of step and fail the comparisons
    // after it.
    Rng a (99), b (99);

    EXPECT_EQ (a.below (1), 0);
    EXPECT_EQ (a.below (0), 0);
    EXPECT_EQ (a.below (-5), 0);
    EXPECT_EQ (a.next(), b.next()) << "below (n <= 1) must not draw";

    // The remainder is taken in 64 bits before the cast. Casting first could give a negative
    // number; this way the result is below n and fits an int.
    for (int n : { 2, 3, 7, 64, INT_MAX })
        EXPECT_EQ (a.below (n), (int) (b.next() % (uint64_t) n)) << n;

    for (int i = 0; i < 1000; ++i)
    {
        const double u = a.uniform();
        // The divisor is 2^53 and the shift leaves 53 bits, which a double holds exactly, so
        // comparing with == is sound. The largest result is (2^53 - 1) / 2^53, still below 1;
        // dividing all 64 bits by 2^64 could round up to 1.0.
        ASSERT_EQ (u, (double) (b.next() >> 11) / 9007199254740992.0);
        ASSERT_GE (u, 0.0);
        ASSERT_LT (u, 1.0);
    }
}

// A step's probability test is the first output of a generator seeded with the
// step's hash, so saved songs sound the same only while it stays SplitMix64's.
TEST (Rng, FirstOutputMatchesProbabilityHash)
{
    for (uint64_t x : { 0ull, 1ull, 42518116713ull, 0x8000000000000001ull, ~0ull })
    {
        // The constants are written out instead of taken from Rng, so changing them there cannot
        // change both sides at once. The added constant is the starting offset plus the first
        // increment, since next() advances the state before mixing it.
        uint64_t z = x * 0x9E3779B97F4A7C15ull + 0x01635F5558FF5C2Eull;
        z ^= z >> 30;
        z *= 0xBF58476D1CE4E5B9ull;
        z ^= z >> 27;
        z *= 0x94D049BB133111EBull;
        z ^= z >> 31;
        EXPECT_EQ (Rng (x).next(), z) << x;
    }
}

//==============================================================================
TEST (Variation, ModeOutOfRangeChangesNothing)
{
    const auto p = groove();
    // -1 and 9 lie just outside the valid modes 0 to 8. A tenth mode would make 9 valid, and this
    // list would have to move with it.
    for (int m : { -1, 9, 100, INT_MIN, INT_MAX })
        EXPECT_EQ (words (varied (p, m, 8, 3)), words (p)) << m;
}

TEST (Variation, EveryKindIsRepeatableAndStaysInsideTheLength)
{
    auto longer = groove();
    // Steps 16 to 31 of the groove sound, so the longer length turns them from steps that must
    // stay into steps a variation may change.
    longer.length = 32;

    for (const auto& p : { groove(), longer })
    {
        for (int m = 0; m < tvl::numVaryModes; ++m)
        {
            for (uint64_t seed : { 0ull, 1ull, 123456789ull, ~0ull })
            {
                // Two runs from equal arguments must agree, which fails if anything is carried
                // over from one call to the next.
                const auto a = varied (p, m, 8, seed);
                const auto b = varied (p, m, 8, seed);
                SCOPED_TRACE (testing::Message() << "length " << p.length << " mode " << m << " seed " << seed);

                EXPECT_EQ (words (a), words (b));
                EXPECT_EQ (a.length, p.length);

                // Compared with the input, not with silence: the groove has notes here that must
                // survive.
                for (int i = p.length; i < tvl::maxSteps; ++i)
                    EXPECT_EQ (a.steps[(size_t) i].pack(), p.steps[(size_t) i].pack()) << "step " << i;
            }
        }
    }
}

TEST (Variation, SeedChoosesTheVariation)
{
    const auto p = groove();
    // HalfTime and DoubleTime are left out because their results follow from the pattern alone.
    for (auto m : { VaryMode::Shuffle, VaryMode::Fill, VaryMode::MoreNotes, VaryMode::FewerNotes, VaryMode::Reverse,
                    VaryMode::Humanize, VaryMode::Combine })
    {
        std::set<Words> results;
        for (uint64_t seed = 0; seed < 32; ++seed)
            results.insert (words (varied (p, mode (m), 8, seed)));
        // Different seeds may well give the same result, so the test asks only for more than one
        // distinct result among 32.
        EXPECT_GT (results.size(), 1u) << "mode " << mode (m);
    }
}

TEST (Variation, SliceCountIsTakenAsOneToSixtyFour)
{
    auto p = groove();
    // 63 is the highest slice index when there are 64 slices, so the pattern has a note at the
    // very top of the range.
    p.steps[2].slice = 63;

    for (int m = 0; m < tvl::numVaryModes; ++m)
    {
        for (uint64_t seed = 0; seed < 50; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "mode " << m << " seed " << seed);
            // The result at the limit serves as the reference: 0 and -7 must act like 1, and
            // further down 65 and 100000 like 64. Comparing whole patterns also shows that
            // clamping leaves the number of random draws the same.
            const auto one = words (varied (p, m, 1, seed));
            EXPECT_EQ (words (varied (p, m, 0, seed)), one);
            EXPECT_EQ (words (varied (p, m, -7, seed)), one);

            const auto most = words (varied (p, m, 64, seed));
            EXPECT_EQ (words (varied (p, m, 65, seed)), most);
            EXPECT_EQ (words (varied (p, m, 100000, seed)), most);
        }
    }
}

TEST (Variation, KindsThatMoveNotesLeaveAnEmptyPatternAlone)
{
    const Pattern empty;
    // Fill and MoreNotes are missing because they write notes even into an empty pattern, and
    // Combine because it may choose either of them.
    for (auto m : { VaryMode::Shuffle, VaryMode::FewerNotes, VaryMode::HalfTime, VaryMode::DoubleTime,
                    VaryMode::Reverse, VaryMode::Humanize })
        for (uint64_t seed = 0; seed < 20; ++seed)
            EXPECT_EQ (words (varied (empty, mode (m), 8, seed)), words (empty)) << mode (m);
}

//==============================================================================
TEST (Variation, ShuffleKeepsTheNotesAndTheDownbeat)
{
    const auto p = groove();
    std::multiset<int> original;
    // Starts at 1 because the downbeat keeps its slice and takes no part in the shuffle.
    for (int i = 1; i < 16; ++i)
        if (p.steps[(size_t) i].on)
            original.insert (p.steps[(size_t) i].slice);

    bool sawRandom = false;

    for (uint64_t seed = 0; seed < 200; ++seed)
    {
        // With one slice a random pick is 0, which no step of the groove uses.
        const auto v = varied (p, mode (VaryMode::Shuffle), 1, seed);
        SCOPED_TRACE (testing::Message() << "seed " << seed);

        EXPECT_EQ (v.steps[0].pack(), p.steps[0].pack());

        std::multiset<int> kept;
        for (int i = 1; i < 16; ++i)
        {
            const auto& a = v.steps[(size_t) i];
            const auto& b = p.steps[(size_t) i];

            if (! b.on)
            {
                // Step 9 is silent but has slice 11, nudge 20 and ratchet 3; a shuffle that
                // handled silent steps would alter those.
                EXPECT_EQ (a.pack(), b.pack()) << "step " << i;
                continue;
            }

            EXPECT_TRUE (a.on);
            // The groove has nudges of 7 and -9 on steps 2 and 6, so this shows that a shuffled
            // step loses its nudge while its other fields stay in place.
            EXPECT_EQ (a.nudge, 0) << "step " << i;
            EXPECT_EQ (a.velocity, b.velocity);
            EXPECT_EQ (a.reverse, b.reverse);
            EXPECT_EQ (a.ratchet, b.ratchet);
            EXPECT_EQ (a.probability, b.probability);

            if (a.slice == 0)
                sawRandom = true;
            else
                kept.insert (a.slice);
        }

        // std::includes needs sorted ranges, which a multiset provides. It also counts duplicates:
        // each slice is in the groove once, so handing one out twice fails here.
        EXPECT_TRUE (std::includes (original.begin(), original.end(), kept.begin(), kept.end()));
    }

    // Without this, the test would still pass if no step ever took a random slice.
    EXPECT_TRUE (sawRandom);
}

// Steps that draw a random slice take nothing from the shuffled list, so the
// steps after them take the next unused slices, not the ones at their own
// positions.
TEST (Variation, ShuffleTakesTheShuffledSlicesInTurn)
{
    // Slice k sits on step 2k, so a slice in the result tells which step it came from.
    Pattern p;
    p.steps[0] = note (0, 100, 5);
    for (int k = 1; k < 8; ++k)
        p.steps[(size_t) (2 * k)] = note (k, 100, 5);

    // With 64 slices the random picks can differ from the notes' own slices. The expected values
    // belong to seed 6 and to the exact order of draws, so an added, dropped or moved draw changes
    // them.
    const auto v = varied (p, mode (VaryMode::Shuffle), 64, 6);

    // Steps 2, 6 and 10 draw 41, 56 and 8; the other four take the first four
    // slices of the shuffled list (2, 1, 6, 7). Read by position they would get 1, 7, 5, 3.
    const std::array<int, 8> expected { 0, 41, 2, 56, 1, 8, 6, 7 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (v.steps[(size_t) (2 * k)].slice, expected[(size_t) k]) << "step " << 2 * k;

    // Every note started with nudge 5. The downbeat is left alone and keeps it; the shuffled steps
    // are set to 0.
    EXPECT_EQ (v.steps[0].nudge, 5);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ (v.steps[(size_t) (2 * k)].nudge, 0);
}

//==============================================================================
TEST (Variation, FillWritesARisingTail)
{
    for (int length : { 16, 32 })
    {
        const auto p = makePattern (length, { { 0, 3 }, { 4, 9 }, { 8, 2 } });
        std::set<int> sizes, ratchets, slices;

        for (uint64_t seed = 0; seed < 64; ++seed)
        {
            const auto v = varied (p, mode (VaryMode::Fill), 1, seed);
            SCOPED_TRACE (testing::Message() << "length " << length << " seed " << seed);

            // Step length - 4 is silent in the input, so if it sounds now the fill has four notes,
            // otherwise three.
            const int n = v.steps[(size_t) (length - 4)].on ? 4 : 3;
            sizes.insert (n);
            // The velocities match 70 + 50 * i / (n - 1) in whole numbers. For n = 4 the added
            // parts are 0, 16, 33 and 50, giving 70, 86, 103 and 120.
            const std::vector<int> velocities =
                n == 4 ? std::vector<int> { 70, 86, 103, 120 } : std::vector<int> { 70, 95, 120 };

            for (int i = 0; i < tvl::maxSteps; ++i)
            {
                if (i < length - n || i >= length)
                {
                    EXPECT_EQ (v.steps[(size_t) i].pack(), p.steps[(size_t) i].pack()) << "step " << i;
                }
            }

            for (int i = 0; i < n; ++i)
            {
                const auto& s = v.steps[(size_t) (length - n + i)];
                EXPECT_TRUE (s.on);
                EXPECT_EQ (s.velocity, velocities[(size_t) i]);
                EXPECT_FALSE (s.reverse);
                EXPECT_EQ (s.probability, 100);
                EXPECT_EQ (s.nudge, 0);

                // The last two notes are the ratcheted ones: with three notes only the first is
                // plain, with four the first two are.
                if (i < n - 2)
                {
                    EXPECT_EQ (s.ratchet, 1);
                }
                else
                {
                    EXPECT_TRUE (s.ratchet == 2 || s.ratchet == 3) << s.ratchet;
                    ratchets.insert (s.ratchet);
                }

                // Step 4 sounds, so its slice fills; with one slice a random pick is 0.
                EXPECT_TRUE (s.slice == 9 || s.slice == 0) << s.slice;
                slices.insert (s.slice);
            }
        }

        // Equality asks for more than the checks in the loop: over the 64 seeds both fill lengths,
        // both ratchets and both sources of a slice must have come up.
        EXPECT_EQ (sizes, (std::set<int> { 3, 4 }));
        EXPECT_EQ (ratchets, (std::set<int> { 2, 3 }));
        EXPECT_EQ (slices, (std::set<int> { 0, 9 }));
    }
}

TEST (Variation, FillSlicePrefersSteps4Then12Then8)
{
    struct Case
    {
        int length;
        std::vector<std::pair<int, int>> notes;
        // The slice expected on fill notes that do not take a random one.
        int fillSlice;
    };

    // The last case but one puts the same slice on both notes, so the expected value does not
    // depend on which sounding step is chosen.
    const std::vector<Case> cases {
        { 16, { { 4, 21 }, { 8, 23 }, { 12, 22 } }, 21 },
        { 16, { { 8, 23 }, { 12, 22 } }, 22 },
        { 16, { { 8, 23 }, { 1, 30 } }, 23 },
        { 10, { { 8, 23 }, { 12, 22 } }, 23 }, // step 12 is beyond the length
        { 16, { { 1, 30 }, { 3, 30 } }, 30 },  // none of them sounds: a sounding slice
        { 32, {}, 0 },                         // nothing sounds: a random slice
    };

    for (const auto& c : cases)
    {
        Pattern p;
        p.length = c.length;
        for (auto [index, slice] : c.notes)
            p.steps[(size_t) index] = note (slice);

        bool sawFillSlice = false;

        for (uint64_t seed = 0; seed < 40; ++seed)
        {
            const auto v = varied (p, mode (VaryMode::Fill), 1, seed);
            // The last three steps belong to the fill whether it has three or four notes. Step
            // length - 4 may still hold an original note, such as slice 22 on step 12 in the first
            // case, and would fail the check.
            for (int i = c.length - 3; i < c.length; ++i)
            {
                const int slice = v.steps[(size_t) i].slice;
                EXPECT_TRUE (slice == c.fillSlice || slice == 0)
                    << "length " << c.length << " fill " << c.fillSlice << " got " << slice;
                sawFillSlice = sawFillSlice || slice == c.fillSlice;
            }
        }

        EXPECT_TRUE (sawFillSlice) << c.fillSlice;
    }
}

// A fill longer than the pattern used to write before step 0.
TEST (Variation, FillOnAPatternShorterThanTheFillKeepsItsTail)
{
    for (int length : { 1, 2, 3 })
    {
        for (uint64_t seed = 0; seed < 32; ++seed)
        {
            auto p = groove();
            p.length = length;
            // Only the steps inside the length are cleared. Steps 4 and 12 still sound beyond it,
            // so a fill that looked for its slice past the end would differ from the empty
            // reference below.
            for (int i = 0; i < length; ++i)
                p.steps[(size_t) i] = Step {};

            // Canary steps right before the pattern show a stray write even without a sanitizer.
            struct Guarded
            {
                // Must stay declared before the pattern, since members are laid out in declaration
                // order.
                std::array<Step, 4> canary;
                Pattern pattern;
            } guarded { { note (50), note (51), note (52), note (53) }, p };

            tvl::varyPattern (guarded.pattern, mode (VaryMode::Fill), 8, seed);
            const auto& v = guarded.pattern;
            SCOPED_TRACE (testing::Message() << "length " << length << " seed " << seed);

            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (guarded.canary[(size_t) k].pack(), note (50 + k).pack());

            for (int i = length; i < tvl::maxSteps; ++i)
                EXPECT_EQ (v.steps[(size_t) i].pack(), p.steps[(size_t) i].pack());

            // An empty pattern draws the same values at any length, so the
            // short fill is the tail of the full-length one.
            Pattern full;
            full.length = 16;
            const auto reference = varied (full, mode (VaryMode::Fill), 8, seed);

            // Lines the two patterns up at their ends: with length 2, steps 0 and 1 match steps 14
            // and 15 of the reference.
            for (int i = 0; i < length; ++i)
                EXPECT_EQ (v.steps[(size_t) i].pack(), reference.steps[(size_t) (16 - length + i)].pack());

            // The cut removes the start of the rise, so even a one-step pattern ends at full fill
            // velocity.
            EXPECT_EQ (v.steps[(size_t) (length - 1)].velocity, 120);
        }
    }
}

//==============================================================================
TEST (Variation, MoreNotesAddsQuietNotesOnSilentSteps)
{
    struct Case
    {
        Pattern pattern;
        // One note for every eight steps of length, or fewer when there are not enough silent
        // steps: 2 for 16 steps, 4 for 32, but 1 with a single gap and 0 when all steps sound.
        int added;
    };

    auto longer = groove();
    longer.length = 32;
    for (int i = 16; i < 32; ++i)
        longer.steps[(size_t) i] = Step {};

    Pattern full;
    for (int i = 0; i < 16; ++i)
        full.steps[(size_t) i] = note (i);

    auto oneGap = full;
    oneGap.steps[5] = Step {};

    const std::vector<Case> cases {
        { groove(), 2 }, { longer, 4 }, { oneGap, 1 }, { full, 0 }, { Pattern(), 2 },
    };

    for (const auto& c : cases)
    {
        std::set<int> allowedSlices { 0 }; // the random pick with one slice
        // Only sounding steps count, so slice 11 left on the groove's silent step 9 is not allowed
        // for an added note.
        for (int i = 0; i < c.pattern.length; ++i)
            if (c.pattern.steps[(size_t) i].on)
                allowedSlices.insert (c.pattern.steps[(size_t) i].slice);

        for (uint64_t seed = 0; seed < 100; ++seed)
        {
            const auto v = varied (c.pattern, mode (VaryMode::MoreNotes), 1, seed);
            SCOPED_TRACE (testing::Message()
                          << "length " << c.pattern.length << " added " << c.added << " seed " << seed);

            EXPECT_EQ (countOn (v, 0, v.length) - countOn (c.pattern, 0, v.length), c.added);

            for (int i = 0; i < tvl::maxSteps; ++i)
            {
                const auto& before = c.pattern.steps[(size_t) i];
                const auto& s = v.steps[(size_t) i];

                // A step that sounded before, or is still silent, must be untouched. Only added
                // notes reach the checks below, which also show that leftover nudge and ratchet
                // values are overwritten.
                if (before.on || ! s.on)
                {
                    EXPECT_EQ (s.pack(), before.pack()) << "step " << i;
                    continue;
                }

                EXPECT_GE (s.velocity, 60);
                EXPECT_LE (s.velocity, 92);
                EXPECT_EQ (s.ratchet, 1);
                EXPECT_EQ (s.nudge, 0);
                EXPECT_EQ (s.probability, 100);
                EXPECT_FALSE (s.reverse);
                EXPECT_EQ (allowedSlices.count (s.slice), 1u) << s.slice;
            }
        }
    }
}

TEST (Variation, MoreNotesFavoursOffBeats)
{
    int odd = 0, total = 0;
    for (uint64_t seed = 0; seed < 2000; ++seed)
    {
        const auto v = varied (Pattern(), mode (VaryMode::MoreNotes), 8, seed);
        for (int i = 0; i < 16; ++i)
        {
            if (v.steps[(size_t) i].on)
            {
                ++total;
                odd += i % 2;
            }
        }
    }

    // Double weight on odd steps gives about 0.66; equal weight would give 0.5.
    ASSERT_EQ (total, 4000);
    // Eight odd steps of weight 2 and eight even ones of weight 1 give the first note 16/24 =
    // 0.667. The second is drawn from the remaining steps and averages about 0.656, so the two
    // together come to about 0.66.
    EXPECT_NEAR ((double) odd / total, 0.66, 0.04);
}

TEST (Variation, FewerNotesSilencesOffGridNotesFirst)
{
    struct Case
    {
        int length;
        std::vector<int> on;
        // Sounding steps off the grid of every fourth step. If there are none, the grid notes
        // other than step 0.
        std::vector<int> removable;
        // One for every eight steps of length, but no more than there are removable notes: with
        // notes on 0 and 3 only step 3 can go.
        int removed;
    };

    const std::vector<Case> cases {
        { 16, { 0, 2, 4, 6, 7, 10, 12, 14 }, { 2, 6, 7, 10, 14 }, 2 },
        { 32, { 0, 1, 4, 5, 8, 9, 16, 17, 30 }, { 1, 5, 9, 17, 30 }, 4 },
        { 16, { 0, 4, 8, 12 }, { 4, 8, 12 }, 2 }, // only the grid sounds: anything but step 0
        { 16, { 0, 3 }, { 3 }, 1 },
        { 16, { 0 }, {}, 0 },
    };

    for (const auto& c : cases)
    {
        Pattern p;
        p.length = c.length;
        for (int i : c.on)
        {
            // Nudge and ratchet are set so that a step reset to defaults can be told from one that
            // was merely silenced.
            p.steps[(size_t) i] = note (i, 90, -4);
            p.steps[(size_t) i].ratchet = 2;
        }

        for (uint64_t seed = 0; seed < 50; ++seed)
        {
            const auto v = varied (p, mode (VaryMode::FewerNotes), 8, seed);
            SCOPED_TRACE (testing::Message() << "length " << c.length << " seed " << seed);

            int removed = 0;
            for (int i = 0; i < tvl::maxSteps; ++i)
            {
                auto s = v.steps[(size_t) i];
                const auto& before = p.steps[(size_t) i];

                if (before.on && ! s.on)
                {
                    ++removed;
                    EXPECT_NE (std::find (c.removable.begin(), c.removable.end(), i), c.removable.end())
                        << "step " << i;
                    s.on = true; // everything else about the step stays
                }

                EXPECT_EQ (s.pack(), before.pack()) << "step " << i;
            }

            EXPECT_EQ (removed, c.removed);
        }
    }
}

//==============================================================================
TEST (Variation, HalfTimeStretchesTheFirstHalf)
{
    Pattern p;
    // Slice and velocity differ on each step, so every step of the result can be traced to its
    // source.
    for (int i = 0; i < 16; ++i)
        p.steps[(size_t) i] = note (i, 100 - i);
    p.steps[1].nudge = 40;
    p.steps[2].nudge = -20;
    p.steps[3].nudge = -40;
    p.steps[3].reverse = true;
    p.steps[5] = Step {};

    const auto v = varied (p, mode (VaryMode::HalfTime), 8, 0);
    // A second, unrelated seed must give the same result, since half-time makes no random choice.
    EXPECT_EQ (words (varied (p, mode (VaryMode::HalfTime), 8, 987654321)), words (v));

    for (int i = 1; i < 16; i += 2)
        EXPECT_EQ (v.steps[(size_t) i].pack(), Step {}.pack()) << "step " << i;

    for (int i = 0; i < 16; i += 2)
    {
        auto s = v.steps[(size_t) i];
        // The distance between notes doubles, and the nudge with it, held within -63 to 63: 40
        // becomes 80 and is cut to 63, while -20 becomes -40 and fits.
        EXPECT_EQ (s.nudge, std::clamp (2 * p.steps[(size_t) (i / 2)].nudge, -63, 63));
        // Once the nudge is put back, a single comparison of packed words covers the remaining
        // fields.
        s.nudge = p.steps[(size_t) (i / 2)].nudge;
        EXPECT_EQ (s.pack(), p.steps[(size_t) (i / 2)].pack()) << "step " << i;
    }

    EXPECT_EQ (v.steps[2].nudge, 63);
    EXPECT_EQ (v.steps[4].nudge, -40);
    EXPECT_EQ (v.steps[6].nudge, -63);
    EXPECT_FALSE (v.steps[10].on); // old step 5 was silent
}

TEST (Variation, DoubleTimePlaysTheEvenStepsTwice)
{
    for (int length : { 16, 32 })
    {
        Pattern p;
        p.length = length;
        for (int i = 0; i < length; ++i)
            p.steps[(size_t) i] = note (i, 60 + i, (i % 3 - 1) * (5 + i)); // nudges of both signs, odd and even

        // The extremes are odd, so halving them shows the rounding: -63 / 2 is -31 towards zero,
        // where a right shift would give -32. They end up on steps 1 and 2.
        p.steps[2].nudge = -63;
        p.steps[4].nudge = 63;

        const auto v = varied (p, mode (VaryMode::DoubleTime), 8, 0);

        for (int i = 0; i < length; ++i)
        {
            // The remainder starts the even steps again in the second half: with length 16, step 9
            // reads step 18 % 16 = 2.
            const auto& source = p.steps[(size_t) ((2 * i) % length)];
            auto s = v.steps[(size_t) i];
            EXPECT_EQ (s.slice, (2 * i) % length) << "length " << length << " step " << i;
            EXPECT_EQ (s.nudge, source.nudge / 2);
            s.nudge = source.nudge;
            EXPECT_EQ (s.pack(), source.pack());
        }

        EXPECT_EQ (v.steps[1].nudge, -31);
        EXPECT_EQ (v.steps[2].nudge, 31);
        EXPECT_EQ (v.steps[(size_t) (length / 2 + 1)].slice, 2);
    }
}

//==============================================================================
TEST (Variation, ReverseTogglesSomeSoundingSteps)
{
    struct Case
    {
        Pattern pattern;
        std::set<int> possibleChanges; // flips counted over distinct steps
    };

    Pattern sixteenNotes;
    sixteenNotes.length = 32;
    for (int i = 0; i < 32; i += 2)
        sixteenNotes.steps[(size_t) i] = note (i / 2);

    // Toggling a step twice restores it, so repeated picks lower the count by two: four toggles
    // change 4, 2 or 0 steps, never an odd number. A single note gets one toggle and must change.
    const std::vector<Case> cases {
        { groove(), { 0, 2 } },        // 8 notes: two toggles, possibly of the same step
        { sixteenNotes, { 0, 2, 4 } }, // 16 notes: four toggles
        { makePattern (16, { { 6, 1 } }), { 1 } },
    };

    for (const auto& c : cases)
    {
        std::set<int> seen;
        SCOPED_TRACE (testing::Message() << "notes " << countOn (c.pattern, 0, c.pattern.length));

        for (uint64_t seed = 0; seed < 200; ++seed)
        {
            const auto v = varied (c.pattern, mode (VaryMode::Reverse), 8, seed);
            int changed = 0;

            for (int i = 0; i < tvl::maxSteps; ++i)
            {
                auto s = v.steps[(size_t) i];
                const auto& before = c.pattern.steps[(size_t) i];

                // Compares with the earlier state instead of expecting true, because step 10 of
                // the groove starts reversed and a toggle turns that off.
                if (s.reverse != before.reverse)
                {
                    ++changed;
                    EXPECT_TRUE (before.on && i < c.pattern.length) << "step " << i;
                    s.reverse = before.reverse;
                }

                EXPECT_EQ (s.pack(), before.pack());
            }

            seen.insert (changed);
        }

        EXPECT_TRUE (std::includes (c.possibleChanges.begin(), c.possibleChanges.end(), seen.begin(), seen.end()));
        // The last element of an ordered set is its largest, so the full number of changes must
        // have occurred for at least one seed.
        EXPECT_EQ (seen.count (*c.possibleChanges.rbegin()), 1u);
    }
}

TEST (Variation, HumanizeStaysWithinItsRanges)
{
    Pattern p;
    // Starts outside the output ranges. Velocity 1 + 14 is still below 30 and nudge 63 - 3 still
    // above 10, so the bounds below leave exactly 30 and 10.
    p.steps[0] = note (0, 1, 63);
    p.steps[3] = note (1, 127, -63);
    p.steps[6] = note (2, 100, 0);
    p.steps[9] = note (3, 30, 10);
    p.steps[11].nudge = 40; // silent: untouched

    std::set<int> velocities;

    for (uint64_t seed = 0; seed < 500; ++seed)
    {
        const auto v = varied (p, mode (VaryMode::Humanize), 8, seed);

        for (int i = 0; i < tvl::maxSteps; ++i)
        {
            const auto& before = p.steps[(size_t) i];
            auto s = v.steps[(size_t) i];

            if (before.on)
            {
                EXPECT_GE (s.velocity, std::clamp (before.velocity - 14, 30, 127)) << "step " << i;
                EXPECT_LE (s.velocity, std::clamp (before.velocity + 14, 30, 127)) << "step " << i;
                EXPECT_GE (s.nudge, std::clamp (before.nudge - 3, -10, 10)) << "step " << i;
                EXPECT_LE (s.nudge, std::clamp (before.nudge + 3, -10, 10)) << "step " << i;

                // Step 6 starts at velocity 100, where neither limit cuts the offset, so it shows
                // the full spread.
                if (i == 6)
                    velocities.insert (s.velocity);

                s.velocity = before.velocity;
                s.nudge = before.nudge;
            }

            EXPECT_EQ (s.pack(), before.pack()) << "step " << i;
        }
    }

    // The set is sorted, so its ends are the lowest and highest velocity seen. Both 100 - 14 and
    // 100 + 14 must be reached, which rules out a range that is narrower or lopsided.
    EXPECT_EQ (*velocities.begin(), 86);
    EXPECT_EQ (*velocities.rbegin(), 114);
}

TEST (Variation, CombineAppliesTwoDifferentKindsWithTheirOwnSeeds)
{
    // Mode numbers in the order Combine indexes them. Reordering the table would change what a
    // seed produces.
    const int kinds[] = { 0, 2, 3, 6, 1, 7 };
    const auto p = groove();
    std::set<std::pair<int, int>> pairs;

    for (uint64_t seed = 0; seed < 1000; ++seed)
    {
        Rng rng (seed);
        // The four draws have to stay in this order: first kind, second kind, then a seed for
        // each.
        const auto a = (int) (rng.next() % 6);
        const auto b = (int) (rng.next() % 5);
        const auto seed1 = rng.next();
        const auto seed2 = rng.next();
        const int first = kinds[a];
        // b picks among the five kinds left after a, by skipping a's place: with a = 2, b = 1
        // gives kinds[1] and b = 2 gives kinds[3]. The two kinds differ without a second try.
        const int second = kinds[b < a ? b : b + 1];

        ASSERT_NE (first, second);
        pairs.insert ({ first, second });

        // The second kind works on the result of the first, so the order matters and swapping the
        // calls would give a different pattern.
        const auto expected = varied (varied (p, first, 8, seed1), second, 8, seed2);
        ASSERT_EQ (words (varied (p, mode (VaryMode::Combine), 8, seed)), words (expected)) << "seed " << seed;
    }

    // Every ordered pair of the six kinds comes up; half- and double-time never do.
    EXPECT_EQ (pairs.size(), 30u);
}
} // namespace
