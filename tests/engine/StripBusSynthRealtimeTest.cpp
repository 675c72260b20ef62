/*
 * Drives the synthesizers, track strips and master bus for 200 chunks while counting heap
 * allocations, and expects none. Within a chunk, each track renders its synth into its own buffers
 * and runs its strip; the master bus follows once all strips are done. Settings alternate by
 * track, so both filter directions and all four synth types take part.
 */
#include "engine/Engine.h"
#include "tests/support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The strip, synthesizer and bus paths run on the audio thread: once prepared, nothing
// they do may touch the heap, from the first note on through steals and kills.
TEST (StripBusSynthRealtime, AudioPathDoesNotAllocate)
{
    auto engine = std::make_unique<tvl::Engine>();
    engine->prepare (48000.0, 512);

    tvl::TrackParams params[tvl::numTracks];
    for (int t = 0; t < tvl::numTracks; ++t)
    {
        params[t].filter = t % 2 == 0 ? -0.5f : 0.4f;
        params[t].drive = 0.6f;
        params[t].reverbSend = 0.3f;
        params[t].delaySend = 0.3f;
        params[t].synthType = t % 4;
    }

    tvl::GlobalParams global;
    global.glue = 0.5f;
    global.delayFeedback = 0.7f;
    float left[tvl::maxChunk], right[tvl::maxChunk];

    // Counting starts here, after the engine is built and prepared, because setup may allocate and
    // the chunks may not.
    testsupport::ScopedAllocCounter counter;

    for (int c = 0; c < 200; ++c)
    {
        for (int i = 0; i < tvl::maxChunk; ++i)
        {
            left[i] = right[i] = 0.0f;
            engine->reverbSendLeft[(size_t) i] = engine->reverbSendRight[(size_t) i] = 0.0f;
            engine->delaySendLeft[(size_t) i] = engine->delaySendRight[(size_t) i] = 0.0f;
        }

        // The engine is given raw pointers to these local arrays, so they must outlive the
        // processing calls.
        engine->chunkOutLeft = left;
        engine->chunkOutRight = right;

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            auto& synth = engine->synths[t];

            if (c % 10 == 0)
                for (int k = 0; k < 14; ++k) // two more than there are voices
                    synth.noteOn (40 + 3 * k, 100, params[t].synthType);
            if (c % 10 == 5)
                synth.noteOff (43);
            if (c % 50 == 49)
                synth.kill();

            for (int i = 0; i < tvl::maxChunk; ++i)
                engine->trackLeft[t][(size_t) i] = engine->trackRight[t][(size_t) i] = synth.render();

            engine->processTrackStrip (t, params[t], false, tvl::maxChunk);
        }

        engine->processMasterBus (tvl::maxChunk, global, 24000.0);
    }

    EXPECT_EQ (counter.count(), 0);
    EXPECT_TRUE (std::isfinite (left[0]));
    // A nonzero peak shows that signal reached the bus; otherwise a silent run could pass the
    // allocation check.
    EXPECT_GT (engine->masterPeakLeft.load(), 0.0f);
}
