/*
 * Drives the engine block by block through a small harness and checks which slices start, on which
 * sample, and what the voices, track buffers and output hold afterwards. Rig owns the engine, its
 * parameters and a simulated transport: setSteps fills a pattern slot, render feeds timed MIDI and
 * beat positions into process, and renderTriggers works back from the voices present after a block
 * to the samples they started on. Loops come from sliceLoop and levelLoop, whose sample values
 * reveal what is being read. A test installs loops and patterns first and then renders; further
 * render calls on the same Rig carry on from its engine and transport state.
 */
#include "engine/Engine.h"

#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// At 120 BPM and 48 kHz a beat is 24000 samples and a sixteenth 6000.
namespace
{
constexpr double rate48k = 48000.0;
constexpr int sixteenth = 6000;

using LoopPtr = std::shared_ptr<tvl::LoopData>;

// Slices of equal length; each sample's value comes from valueAt(slice, index in slice).
LoopPtr sliceLoop (int slices, int sliceLength, const std::function<float (int, int)>& valueAt,
                   double sampleRate = rate48k, double bpm = 120.0)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = sampleRate;
    audio->numSamples = slices * sliceLength;

    for (int s = 0; s < slices; ++s)
        for (int i = 0; i < sliceLength; ++i)
        {
            // Both channels get the same value, so valueAt runs twice per sample and has to return
            // the same result both times.
            audio->left.push_back (valueAt (s, i));
            audio->right.push_back (valueAt (s, i));
        }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = bpm;
    // The beat length follows from the tempo: 16 slices of 24000 samples at 48 kHz and 120 BPM
    // make 384000 / 24000 = 16 beats. A test that needs another length overwrites the field
    // afterwards.
    loop->lengthBeats = audio->numSamples / (sampleRate * 60.0 / bpm);

    // Slices lie end to end, so reading past the end of one runs into the values of the next.
    // Tests that look at fade tails depend on that.
    for (int s = 0; s < slices; ++s)
        loop->sliceStarts.push_back (s * sliceLength);

    return loop;
}

// Slice s holds the constant (s + 1) / 100.
LoopPtr levelLoop (int slices = 16, int sliceLength = 24000, double sampleRate = rate48k, double bpm = 120.0)
{
    // A constant level makes the value independent of the position inside the slice, so one output
    // sample is enough to name the slice: 0.06 means slice 5.
    return sliceLoop (
        slices, sliceLength, [] (int s, int) { return (float) (s + 1) / 100.0f; }, sampleRate, bpm);
}

// Builds a loop with notes and no audio. Its repeat length goes into midiLengthBeats, in beats;
// lengthBeats and sliceStarts are left as they are.
LoopPtr clipLoop (std::vector<tvl::MidiNote> notes, double lengthBeats)
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes = std::move (notes);
    loop->midiLengthBeats = lengthBeats;
    return loop;
}

// Fields other than on and slice keep the engine's defaults, so a test sets just the ones it is
// about.
tvl::Step onStep (int slice = 0)
{
    tvl::Step s;
    s.on = true;
    s.slice = slice;
    return s;
}

// A MIDI message with its sample counted from the start of one render call, not from the transport
// or from the block. Lists of these must be sorted by sample, because render walks them once,
// forwards.
struct TimedMidi
{
    int64_t sample;
    uint8_t status, data1, data2;
};

// One slice start as renderTriggers reports it. The sample counts from the start of that render
// call, so it equals the transport sample only if the transport began at 0.
struct Trigger
{
    int64_t sample;
    int slice;

    bool operator== (const Trigger& o) const { return sample == o.sample && slice == o.slice; }
};

// GoogleTest uses this operator to print readable values when a comparison of triggers fails.
std::ostream& operator<< (std::ostream& os, const Trigger& t)
{
    return os << "{" << t.sample << ", slice " << t.slice << "}";
}

// An engine with a transport that the test moves block by block.
struct Rig
{
    std::unique_ptr<tvl::Engine> engine = std::make_unique<tvl::Engine>();
    tvl::TrackParams params[tvl::numTracks] {};
    tvl::GlobalParams global;
    double sampleRate;
    double bpm = 120.0;
    bool playing = true;
    int64_t transport = 0;          // sample of the transport at the next block
    int transportStep = 0;          // how far the transport moves per block; 0: the block's length
    double transportFraction = 0.0; // the host's beat falls this far past its sample
    std::vector<float> left, right;

    explicit Rig (double rate = rate48k) : sampleRate (rate)
    {
        engine->prepare (rate, 512);
        // With the limiter off the output level is not altered by it. buildScene turns it back on
        // for the tests that want the full signal path.
        global.limiter = false;
    }

    tvl::Engine& e() { return *engine; }
    // Uses the tempo of the moment, so changing bpm between renders also moves the beat position:
    // transport sample 48000 is beat 2 at 120 BPM but beat 1 at 60 BPM.
    double samplesPerBeat() const { return sampleRate * 60.0 / bpm; }

    void setSteps (int track, int slot, const std::vector<std::pair<int, tvl::Step>>& steps, int length = 16)
    {
        // The pattern starts from its defaults and replaces whatever the slot held, so two calls
        // for one slot do not add up. An index must lie inside the step array; nothing checks it
        // here.
        tvl::Pattern p;
        p.length = length;

        for (const auto& [index, step] : steps)
            p.steps[(size_t) index] = step;

        engine->setPattern (track, slot, p);
    }

    // Renders in blocks, moving the transport; after each block calls onBlock
    // with the block's first sample and length. Collects the output.
    void render (int64_t numSamples, int blockSize, const std::vector<TimedMidi>& midi = {},
                 const std::function<void (int64_t, int)>& onBlock = {})
    {
        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
        std::vector<tvl::MidiEvent> events;
        size_t nextMidi = 0;
        int64_t done = 0;

        while (done < numSamples)
        {
            // The last block is shortened so the render covers exactly numSamples. The buffers
            // keep their full size, and only the first n samples are collected below.
            const int n = (int) std::min<int64_t> (blockSize, numSamples - done);
            events.clear();

            // Hands over the messages that fall before the end of this block, with the offset made
            // relative to its start: a message at sample 300 with blocks of 256 arrives in the
            // second block at offset 44. Messages at or past numSamples are never sent.
            while (nextMidi < midi.size() && midi[nextMidi].sample < done + n)
            {
                const auto& m = midi[nextMidi++];
                events.push_back ({ (int32_t) (m.sample - done), m.status, m.data1, m.data2 });
            }

            tvl::PlayInfo info;
            info.playing = playing;
            info.bpm = bpm;
            // The engine is told its position in beats only. Transport sample 6000 at 120 BPM and
            // 48 kHz becomes 0.25, the second sixteenth.
            info.ppqPosition = ((double) transport + transportFraction) / samplesPerBeat();
            engine->process (l.data(), r.data(), n, info, events.data(), (int) events.size(), params, global);

            // The collected output grows over successive render calls and is not cleared in
            // between.
            left.insert (left.end(), l.begin(), l.begin() + n);
            right.insert (right.end(), r.begin(), r.begin() + n);

            if (onBlock)
                onBlock (done, n);

            done += n;

            // A stopped transport stays where it is, so playback resumes from the same sample. A
            // nonzero transportStep makes the reported position drift away from the number of
            // samples really rendered.
            if (playing)
                transport += transportStep > 0 ? transportStep : n;
        }
    }

