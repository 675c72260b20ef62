/*
 * Compares the note events scheduled for a looping MIDI clip with a plain scan of its notes or
 * with a list worked out directly. windowAt describes the chunk, measureClip gives the facts that
 * let the scheduler narrow its search, and drain turns queue offsets into absolute samples, so the
 * results of several chunks compare in value and order. A clip must be measured after its notes
 * have taken their final order. The last test checks the queue alone.
 */
#include "engine/ClipScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct Emitted
{
    int64_t sample;
    int type;
    int note;
    int velocity;

    bool operator== (const Emitted& o) const
    {
        return sample == o.sample && type == o.type && note == o.note && velocity == o.velocity;
    }
};

// GoogleTest prints a mismatch through this. Velocity is left out, so two events that differ only
// there print alike.
void PrintTo (const Emitted& e, std::ostream* os)
{
    *os << "{" << e.sample << (e.type == tvl::ChunkEvent::noteOn ? " on " : " off ") << e.note << "}";
}

std::vector<Emitted> drain (const tvl::EventQueue& q, double firstSample)
{
    std::vector<Emitted> out;

    for (int i = 0; i < q.size(); ++i)
        out.push_back ({ (int64_t) firstSample + q[i].offset, q[i].type, q[i].index, q[i].velocity });

    return out;
}

// Every note of every cycle that can touch the chunk, tested one by one.
void fullScan (const tvl::LoopData& clip, const tvl::ChunkWindow& w, tvl::EventQueue& q)
{
    const double l = std::max (clip.midiLengthBeats, 0.25);
    const double s = w.samplesPerBeat;
    const double endBeat = w.startBeat + w.numSamples / s;

    // One extra cycle before the window catches notes still ringing across the loop point. That is
    // enough while a note ends within one period of its cycle's end; the random clips hold notes
    // of at most 3 beats in periods of 4 and 16.
    for (int64_t c = (int64_t) std::floor (w.startBeat / l) - 1; c <= (int64_t) std::floor (endBeat / l) + 1; ++c)
        for (const auto& note : clip.notes)
        {
            // 1e-6 of a sample absorbs rounding: a product of 7680.0000000001 must stay on 7680
            // and not move up to 7681.
            const double on = std::ceil ((c * l + note.startBeat) * s - 1e-6) - w.firstSample;
            // A note lasts at least 0.01 beat, 240 samples at 24000 per beat. An infinite or NaN
            // length yields an off that passes no range test, so no note off is queued.
            const double off =
                std::ceil ((c * l + note.startBeat + std::max (note.lengthBeats, 0.01)) * s - 1e-6) - w.firstSample;

            // Events at the same offset keep the order they are added in, so the order of cycles
            // and notes here, on before off, is part of what the tests compare.
            if (on >= 0 && on < w.numSamples)
                q.add ((int) on, tvl::ChunkEvent::noteOn, note.note, note.velocity);

            if (off >= 0 && off < w.numSamples)
                q.add ((int) off, tvl::ChunkEvent::noteOff, note.note);
        }
}

tvl::ChunkWindow windowAt (double startBeat, double samplesPerBeat, int n)
{
    tvl::ChunkWindow w;
    w.startBeat = startBeat;
    w.samplesPerBeat = samplesPerBeat;
    // A chunk starts on a whole sample even when its beat falls between two.
    w.firstSample = std::nearbyint (startBeat * samplesPerBeat);
    w.numSamples = n;
    return w;
}

tvl::LoopData randomClip (int count, double period, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> start (0.0, period);
    std::uniform_real_distribution<double> length (0.0, 1.0);
    std::uniform_int_distribution<int> note (20, 100);

    tvl::LoopData clip;
    clip.isMidi = true;
    clip.midiLengthBeats = period;

    for (int i = 0; i < count; ++i)
    {
        // Mostly short notes, a few long ones, some of zero length (held for 0.01 beat).
        double len = length (rng);
        // Under 0.05 becomes 0, over 0.97 becomes 2.9 to 3 beats, and the rest shrinks to between
        // 0.01 and 0.25.
        len = len < 0.05 ? 0.0 : (len > 0.97 ? 3.0 * len : 0.25 * len);
        clip.notes.push_back ({ start (rng), len, note (rng), 1 + (int) (len * 100) % 127 });
    }

    // Start beats on a coarse grid as well, so that many notes share a start.
    for (int i = 0; i < count / 4; ++i)
        clip.notes[(size_t) i].startBeat = std::floor (clip.notes[(size_t) i].startBeat * 4.0) / 4.0;

    std::stable_sort (clip.notes.begin(), clip.notes.end(),
                      [] (const tvl::MidiNote& a, const tvl::MidiNote& b) { return a.startBeat < b.startBeat; });
    return clip;
}
} // namespace

