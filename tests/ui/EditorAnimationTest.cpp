/*
 * Drives the editor's animation one frame at a time and checks what each frame takes from the
 * engine and what it repaints. The tests write straight into the engine's peak, trigger, step,
 * play head and tempo fields, call animateFrame(), then read the meters, lanes and header through
 * EditorTestAccess. A peak is handed over: the frame that shows it also sets it back to zero, so a
 * test must write it again for each frame that should see one. animateFrame() returns its repaint
 * count, on which the last test builds its exact expectations.
 */
#include "EditorFixture.h"
#include "support/AllocCounter.h"
#include "support/EditorTestAccess.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace editortest;

TEST (EditorAnimation, MetersRestWhileTheOutputIsSilencedUnlessSnapshotMode)
{
    // Passing false leaves the terms unaccepted, the state in which the meters must rest; the
    // assertion below makes sure of it before anything is measured.
    EditorFixture f (false);
    auto& engine = f.processor.getEngine();
    auto& e = *f.editor;
    ASSERT_FALSE (f.processor.areTermsAccepted());

    engine.masterPeakLeft = 0.9f;
    engine.masterPeakRight = 0.5f;
    engine.trackPeak[0] = 0.8f;
    e.animateFrame();
    EXPECT_EQ (EditorTestAccess::masterMeter (e).level[0], 0.0f);
    EXPECT_EQ (EditorTestAccess::trackLanes (e)[0]->level, 0.0f);
    // The peaks stay for the time the meters may move.
    EXPECT_EQ (engine.masterPeakLeft.load(), 0.9f);
    EXPECT_EQ (engine.trackPeak[0].load(), 0.8f);

    // Snapshot mode lifts the rest although the terms are still unaccepted. No peak is written
    // again here, so the levels shown can only be the ones the first frame left in place.
    ProcessorTestAccess::setSnapshotMode (f.processor, true);
    e.animateFrame();
    EXPECT_FLOAT_EQ (EditorTestAccess::masterMeter (e).level[0], 0.9f);
    EXPECT_FLOAT_EQ (EditorTestAccess::masterMeter (e).level[1], 0.5f);
    EXPECT_FLOAT_EQ (EditorTestAccess::trackLanes (e)[0]->level, 0.8f);
    // Showing a peak consumes it, so the same hit is not shown as new on the next frame.
    EXPECT_EQ (engine.masterPeakLeft.load(), 0.0f);
    EXPECT_EQ (engine.trackPeak[0].load(), 0.0f);
}

TEST (EditorAnimation, FlashesDecayAndTheHeaderFollowsTheEngine)
{
    EditorFixture f;
    auto& engine = f.processor.getEngine();
    auto& e = *f.editor;

    // A flash starts when the count differs from the one the lane last saw, so the test adds one
    // to the present value instead of writing a fixed number.
    engine.triggerCount[3] = engine.triggerCount[3].load() + 1;
    e.animateFrame();
    EXPECT_EQ (EditorTestAccess::trackLanes (e)[3]->flash, 1.0f);

    // 0.86 a frame: still lit after 30 frames, out after 31.
    for (int i = 0; i < 30; ++i)
        e.animateFrame();
    // 0.86 to the power of 30 is about 0.0108, just over the 0.01 limit; one more frame gives
    // about 0.0093.
    EXPECT_GT (EditorTestAccess::trackLanes (e)[3]->flash, 0.01f);
    e.animateFrame();
    EXPECT_LT (EditorTestAccess::trackLanes (e)[3]->flash, 0.01f);

    engine.playing = true;
    engine.tempo = 133.5;
    e.animateFrame();
    EXPECT_TRUE (EditorTestAccess::playButton (e).active);
    EXPECT_DOUBLE_EQ (EditorTestAccess::bpmDisplay (e).shownBpm, 133.5);

    // Moves below the display's step are not worth a repaint.
    engine.tempo = 133.503;
    // The tempo moved by only 0.003, so shownBpm must keep the old 133.5 exactly.
    e.animateFrame();
    EXPECT_DOUBLE_EQ (EditorTestAccess::bpmDisplay (e).shownBpm, 133.5);

    engine.playing = false;
    e.animateFrame();
    EXPECT_FALSE (EditorTestAccess::playButton (e).active);
}