    // The triggers of one track, from the voices each block starts. Works for
    // forward or reverse voices at rate 1 that still sound at the block's end.
    std::vector<Trigger> renderTriggers (int track, int64_t numSamples, int blockSize,
                                         const std::vector<TimedMidi>& midi = {})
    {
        std::vector<Trigger> found;
        // Voice serials rise with each start, so a serial above the last one seen marks a voice
        // begun in the current block. Voices left over from earlier renders are skipped this way.
        uint64_t seen = engine->voiceSerial;
        const int countBefore = engine->triggerCount[track].load();

        render (numSamples, blockSize, midi,
                [&] (int64_t first, int n)
                {
                    std::vector<const tvl::Engine::Voice*> fresh;

                    for (const auto& v : engine->voices[track])
                        if (v.serial > seen && ! v.loopMode)
                            fresh.push_back (&v);

                    // A voice's place in the pool says nothing about when it began, since places
                    // are reused. Sorting by serial restores the order of the triggers.
                    std::sort (fresh.begin(), fresh.end(), [] (auto* a, auto* b) { return a->serial < b->serial; });

                    for (const auto* v : fresh)
                    {
                        // At rate 1 the distance from the voice's first sample equals the number
                        // of samples it has played. Counting back from the block's end gives the
                        // start: in the block from 17920 to 18176, a voice that has played 176
                        // samples began at 18000. A reverse voice begins on the last sample of its
                        // slice, at end - 1.
                        const double played = v->direction > 0 ? v->position - v->start : (v->end - 1.0) - v->position;
                        const auto& starts = v->loop->sliceStarts;
                        // The start is looked up among the slice starts of the original audio, so
                        // the voice must not be playing a stretched copy, whose starts differ. A
                        // start that is not found yields the number of slices as its index.
                        const auto at = std::find (starts.begin(), starts.end(), (int) v->start);
                        found.push_back ({ first + n - (int64_t) played, (int) (at - starts.begin()) });
                    }

                    seen = engine->voiceSerial;
                });

        // The engine's own counter also includes triggers whose voice was stolen or ended before
        // the block was over. Such a trigger would be missing from the list, and the comparison
        // reports it rather than returning a short list in silence.
        EXPECT_EQ ((int) found.size(), engine->triggerCount[track].load() - countBefore)
            << "a trigger was not seen at the end of its block";
        return found;
    }
};

std::vector<int64_t> samplesOf (const std::vector<Trigger>& triggers)
{
    std::vector<int64_t> out;

    for (const auto& t : triggers)
        out.push_back (t.sample);

    return out;
}

// Counts the voices of a track that still sound. A negative fadeOut means that no fade-out is
// running; with countFading false, voices on their way out are left out.
int activeVoices (const tvl::Engine& e, int track, bool countFading = true)
{
    int n = 0;

    for (const auto& v : e.voices[track])
        n += v.active && (countFading || v.fadeOut < 0) ? 1 : 0;

    return n;
}
} // namespace

TEST (EngineChunk, StepTimingWithSwingNudgeAndRatchets)
{
    struct Case
    {
        const char* name;
        float swing;
        int step;
        int nudge;
        int ratchet;
        std::vector<int64_t> expected;
    };

    // Full swing delays an odd step by half a sixteenth, so step 1 moves from 6000 to 9000. The
    // nudge figures fit 6000 / 128 = 46.875 samples per unit, rounded up to a whole sample: 24000
    // - 63 * 46.875 = 21046.875 gives 21047, and 30000 + 38 * 46.875 = 31781.25 gives 31782.
    // Ratchets divide a full sixteenth from the shifted start on, hence 2000 samples apart for
    // three.
    const std::vector<Case> cases = {
        { "plain", 0.0f, 3, 0, 1, { 18000 } },
        { "swing 1 on an odd step", 1.0f, 1, 0, 1, { 9000 } },
        { "swing leaves even steps", 1.0f, 2, 0, 1, { 12000 } },
        { "half swing", 0.5f, 3, 0, 1, { 19500 } },
        { "ratchet 4", 0.0f, 0, 0, 4, { 0, 1500, 3000, 4500 } },
        { "ratchet 3 with swing", 1.0f, 1, 0, 3, { 9000, 11000, 13000 } },
        { "nudge -63 reaches into the chunk before", 0.0f, 4, -63, 1, { 21047 } },
        { "nudge +38", 0.0f, 5, 38, 1, { 31782 } },
    };

    // Each case runs at several block sizes, down to a single sample, because the sample a step
    // lands on must not depend on where the blocks are cut.
    for (const auto& c : cases)
        for (int block : { 1, 64, 256, 1000 })
        {
            Rig rig;
            rig.global.swing = c.swing;
            tvl::Step s = onStep (2);
            s.nudge = c.nudge;
            s.ratchet = c.ratchet;
            rig.setSteps (0, 0, { { c.step, s } });
            rig.e().setTrackLoop (0, levelLoop());

            // Four beats are exactly one pass over the 16 steps, so the step under test comes up
            // once.
            const auto triggers = rig.renderTriggers (0, 4 * 24000, block);
            EXPECT_EQ (samplesOf (triggers), c.expected) << c.name << ", blocks of " << block;

            for (const auto& t : triggers)
                EXPECT_EQ (t.slice, 2) << c.name;
        }
}

