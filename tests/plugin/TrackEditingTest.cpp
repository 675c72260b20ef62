/*
 * Drives the processor's track editing calls and checks what they leave in the engine, the track
 * records, the undo history and the change notifications. Each test creates a TestHome before the
 * processor, so HOME already points at a fresh folder while the processor is built and does so
 * until it is destroyed. Most tests work on a track the first kit leaves empty and put patterns or
 * loops straight into the engine, which bypasses the undo history, so a later undo entry comes
 * from the call under test. Where a load has to finish, the test runs the timer callback itself
 * until the record says it is done.
 */
#include "engine/Variation.h"
#include "library/Utf8Text.h"
#include "processor/PatternAction.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "LoopFixtures.h"
#include "TestHome.h"
#include "tests/support/ChangeCounter.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using testsupport::ChangeCounter;

// Turns on the listed steps and numbers their slices in list order, so { 0, 4 } gives step 0 slice
// 0 and step 4 slice 1. The other fields keep the defaults of a new Pattern. Step numbers are not
// checked, so they must lie inside the steps array.
tvl::Pattern withSteps (std::initializer_list<int> on, int length = 16)
{
    tvl::Pattern p;
    p.length = length;
    int slice = 0;

    for (int s : on)
    {
        p.steps[(size_t) s].on = true;
        p.steps[(size_t) s].slice = slice++;
    }

    return p;
}

// Runs the timer callback about every 5 ms until done() holds. It returns without any sign when
// the time runs out, so callers assert the condition again afterwards. No callback runs once
// done() is true.
void pumpUntil (TarvonixLoopsProcessor& p, const std::function<bool()>& done, int timeoutMs = 30000)
{
    const auto start = juce::Time::getMillisecondCounter();

    // The unsigned subtraction stays right when the millisecond counter wraps: a start of
    // 4294967290 and a reading of 10 give 16 ms.
    while (! done() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs)
    {
        p.timerCallback();
        juce::Thread::sleep (5);
    }
}

using tvl::utf8;

// Tracks 5 to 8 are empty after the first kit, so edits there meet no load.
constexpr int emptyTrack = 5;
} // namespace