TEST (ClipScheduler, BisectedScanEqualsFullScan)
{
    const tvl::LoopData clip = randomClip (3000, 16.0, 11);
    const tvl::ClipShape shape = tvl::measureClip (clip);
    // On an unsorted clip the scheduler would scan everything and the comparison would not test
    // the search.
    ASSERT_TRUE (shape.sorted);

    std::mt19937 rng (5);
    std::uniform_real_distribution<double> beat (-40.0, 200.0);
    std::uniform_int_distribution<int> size (1, 256);
    std::uniform_real_distribution<double> tempo (20.0, 999.0);
    int nonEmpty = 0;

    for (int i = 0; i < 4000; ++i)
    {
        const double samplesPerBeat = 44100.0 * 60.0 / tempo (rng);
        // Some windows start on a note, where the rounding is tightest.
        const double start = i % 3 == 0 ? clip.notes[(size_t) (i % 3000)].startBeat + 16.0 * (i % 5) : beat (rng);
        const tvl::ChunkWindow w = windowAt (start, samplesPerBeat, size (rng));

        tvl::EventQueue fast, full;
        tvl::scheduleClipNotes (clip, shape, w, fast);
        fullScan (clip, w, full);
        ASSERT_EQ (drain (fast, w.firstSample), drain (full, w.firstSample)) << "window at beat " << start;
        // Counts windows that hold events, since two empty queues also compare equal.
        nonEmpty += full.size() > 0 ? 1 : 0;
    }

    EXPECT_GT (nonEmpty, 1000);
}

TEST (ClipScheduler, ConsecutiveChunksEmitEveryNoteOnceInOrder)
{
    tvl::LoopData clip;
    clip.isMidi = true;
    clip.midiLengthBeats = 2.0;
    // At 120 BPM and 48 kHz a beat is 24000 samples: these starts fall on
    // chunk borders of 256 (beat 0.32 = sample 7680) and just beside them.
    clip.notes = { { 0.0, 0.5, 60, 100 },
                   { 0.32, 0.01, 62, 90 },
                   { 0.32, 0.0, 64, 80 },
                   { 7679.0 / 24000.0, 1.0, 65, 70 },
                   { 1.5, 1.0, 67, 60 } };
    const tvl::ClipShape shape = tvl::measureClip (clip);
    const double s = 24000.0;

    // The cycle before the transport's start ends notes it never started.
    std::vector<Emitted> expected;

    // The note at beat 1.5 lasts one beat, so cycle -1 leaves a note off at beat 0.5, sample
    // 12000, while its note on is cut away below.
    for (int cycle = -1; cycle < 3; ++cycle)
        for (const auto& note : clip.notes)
        {
            const double start = cycle * 2.0 + note.startBeat;
            expected.push_back (
                { (int64_t) std::ceil (start * s - 1e-6), tvl::ChunkEvent::noteOn, note.note, note.velocity });
            expected.push_back ({ (int64_t) std::ceil ((start + std::max (note.lengthBeats, 0.01)) * s - 1e-6),
                                  tvl::ChunkEvent::noteOff, note.note, 0 });
        }

    const int64_t total = 6 * 24000;
    expected.erase (std::remove_if (expected.begin(), expected.end(),
                                    [&] (const Emitted& e) { return e.sample < 0 || e.sample >= total; }),
                    expected.end());
    // Sorted by sample alone; the stable sort keeps ties in cycle and note order, as the queue
    // does.
    std::stable_sort (expected.begin(), expected.end(),
                      [] (const Emitted& a, const Emitted& b) { return a.sample < b.sample; });

    for (int chunk : { 1, 17, 255, 256 })
    {
        std::vector<Emitted> got;

        for (int64_t first = 0; first < total; first += chunk)
        {
            // With chunks of 17 the last one holds 10 samples.
            const int n = (int) std::min<int64_t> (chunk, total - first);
            tvl::ChunkWindow w;
            w.startBeat = (double) first / s;
            w.samplesPerBeat = s;
            w.firstSample = (double) first;
            w.numSamples = n;
            tvl::EventQueue q;
            tvl::scheduleClipNotes (clip, shape, w, q);
            const auto part = drain (q, w.firstSample);
            got.insert (got.end(), part.begin(), part.end());
        }

        EXPECT_EQ (got, expected) << "chunks of " << chunk;
    }
}