TEST (EngineChunk, NoStepFiresTwiceOrGoesMissingAtAnyChunking)
{
    // A tempo and rate whose chunk borders fall between samples: the rounded
    // sample ranges of neighbouring chunks touch.
    std::vector<std::vector<Trigger>> runs;

    for (int block : { 1, 17, 64, 256, 257 })
    {
        Rig rig (44100.0);
        rig.bpm = 133.0;
        rig.global.swing = 0.37f;
        std::vector<std::pair<int, tvl::Step>> steps;

        for (int i = 0; i < 16; ++i)
        {
            tvl::Step s = onStep (i % 4);
            // Spreads the nudges over the range -63 to 63 without a regular pattern: step 0 gets
            // -63, step 1 gets -34, step 5 gets -45. Neighbouring steps therefore fall at uneven
            // distances from the chunk borders.
            s.nudge = (i * 29) % 127 - 63;
            steps.push_back ({ i, s });
        }

        rig.setSteps (0, 0, steps);
        rig.e().setTrackLoop (0, levelLoop (4, 30000, 44100.0, 133.0)); // plays at rate 1
        // A beat is 44100 * 60 / 133 = 19894.7 samples, rounded up here, so the render spans three
        // full bars. The step that opens a fourth bar is nudged early enough to fall inside too,
        // so the count can exceed the 47 asked for below.
        runs.push_back (rig.renderTriggers (0, 3 * 4 * 19895, block));
        EXPECT_EQ (rig.e().triggerCount[0].load(), (int) runs.back().size());
    }

    // Three bars of 16 steps minus the nudged-early first step of the first bar.
    EXPECT_GE (runs[0].size(), 47u);

    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ (runs[i], runs[0]) << "run " << i;

    // A host whose position runs 20 samples behind every block, too little to
    // count as a jump: the chunks overlap, and each trigger still fires once.
    Rig drifting;
    // Each block renders 256 samples while the reported position advances by only 236, which is
    // where the overlap of 20 comes from.
    drifting.transportStep = 236;
    std::vector<std::pair<int, tvl::Step>> ratchets;

    for (int i = 0; i < 16; ++i)
    {
        tvl::Step s = onStep();
        s.ratchet = 8; // a trigger every 750 samples
        ratchets.push_back ({ i, s });
    }

    drifting.setSteps (0, 0, ratchets);
    drifting.e().setTrackLoop (0, levelLoop());
    const int blocks = 512;
    drifting.render (blocks * 256, 256);
    // The last block starts at 236 * 511 = 120596 and reaches up to 120852. Triggers sit on
    // multiples of 750 from 0 to 120750, which makes 162; adding 749 before the division rounds it
    // up to that.
    const int64_t covered = 236 * (blocks - 1) + 256;
    EXPECT_EQ (drifting.e().triggerCount[0].load(), (int) ((covered + 749) / 750));
}

TEST (EngineChunk, TransportStartSilencesOldVoicesBeforeTheFirstStep)
{
    Rig rig;
    rig.setSteps (0, 0, { { 0, onStep (1) } });
    rig.e().setTrackLoop (0, levelLoop());

    // The audition runs with the transport stopped, so the transport is still at sample 0 when
    // playback begins and step 0 is due on the very first sample.
    rig.playing = false;
    rig.e().requestAudition (0, 3);
    rig.render (512, 256);
    ASSERT_EQ (activeVoices (rig.e(), 0), 1);
    // Remembered so that the audition voice can be told from the step's voice once both are in the
    // pool.
    const uint64_t auditionSerial = rig.e().voiceSerial;

    rig.playing = true;
    rig.render (256, 256);

    for (const auto& v : rig.e().voices[0])
    {
        if (! v.active)
            continue;

        // The start fades the voices that were already sounding and must do so before it triggers
        // steps due on the same sample. In the other order the new voice would be faded as well.
        if (v.serial == auditionSerial)
            EXPECT_GE (v.fadeOut, 0) << "the audition voice fades at the start";
        else
            EXPECT_EQ (v.fadeOut, -1) << "the step at sample 0 is not caught by the start's all-notes-off";
    }

    EXPECT_EQ (rig.e().lastSlice[0].load(), 1);
    EXPECT_EQ (rig.e().currentStep[0].load(), 0);
}

TEST (EngineChunk, RatchetsRepeatAndStealTheOldestVoice)
{
    Rig rig;
    std::vector<std::pair<int, tvl::Step>> steps;

    for (int i = 0; i < 16; ++i)
    {
        tvl::Step s = onStep (i % 16);
        s.ratchet = 8;
        steps.push_back ({ i, s });
    }

    rig.setSteps (0, 0, steps);
    rig.e().setTrackLoop (0, levelLoop());
    rig.render (16 * sixteenth, 256);
    EXPECT_EQ (rig.e().triggerCount[0].load(), 16 * 8);

    // Five triggers inside one crossfade: the fifth takes the first one's voice.
    Rig burst;
    burst.playing = false;
    burst.e().setTrackLoop (1, levelLoop());
    std::vector<TimedMidi> notes;

    // Status 0x92 is channel 3, which plays track 1, and notes 36 to 40 select slices 0 to 4. They
    // start one sample apart, on samples 10 to 14.
    for (int i = 0; i < 5; ++i)
        notes.push_back ({ 10 + i, 0x92, (uint8_t) (36 + i), 110 });

    burst.render (64, 64, notes);
    int sounding = 0;

    // Each new trigger fades the one before it, and a track has four voices. After five triggers
    // the pool holds slices 1 to 4: three still fading, and slice 4 as the only one without a
    // fade.
    for (const auto& v : burst.e().voices[1])
    {
        EXPECT_TRUE (v.active);
        EXPECT_NE (v.start, 0.0) << "slice 0, the oldest, was stolen";

        if (v.fadeOut < 0)
        {
            ++sounding;
            EXPECT_EQ (v.start, 4 * 24000.0);
        }
    }

    EXPECT_EQ (sounding, 1);
    EXPECT_EQ (burst.e().triggerCount[1].load(), 5);
}

TEST (EngineChunk, ProbabilityFollowsTheStepHashOnEveryPass)
{
    // Hash values mod 100 for seed 1, track 0: k = 0..4 give 63, 3, 76, 18, 50;
    // track 3, k = 0 gives 81.
    struct Case
    {
        int track;
        int probability;
        int steps; // steps 0.. on
        std::vector<int64_t> expected;
    };

    // A step fires when its hash is strictly below its probability. At 50 only the hashes 3 and 18
    // pass, on sixteenths 1 and 3, since 50 is not below 50; at 64 the 63 passes as well. Track 3
    // checks the same border from both sides: 81 stays silent at 81 and fires at 82.
    const std::vector<Case> cases = {
        { 0, 50, 5, { 6000, 18000 } },           { 0, 0, 5, {} },  { 0, 100, 5, { 0, 6000, 12000, 18000, 24000 } },
        { 0, 64, 5, { 0, 6000, 18000, 24000 } }, { 3, 81, 1, {} }, { 3, 82, 1, { 0 } },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        std::vector<std::pair<int, tvl::Step>> steps;

        for (int i = 0; i < c.steps; ++i)
        {
            tvl::Step s = onStep();
            s.probability = c.probability;
            steps.push_back ({ i, s });
        }

        rig.setSteps (c.track, 0, steps);
        rig.e().setTrackLoop (c.track, levelLoop());

        // Two passes over the same sixteenths: the transport loops back to 0.
        for (int pass = 0; pass < 2; ++pass)
        {
            // Going back to 0 repeats the same sixteenths, and the second pass must make the same
            // choices as the first. A random generator that kept running would choose differently.
            rig.transport = 0;
            const auto triggers = rig.renderTriggers (c.track, 5 * sixteenth + 100, 256);
            EXPECT_EQ (samplesOf (triggers), c.expected)
                << "track " << c.track << ", probability " << c.probability << ", pass " << pass;
        }
    }
}

