/*
 * Rewrites the steps of a pattern by one of nine rules, driven by a generator built from the
 * caller's seed. varyPattern clamps the length and slice count, bundles them with the pattern and
 * the generator in a Context, and hands that to one kind's function, which edits the steps in
 * place. Half time and double time draw nothing, so the seed has no effect on them. Combine calls
 * varyPattern twice more on the same pattern, with seeds drawn from its own generator.
 */
#include "engine/Variation.h"

#include "engine/Rng.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

// The draws in each kind happen in a fixed order: saved seeds and the
// processor's retries only reproduce a variation if that order never changes.

namespace tvl
{
namespace
{
struct Context
{
    // A reference, so each edit through step() lands in the caller's pattern at once; code that
    // needs the old steps must copy them first.
    Pattern& pattern;
    int length;     // 1..maxSteps
    int sliceCount; // 1..maxSlices
    Rng rng;

    Step& step (int index) { return pattern.steps[(size_t) index]; }

    std::vector<int> soundingSteps() const
    {
        std::vector<int> result;

        for (int i = 0; i < length; ++i)
            if (pattern.steps[(size_t) i].on)
                result.push_back (i);

        return result;
    }

    std::vector<int> slicesOf (const std::vector<int>& indices) const
    {
        std::vector<int> result;
        result.reserve (indices.size());

        for (auto i : indices)
            result.push_back (pattern.steps[(size_t) i].slice);

        return result;
    }
};

// Wider arithmetic keeps out-of-range fields from a hand-built pattern from overflowing.
int clampTo (int64_t value, int lo, int hi)
{
    return (int) std::clamp (value, (int64_t) lo, (int64_t) hi);
}

void shuffle (Context& c)
{
    auto steps = c.soundingSteps();

    if (! steps.empty() && steps.front() == 0)
        steps.erase (steps.begin()); // the downbeat keeps its slice and timing

    auto slices = c.slicesOf (steps);

    // Fisher-Yates: each position from the last down to 1 swaps with a random one at or below it.
    // With no or one slice the loop does not run and draws nothing.
    for (int i = (int) slices.size() - 1; i >= 1; --i)
        std::swap (slices[(size_t) i], slices[(size_t) c.rng.below (i + 1)]);

    // A random slice takes no element, so later steps take the next unused one.
    size_t next = 0;

    for (auto index : steps)
    {
        auto& s = c.step (index);

        if (c.rng.uniform() < 0.25)
            s.slice = c.rng.below (c.sliceCount);
        else
            s.slice = slices[next++];

        s.nudge = 0;
    }
}

void fill (Context& c)
{
    int fillSlice = 0;
    bool found = false;

    // The first sounding step in this order lends its slice: 4, then 12, then 8, counted from
    // zero. Steps at or beyond the length are passed over, so a pattern of 8 steps can only match
    // step 4.
    for (int index : { 4, 12, 8 })
    {
        if (index < c.length && c.step (index).on)
        {
            fillSlice = c.step (index).slice;
            found = true;
            break;
        }
    }

    if (! found)
    {
        const auto sounding = c.slicesOf (c.soundingSteps());

        if (! sounding.empty())
            fillSlice = sounding[(size_t) c.rng.below ((int) sounding.size())];
        else
            fillSlice = c.rng.below (c.sliceCount);
    }

    const int n = c.rng.uniform() < 0.5 ? 4 : 3;

    for (int i = 0; i < n; ++i)
    {
        Step s;
        s.on = true;
        s.slice = c.rng.uniform() < 0.2 ? c.rng.below (c.sliceCount) : fillSlice;
        // Rises from 70 to 120 in integer steps: 70, 86, 103, 120 for four notes and 70, 95, 120
        // for three. n is at least 3, so the divisor is never zero.
        s.velocity = 70 + (50 * i) / (n - 1);
        // Only the last two notes are ratcheted, by 2 or 3; the earlier ones take 1 without using
        // a draw.
        s.ratchet = i < n - 2 ? 1 : (c.rng.uniform() < 0.5 ? 2 : 3);

        // A pattern shorter than the fill keeps only the fill's tail; the draws
        // for the skipped steps still happen so the tail sounds the same.
        const int index = c.length - n + i;

        if (index >= 0)
            c.step (index) = s;
    }
}

void moreNotes (Context& c)
{
    std::vector<int> candidates;

    for (int i = 0; i < c.length; ++i)
    {
        if (c.step (i).on)
            continue;

        candidates.push_back (i);

        if (i % 2 == 1)
            candidates.push_back (i); // off-beat sixteenths weigh double
    }

    const auto sounding = c.slicesOf (c.soundingSteps());
    // One note per eight steps, but at least one: 16 steps give 2, and 15 or fewer give 1.
    const int count = std::max (1, c.length / 8);

    for (int k = 0; k < count && ! candidates.empty(); ++k)
    {
        const int p = candidates[(size_t) c.rng.below ((int) candidates.size())];
        // Removes both entries of a double-weighted step, so no step is picked twice and the loop
        // ends early once the silent steps run out.
        candidates.erase (std::remove (candidates.begin(), candidates.end(), p), candidates.end());

        auto& s = c.step (p);
        s = Step {};
        s.on = true;

        if (! sounding.empty() && c.rng.uniform() < 0.7)
            s.slice = sounding[(size_t) c.rng.below ((int) sounding.size())];
        else
            s.slice = c.rng.below (c.sliceCount);

        // Gives 60 to 92.
        s.velocity = 60 + (int) (c.rng.next() % 33);
    }
}

void fewerNotes (Context& c)
{
    const auto sounding = c.soundingSteps();
    std::vector<int> candidates;

    for (auto i : sounding)
        if (i % 4 != 0)
            candidates.push_back (i);

    // With nothing sounding off the quarter-note grid, notes on the grid may go too, except step
    // 0. A pattern that sounds only on step 0 therefore stays unchanged.
    if (candidates.empty())
        for (auto i : sounding)
            if (i != 0)
                candidates.push_back (i);

    const int count = std::max (1, c.length / 8);

    for (int k = 0; k < count && ! candidates.empty(); ++k)
    {
        const auto j = (size_t) c.rng.below ((int) candidates.size());
        c.step (candidates[j]).on = false;
        candidates.erase (candidates.begin() + (std::ptrdiff_t) j);
    }
}

void halfTime (Context& c)
{
    // The copy is needed because writes overtake reads: step 1 is cleared before step 2 asks for
    // its old content.
    const Pattern source = c.pattern;

    for (int i = 0; i < c.length; ++i)
    {
        auto& s = c.step (i);

        if (i % 2 == 0)
        {
            s = source.steps[(size_t) (i / 2)];
            // The distance between steps doubles, so the nudge doubles with it, held within 63
            // either way.
            s.nudge = clampTo (2 * (int64_t) s.nudge, -63, 63);
        }
        else
        {
            s = Step {};
        }
    }
}

void doubleTime (Context& c)
{
    const Pattern source = c.pattern;

    for (int i = 0; i < c.length; ++i)
    {
        auto& s = c.step (i);
        // The wrap starts the second pass. Length 8 reads 0, 2, 4, 6 twice; an odd length of 5
        // reads 0, 2, 4, 1, 3, so its second pass takes the steps the first one missed.
        s = source.steps[(size_t) ((2 * i) % c.length)];
        s.nudge /= 2;
    }
}

void reverse (Context& c)
{
    const auto sounding = c.soundingSteps();
    const int count = (int) sounding.size();

    if (count == 0)
        return;

    // Toggling, not setting: a step chosen twice plays forwards again.
    for (int k = 0; k < std::max (1, count / 4); ++k)
    {
        auto& s = c.step (sounding[(size_t) c.rng.below (count)]);
        s.reverse = ! s.reverse;
    }
}

void humanize (Context& c)
{
    for (auto i : c.soundingSteps())
    {
        auto& s = c.step (i);
        // Moves the velocity by -14 to 14. The lower bound of 30 also lifts notes that were
        // quieter than that before.
        s.velocity = clampTo ((int64_t) s.velocity + (int64_t) (c.rng.next() % 29) - 14, 30, 127);
        s.nudge = clampTo ((int64_t) s.nudge + (int64_t) (c.rng.next() % 7) - 3, -10, 10);
    }
}

void combine (Context& c)
{
    // The order maps draws to kinds, so it is as fixed as the draw order.
    static constexpr int kinds[] = { 0, 2, 3, 6, 1, 7 };

    // Both choices and both seeds are drawn before either kind runs, so the first kind cannot
    // influence which second one follows.
    const auto a = (int) (c.rng.next() % 6);
    const auto b = (int) (c.rng.next() % 5);
    const uint64_t firstSeed = c.rng.next();
    const uint64_t secondSeed = c.rng.next();

    varyPattern (c.pattern, kinds[a], c.sliceCount, firstSeed);
    // Skips over the first choice so the two kinds differ: with a = 2, b = 1 stays 1 while b = 2
    // becomes 3. Combine itself is not in the table, so the nesting ends after one level.
    varyPattern (c.pattern, kinds[b < a ? b : b + 1], c.sliceCount, secondSeed);
}
} // namespace

void varyPattern (Pattern& pattern, int mode, int sliceCount, uint64_t seed)
{
    if (mode < 0 || mode >= numVaryModes)
        return;

    // The clamped length lives only in the context; the pattern's own field is not written back.
    Context c { pattern, std::clamp ((int) pattern.length, 1, maxSteps), std::clamp (sliceCount, 1, maxSlices),
                Rng (seed) };

    switch ((VaryMode) mode)
    {
        case VaryMode::Shuffle:
            shuffle (c);
            break;
        case VaryMode::Fill:
            fill (c);
            break;
        case VaryMode::MoreNotes:
            moreNotes (c);
            break;
        case VaryMode::FewerNotes:
            fewerNotes (c);
            break;
        case VaryMode::HalfTime:
            halfTime (c);
            break;
        case VaryMode::DoubleTime:
            doubleTime (c);
            break;
        case VaryMode::Reverse:
            reverse (c);
            break;
        case VaryMode::Humanize:
            humanize (c);
            break;
        case VaryMode::Combine:
            combine (c);
            break;
    }
}
} // namespace tvl
