/*
 * Exercises the playback engine by calling it as a host would, then reading and writing its
 * voices, loop pointers and counters directly. A loop set on a track only becomes active when the
 * next process call takes it over, so the tests pair each setter with a block, often one of zero
 * samples. The replaced loop stays in a retired list until the audio side can no longer reach it.
 * Voices are mostly placed by hand, which gives the hand-over tests exact positions to compare.
 */
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
std::shared_ptr<tvl::Audio> makeAudio (int numSamples)
{
    auto a = std::make_shared<tvl::Audio>();
    a->numSamples = numSamples;
    a->left.assign ((size_t) numSamples, 0.1f);
    a->right.assign ((size_t) numSamples, 0.1f);
    return a;
}

// The stretched copy stays unset; tests that need one assign it afterwards. Two loops built from
// the same audio pointer count as slicings of one sound in the hand-over tests, while loops with
// separate audio count as unrelated even when their samples are equal.
std::shared_ptr<tvl::LoopData> makeLoop (std::shared_ptr<tvl::Audio> audio, bool midi = false)
{
    auto l = std::make_shared<tvl::LoopData>();
    l->original = std::move (audio);
    l->isMidi = midi;
    return l;
}

// Stands in for the host. The info, params and global members persist between runs, so a tempo or
// play state set once applies to each later block. A run must not ask for more than 512 samples,
// the size of the buffers.
struct Block
{
    float left[512] {};
    float right[512] {};
    tvl::TrackParams params[tvl::numTracks] {};
    tvl::GlobalParams global;
    tvl::PlayInfo info;

    void run (tvl::Engine& e, int n = 512) { e.process (left, right, n, info, nullptr, 0, params, global); }

    // Installs a loop and lets an empty block hand it over.
    void install (tvl::Engine& e, int track, std::shared_ptr<tvl::LoopData> loop)
    {
        e.setTrackLoop (track, std::move (loop));
        // With zero samples the hand-over happens but no voice advances, so positions can be
        // compared exactly afterwards.
        run (e, 0);
    }
};

// Puts a sounding voice into a chosen place without going through the sequencer. The voice holds a
// raw pointer, so the caller must keep the loop alive. Clearing first removes whatever an earlier
// use left in fields not set here.
tvl::Engine::Voice& startVoice (tvl::Engine& e, int track, int index, const tvl::LoopData* loop, double position,
                                double end)
{
    auto& v = e.voices[track][index];
    tvl::Engine::clearVoice (v);
    v.loop = loop;
    v.active = true;
    v.position = position;
    v.start = 0.0;
    v.end = end;
    // A nonzero fade-in lets the re-slice test tell a voice that starts its fade anew at 0 from a
    // plain copy of this one.
    v.fadeIn = 100;
    return v;
}
} // namespace

TEST (EngineCore, InitialValues)
{
    tvl::Engine e;
    EXPECT_EQ (e.sampleRate, 48000.0);
    EXPECT_EQ (e.crossfadeSamples, 58);
    EXPECT_EQ (e.tempo.load(), 120.0);
    EXPECT_EQ (e.probabilitySeed, 1u);
    EXPECT_EQ (e.slotLength[3][5].load(), 16);
    EXPECT_EQ (e.currentStep[7].load(), -1);
    EXPECT_EQ (e.auditionRequest.load(), -1);
}

TEST (EngineCore, PrepareFallsBackOnBadRates)
{
    for (double bad :
         { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        tvl::Engine e;
        e.prepare (bad, 512);
        EXPECT_EQ (e.sampleRate, 48000.0) << bad;
        EXPECT_EQ (e.getSampleRate(), 48000.0) << bad;
    }

    // 58 samples at 48 kHz and 115 at 96 kHz both match 1.2 ms after rounding (57.6 and 115.2). At
    // 8 kHz the same time would give about 10 samples, but 16 is expected, so the crossfade has a
    // lower bound.
    tvl::Engine e;
    e.prepare (96000.0, 512);
    EXPECT_EQ (e.crossfadeSamples, 115);
    e.prepare (8000.0, 512);
    EXPECT_EQ (e.crossfadeSamples, 16);
}

TEST (EngineCore, ProcessBeforePrepareClearsAndReturns)
{
    tvl::Engine e;
    Block b;
    // Block zeroes its buffers, so they are filled with ones here; otherwise the test would pass
    // even if process left them alone.
    for (auto& x : b.left)
        x = 1.0f;
    for (auto& x : b.right)
        x = 1.0f;

    b.run (e);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.left[i] + b.right[i], 0.0f);
    // The early return must not count as a completed block, because the release of retired loops
    // is judged by this counter.
    EXPECT_EQ (e.blockCounter.load(), 0u);
}