TEST (EngineChunk, ReverseAndVelocityShapeTheSlice)
{
    // A rising ramp in each slice shows the direction.
    const int sliceLength = 1000;
    // The ramp climbs straight through the slice borders. Slice 1 is the one played, so it has
    // audible samples on both sides to run into, whichever way it is read.
    auto loop = sliceLoop (4, sliceLength, [] (int s, int i) { return (float) (s * 1000 + i) / 10000.0f; });

    for (bool reverse : { false, true })
    {
        Rig rig;
        tvl::Step s = onStep (1);
        s.reverse = reverse;
        s.velocity = 50;
        rig.setSteps (0, 0, { { 1, s } });
        rig.e().setTrackLoop (0, loop);

        std::vector<float> track;
        rig.render (sixteenth + 2048, 256, {},
                    [&] (int64_t, int n)
                    { track.insert (track.end(), rig.e().trackLeft[0].begin(), rig.e().trackLeft[0].begin() + n); });

        const int fade = rig.e().crossfadeSamples;

        for (int j : { 60, 200, 900 })
        {
            // Forwards, offset j reads index j; in reverse it reads 999 - j. At velocity 50 the
            // gain is 0.5, so at offset 200 the values are 0.12 * 0.5 = 0.06 forwards and 0.1799 *
            // 0.5 = 0.08995 in reverse.
            const int index = reverse ? sliceLength - 1 - j : j;
            EXPECT_FLOAT_EQ (track[(size_t) (sixteenth + j)], (float) (1000 + index) / 10000.0f * 0.5f)
                << (reverse ? "reverse" : "forward") << " at " << j;
        }

        // Past its slice the voice fades over one crossfade and ends.
        EXPECT_NE (track[(size_t) (sixteenth + sliceLength + fade / 2)], 0.0f);
        EXPECT_EQ (track[(size_t) (sixteenth + sliceLength + fade + 1)], 0.0f);
        EXPECT_EQ (activeVoices (rig.e(), 0), 0);
    }
}

TEST (EngineChunk, SongModeWalksTheChainOnTheGlobalGrid)
{
    // Slot 2 (16 steps) plays slice 0 everywhere; slot 5 (32 steps) plays
    // slice 1 + its step index, so each trigger names the step it came from.
    Rig rig;
    std::vector<std::pair<int, tvl::Step>> a, b;

    for (int i = 0; i < 16; ++i)
        a.push_back ({ i, onStep (0) });

    for (int i = 0; i < 32; ++i)
        b.push_back ({ i, onStep (1 + i) });

    rig.setSteps (0, 2, a, 16);
    rig.setSteps (0, 5, b, 32);
    // Slices of 7000 samples outlast a sixteenth, and 40 of them leave room for slice 32, the
    // highest that slot 5 asks for.
    rig.e().setTrackLoop (0, levelLoop (40, 7000));
    rig.e().chain[0][0].store (2);
    rig.e().chain[0][1].store (5);
    rig.e().chainLength[0].store (2);
    // Slot 7 is given no steps, so triggers can only appear if the chain is used instead of the
    // active slot.
    rig.e().activeSlot[0].store (7);
    rig.e().songMode.store (true);

    std::vector<int> slots;
    const auto triggers = rig.renderTriggers (0, 64 * sixteenth, 256);
    ASSERT_EQ (triggers.size(), 64u);

    for (int k = 0; k < 64; ++k)
    {
        // The two patterns make a chain of 16 + 32 = 48 sixteenths. A pattern does not begin at
        // its own step 0 when its turn comes; the step is the global sixteenth modulo its length.
        // Slot 5 therefore enters at sixteenth 16 on step 16, playing slice 17, and reaches its
        // step 0 at sixteenth 32.
        const int inChain = k % 48;
        const int expected = inChain < 16 ? 0 : 1 + (k % 32);
        EXPECT_EQ (triggers[(size_t) k].slice, expected) << "sixteenth " << k;
        EXPECT_EQ (triggers[(size_t) k].sample, (int64_t) k * sixteenth);
    }

    // Chain lengths outside 0..16: none plays the active slot, too many reads 16 entries.
    struct Case
    {
        int chainLength;
        int expectedSlice;
    };

    for (const Case& c : { Case { 0, 7 }, Case { -4, 7 }, Case { 40, 3 } })
    {
        Rig other;
        for (int slot : { 3, 7 })
        {
            std::vector<std::pair<int, tvl::Step>> steps;

            // Each slot plays the slice with its own number, so the slice of a trigger tells which
            // slot it came from.
            for (int i = 0; i < 16; ++i)
                steps.push_back ({ i, onStep (slot) });

            other.setSteps (0, slot, steps);
        }

        other.e().setTrackLoop (0, levelLoop());
        other.e().activeSlot[0].store (7);

        for (int i = 0; i < 16; ++i)
            other.e().chain[0][i].store (3);

        for (int i = 0; i < 16; ++i)
            other.e().chain[1][i].store (7); // what an unclamped read would run into

        other.e().chainLength[0].store (c.chainLength);
        other.e().songMode.store (true);
        const auto got = other.renderTriggers (0, 40 * sixteenth, 256);
        ASSERT_FALSE (got.empty());

        for (const auto& t : got)
            EXPECT_EQ (t.slice, c.expectedSlice) << "chain length " << c.chainLength;

        EXPECT_EQ (other.e().currentSlot[0].load(), c.expectedSlice == 7 ? 7 : 3);
    }
}

