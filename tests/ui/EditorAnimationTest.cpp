/*
 * Sets engine state by hand, calls animateFrame directly and reads the result off the editor's
 * meters, lanes and header. No messages are pumped between a change and its check, so a frame sees
 * just what the test wrote. Data goes from the engine's values to component fields, and a peak is
 * also reset in the engine once a meter has taken it. The last test counts the allocations of one
 * frame after a warm-up.
 */
#include "EditorFixture.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

using namespace editortest;

TEST (EditorAnimation, MetersRestWhileTheOutputIsSilencedUnlessSnapshotMode)
{
    EditorFixture f (false);
    auto& engine = f.processor.engine;
    auto& e = *f.editor;
    ASSERT_FALSE (f.processor.termsAccepted.load());

    engine.masterPeakLeft = 0.9f;
    engine.masterPeakRight = 0.5f;
    engine.trackPeak[0] = 0.8f;
    e.animateFrame();
    EXPECT_EQ (e.masterMeter.level[0], 0.0f);
    EXPECT_EQ (e.trackLanes[0]->level, 0.0f);
    // The peaks stay for the time the meters may move.
    EXPECT_EQ (engine.masterPeakLeft.load(), 0.9f);
    EXPECT_EQ (engine.trackPeak[0].load(), 0.8f);

    // Snapshot mode lifts the hold although the terms are still not accepted. The frame then moves
    // each peak to its meter and leaves 0 behind in the engine.
    f.processor.snapshotMode = true;
    e.animateFrame();
    EXPECT_FLOAT_EQ (e.masterMeter.level[0], 0.9f);
    EXPECT_FLOAT_EQ (e.masterMeter.level[1], 0.5f);
    EXPECT_FLOAT_EQ (e.trackLanes[0]->level, 0.8f);
    EXPECT_EQ (engine.masterPeakLeft.load(), 0.0f);
    EXPECT_EQ (engine.trackPeak[0].load(), 0.0f);
}

TEST (EditorAnimation, FlashesDecayAndTheHeaderFollowsTheEngine)
{
    EditorFixture f;
    auto& engine = f.processor.engine;
    auto& e = *f.editor;

    // The flash comes from a change in the count, so the test adds one to whatever the engine
    // holds.
    engine.triggerCount[3] = engine.triggerCount[3].load() + 1;
    e.animateFrame();
    EXPECT_EQ (e.trackLanes[3]->flash, 1.0f);

    // 0.86 a frame: still lit after 30 frames, out after 31.
    for (int i = 0; i < 30; ++i)
        e.animateFrame();
    // 0.86 to the 30th is about 0.0108 and to the 31st about 0.0093, so 0.01 falls between these
    // two frames.
    EXPECT_GT (e.trackLanes[3]->flash, 0.01f);
    e.animateFrame();
    EXPECT_LT (e.trackLanes[3]->flash, 0.01f);

    engine.playing = true;
    engine.tempo = 133.5;
    e.animateFrame();
    EXPECT_TRUE (e.playButton.active);
    EXPECT_DOUBLE_EQ (e.bpmDisplay.shownBpm, 133.5);

    // Moves below the display's step are not worth a repaint.
    engine.tempo = 133.503;
    // A difference of 0.003 BPM leaves the old figure in place.
    e.animateFrame();
    EXPECT_DOUBLE_EQ (e.bpmDisplay.shownBpm, 133.5);

    engine.playing = false;
    e.animateFrame();
    EXPECT_FALSE (e.playButton.active);
}

TEST (EditorAnimation, AFrameAllocatesNothing)
{
    EditorFixture f;
    auto& engine = f.processor.engine;
    auto& e = *f.editor;
    f.putLoop (0, makeAudioLoop (4.0, 4), patternWithSteps ({ 0, 4, 8, 12 }));
    f.putLoop (1, makeAudioLoop (4.0, 4), patternWithSteps ({ 0, 4, 8, 12 }));
    engine.playing = true;

    // Moves the playheads, counts, steps and tempo on each call, so that the measured frame has
    // changes to handle.
    const auto moveEverything = [&engine] (int frame)
    {
        for (int t = 0; t < tvl::numTracks; ++t)
        {
            engine.playheadFraction[t] = (float) (frame % 16) / 16.0f;
            engine.triggerCount[t] = frame;
            engine.trackPeak[t] = 0.5f;
            engine.currentStep[t] = frame % 16;
            engine.currentSlot[t] = engine.activeSlot[t].load();
        }

        engine.masterPeakLeft = 0.7f;
        engine.masterPeakRight = 0.6f;
        engine.tempo = 100.0 + frame;
    };

    for (int frame = 0; frame < 4; ++frame)
    {
        moveEverything (frame);
        e.animateFrame();
    }

    // The inputs are set before the counter exists, so it covers animateFrame alone. The four
    // frames above let first-use allocations happen outside the count.
    moveEverything (4);
    testsupport::ScopedAllocCounter counter;
    e.animateFrame();
    EXPECT_EQ (counter.count(), 0);
}
