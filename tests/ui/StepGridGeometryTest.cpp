#include "ui/StepDefaults.h"
#include "ui/StepGridGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

TEST (StepGridGeometry, CellsFollowTheLayoutTable)
{
    struct Case
    {
        float width, height, scale;
        int stepCount, step;
        float x, y, w, h;
    };

    const Case cases[] = {
        // 800 x 120 at scale 1: cells 45.4375 wide, one row 102 high under a 14 px strip.
        { 800, 120, 1, 16, 0, 2.0f, 16.0f, 45.4375f, 102.0f },
        { 800, 120, 1, 16, 3, 150.3125f, 16.0f, 45.4375f, 102.0f },
        { 800, 120, 1, 16, 4, 202.75f, 16.0f, 45.4375f, 102.0f },
        { 800, 120, 1, 16, 15, 752.5625f, 16.0f, 45.4375f, 102.0f }, // right edge at 798
        // 32 steps: two rows of 47 with 8 between them.
        { 800, 120, 1, 32, 16, 2.0f, 71.0f, 45.4375f, 47.0f },
        { 800, 120, 1, 32, 31, 752.5625f, 71.0f, 45.4375f, 47.0f },
        // Every size follows the scale.
        { 1600, 240, 2, 16, 4, 405.5f, 32.0f, 90.875f, 204.0f },
        // The editor's default grid rectangle.
        { 686, 97, 1, 16, 0, 2.0f, 16.0f, 38.3125f, 79.0f },
        // A strip too low for its header gives the header what there is.
        { 800, 10, 1, 16, 0, 2.0f, 8.0f, 45.4375f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto r = stepCellBounds (c.step, c.stepCount, c.width, c.height, c.scale);
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " s=" << c.scale << " n=" << c.stepCount
                                         << " step " << c.step);
        EXPECT_FLOAT_EQ (r.getX(), c.x);
        EXPECT_FLOAT_EQ (r.getY(), c.y);
        EXPECT_FLOAT_EQ (r.getWidth(), c.w);
        EXPECT_FLOAT_EQ (r.getHeight(), c.h);
    }

    EXPECT_FLOAT_EQ (stepCellBounds (15, 16, 800, 120, 1).getRight(), 798.0f);
}

TEST (StepGridGeometry, HitTestGrowsCellsButLeavesGroupGapsEmpty)
{
    struct Case
    {
        float x, y;
        int stepCount;
        int expected;
    };

    // Step 3 ends at 195.75 and step 4 starts at 202.75; grown by 2 they reach
    // 197.75 and 200.75, so three pixels of the group gap hit nothing.
    const Case cases[] = {
        { 199.0f, 60.0f, 16, -1 },
        { 197.7f, 60.0f, 16, 3 },
        { 197.75f, 60.0f, 16, -1 }, // right edge outside
        { 200.75f, 60.0f, 16, 4 },  // left edge inside
        { 200.7f, 60.0f, 16, -1 },
        // Inside a group the grown cells touch: the 4 px gap is split between neighbours.
        { 49.43f, 60.0f, 16, 0 },
        { 49.4375f, 60.0f, 16, 1 },
        { 0.0f, 14.0f, 16, 0 },  // top-left corner of the grown first cell
        { 0.0f, 13.9f, 16, -1 }, // the header strip above it
        { 799.99f, 119.99f, 16, 15 },
        { 800.0f, 60.0f, 16, -1 },
        { 400.0f, 60.0f, 16, -1 },
        { 420.0f, 60.0f, 16, 8 },
        // Two rows: the grown rows leave 4 of the 8 px between them empty.
        { 20.0f, 64.9f, 32, 0 },
        { 20.0f, 65.0f, 32, -1 },
        { 20.0f, 68.9f, 32, -1 },
        { 20.0f, 69.0f, 32, 16 },
        { 760.0f, 100.0f, 32, 31 },
        // A 16-step slot has no second row.
        { 20.0f, 100.0f, 16, 0 },
        { 20.0f, 60.0f, 0, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stepAtPoint ({ c.x, c.y }, c.stepCount, 800, 120, 1), c.expected)
            << "(" << c.x << ", " << c.y << ") n=" << c.stepCount;

    // A grid smaller than its gaps has nothing to hit.
    EXPECT_EQ (stepAtPoint ({ 10.0f, 10.0f }, 16, 30, 30, 1), -1);
}

namespace
{
// A loop of n samples over the given beats, slices at the given starts.
std::shared_ptr<tvl::LoopData> loopWith (int samples, double beats, std::vector<int32_t> starts)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = samples;
    audio->left.assign ((size_t) samples, 0.0f);
    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->lengthBeats = beats;
    loop->sliceStarts = std::move (starts);
    return loop;
}
} // namespace

TEST (StepDefaults, DefaultSliceIsTheOneStartedByTheMiddleOfTheSixteenth)
{
    // 16 sixteenths of 1000 samples each over one bar; middles at 500 + 1000 i.
    const auto bar = loopWith (16000, 4.0, { 0, 1500, 4000, 4600, 9000 });
    const auto late = loopWith (16000, 4.0, { 2000, 6000 });
    const auto halfBar = loopWith (8000, 2.0, { 0, 2500, 5000 });

    auto midi = loopWith (16000, 4.0, { 0, 4000 });
    midi->isMidi = true;
    auto noAudio = loopWith (16000, 4.0, { 0, 4000 });
    noAudio->original = nullptr;
    auto sixtyFive = loopWith (65000, 65.0 / 4.0, {});
    for (int i = 0; i < 65; ++i)
        sixtyFive->sliceStarts.push_back (i * 1000);

    struct Case
    {
        const char* what;
        std::shared_ptr<tvl::LoopData> loop;
        int step, expected;
    };

    const Case cases[] = {
        { "first step", bar, 0, 0 },
        { "a start exactly at the middle counts", bar, 1, 1 },
        { "the last start before the middle", bar, 3, 1 },
        { "a start after the middle waits for the next step", bar, 4, 2 },
        { "the next step takes it", bar, 5, 3 },
        { "held until the next start", bar, 8, 3 },
        { "last slice", bar, 9, 4 },
        { "end of the bar", bar, 15, 4 },
        { "before the first start", late, 0, 0 },
        { "before the first start, next step", late, 1, 0 },
        { "after the first start", late, 2, 0 },
        { "second slice", late, 6, 1 },
        { "a short loop wraps round", halfBar, 8, 0 },
        { "a short loop wraps round, second slice", halfBar, 10, 1 },
        { "a short loop wraps round, later", halfBar, 13, 2 },
        { "the last playable slice", sixtyFive, 63, 63 },
        { "no slice past the playable ones", sixtyFive, 64, 63 },
        { "no loop", nullptr, 3, 0 },
        { "MIDI clip", midi, 5, 0 },
        { "no audio", noAudio, 5, 0 },
        { "no slices", loopWith (16000, 4.0, {}), 5, 0 },
        { "zero length", loopWith (16000, 0.0, { 0, 4000 }), 5, 0 },
        { "negative length", loopWith (16000, -2.0, { 0, 4000 }), 5, 0 },
        { "no length", loopWith (16000, std::numeric_limits<double>::quiet_NaN(), { 0, 4000 }), 5, 0 },
        { "infinite length", loopWith (16000, std::numeric_limits<double>::infinity(), { 0, 4000 }), 5, 0 },
        { "no samples", loopWith (0, 4.0, { 0, 4000 }), 5, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (defaultSliceForStep (c.loop.get(), c.step), c.expected) << c.what;
}