TEST (EngineChunk, WholeLoopStaysLockedToTheTransport)
{
    // A 4-beat loop of exactly 2 seconds: at 120 BPM it plays at rate 1.
    const int n = 96000;
    auto loop = sliceLoop (1, n, [n] (int, int i) { return (float) i / (float) n; });
    loop->lengthBeats = 4.0;

    Rig rig;
    rig.params[0].trackMode = 1;
    rig.e().setTrackLoop (0, loop);
    rig.transport = 24000 * 5 + 1234; // 1234 samples into beat 1 of the second pass

    std::vector<float> track;
    // trackLeft holds the latest chunk only. With blocks of at most 256 samples that is the whole
    // block, so the pieces join up without gaps.
    auto capture = [&] (int64_t, int len)
    { track.insert (track.end(), rig.e().trackLeft[0].begin(), rig.e().trackLeft[0].begin() + len); };

    rig.render (256 * 20, 256, {}, capture);
    const tvl::Engine::Voice* loopVoice = nullptr;

    for (const auto& v : rig.e().voices[0])
        if (v.active && v.loopMode && v.fadeOut < 0)
            loopVoice = &v;

    ASSERT_NE (loopVoice, nullptr);
    EXPECT_EQ (loopVoice->rate, 1.0);
    const int64_t endSample = 24000 * 5 + 1234 + 256 * 20;
    // Sample 126354 of the transport lies 30354 samples into the second pass of the 96000-sample
    // loop. The comparison is exact because at rate 1 the position moves in whole samples.
    EXPECT_EQ (loopVoice->position, (double) (endSample % n));

    for (int j : { 100, 3000, 5000 })
        EXPECT_EQ (track[(size_t) j], (float) ((24000 * 5 + 1234 + j) % n) / (float) n) << j;

    // A jump restarts the loop at the new phase with a crossfade.
    const uint64_t before = loopVoice->serial;
    rig.transport = 24000 * 2 + 500;
    track.clear();
    rig.render (256, 256, {}, capture);

    int fresh = 0, fading = 0;

    for (const auto& v : rig.e().voices[0])
    {
        if (! v.active)
            continue;

        if (v.serial > before && v.fadeOut < 0)
        {
            ++fresh;
            // The new voice starts at transport sample 48500, which is also its loop position, and
            // has played one block of 256 by now.
            EXPECT_EQ (v.position, (double) (24000 * 2 + 500 + 256));
        }
        else
        {
            ++fading;
        }
    }

    EXPECT_EQ (fresh, 1);
    EXPECT_LE (fading, 1);
    const int fade = rig.e().crossfadeSamples;
    const float oldAt10 = (float) ((endSample + 10) % n) / (float) n;
    const float newAt10 = (float) (24000 * 2 + 500 + 10) / (float) n;
    // Both voices keep moving during the crossfade: the old one goes on from where the last render
    // ended while the new one rises linearly. At sample 10 the weights are 10 / fade for the new
    // voice and the rest for the old one; by sample 200 only the new one is left.
    EXPECT_NEAR (track[10], oldAt10 * (1.0f - 10.0f / fade) + newAt10 * (10.0f / fade), 1e-6f);
    EXPECT_EQ (track[200], (float) (24000 * 2 + 500 + 200) / (float) n);

    // A beat between two samples: the voice takes the nearest one and copies on from it,
    // never jumping between chunks.
    for (const double fraction : { 0.2, 0.45, 0.8 })
    {
        SCOPED_TRACE (fraction);
        Rig between;
        between.params[0].trackMode = 1;
        between.e().setTrackLoop (0, loop);
        between.transport = 24000 * 3;
        between.transportFraction = fraction;
        std::vector<float> played;
        between.render (512 * 40, 512, {},
                        [&] (int64_t, int len)
                        {
                            const auto& l = between.e().trackLeft[0];
                            // A block of 512 is rendered in two chunks, and trackLeft still holds
                            // the second one when the callback runs, so at most 256 samples are
                            // taken.
                            played.insert (played.end(), l.begin(), l.begin() + std::min (len, 256));
                        });

        for (const auto& v : between.e().voices[0])
            if (v.active && v.fadeOut < 0)
            {
                EXPECT_EQ (v.rate, 1.0);
                EXPECT_EQ (v.position, std::floor (v.position));
            }

        // The second chunk of each block: a copy of the loop from the nearest whole sample.
        ASSERT_EQ (played.size(), (size_t) (40 * 256));
        for (int b : { 1, 20, 39 })
        {
            // With a fraction of 0.8 and b = 1 the chunk starts at 72000.8 + 512 + 256 = 72768.8,
            // so the copy is expected to begin at loop sample 72769.
            const auto first = (int64_t) std::round (24000 * 3 + fraction + 512 * b + 256);

            for (int j = 0; j < 256; ++j)
                ASSERT_EQ (played[(size_t) (b * 256 + j)], (float) ((first + j) % n) / (float) n) << b << ", " << j;
        }
    }

    // At 60 BPM the same loop plays at half speed.
    rig.bpm = 60.0;
    rig.render (512, 256);

    for (const auto& v : rig.e().voices[0])
        if (v.active && v.fadeOut < 0)
        {
            EXPECT_NEAR (v.rate, 0.5, 1e-9);
        }

    // A stop fades it out; in steps mode no whole-loop voice survives.
    rig.playing = false;
    rig.render (256, 256);
    EXPECT_EQ (activeVoices (rig.e(), 0), 0);

    rig.playing = true;
    rig.render (256, 256);
    EXPECT_EQ (activeVoices (rig.e(), 0, false), 1);
    rig.params[0].trackMode = 0;
    rig.render (256, 256);
    EXPECT_EQ (activeVoices (rig.e(), 0, false), 0);
}

TEST (EngineChunk, MidiClipPlaysOnTheSynthesizer)
{
    // One note at beat 0.5 for a quarter beat, repeating every beat.
    Rig rig;
    // Half a beat is 12000 samples and the quarter beat of length another 6000, so the note should
    // start at 12000 and be released at 18000, then again 24000 samples later.
    rig.e().setTrackLoop (2, clipLoop ({ { 0.5, 0.25, 69, 127 } }, 1.0));

    // Blocks of one sample show the sample each note starts and is released on.
    std::vector<int64_t> ons, offs;
    uint64_t started = 0;
    int releasing = 0;
    rig.render (2 * 24000, 1, {},
                [&] (int64_t first, int)
                {
                    const auto& synth = rig.e().synths[2];

                    // A higher serial than in the previous block means that a note has just begun.
                    // With blocks of one sample, first is the exact sample.
                    if (synth.serial > started)
                        ons.push_back (first);

                    started = synth.serial;
                    int now = 0;

                    for (const auto& v : synth.voices)
                        now += v.active && v.stage == tvl::SynthVoice::releaseStage ? 1 : 0;

                    // Only a rise in the number of releasing voices counts as a note end. A
                    // release lasts for many samples and would otherwise be recorded over and
                    // over.
                    if (now > releasing)
                        offs.push_back (first);

                    releasing = now;
                });

    EXPECT_EQ (ons, (std::vector<int64_t> { 12000, 36000 }));
    EXPECT_EQ (offs, (std::vector<int64_t> { 18000, 42000 }));
    EXPECT_EQ (rig.e().triggerCount[2].load(), 0);

    // Stopping kills the synthesizer voices.
    rig.playing = false;
    rig.render (512, 256);
    EXPECT_FALSE (rig.e().synths[2].anyActive());
}

