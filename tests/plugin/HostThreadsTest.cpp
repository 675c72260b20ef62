#include "processor/TarvonixLoopsProcessor.h"
#include "tests/ui/MessagePump.h"
#include "ImportFixtures.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using Processor = TarvonixLoopsProcessor;

namespace
{
juce::MemoryBlock saved (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::ValueTree trackOf (const juce::ValueTree& song, int t)
{
    for (const auto& child : song)
        if (child.hasType ("Track") && (int) child.getProperty ("i") == t)
            return child;

    return {};
}

// Prepared at 48 kHz with the first kit loaded, optionally playing.
bool settleLoaded (Processor& p, bool play)
{
    p.prepareToPlay (48000.0, 512);

    if (! importfixtures::waitForLoads (p))
        return false;

    if (play)
        p.setParameterValue ("play", 1.0f);

    return true;
}

bool anyStepOn (const tvl::Pattern& pattern)
{
    return std::any_of (pattern.steps.begin(), pattern.steps.end(), [] (const tvl::Step& s) { return s.on; });
}

} // namespace

// A host that saves, restores and changes programs from its own thread while the
// message thread is busy elsewhere: every call returns at once, a save right after
// returns the song just given, and the message thread applies it when it is free.
TEST (HostThreads, HostCallsNeverWaitForTheMessageThread)
{
    TestHome home (true);
    Processor p;
    ASSERT_TRUE (settleLoaded (p, false));

    Processor source;
    source.getEngine().selectedTrack.store (5);
    source.setSongMode (true);
    const auto song = saved (source);

    // The message thread (this one) stays busy until the host thread is done.
    auto host = std::async (std::launch::async,
                            [&]
                            {
                                juce::ValueTree afterRestore, afterProgram;
                                int programAfterChange = -1;

                                p.setStateInformation (song.getData(), (int) song.getSize());
                                afterRestore = treeOf (saved (p));

                                p.setCurrentProgram (4);
                                programAfterChange = p.getCurrentProgram();
                                afterProgram = treeOf (saved (p));
                                return std::make_tuple (afterRestore, programAfterChange, afterProgram);
                            });

    ASSERT_EQ (host.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "a host call waited";
    const auto [afterRestore, programAfterChange, afterProgram] = host.get();

    EXPECT_EQ ((int) afterRestore.getProperty ("selected"), 5);
    EXPECT_TRUE ((bool) afterRestore.getProperty ("song"));
    EXPECT_EQ (programAfterChange, 4);
    EXPECT_EQ ((int) afterProgram.getProperty ("kit"), 4);
    EXPECT_EQ (trackOf (afterProgram, 0).getProperty ("ref").toString(),
               juce::String::fromUTF8 (Processor::getKits()[4].loopIds[0]));

    // Nothing was applied behind the message thread's back; now it takes the program.
    EXPECT_EQ (ProcessorTestAccess::currentKit (p).load(), 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ProcessorTestAccess::currentKit (p).load() == 4; }, 5000));
    EXPECT_EQ (p.trackRecord (0).ref, juce::String::fromUTF8 (Processor::getKits()[4].loopIds[0]));
}

// Saved before its loops have loaded, a song still restores with the default
// patterns its loads build, as one saved afterwards does.
TEST (HostThreads, ASongSavedWhileLoadingKeepsItsPatterns)
{
    TestHome home (true);
    juce::MemoryBlock early;

    {
        Processor fresh;
        fresh.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (fresh.trackRecord (0).loading);
        early = saved (fresh);
    }

    Processor loaded;
    ASSERT_TRUE (settleLoaded (loaded, false));

    Processor restored;
    restored.prepareToPlay (48000.0, 512);
    restored.setStateInformation (early.getData(), (int) early.getSize());
    ASSERT_TRUE (importfixtures::waitForLoads (restored));

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        EXPECT_TRUE (restored.getEngine().getPattern (t, 0) == loaded.getEngine().getPattern (t, 0)) << t;
        EXPECT_EQ (anyStepOn (restored.getEngine().getPattern (t, 0)), anyStepOn (loaded.getEngine().getPattern (t, 0)))
            << t;
    }

    EXPECT_TRUE (anyStepOn (restored.getEngine().getPattern (0, 0)));
}