TEST (EditSetters, ClampToTheirRangesAndIgnoreOtherTracks)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ChangeCounter changes (p);
    changes.take();

    // One setter call, a reader for the value it should have changed, and the clamped result. The
    // lambdas capture by reference, so p and t must outlive the table.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        std::function<int()> stored;
        int expected;
    };

    const int t = emptyTrack;
    // The rows run in order on one processor and build on each other. The scene rows read track 0
    // and track 7 to cover both ends, and "scene -1" must stay the last pattern row, because the
    // check after the loop expects slot 0 on every track.
    const Case cases[] = {
        { "selectTrack 12", [&] { p.selectTrack (12); }, [&] { return p.getEngine().selectedTrack.load(); }, 7 },
        { "selectTrack -1", [&] { p.selectTrack (-1); }, [&] { return p.getEngine().selectedTrack.load(); }, 0 },
        { "selectTrack 3", [&] { p.selectTrack (3); }, [&] { return p.getEngine().selectedTrack.load(); }, 3 },
        { "pattern 9", [&] { p.setActivePattern (t, 9); }, [&] { return p.getEngine().activeSlot[t].load(); }, 7 },
        { "pattern -2", [&] { p.setActivePattern (t, -2); }, [&] { return p.getEngine().activeSlot[t].load(); }, 0 },
        { "scene 11", [&] { p.setActivePatternAllTracks (11); }, [&] { return p.getEngine().activeSlot[0].load(); },
          7 },
        { "scene -1", [&] { p.setActivePatternAllTracks (-1); }, [&] { return p.getEngine().activeSlot[7].load(); },
          0 },
        { "song on", [&] { p.setSongMode (true); }, [&] { return (int) p.getEngine().songMode.load(); }, 1 },
        { "mode 5", [&] { p.setTrackMode (t, 5); }, [&] { return p.trackModeOf (t); }, 1 },
        { "mode -1", [&] { p.setTrackMode (t, -1); }, [&] { return p.trackModeOf (t); }, 0 },
        { "stretch 3", [&] { p.setTrackStretch (t, 3); }, [&] { return p.trackStretchOf (t); }, 1 },
        { "stretch -3", [&] { p.setTrackStretch (t, -3); }, [&] { return p.trackStretchOf (t); }, 0 },
        { "synth 9", [&] { p.setTrackSynth (t, 9); }, [&] { return p.trackSynthOf (t); }, 3 },
        { "synth -4", [&] { p.setTrackSynth (t, -4); }, [&] { return p.trackSynthOf (t); }, 0 },
        { "synth 2", [&] { p.setTrackSynth (t, 2); }, [&] { return p.trackSynthOf (t); }, 2 },
    };

    for (const auto& c : cases)
    {
        c.call();
        EXPECT_EQ (c.stored(), c.expected) << c.what;
        // Taken after every call, so that one row's change cannot be merged with the next one's.
        EXPECT_EQ (changes.take(), 1) << c.what;
    }

    for (int i = 0; i < tvl::numTracks; ++i)
        EXPECT_EQ (p.getEngine().activeSlot[i].load(), 0) << "a scene sets every track";

    // Another track index changes nothing and announces nothing.
    p.setTrackMode (0, 1);
    // Track 0 now holds mode 1. If a bad index were clamped to track 0, the setTrackMode (bad, 0)
    // below would turn it back to 0 and show up in the final checks.
    changes.take();

    // One below the first track, the first index past the last one, and one far beyond.
    for (int bad : { -1, 8, 100 })
    {
        p.setActivePattern (bad, 3);
        p.setTrackMode (bad, 0);
        p.setTrackStretch (bad, 1);
        p.setTrackSynth (bad, 1);
        p.setChain (bad, { 1, 2 });
        p.setSlicing (bad, 1);
        p.setSensitivity (bad, 0.2f);
        p.setTempoOverride (bad, 100.0, 4.0);
        p.clearTrack (bad);
        p.applyPatternWithUndo (bad, 0, withSteps ({ 0 }), "Passo");
        p.applyVariation (bad, 0);
        p.restoreOriginalPattern (bad);
        EXPECT_TRUE (p.getChain (bad).empty());
    }

    EXPECT_EQ (changes.take(), 0);
    EXPECT_EQ (p.trackModeOf (0), 1);
    EXPECT_EQ (p.getEngine().activeSlot[0].load(), 0);
    EXPECT_FALSE (p.getUndoManager().canUndo());
    // The counter starts at 1 and moves with every seed tried, so a variation on a bad index has
    // to return before it draws a seed.
    EXPECT_EQ (ProcessorTestAccess::variationCounter (p), 1u);
}

TEST (EditSetters, ChainKeepsSixteenClampedEntries)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ChangeCounter changes (p);
    changes.take();

    // Entries are limited to 0..7, so -3 becomes 0 and 9 becomes 7. Only the first 16 are kept,
    // which drops the four sevens at the end.
    std::vector<int> twenty { -3, 9, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7 };
    p.setChain (2, twenty);
    EXPECT_EQ (changes.take(), 1);
    EXPECT_EQ (p.getEngine().chainLength[2].load(), 16);

    const std::vector<int> expected { 0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ (p.getChain (2), expected);

    // A shorter chain replaces the longer one whole; none of the 16 earlier entries may show
    // behind the 4.
    p.setChain (2, { 4 });
    EXPECT_EQ (p.getChain (2), std::vector<int> { 4 });
    p.setChain (2, {});
    EXPECT_TRUE (p.getChain (2).empty());
    EXPECT_TRUE (p.getChain (3).empty()) << "other tracks untouched";
}