TEST (EngineChunk, LiveMidiIsRoutedByChannel)
{
    struct Case
    {
        const char* name;
        uint8_t status, note, velocity;
        int track; // -1: no track reacts
        int slice;
        float gain;
    };

    // Channel 1 follows the selected track, channels 2 to 9 are tracks 0 to 7, and the slice is
    // the note minus 36. The gains fit velocity / 110 cut to whole hundredths: 127 gives 1.15, 100
    // gives 0.9, and 1 is held up to 0.01 instead of dropping to 0.
    const std::vector<Case> cases = {
        { "channel 1 goes to the selected track", 0x90, 38, 127, 5, 2, 1.15f },
        { "channel 2 is track 1", 0x91, 36, 110, 0, 0, 1.0f },
        { "channel 9 is track 8", 0x98, 40, 1, 7, 4, 0.01f },
        { "channel 10 is ignored", 0x99, 40, 100, -1, 0, 0.0f },
        { "below note 36 nothing plays", 0x91, 35, 100, -1, 0, 0.0f },
        { "high notes clamp to the last slice", 0x91, 36 + 70, 100, 0, 15, 0.9f },
        { "a note on at velocity 0 is a note off", 0x91, 40, 0, -1, 0, 0.0f },
        { "note off does nothing on an audio track", 0x81, 40, 64, -1, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.playing = false;
        rig.e().selectedTrack.store (5);

        for (int t = 0; t < tvl::numTracks; ++t)
            rig.e().setTrackLoop (t, levelLoop());

        rig.render (256, 256, { { 100, c.status, c.note, c.velocity } });

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            const int expected = t == c.track ? 1 : 0;
            ASSERT_EQ (rig.e().triggerCount[t].load(), expected) << c.name << ", track " << t;

            if (expected == 0)
                continue;

            EXPECT_EQ (rig.e().lastSlice[t].load(), c.slice) << c.name;

            for (const auto& v : rig.e().voices[t])
                if (v.active)
                {
                    EXPECT_FLOAT_EQ (v.gain, c.gain) << c.name;
                    // The message comes at offset 100 of a 256-sample block, so the voice has
                    // played 156 samples when the block ends.
                    EXPECT_EQ (v.position, v.start + 156) << c.name << ": starts at its sample offset";
                }
        }
    }

    // On a MIDI-clip track notes go to the synthesizer instead.
    Rig rig;
    rig.playing = false;
    rig.e().setTrackLoop (3, clipLoop ({}, 4.0));
    // Status 0x94 is channel 5, so both notes reach track 3. Note 30 plays here although it is
    // below 36, since that limit belongs to slices. It is then released but still counts as active
    // during its release, so two notes are active and one of them is released.
    rig.render (256, 256, { { 10, 0x94, 30, 90 }, { 20, 0x94, 64, 90 }, { 30, 0x84, 30, 0 } });
    int notes = 0, released = 0;

    for (const auto& v : rig.e().synths[3].voices)
        if (v.active)
        {
            ++notes;
            released += v.stage == 3 ? 1 : 0;
        }

    EXPECT_EQ (notes, 2);
    EXPECT_EQ (released, 1);
    EXPECT_EQ (rig.e().triggerCount[3].load(), 0);
}

TEST (EngineChunk, AllNotesOffControllersSilenceOnlyTheAddressedTrack)
{
    for (uint8_t controller : { 120, 123 })
    {
        Rig rig;
        rig.playing = false;
        rig.e().selectedTrack.store (2);

        for (int t : { 0, 1, 2 })
            rig.e().setTrackLoop (t, levelLoop());

        rig.e().setTrackLoop (4, clipLoop ({}, 4.0));
        rig.render (256, 256,
                    { { 0, 0x90, 36, 100 }, { 0, 0x91, 36, 100 }, { 0, 0x92, 36, 100 }, { 0, 0x95, 60, 100 } });

        // Channel 2 addresses track 0, channel 1 the selected track 2, channel 6 track 4.
        rig.render (256, 256,
                    { { 30, 0xb1, controller, 0 }, { 30, 0xb0, controller, 0 }, { 30, 0xb5, controller, 0 } });

        EXPECT_EQ (activeVoices (rig.e(), 0), 0) << (int) controller;
        EXPECT_EQ (activeVoices (rig.e(), 2), 0) << (int) controller;
        // Track 1 was started by channel 3, which gets no controller, so its voice must go on
        // without a fade. The other tracks must have finished their fades within the 226 samples
        // left after the controller.
        EXPECT_EQ (activeVoices (rig.e(), 1, false), 1) << (int) controller;
        EXPECT_FALSE (rig.e().synths[4].anyActive()) << (int) controller;
    }
}

TEST (EngineChunk, AuditionPlaysOneSliceOnItsTrack)
{
    Rig rig;
    rig.playing = false;

    for (int t = 0; t < tvl::numTracks; ++t)
        rig.e().setTrackLoop (t, levelLoop());

    rig.e().requestAudition (2, 5);
    rig.render (256, 256);
    EXPECT_EQ (rig.e().auditionRequest.load(), -1);

    for (int t = 0; t < tvl::numTracks; ++t)
        EXPECT_EQ (rig.e().triggerCount[t].load(), t == 2 ? 1 : 0);

    EXPECT_EQ (rig.e().lastSlice[2].load(), 5);
    // Slice 5 holds the level 0.06. Sample 200 is late enough to read it without a fade.
    EXPECT_FLOAT_EQ (rig.e().trackLeft[2][200], 0.06f);

    // Once only; a request past the last track is taken and ignored.
    rig.render (256, 256);
    EXPECT_EQ (rig.e().triggerCount[2].load(), 1);
    // Stored directly, because requestAudition refuses track 8 and would never post it. The engine
    // still has to clear the request, or it would stay pending.
    rig.e().auditionRequest.store (8 * 64);
    rig.render (256, 256);
    EXPECT_EQ (rig.e().auditionRequest.load(), -1);

    // Requests for no track or no slice are never posted.
    for (const auto& [track, slice] :
         { std::pair { 8, 0 }, std::pair { -1, 0 }, std::pair { 0, 64 }, std::pair { 0, -1 } })
    {
        rig.e().requestAudition (track, slice);
        EXPECT_EQ (rig.e().auditionRequest.load(), -1) << track << " " << slice;
    }

    for (int t = 0; t < tvl::numTracks; ++t)
        EXPECT_EQ (rig.e().triggerCount[t].load(), t == 2 ? 1 : 0);
}