// An offline render right after a restore waits for the loops: the first block
// already plays them. Real-time rendering does not wait.
TEST (HostThreads, AnOfflineRenderWaitsForTheLoops)
{
    TestHome home (true);
    Processor source;
    ASSERT_TRUE (settleLoaded (source, true));
    const auto song = saved (source);

    for (const bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        Processor p;
        p.setNonRealtime (offline);
        p.prepareToPlay (48000.0, 512);
        p.setStateInformation (song.getData(), (int) song.getSize());

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        const bool firstBlockSounds = buffer.getMagnitude (0, 512) > 1.0e-4f;

        EXPECT_EQ (firstBlockSounds, offline);
        EXPECT_EQ (p.isAnyTrackLoading(), ! offline);
    }
}

// The swap itself: silence while it lasts, then a fade in from silence over 256
// samples, however the host cuts its blocks. A twin that never swaps renders what
// the swapped one would have played had it not been held back by a block.
TEST (HostThreads, ASwapSilencesThenFadesInOverItsWholeLength)
{
    TestHome home (true);

    for (const int frames : { 32, 256, 512 })
    {
        SCOPED_TRACE (frames);
        Processor swapped, twin;

        for (auto* p : { &swapped, &twin })
        {
            ASSERT_TRUE (settleLoaded (*p, true));
            p->prepareToPlay (48000.0, frames);
        }

        juce::AudioBuffer<float> a (2, frames), b (2, frames);
        juce::MidiBuffer midi;

        // Into the loops, where they sound.
        for (int i = 0; i < 48000 / frames; ++i)
        {
            swapped.processBlock (a, midi);
            twin.processBlock (b, midi);
        }

        ProcessorTestAccess::beginSongSwap (swapped);
        swapped.processBlock (a, midi);
        ProcessorTestAccess::endSongSwap (swapped);
        EXPECT_EQ (a.getMagnitude (0, frames), 0.0f);

        double worst = 0.0, loudest = 0.0;

        for (int done = 0; done < 1024; done += frames)
        {
            twin.processBlock (b, midi);
            swapped.processBlock (a, midi);

            for (int i = 0; i < frames; ++i)
            {
                const int s = done + i;
                const double gain = std::min (1.0, s / 256.0);
                worst = std::max (worst, std::abs ((double) a.getSample (0, i) - gain * b.getSample (0, i)));
                loudest = std::max (loudest, (double) std::abs (b.getSample (0, i)));
            }
        }

        EXPECT_GT (loudest, 1.0e-2);
        EXPECT_LT (worst, 1.0e-4 * loudest);
        EXPECT_EQ (ProcessorTestAccess::swapWaitsGivenUp (swapped), 0u);
    }
}

// A block that runs on past the 200 ms the swap waits for it is counted.
TEST (HostThreads, ASwapThatStopsWaitingForABlockIsCounted)
{
    TestHome home (true);
    Processor p;
    ProcessorTestAccess::setRendering (p, true); // a block that never ends
    ProcessorTestAccess::beginSongSwap (p);
    ProcessorTestAccess::endSongSwap (p);
    ProcessorTestAccess::setRendering (p, false);
    EXPECT_EQ (ProcessorTestAccess::swapWaitsGivenUp (p), 1u);
}

// A song a host thread left for the message thread is silent until it is in place;
// a kit the user chooses meanwhile replaces it, and the sound comes back with the kit.
TEST (HostThreads, AKitChosenOverAPendingRestoreEndsTheSilence)
{
    TestHome home (true);
    Processor p;
    ASSERT_TRUE (settleLoaded (p, true));
    const auto song = saved (p);

    std::async (std::launch::async, [&] { p.setStateInformation (song.getData(), (int) song.getSize()); }).wait();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    p.loadKit (1); // its first track is the same built-in loop, which plays on
    EXPECT_FALSE (ProcessorTestAccess::songPending (p));

    float loudest = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        p.processBlock (buffer, midi);
        loudest = std::max (loudest, buffer.getMagnitude (0, 512));
    }

    EXPECT_GT (loudest, 1.0e-3f);
}