TEST (EditSetters, SlicingSettingsStoreAndRecutOnlyAnAudioLoop)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ChangeCounter changes (p);
    const int t = emptyTrack;
    // A reference to the live record, so each check below reads the value as the last call left
    // it.
    auto& record = p.trackRecord (t);

    // Empty track: the values wait for the next load, silently.
    changes.take();
    p.setSlicing (t, 7);
    EXPECT_EQ (record.slicing, 3);
    p.setSlicing (t, -1);
    EXPECT_EQ (record.slicing, 0);
    p.setSensitivity (t, 1.7f);
    EXPECT_EQ (record.sensitivity, 1.0f);
    p.setSensitivity (t, -0.5f);
    EXPECT_EQ (record.sensitivity, 0.0f);
    p.setSensitivity (t, std::numeric_limits<float>::quiet_NaN());
    // A stored NaN would fail here, since NaN compares unequal to everything, itself included.
    EXPECT_EQ (record.sensitivity, 0.0f) << "not a number is no value";
    EXPECT_EQ (changes.take(), 0);
    EXPECT_FALSE (record.loading);
    EXPECT_EQ (record.generation, 1) << "only the kit's clear raised it";

    // Overrides: not finite counts as none, positive values within the loader's bounds;
    // a length no longer than 120 s at the song's 100 BPM.
    struct Override
    {
        double bpm, beats, storedBpm, storedBeats;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Positive tempos are held to 20..999 and positive lengths to at least 0.25 beats. The upper
    // length is 120 s x 100 BPM / 60 = 200 beats; it follows the song's tempo and not the override
    // in the same row, since 999 BPM would allow 1998. A finite value that is zero or negative is
    // stored as given, as -3 shows.
    for (const auto& o : { Override { 128.0, 6.0, 128.0, 6.0 }, Override { nan, inf, 0.0, 0.0 },
                           Override { -inf, -inf, 0.0, 0.0 }, Override { 1e12, 5000.0, 999.0, 200.0 },
                           Override { 5.0, 0.1, 20.0, 0.25 }, Override { -3.0, 0.0, -3.0, 0.0 } })
    {
        p.setTempoOverride (t, o.bpm, o.beats);
        EXPECT_EQ (record.bpmOverride, o.storedBpm) << o.bpm;
        EXPECT_EQ (record.beatsOverride, o.storedBeats) << o.beats;
    }

    EXPECT_EQ (changes.take(), 0);

    // A MIDI clip has no audio to cut.
    p.getEngine().setTrackLoop (t, makeMidiLoop());
    // The settings are stored for a MIDI clip too, but no load starts. Putting the clip into the
    // engine directly announces nothing either, which the count of 0 below relies on.
    p.setSlicing (t, 1);
    p.setTempoOverride (t, 90.0, 0.0);
    EXPECT_EQ (record.slicing, 1);
    EXPECT_FALSE (record.loading);
    EXPECT_EQ (changes.take(), 0);

    // An audio loop: sensitivity re-cuts only under onset slicing.
    const auto loop = makeAudioLoop (8.0, 8);
    p.getEngine().setTrackLoop (t, loop);
    p.setSlicing (t, 2);
    // The timer is not pumped in this test, so the load is only seen as started: the record is
    // marked as loading, its generation goes up by one and its status text is set.
    ASSERT_TRUE (record.loading);
    EXPECT_EQ (record.generation, 2);
    EXPECT_EQ (record.status, utf8 ("Carregando\xe2\x80\xa6"));
    EXPECT_EQ (changes.take(), 1);

    p.setSensitivity (t, 0.9f);
    EXPECT_EQ (record.sensitivity, 0.9f);
    EXPECT_EQ (record.generation, 2) << "grid slicing ignores the sensitivity";

    // Slicing is still 2 here, so this call starts nothing. The generation of 3 below comes from
    // setSlicing alone; had both calls started a cut, it would be 4.
    p.setSensitivity (t, 0.3f);
    p.setSlicing (t, 0);
    EXPECT_EQ (record.generation, 3);
    p.setSensitivity (t, 0.4f);
    EXPECT_EQ (record.generation, 4) << "onset slicing follows the sensitivity";
    // Drops the 90 BPM override stored while the MIDI clip was in place. With an audio loop on the
    // track, a tempo change cuts again whatever the slicing.
    p.setTempoOverride (t, 0.0, 0.0);
    EXPECT_EQ (record.generation, 5);
}