TEST (EngineChunk, PreviewIgnoresTheTransportAndFadesAtItsEnd)
{
    Rig rig;
    auto preview = sliceLoop (1, 3000, [] (int, int) { return 0.5f; });
    rig.e().setPreview (preview);

    // Starts, a jump and a stop inside the preview's length.
    rig.playing = false;
    rig.render (500, 250);
    rig.playing = true;
    rig.render (500, 250);
    rig.transport = 100000;
    rig.render (500, 250);
    rig.playing = false;
    rig.render (500, 250);
    EXPECT_TRUE (rig.e().previewVoice.active);
    EXPECT_EQ (rig.e().previewVoice.fadeOut, -1);
    EXPECT_TRUE (rig.e().previewPlaying.load());

    // The four renders above used 2000 of the preview's 3000 samples. This covers the other 1000,
    // the fade after its end and one sample more.
    rig.render (1000 + rig.e().crossfadeSamples + 1, 250);
    EXPECT_FALSE (rig.e().previewVoice.active);
    EXPECT_FALSE (rig.e().previewPlaying.load());
}

TEST (EngineChunk, StretchedCopyOrTempoThatCannotPlayIsTreatedAsAbsent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        double stretchedBpm, stretchedRate, bpm;
        bool triggers;
        bool stretched;
    };

    const std::vector<Case> cases = {
        { "usable stretched copy", 120.0, rate48k, 120.0, true, true },
        { "stretched tempo 0", 0.0, rate48k, 120.0, true, false },
        { "stretched rate negative", 120.0, -1.0, 120.0, true, false },
        { "stretched rate not a number", 120.0, nan, 120.0, true, false },
        { "loop tempo 0", 120.0, rate48k, 0.0, false, false },
        { "loop tempo not a number", 120.0, rate48k, nan, false, false },
    };

    for (const auto& c : cases)
    {
        auto loop = levelLoop (4, 1000);
        auto copy = std::make_shared<tvl::Audio>();
        // The copy has half the length of the 4000-sample original, so the slice that starts at
        // 1000 in the original starts at 500 in the copy. The start of a voice thus shows which
        // audio it plays.
        copy->numSamples = 2000;
        copy->left.assign (2000, 0.9f);
        copy->right.assign (2000, 0.9f);
        loop->stretched = copy;
        loop->stretchedBpm = c.stretchedBpm;
        loop->stretchedSampleRate = c.stretchedRate;
        loop->bpm = c.bpm;

        Rig rig;
        rig.playing = false;
        rig.e().setTrackLoop (0, loop);
        rig.e().requestAudition (0, 1);
        rig.render (256, 256);

        EXPECT_EQ (rig.e().triggerCount[0].load(), c.triggers ? 1 : 0) << c.name;

        for (const auto& v : rig.e().voices[0])
            if (v.active)
            {
                EXPECT_EQ (v.useStretched, c.stretched) << c.name;
                EXPECT_TRUE (std::isfinite (v.rate)) << c.name;
                EXPECT_EQ (v.start, c.stretched ? 500.0 : 1000.0) << c.name;
                EXPECT_EQ (v.rate, 1.0) << c.name;
            }
    }
}