TEST (EngineCore, TempoIsClampedAndPositionKeptWhenStopped)
{
    tvl::Engine e;
    e.prepare (48000.0, 512);
    Block b;
    b.info.playing = true;
    b.info.ppqPosition = 4.0;

    struct Case
    {
        double reported, used;
    };
    // The tempo is held within 20 to 999. NaN compares false with both limits, so it has to be
    // caught by the way the comparison is written, and it ends up at the lower limit.
    for (const auto c : { Case { 10.0, 20.0 }, Case { 1500.0, 999.0 }, Case { 128.0, 128.0 },
                          Case { std::numeric_limits<double>::quiet_NaN(), 20.0 } })
    {
        b.info.bpm = c.reported;
        b.run (e);
        EXPECT_EQ (e.tempo.load(), c.used) << c.reported;
    }

    b.info.bpm = 120.0;
    b.run (e);
    // The published position is that of the block's end. At 120 BPM a beat lasts 24000 samples, so
    // 512 samples add about 0.0213 beats to the reported 4.0.
    const double expected = 4.0 + 512.0 / (48000.0 * 60.0 / 120.0);
    EXPECT_NEAR (e.positionBeats.load(), expected, 1e-12);
    EXPECT_TRUE (e.playing.load());

    // The host now reports position 0, but while stopped the engine must ignore that and keep the
    // last position.
    b.info.playing = false;
    b.info.ppqPosition = 0.0;
    b.run (e);
    EXPECT_NEAR (e.positionBeats.load(), expected, 1e-12);
    EXPECT_FALSE (e.playing.load());
}

TEST (EngineCore, OutOfRangeIndicesChangeNothing)
{
    tvl::Engine e;
    auto loop = makeLoop (makeAudio (100));

    // Tracks and pattern slots both run from 0 to 7, so 8 is the first index past the end. Each
    // value is tried in both places.
    for (int t : { -1, 8, 1000 })
    {
        e.setTrackLoop (t, loop);
        e.setPattern (t, 0, tvl::Pattern {});
        e.setPattern (0, t, tvl::Pattern {});
    }

    for (int t = 0; t < tvl::numTracks; ++t)
        EXPECT_EQ (e.trackLoop[t], nullptr);
    EXPECT_TRUE (e.retired.empty());
    // A count of one means that the test holds the sole reference: the refused calls kept no copy
    // of the loop.
    EXPECT_EQ (loop.use_count(), 1);

    EXPECT_EQ (e.getPattern (9, 0), tvl::Pattern {});
    EXPECT_EQ (e.getPattern (0, -2), tvl::Pattern {});

    // The chain length is stored directly, bypassing any setter, so the limit of 0 to 16 has to be
    // applied on reading.
    e.chainLength[2].store (40);
    EXPECT_EQ (e.chainLengthOf (2), 16);
    e.chainLength[2].store (-3);
    EXPECT_EQ (e.chainLengthOf (2), 0);
}

TEST (EngineCore, PatternsRoundTripThroughTheStepWords)
{
    tvl::Engine e;
    tvl::Pattern p;
    p.length = 32;
    p.steps[3].on = true;
    p.steps[3].slice = 9;
    // Step 31 is the last one a 32-step pattern can hold, and its on flag is left at the default,
    // so the ratchet value has to survive by itself.
    p.steps[31].ratchet = 4;
    e.setPattern (2, 7, p);
    EXPECT_EQ (e.getPattern (2, 7), p);

    p.length = 24; // anything but 32 is stored as 16
    e.setPattern (2, 7, p);
    EXPECT_EQ (e.getPattern (2, 7).length, 16);
}

TEST (EngineCore, PatternLengthRules)
{
    struct BeatsCase
    {
        double beats;
        int steps;
    };

    // 16.5 sixteenths is the border: 4.125 beats still fits 16 steps.
    for (const auto& c :
         { BeatsCase { 0.0, 16 }, BeatsCase { 4.0, 16 }, BeatsCase { 4.125, 16 }, BeatsCase { 4.13, 32 },
           BeatsCase { 8.0, 32 }, BeatsCase { 64.0, 32 }, BeatsCase { std::numeric_limits<double>::quiet_NaN(), 16 } })
        EXPECT_EQ (tvl::patternLengthFor (c.beats), c.steps) << c.beats;

    // This is no rounding to the nearest length: 31 and 33 lie next to 32 and still become 16.
    // Only exactly 32 is kept.
    for (int length : { -1, 0, 15, 16, 17, 31, 33, 64 })
        EXPECT_EQ (tvl::snapPatternLength (length), 16) << length;
    EXPECT_EQ (tvl::snapPatternLength (32), 32);

    tvl::Engine e;
    e.slotLength[3][5].store (32);
    EXPECT_EQ (e.slotLengthOf (3, 5), 32);
    e.slotLength[3][5].store (24); // written past setPattern: still read as 16
    EXPECT_EQ (e.slotLengthOf (3, 5), 16);

    for (int bad : { -1, 8 })
    {
        EXPECT_EQ (e.slotLengthOf (bad, 0), 16);
        EXPECT_EQ (e.slotLengthOf (0, bad), 16);
    }
}