// Cutting again has to produce a new LoopData that shares the decoded audio of the old one. The
// checks compare pointers, so an equal copy of the audio would fail.
TEST (EditSetters, RecutReusesTheDecodedAudio)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int t = emptyTrack;
    const auto loop = makeAudioLoop (8.0, 4);
    p.getEngine().setTrackLoop (t, loop);

    p.setSlicing (t, 1); // eighths of an 8-beat loop
    pumpUntil (p, [&] { return ! p.trackRecord (t).loading; });

    // pumpUntil also returns on a timeout, so this stops the test before it reads a half-finished
    // load.
    ASSERT_FALSE (p.trackRecord (t).loading);
    EXPECT_TRUE (p.trackRecord (t).status.isEmpty()) << p.trackRecord (t).status;
    ASSERT_NE (p.getEngine().trackLoop[t], nullptr);
    EXPECT_NE (p.getEngine().trackLoop[t], loop);
    EXPECT_EQ (p.getEngine().trackLoop[t]->original, loop->original);
    // An eighth is half a beat, so 8 beats / 0.5 = 16 slices, in place of the 4 the loop started
    // with.
    EXPECT_EQ (p.trackRecord (t).sliceCount, 16);
}

TEST (EditUndo, IdenticalPatternRecordsNothing)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ChangeCounter changes (p);
    const int t = emptyTrack;

    const auto current = withSteps ({ 0, 4 });
    // Written straight to the engine, so the history is still empty when the same pattern is
    // applied below.
    p.getEngine().setPattern (t, 0, current);
    changes.take();

    p.applyPatternWithUndo (t, 0, current, "Passo");
    p.applyPatternWithUndo (t, 0, current, {});

    // A length the engine cannot hold is stored as 16, so it is the same pattern.
    auto oddLength = current;
    oddLength.length = 20;
    p.applyPatternWithUndo (t, 0, oddLength, "Tamanho");

    // Fields beyond their ranges pack to the same words.
    auto outOfRange = current;
    outOfRange.steps[0].velocity = 100;
    outOfRange.steps[4].slice = 1;
    // Only step 9 leaves its ranges: probability 150 packs as 100 and velocity 0 as 1. Step 4
    // already had slice 1 from withSteps.
    outOfRange.steps[9].probability = 150;
    outOfRange.steps[9].velocity = 0;
    auto clamped = outOfRange;
    clamped.steps[9].probability = 100;
    clamped.steps[9].velocity = 1;
    // Slot 1 holds the clamped form, so the comparison has to be made on packed values; comparing
    // the raw fields would find a difference and record an edit.
    p.getEngine().setPattern (t, 1, clamped);
    p.applyPatternWithUndo (t, 1, outOfRange, "Passo");

    EXPECT_FALSE (p.getUndoManager().canUndo());
    EXPECT_EQ (changes.take(), 0);
}