namespace
{
// A scene that uses every path of the chunk: steps with swing, nudge,
// ratchets, probability and reverse; a song chain; a varispeed track; a
// whole-loop track; a MIDI clip; live MIDI; an audition and the preview.
void buildScene (Rig& rig)
{
    rig.global.swing = 0.3f;
    rig.global.reverbSize = 0.6f;
    rig.global.delayFeedback = 0.4f;
    rig.global.glue = 0.3f;
    rig.global.limiter = true;
    rig.global.delayTimeIndex = 2;

    auto ramp =
        sliceLoop (8, 6000, [] (int s, int i) { return std::sin ((float) (s + 1) * 0.01f * (float) i) * 0.5f; });
    std::vector<std::pair<int, tvl::Step>> steps;

    for (int i = 0; i < 16; ++i)
    {
        tvl::Step s = onStep (i % 8);
        s.nudge = (i * 37) % 127 - 63;
        s.ratchet = 1 + i % 4;
        s.probability = 40 + (i * 13) % 61;
        s.reverse = i % 5 == 0;
        s.velocity = 60 + i * 4;
        steps.push_back ({ i, s });
    }

    rig.setSteps (0, 0, steps);
    rig.setSteps (0, 1, steps, 32);
    rig.e().chain[0][0].store (0);
    rig.e().chain[0][1].store (1);
    rig.e().chainLength[0].store (2);
    rig.e().songMode.store (true);
    rig.e().setTrackLoop (0, ramp);
    rig.params[0].reverbSend = 0.3f;
    rig.params[0].delaySend = 0.2f;

    rig.setSteps (1, 0, steps);
    rig.e().setTrackLoop (1, ramp);
    rig.params[1].stretchMode = 1;
    rig.params[1].pitch = 7.0f;
    rig.params[1].filter = -0.4f;
    rig.params[1].drive = 0.5f;

    // The 40000 samples are declared to last two beats, which are 48000 samples at 120 BPM, so the
    // loop plays at rate 5/6 and reads between samples.
    auto whole = sliceLoop (1, 40000, [] (int, int i) { return 0.3f * std::sin (0.003f * (float) i); });
    whole->lengthBeats = 2.0;
    rig.e().setTrackLoop (2, whole);
    rig.params[2].trackMode = 1;

    std::vector<tvl::MidiNote> notes;

    // Notes begin every sixteenth of a beat but last up to 0.65 beats, so several overlap, and
    // some of the last ones run past the end of the 4-beat clip.
    for (int i = 0; i < 64; ++i)
        notes.push_back ({ i * 0.0625, 0.05 + (i % 3) * 0.3, 48 + (i * 5) % 24, 60 + i });

    rig.e().setTrackLoop (3, clipLoop (notes, 4.0));
    rig.params[3].synthType = 1;
    rig.e().setTrackLoop (4, ramp);
    rig.params[4].pan = 0.4f;
}

std::vector<TimedMidi> sceneMidi()
{
    std::vector<TimedMidi> midi;

    for (int i = 0; i < 40; ++i)
    {
        // Channel 6 plays track 4, which has eight slices; note 44 asks for a ninth and is clamped
        // to the last. Channel 5 plays the MIDI clip's synthesizer, holding each note for 900
        // samples.
        midi.push_back ({ 1111 + i * 2377, 0x95, (uint8_t) (36 + i % 9), (uint8_t) (30 + i * 2) });
        midi.push_back ({ 1500 + i * 2377, 0x94, (uint8_t) (50 + i % 7), 90 });
        midi.push_back ({ 2400 + i * 2377, 0x84, (uint8_t) (50 + i % 7), 0 });
    }

    midi.push_back ({ 70000, 0xb4, 123, 0 });
    // The controller at sample 70000 was added last and is the one message out of order. Without
    // the sort, render would reach it only after the notes that follow it and give it a negative
    // offset.
    std::sort (midi.begin(), midi.end(), [] (const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
    return midi;
}
} // namespace

TEST (EngineChunk, OutputDoesNotDependOnTheBlockSize)
{
    const int64_t total = 96000;
    std::vector<float> reference;

    for (int block : { 4096, 1, 17, 64, 257, 512 })
    {
        Rig rig;
        buildScene (rig);
        // Starting 700 samples before a beat keeps the blocks from lining up with the steps.
        rig.transport = 24000 * 3 - 700;
        rig.render (total, block, sceneMidi());

        float peak = 0.0f;

        for (float x : rig.left)
            peak = std::max (peak, std::abs (x));

        // The first run, in blocks of 4096, becomes the reference for the others. It must be
        // audible, because comparing silence with silence would pass without showing anything.
        if (reference.empty())
        {
            reference = rig.left;
            reference.insert (reference.end(), rig.right.begin(), rig.right.end());
            EXPECT_GT (peak, 0.05f) << "the scene should be audible";
            continue;
        }

        std::vector<float> got = rig.left;
        got.insert (got.end(), rig.right.begin(), rig.right.end());
        ASSERT_EQ (got.size(), reference.size());
        float worst = 0.0f;
        size_t at = 0;

        for (size_t i = 0; i < got.size(); ++i)
            if (std::abs (got[i] - reference[i]) > worst)
            {
                worst = std::abs (got[i] - reference[i]);
                at = i;
            }

        // The right channel follows the left in both vectors, so a reported index of 96000 or more
        // means sample index - 96000 on the right.
        EXPECT_LE (worst, 1e-5f) << "blocks of " << block << ", worst at sample " << at;
    }
}

TEST (EngineChunk, PreviewGoesStraightToTheMasterBus)
{
    // Every track muted: only the preview sounds, at 0.8 of its level, delayed
    // by the limiter's look-ahead.
    Rig rig;

    for (auto& p : rig.params)
        p.mute = true;

    rig.e().setTrackLoop (0, levelLoop());
    rig.e().requestAudition (0, 3);
    rig.e().setPreview (sliceLoop (1, 4000, [] (int, int) { return 0.5f; }));
    rig.playing = false;
    rig.render (2048, 256);

    const auto firstSound = std::find_if (rig.left.begin(), rig.left.end(), [] (float x) { return x != 0.0f; });
    ASSERT_NE (firstSound, rig.left.end());
    // The first nonzero sample is one later than the true start, because the preview's fade-in
    // begins with a gain of 0. Sound first seen at sample 73 therefore means a delay of 72, even
    // though Rig has the limiter switched off.
    const auto latency = (firstSound - rig.left.begin()) - 1;
    EXPECT_EQ (latency, 72);
    EXPECT_NEAR (rig.left[(size_t) latency + 1000], 0.4f, 1e-5f);
    EXPECT_NEAR (rig.right[(size_t) latency + 1000], 0.4f, 1e-5f);
}

TEST (EngineChunk, RenderingAllocatesNothing)
{
    Rig rig;
    buildScene (rig);
    // Ratchet 8 on a third track keeps all four voices busy and stealing.
    std::vector<std::pair<int, tvl::Step>> busy;

    for (int i = 0; i < 16; ++i)
    {
        tvl::Step s = onStep (i % 8);
        s.ratchet = 8;
        busy.push_back ({ i, s });
    }

    rig.setSteps (5, 0, busy);
    rig.e().setTrackLoop (5, levelLoop (8, 3000));
    // A sixteenth is now 4000 samples, so ratchet 8 triggers every 500 samples and nearly every
    // block of 512 starts a voice on track 5.
    rig.bpm = 180.0;

    auto preview = sliceLoop (1, 30000, [] (int, int i) { return 0.001f * (float) (i % 100); });
    const auto midi = sceneMidi();
    // The first block installs the loops; loops are built before the counter is armed.
    rig.render (512, 512);

    std::vector<float> left (512), right (512);
    std::vector<tvl::MidiEvent> events;
    // Events are gathered outside the counted section as well, so this reserve only keeps the
    // buffer from growing during the loop.
    events.reserve (2048);
    int64_t allocations = 0;
    const int startTriggers = rig.e().triggerCount[5].load();

    for (int block = 0; block < 400; ++block)
    {
        events.clear();

        for (const auto& m : midi)
            if (m.sample / 512 == block % 200)
                events.push_back ({ (int32_t) (m.sample % 512), m.status, m.data1, m.data2 });

        if (block == 50)
            rig.e().setPreview (preview);

        if (block == 120)
            rig.e().requestAudition (4, 2);

        tvl::PlayInfo info;
        // Stops the transport for blocks 300 to 320, so the stop and the restart are counted too.
        info.playing = block < 300 || block > 320;
        info.bpm = rig.bpm;
        // The position returns to 0 every 150 blocks, which adds transport jumps to what must run
        // without allocating.
        info.ppqPosition = (block % 150) * 512.0 / (48000.0 * 60.0 / rig.bpm);

        // Only process runs between creating the counter and reading it. setPreview,
        // requestAudition and the filling of events come earlier in the loop body and do not
        // count.
        testsupport::ScopedAllocCounter counter;
        rig.e().process (left.data(), right.data(), 512, info, events.data(), (int) events.size(), rig.params,
                         rig.global);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
    // Shows that the zero was reached under load. About 409 triggers fit into 400 blocks of 512
    // samples, less some 21 for the stop, so 300 leaves a margin.
    EXPECT_GT (rig.e().triggerCount[5].load() - startTriggers, 300);
    EXPECT_GT (rig.e().voiceSerial, 400u);
}