TEST (EngineHandOver, ResliceMovesSoundingSliceProportionally)
{
    tvl::Engine e;
    e.prepare (48000.0, 512);
    auto audio = makeAudio (48000);
    auto first = makeLoop (audio);
    e.setTrackLoop (0, first);
    Block b;
    b.run (e, 0);
    ASSERT_EQ (e.activeLoop[0].load(), first.get());

    // The voice takes index 0, so the moved copy has to go to another one, and both can sound
    // during the crossfade.
    startVoice (e, 0, 0, first.get(), 1000.0, 4000.0);

    auto resliced = makeLoop (audio);
    b.install (e, 0, resliced);

    const auto& old = e.voices[0][0];
    const auto& moved = e.voices[0][1];
    EXPECT_TRUE (moved.active);
    EXPECT_EQ (moved.loop, resliced.get());
    EXPECT_EQ (moved.position, 1000.0);
    EXPECT_EQ (moved.end, 4000.0);
    // The new voice begins its fade-in at 0 just as the old one begins its fade-out at 0. A
    // fadeOut of -1 means that no fade-out is running.
    EXPECT_EQ (moved.fadeIn, 0);
    EXPECT_EQ (moved.fadeOut, -1);
    EXPECT_GT (moved.serial, old.serial);
    EXPECT_EQ (old.fadeOut, 0);
    // The old loop remains reachable as the fading loop, because the voice that is fading out
    // still reads from it.
    EXPECT_EQ (e.fadingLoop[0].load(), first.get());
    EXPECT_EQ (e.activeLoop[0].load(), resliced.get());
}

TEST (EngineHandOver, StretchedCopyPositionsScaleAndRateFollowsTheTempo)
{
    tvl::Engine e;
    e.prepare (48000.0, 512);
    auto audio = makeAudio (48000);
    auto a = makeLoop (audio);
    a->stretched = makeAudio (40000);
    auto p = makeLoop (audio);
    p->stretched = makeAudio (80000);
    p->stretchedBpm = 100.0;
    p->stretchedSampleRate = 48000.0;

    e.setTrackLoop (3, a);
    Block b;
    // The tempo equals the new copy's stretchedBpm, and the sample rates match too, so the moved
    // voice must play at a rate of exactly 1.
    b.info.bpm = 100.0;
    b.run (e, 0);

    auto& v = startVoice (e, 3, 2, a.get(), 10000.0, 20000.0);
    // Position and end now count frames of the stretched copy. That copy grows from 40000 to 80000
    // frames, so 10000 becomes 20000 and 20000 becomes 40000.
    v.useStretched = true;
    b.install (e, 3, p);

    const auto& moved = e.voices[3][0];
    ASSERT_TRUE (moved.active);
    EXPECT_EQ (moved.loop, p.get());
    EXPECT_DOUBLE_EQ (moved.position, 20000.0);
    EXPECT_DOUBLE_EQ (moved.end, 40000.0);
    EXPECT_EQ (moved.rate, 1.0);
}

TEST (EngineHandOver, UnrelatedLoopFadesAndAThirdStopsTheFirstAtOnce)
{
    tvl::Engine e;
    e.prepare (48000.0, 512);
    auto one = makeLoop (makeAudio (1000));
    auto two = makeLoop (makeAudio (1000));
    auto three = makeLoop (makeAudio (1000));
    Block b;

    b.install (e, 1, one);
    startVoice (e, 1, 0, one.get(), 10.0, 1000.0);

    b.install (e, 1, two);
    EXPECT_TRUE (e.voices[1][0].active);
    EXPECT_EQ (e.voices[1][0].fadeOut, 0);
    EXPECT_EQ (e.fadingLoop[1].load(), one.get());

    startVoice (e, 1, 1, two.get(), 10.0, 1000.0);
    // A track has room for one fading loop. The second loop needs that place, so voices still
    // playing the first cannot finish their fade and are stopped.
    b.install (e, 1, three);
    EXPECT_FALSE (e.voices[1][0].active) << "the oldest loop stops at once";
    EXPECT_TRUE (e.voices[1][1].active);
    EXPECT_EQ (e.voices[1][1].fadeOut, 0);
    EXPECT_EQ (e.fadingLoop[1].load(), two.get());
}