// A named edit opens a new undo transaction and a nameless one joins the open transaction. Here a
// is the first transaction, and b and c together are the second, so undo goes from c to a and then
// to the empty pattern, and redo goes from a straight to c.
TEST (EditUndo, NamedEditsOpenTransactionsAndNamelessOnesJoin)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ChangeCounter changes (p);
    const int t = emptyTrack;
    const auto empty = p.getEngine().getPattern (t, 0);
    const auto a = withSteps ({ 0 });
    const auto b = withSteps ({ 0, 1 });
    const auto c = withSteps ({ 0, 1, 2 });
    changes.take();

    p.applyPatternWithUndo (t, 0, a, "Passo");
    EXPECT_EQ (changes.take(), 1);
    p.applyPatternWithUndo (t, 0, b, "Passo");
    p.applyPatternWithUndo (t, 0, c, {});
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == c);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Passo");

    ASSERT_TRUE (p.getUndoManager().undo());
    // The edits b and c and this undo, all made since the last take, are announced as one change
    // together.
    EXPECT_EQ (changes.take(), 1);
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == a) << "the nameless edit went with the second step";
    ASSERT_TRUE (p.getUndoManager().undo());
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == empty);
    EXPECT_FALSE (p.getUndoManager().canUndo());

    ASSERT_TRUE (p.getUndoManager().redo());
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == a);
    ASSERT_TRUE (p.getUndoManager().redo());
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == c);
    EXPECT_FALSE (p.getUndoManager().canRedo());

    // Names reach the history exactly; each edit writes only its own slot, and
    // a slot index beyond H is slot H.
    const auto clearName = utf8 ("Limpar padr\xc3\xa3o");
    // The name is split into two literals because a hex escape takes in every hex digit that
    // follows; without the split, the final "a" would become part of the escape.
    p.applyPatternWithUndo (t, 3, withSteps ({ 5 }, 32),
                            utf8 ("For\xc3\xa7"
                                  "a"));
    EXPECT_EQ (p.getUndoManager().getUndoDescription(),
               utf8 ("For\xc3\xa7"
                     "a"));
    EXPECT_EQ (p.getEngine().getPattern (t, 3).length, 32);
    p.applyPatternWithUndo (t, 9, withSteps ({ 6 }), clearName);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), clearName);
    EXPECT_TRUE (p.getEngine().getPattern (t, 7) == withSteps ({ 6 }));
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == c);

    // The newest edit goes first: this one restores slot 7 and the next one slot 3. Slot 0 keeps
    // c, since each edit put back only its own slot.
    p.getUndoManager().undo();
    p.getUndoManager().undo();
    EXPECT_EQ (p.getEngine().getPattern (t, 3).length, 16);
    EXPECT_TRUE (p.getEngine().getPattern (t, 3) == empty);
    EXPECT_TRUE (p.getEngine().getPattern (t, 7) == empty);
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == c);
}

TEST (EditVariation, SeedsOfAFreshProcessor)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int t = 2; // the third track: its seeds are c x 7919 + 2 x 104729 + 7919
    // No loop is loaded here, so the slice count is set by hand. It must match the 4 passed to
    // varyPattern below.
    ProcessorTestAccess::trackRecord (p, t).sliceCount = 4;
    // A slot other than 0, so a variation that ignored the active slot would miss the pattern.
    p.setActivePattern (t, 5);
    auto expected = withSteps ({ 0, 4, 8, 12 });
    p.getEngine().setPattern (t, 5, expected);

    struct Try
    {
        int mode;
        juce::uint64 seed;
    };

    // For c = 1 the seed is 7919 + 2 x 104729 + 7919 = 225296, and each later one is 7919 higher.
    // Every try varies the result of the one before, so their order matters.
    for (const auto& v : { Try { 0, 225296 }, Try { 1, 233215 }, Try { 7, 241134 } })
    {
        const auto before = expected;
        tvl::varyPattern (expected, v.mode, 4, v.seed);
        // A seed that leaves the pattern unchanged makes the processor go on to another one, and
        // the seeds listed here would then no longer line up with its counter.
        ASSERT_FALSE (expected == before) << "each must succeed at its first try";

        p.applyVariation (t, v.mode);
        EXPECT_TRUE (p.getEngine().getPattern (t, 5) == expected) << "mode " << v.mode;
    }

    EXPECT_EQ (ProcessorTestAccess::variationCounter (p), 4u);
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), utf8 ("Varia\xc3\xa7\xc3\xa3o"));
    // The name takes ten bytes but has eight characters. Read byte by byte instead of as UTF-8, it
    // would have length 10.
    EXPECT_EQ (p.getUndoManager().getUndoDescription().length(), 8);

    // Three variations are three undo steps back to the start.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (p.getUndoManager().undo());

    EXPECT_TRUE (p.getEngine().getPattern (t, 5) == withSteps ({ 0, 4, 8, 12 }));
    EXPECT_FALSE (p.getUndoManager().canUndo());
}