TEST (ClipScheduler, UnsortedOrBrokenClipsFallBackToTheFullScan)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    tvl::LoopData unsorted = randomClip (200, 4.0, 3);
    std::reverse (unsorted.notes.begin(), unsorted.notes.end());

    tvl::LoopData broken = randomClip (50, 4.0, 4);
    broken.notes[10].startBeat = nan;
    broken.notes[20].lengthBeats = inf;
    broken.notes[30].lengthBeats = nan;

    for (const tvl::LoopData* clip : { &unsorted, &broken })
    {
        const tvl::ClipShape shape = tvl::measureClip (*clip);
        // Only the reversed clip has to be reported as unsorted; the broken one may go either way.
        EXPECT_FALSE (shape.sorted && clip == &unsorted);
        EXPECT_TRUE (std::isfinite (shape.maxLength));

        // A step of 0.0107 beat is 256.8 samples, so the windows of 256 lie almost end to end over
        // nearly four cycles.
        for (double start = -3.0; start < 12.0; start += 0.0107)
        {
            const tvl::ChunkWindow w = windowAt (start, 24000.0, 256);
            tvl::EventQueue fast, full;
            tvl::scheduleClipNotes (*clip, shape, w, fast);
            fullScan (*clip, w, full);
            ASSERT_EQ (drain (fast, w.firstSample), drain (full, w.firstSample)) << start;
        }
    }

    // A period that is not a number plays as the shortest one.
    tvl::LoopData clip;
    clip.midiLengthBeats = nan;
    EXPECT_EQ (tvl::clipPeriod (clip), 0.25);
    clip.notes = { { 0.0, 0.1, 60, 100 } };
    tvl::EventQueue q;
    // Beat 1 is the start of the fifth cycle of 0.25, so the note begins on the first sample; its
    // end, 2400 samples later, lies outside the window.
    tvl::scheduleClipNotes (clip, tvl::measureClip (clip), windowAt (1.0, 24000.0, 10), q);
    ASSERT_EQ (q.size(), 1);
    EXPECT_EQ (q[0].type, tvl::ChunkEvent::noteOn);
}

TEST (EventQueue, KeepsInsertionOrderAmongEqualOffsetsAndRefusesWhenFull)
{
    tvl::EventQueue q;
    q.add (5, tvl::ChunkEvent::noteOn, 1);
    q.add (0, tvl::ChunkEvent::allNotesOff);
    q.add (5, tvl::ChunkEvent::noteOff, 2);
    q.add (3, tvl::ChunkEvent::sliceTrigger, 3);
    q.add (0, tvl::ChunkEvent::sliceTrigger, 4);

    const int expected[][2] = { { 0, 0 }, { 0, 4 }, { 3, 3 }, { 5, 1 }, { 5, 2 } };

    ASSERT_EQ (q.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (q[i].offset, expected[i][0]);
        EXPECT_EQ (q[i].index, expected[i][1]);
    }

    while (! q.full())
        q.add (1, tvl::ChunkEvent::noteOn);

    EXPECT_EQ (q.size(), tvl::chunkEventCapacity);
    // A full queue refuses the event even at offset 0, ahead of the filler events.
    EXPECT_FALSE (q.add (0, tvl::ChunkEvent::allNotesOff));
    EXPECT_EQ (q[0].type, tvl::ChunkEvent::allNotesOff);
}