TEST (EngineRetire, EntriesStayWhileTheAudioThreadCanReachThem)
{
    tvl::Engine e;
    e.prepare (48000.0, 512);
    auto one = makeLoop (makeAudio (1000));
    auto two = makeLoop (makeAudio (1000));
    Block b;

    b.install (e, 0, one);
    startVoice (e, 0, 0, one.get(), 0.0, 1000.0);
    // Replacing the loop retires the first one at once, although no block has run and the audio
    // side still has it as active.
    e.setTrackLoop (0, two);
    ASSERT_EQ (e.retired.size(), 1u);

    // Not handed over yet: still the active loop.
    e.releaseRetired();
    EXPECT_EQ (e.retired.size(), 1u);

    b.run (e, 0);
    // Now it is fading while its voice sounds.
    e.releaseRetired();
    EXPECT_EQ (e.retired.size(), 1u);

    // Stopping the voice by hand stands in for a finished fade. The next block then finds no voice
    // on the fading loop and drops the pointer, which is what makes the entry releasable.
    tvl::Engine::clearVoice (e.voices[0][0]);
    b.run (e, 0);
    EXPECT_EQ (e.fadingLoop[0].load(), nullptr);

    // While a block runs, two blocks must have completed since the entry was made.
    e.inProcess.store (true);
    e.retired[0].blockStamp = e.blockCounter.load() - 1;
    EXPECT_FALSE (e.canRelease (e.retired[0]));
    e.retired[0].blockStamp = e.blockCounter.load() - 2;
    EXPECT_TRUE (e.canRelease (e.retired[0]));
    e.inProcess.store (false);

    // The weak pointer is taken before the test gives up its own reference. From then on the
    // retired entry is the last owner, so expiry proves that the release really freed the loop.
    std::weak_ptr<tvl::LoopData> watch = one;
    one.reset();
    e.releaseRetired();
    EXPECT_TRUE (e.retired.empty());
    EXPECT_TRUE (watch.expired());
}

TEST (EngineRetire, PreviewEntriesFollowTheActivePreview)
{
    tvl::Engine e;
    e.prepare (48000.0, 512);
    auto first = makeLoop (makeAudio (48000));
    Block b;

    e.setPreview (first);
    b.run (e, 64);
    EXPECT_TRUE (e.previewVoice.active);
    EXPECT_EQ (e.previewServed.load(), e.previewRequest.load());

    e.setPreview (nullptr);
    ASSERT_EQ (e.retired.size(), 1u);
    // Slot 8, one past the last track, marks an entry that came from the preview, so its release
    // is checked against the preview pointer and not a track's.
    EXPECT_EQ (e.retired[0].slot, 8);
    EXPECT_FALSE (e.canRelease (e.retired[0])) << "still the active preview";

    b.run (e, 64);
    EXPECT_FALSE (e.previewVoice.active);
    EXPECT_FALSE (e.previewPlaying.load());
    e.releaseRetired();
    EXPECT_TRUE (e.retired.empty());
}

TEST (EngineHandOver, AResliceWhoseStretchedCopyCannotPlayIsNotTakenOver)
{
    // A related loop would normally take over the sounding voice, but no usable playback rate
    // follows from a stretched sample rate of zero, NaN or below zero. The hand-over must then
    // behave as for an unrelated loop: the old voice fades and none starts on the new one.
    for (double badRate : { 0.0, std::numeric_limits<double>::quiet_NaN(), -48000.0 })
    {
        tvl::Engine e;
        e.prepare (48000.0, 512);
        auto audio = makeAudio (48000);
        auto a = makeLoop (audio);
        a->stretched = makeAudio (40000);
        auto p = makeLoop (audio);
        p->stretched = makeAudio (40000);
        p->stretchedBpm = 100.0;
        p->stretchedSampleRate = badRate;

        e.setTrackLoop (3, a);
        Block b;
        b.run (e, 0);
        auto& v = startVoice (e, 3, 0, a.get(), 100.0, 2000.0);
        v.useStretched = true;

        b.install (e, 3, p);

        // The whole track is searched, since a voice taken over by mistake could land at any free
        // index.
        for (const auto& voice : e.voices[3])
            if (voice.active)
            {
                EXPECT_NE (voice.loop, p.get()) << badRate;
                EXPECT_TRUE (std::isfinite (voice.rate)) << badRate;
            }
        EXPECT_EQ (e.voices[3][0].fadeOut, 0) << "the old voice fades out";
    }
}