TEST (EditVariation, NoSlicesCountAsOneAndAnUnchangedPatternRecordsNothing)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int t = emptyTrack;
    ASSERT_EQ (p.trackRecord (t).sliceCount, 0);

    // More notes picks its slices from the slice count when nothing sounds.
    auto expected = p.getEngine().getPattern (t, 0);
    // The record has 0 slices, yet the generator must be given 1. The seed is the first one for
    // track 5; the counter of 2 below shows that one try was enough.
    tvl::varyPattern (expected, 2, 1, 1 * 7919 + 5 * 104729 + 7919);
    p.applyVariation (t, 2);
    EXPECT_TRUE (p.getEngine().getPattern (t, 0) == expected);
    EXPECT_EQ (ProcessorTestAccess::variationCounter (p), 2u);

    // Shuffle only moves notes that exist: an empty pattern stays empty after six seeds.
    p.getUndoManager().clearUndoHistory();
    // The history was just cleared, so the canUndo check further down speaks only for the shuffle
    // and not for the variation recorded above.
    p.getEngine().setPattern (t, 1, tvl::Pattern());
    p.setActivePattern (t, 1);
    p.applyVariation (t, 0);
    EXPECT_EQ (ProcessorTestAccess::variationCounter (p), 8u);
    EXPECT_FALSE (p.getUndoManager().canUndo());

    // A mode the generator does not know changes nothing either.
    p.applyVariation (t, 9);
    // Each unknown mode uses up its six tries like the shuffle did, which takes the counter from 8
    // to 8 + 6 + 6 = 20.
    p.applyVariation (t, -1);
    EXPECT_EQ (ProcessorTestAccess::variationCounter (p), 20u);
    EXPECT_FALSE (p.getUndoManager().canUndo());
}

TEST (EditOriginal, RebuildsFromTheSlicesWithTheLengthOfTheLoop)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int t = emptyTrack;

    struct Case
    {
        double beats;
        int slices;
        int length;
    };

    // A beat is four steps: 8 beats fill 32 and 4 beats fill 16. The loop of 4.25 beats needs 17
    // steps, one more than 16, so it gets 32.
    for (const auto& c : { Case { 8.0, 8, 32 }, Case { 4.0, 4, 16 }, Case { 4.25, 4, 32 } })
    {
        const auto loop = makeAudioLoop (c.beats, c.slices);
        p.getEngine().setTrackLoop (t, loop);
        p.setActivePattern (t, 2);
        // A pattern unlike the original, because applying an identical one records nothing and the
        // undo description would not be set.
        p.getEngine().setPattern (t, 2, withSteps ({ 1, 3 }));

        p.restoreOriginalPattern (t);

        const auto restored = p.getEngine().getPattern (t, 2);
        EXPECT_EQ (restored.length, c.length) << c.beats;
        EXPECT_TRUE (restored
                     == tvl::patternFromSlices (loop->sliceStarts, loop->original->numSamples, c.beats, c.length))
            << c.beats;
        // Keeps the comparison above from passing on two empty patterns; the first slice belongs
        // on step 0.
        EXPECT_TRUE (restored.steps[0].on);
        EXPECT_EQ (p.getUndoManager().getUndoDescription(), "Original");
    }

    // An 8-beat loop with 8 slices sits on every fourth step of 32.
    p.getEngine().setTrackLoop (t, makeAudioLoop (8.0, 8));
    p.restoreOriginalPattern (t);
    const auto eight = p.getEngine().getPattern (t, 2);

    for (int s = 0; s < 32; ++s)
        EXPECT_EQ (eight.steps[(size_t) s].on, s % 4 == 0) << s;

    // Nothing to rebuild from: a MIDI clip, an empty track.
    p.getUndoManager().clearUndoHistory();
    // With the history cleared, any entry found at the end would come from one of the two restores
    // below.
    p.getEngine().setTrackLoop (t, makeMidiLoop());
    p.restoreOriginalPattern (t);
    p.getEngine().setTrackLoop (t, nullptr);
    p.restoreOriginalPattern (t);
    EXPECT_FALSE (p.getUndoManager().canUndo());
}