TEST (EditorAnimation, AFrameAllocatesNothing)
{
    EditorFixture f;
    auto& engine = f.processor.getEngine();
    auto& e = *f.editor;
    f.putLoop (0, makeAudioLoop (4.0, 4), patternWithSteps ({ 0, 4, 8, 12 }));
    f.putLoop (1, makeAudioLoop (4.0, 4), patternWithSteps ({ 0, 4, 8, 12 }));
    engine.playing = true;

    // Gives every animated part something new to show. The peaks are written again each time
    // because a frame empties them, and the tempo rises by 1 a frame so the display changes too.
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

    // Four frames run uncounted, so that whatever is set up on first use is already in place when
    // counting starts.
    for (int frame = 0; frame < 4; ++frame)
    {
        moveEverything (frame);
        e.animateFrame();
    }

    moveEverything (4);
    // Created after moveEverything(), so that only the frame itself falls inside the count.
    testsupport::ScopedAllocCounter counter;
    e.animateFrame();
    EXPECT_EQ (counter.count(), 0);
}

TEST (EditorAnimation, AHiddenWindowRepaintsNothingAndLeavesTheEngineAlone)
{
    EditorFixture f;
    auto& engine = f.processor.getEngine();
    auto& e = *f.editor;
    ASSERT_FALSE (e.isShowing()); // never put on a desktop: as iconified or unmapped

    engine.triggerCount[2] = engine.triggerCount[2].load() + 1;
    engine.playheadFraction[2] = 0.5f;
    engine.trackPeak[2] = 0.8f;
    engine.masterPeakLeft = 0.9f;
    engine.playing = true;
    // Goes through onDisplayFrame(), which holds back while the window is hidden. The other tests
    // call animateFrame() directly, since their editors are not on a desktop either.
    e.onDisplayFrame();

    EXPECT_EQ (EditorTestAccess::frameRepaints (e), 0);
    EXPECT_EQ (EditorTestAccess::trackLanes (e)[2]->flash, 0.0f);
    EXPECT_FALSE (EditorTestAccess::playButton (e).active);
    // The peaks wait for the first frame shown.
    EXPECT_EQ (engine.trackPeak[2].load(), 0.8f);
    EXPECT_EQ (engine.masterPeakLeft.load(), 0.9f);
}

TEST (EditorAnimation, AFrameRepaintsOnlyWhatMoved)
{
    EditorFixture f;
    auto& engine = f.processor.getEngine();
    auto& e = *f.editor;
    e.setSize (1280, 800);
    f.putLoop (0, makeAudioLoop (4.0, 4), patternWithSteps ({ 0, 4, 8, 12 }));
    f.putLoop (3, makeAudioLoop (4.0, 4), patternWithSteps ({ 0, 4, 8, 12 }));

    // Everything moves once, then decays until the frame is still: the meters have
    // emptied, the flashes gone out.
    for (int t = 0; t < tvl::numTracks; ++t)
    {
        engine.triggerCount[t] = engine.triggerCount[t].load() + 1;
        engine.trackPeak[t] = 1.0f;
    }
    engine.masterPeakLeft = engine.masterPeakRight = 1.0f;
    engine.playing = true;
    EXPECT_GT (e.animateFrame(), 0);

    // A fading flash may skip a frame whose colours did not change: at rest is a second of
    // frames in a row that repaint nothing, longer than any flash lasts.
    const auto settle = [&e]
    {
        // The count returned includes the 60 quiet frames, so a limit of 260 leaves under 200 for
        // the decay itself. Any repaint starts the quiet run again from 0. The cap of 1000 ends
        // the loop if the animation never rests, and the limit then fails instead of the test
        // hanging.
        int frames = 0;

        for (int quiet = 0; quiet < 60 && frames < 1000; ++frames)
            quiet = e.animateFrame() > 0 ? 0 : quiet + 1;

        return frames;
    };
    EXPECT_LT (settle(), 260) << "the animation never came to rest";
    EXPECT_EQ (e.animateFrame(), 0) << "a still frame repaints nothing";

    struct Move
    {
        const char* what;
        std::function<void()> move;
        int repaints;
    };
    // The cases share one engine and run in order, and a written step, play head or tempo stays
    // for the cases after it. Each therefore changes a single field, and repaints is the exact
    // count for that field alone.
    const Move moves[] = {
        { "a play head of a track not selected: its lane", [&] { engine.playheadFraction[3] = 0.25f; }, 1 },
        { "the selected track's play head: its lane and the waveform", [&] { engine.playheadFraction[0] = 0.5f; }, 2 },
        { "a step of the selected track: the grid", [&] { engine.currentStep[0] = 4; }, 1 },
        { "the master level: the meter", [&] { engine.masterPeakLeft = 0.5f; }, 1 },
        { "a move below a pixel of the meter: nothing", [&] { engine.masterPeakLeft = 0.0f; }, 0 },
        { "the tempo: its display", [&] { engine.tempo = 131.0; }, 1 },
    };

    for (const auto& m : moves)
    {
        // Let what the last case started settle first.
        settle();

        // Exactly one frame follows the move; a second would add the repaints of the meter falling
        // back.
        m.move();
        EXPECT_EQ (e.animateFrame(), m.repaints) << m.what;
    }
}