TEST (EditOriginal, OnlyAnAudioLoopWithSlicesCountsAsSliced)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int t = emptyTrack;

    // Each of these two loops lacks one part: the first has audio but no slices, the second has
    // slices but no audio.
    auto noSlices = makeAudioLoop (4.0, 0);
    auto noAudio = makeAudioLoop (4.0, 4);
    noAudio->original = nullptr;

    struct Case
    {
        const char* name;
        std::shared_ptr<tvl::LoopData> loop;
        bool sliced;
    };

    for (const auto& c : { Case { "empty", nullptr, false }, Case { "midi", makeMidiLoop(), false },
                           Case { "no slices", noSlices, false }, Case { "no audio", noAudio, false },
                           Case { "audio", makeAudioLoop (4.0, 4), true } })
    {
        p.getEngine().setTrackLoop (t, c.loop);
        EXPECT_EQ (p.hasSlicedAudioLoop (t), c.sliced) << c.name;
        // The very same loop object is handed back, not a copy, and null where the track does not
        // count as sliced.
        EXPECT_EQ (p.slicedAudioLoop (t), c.sliced ? c.loop : nullptr) << c.name;
    }

    EXPECT_FALSE (p.hasSlicedAudioLoop (-1));
    EXPECT_FALSE (p.hasSlicedAudioLoop (tvl::numTracks));
}

TEST (EditClearTrack, EmptiesTheSourceAndDropsARunningLoad)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ChangeCounter changes (p);

    // The first kit is loading track 1; its result has not been applied yet.
    auto& record = p.trackRecord (0);
    // Building the processor starts the kit, and no timer callback has run yet, so the load is
    // certain to be pending when the track is cleared.
    ASSERT_TRUE (record.loading);
    const int generation = record.generation;

    // Pattern, chain, slot and mode are all changed while the load is pending, to show further
    // down that clearing leaves them alone.
    p.applyPatternWithUndo (0, 0, withSteps ({ 2 }), "Passo");
    p.setChain (0, { 1, 2 });
    p.setActivePattern (0, 1);
    p.setTrackMode (0, 1);
    changes.take();

    p.clearTrack (0);
    EXPECT_EQ (changes.take(), 1);
    EXPECT_FALSE (record.loading);
    EXPECT_TRUE (record.status.isEmpty());
    EXPECT_TRUE (record.type.isEmpty());
    EXPECT_TRUE (record.ref.isEmpty());
    EXPECT_TRUE (record.name.isEmpty());
    // One past the generation of the load still running, whose result must no longer reach this
    // track.
    EXPECT_EQ (record.generation, generation + 1);
    EXPECT_EQ (record.sensitivity, 0.5f);
    EXPECT_EQ (record.midiBeats, 4.0);

    // What the user arranged stays.
    EXPECT_TRUE (p.getUndoManager().canUndo());
    EXPECT_TRUE (p.getEngine().getPattern (0, 0) == withSteps ({ 2 }));
    EXPECT_EQ (p.getChain (0), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (p.getEngine().activeSlot[0].load(), 1);
    EXPECT_EQ (p.trackModeOf (0), 1);

    // The other kit tracks finish; track 1's late result is dropped.
    pumpUntil (p, [&] { return ! p.isAnyTrackLoading() && ProcessorTestAccess::loadJobs (p) == 0; });
    ASSERT_FALSE (p.isAnyTrackLoading());
    ASSERT_EQ (ProcessorTestAccess::loadJobs (p), 0);
    // pumpUntil stops as soon as its condition holds, so a result handed over after its last
    // callback could still be waiting. This callback gives it the chance to be applied, and the
    // checks below show that it was not.
    p.timerCallback();

    EXPECT_EQ (p.getEngine().trackLoop[0], nullptr);
    EXPECT_TRUE (record.status.isEmpty());
    EXPECT_TRUE (record.type.isEmpty());
}
