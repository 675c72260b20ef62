#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/AllocCounter.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
std::shared_ptr<tvl::LoopData> makeLoop (int samples, double sampleRate = 48000.0)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = sampleRate;
    audio->numSamples = samples;
    audio->left.assign ((size_t) samples, 0.2f);
    audio->right.assign ((size_t) samples, 0.1f);

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->stretched = audio;
    loop->stretchedBpm = 100.0;
    loop->stretchedSampleRate = sampleRate;
    loop->bpm = 100.0;
    loop->lengthBeats = 4.0;
    for (int i = 0; i < 16; ++i)
        loop->sliceStarts.push_back (i * samples / 16);
    return loop;
}
} // namespace

TEST (RealtimeSafety, TheCounterSeesAllocationsFreesAndLocks)
{
    std::mutex m;
    auto made = std::make_unique<int> (1);
    void* volatile raw = std::malloc (16); // volatile: the pair must not be optimised away

    // Counting starts here, after the setup allocations. The later checks compare with the
    // previous reading, because one operation may add more than one to the count.
    testsupport::ScopedAllocCounter counter;
    EXPECT_EQ (counter.count(), 0);
    made.reset();
    EXPECT_GE (counter.count(), 1) << "operator delete";
    const auto afterDelete = counter.count();
    std::free (raw);
    EXPECT_GT (counter.count(), afterDelete) << "free";
    const auto afterFree = counter.count();
    auto p = std::make_unique<int> (1);
    EXPECT_GT (counter.count(), afterFree) << "operator new";
    const auto afterNew = counter.count();
    {
        const std::lock_guard<std::mutex> lock (m);
    }
    EXPECT_GT (counter.count(), afterNew) << "lock";
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Case
    {
        int channels;
        double rate;
    };

    // At 192 kHz two tracks play whole loops, and two varispeed an octave up, faster
    // than rate 1 through the shorter kernel; the others copy at rate 1.
    for (const Case c : { Case { 2, 48000.0 }, Case { 1, 48000.0 }, Case { 2, 192000.0 } })
    {
        const int channels = c.channels;
        SCOPED_TRACE (c.rate);
        TestHome home (true);
        TarvonixLoopsProcessor p;
        p.setRateAndBufferSizeDetails (c.rate, 512);
        p.prepareToPlay (c.rate, 512);
        p.getValueTreeState().getParameter ("play")->setValueNotifyingHost (1.0f);

        if (c.rate != 48000.0)
            for (int t = 0; t < 2; ++t)
            {
                ProcessorTestAccess::trackMode (p, t).store ((int) tvl::TrackMode::Loop);
                ProcessorTestAccess::trackStretch (p, t + 2).store ((int) tvl::StretchMode::Varispeed);
                auto* pitch = p.getValueTreeState().getParameter ("t" + juce::String (t + 3) + "_pitch");
                pitch->setValueNotifyingHost (pitch->convertTo0to1 (12.0f));
            }

        tvl::Pattern pattern;
        for (int i = 0; i < 16; ++i)
        {
            pattern.steps[(size_t) i].on = true;
            pattern.steps[(size_t) i].slice = i;
            pattern.steps[(size_t) i].ratchet = 1 + i % 4;
        }

        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer burst;
        for (int i = 0; i < 2048; ++i)
            burst.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1 + i % 9, 36 + i % 40, (juce::uint8) 100)
                                       : juce::MidiMessage::noteOff (1 + i % 9, 36 + (i - 1) % 40),
                            i % 512);
        const juce::MidiBuffer none;

        int64_t allocations = 0;
        int loudBlocks = 0;
        int64_t triggers = 0;

        for (int block = 0; block < 200; ++block)
        {
            // Loop hand-overs and pattern writes happen between blocks, as the message thread does.
            if (block % 10 == 0)
            {
                const int t = (block / 10) % tvl::numTracks;
                p.getEngine().setTrackLoop (t, makeLoop ((int) c.rate + block, c.rate));
                p.getEngine().setPattern (t, 0, pattern);
                p.getEngine().releaseRetired();
            }

            juce::MidiBuffer midi (block % 3 == 0 ? burst : none);
            int64_t before = 0;
            for (int t = 0; t < tvl::numTracks; ++t)
                before += p.getEngine().triggerCount[t].load();

            {
                testsupport::ScopedAllocCounter counter;
                p.processBlock (buffer, midi);
                allocations += counter.count();
            }

            for (int t = 0; t < tvl::numTracks; ++t)
                triggers += p.getEngine().triggerCount[t].load();
            triggers -= before;
            loudBlocks += buffer.getMagnitude (0, 0, buffer.getNumSamples()) > 1.0e-3f ? 1 : 0;
        }

        EXPECT_EQ (allocations, 0) << channels << " channel(s)";
        // A render that silently stopped would pass the count above: the watched blocks must play.
        EXPECT_GT (loudBlocks, 150) << channels << " channel(s)";
        EXPECT_GT (triggers, 200) << channels << " channel(s)";
    }
}

TEST (RealtimeSafety, EventsThatDoNotFitAreCounted)
{
    TestHome home (true);
    TarvonixLoopsProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.getValueTreeState().getParameter ("play")->setValueNotifyingHost (1.0f);

    // 2100 note-ons on one channel and one chunk: the block list holds 2048, and one
    // track's chunk queue far fewer.
    juce::MidiBuffer flood;
    for (int i = 0; i < 2100; ++i)
        flood.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 16, (juce::uint8) 100), i % 64);

    juce::AudioBuffer<float> buffer (2, 512);
    p.processBlock (buffer, flood);

    EXPECT_EQ (p.getDroppedMidiEvents(), 52u);
    EXPECT_GT (p.getEngine().droppedEvents.load(), 0u);
}

// The blocks around a whole change of the song: the silent swap, the fade after it
// at small, equal and large block sizes, the mono path, and an offline render
// whose loops are in place (it has nothing to wait for, so it neither waits nor
// locks).
TEST (RealtimeSafety, SwapFadeMonoAndOfflineBlocksNeitherAllocateNorLock)
{
    struct Case
    {
        int frames;
        int channels;
        bool offline;
    };

    for (const auto c : { Case { 32, 2, false }, Case { 256, 2, false }, Case { 512, 2, false }, Case { 32, 1, false },
                          Case { 512, 1, false }, Case { 512, 2, true }, Case { 32, 1, true } })
    {
        SCOPED_TRACE (testing::Message() << c.frames << " frames, " << c.channels << " channel(s)"
                                         << (c.offline ? ", offline" : ""));
        TestHome home (true);
        TarvonixLoopsProcessor p;
        p.prepareToPlay (48000.0, c.frames);
        p.getValueTreeState().getParameter ("play")->setValueNotifyingHost (1.0f);

        tvl::Pattern pattern;
        for (int i = 0; i < 16; ++i)
        {
            pattern.steps[(size_t) i].on = true;
            pattern.steps[(size_t) i].slice = i;
        }

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            p.getEngine().setTrackLoop (t, makeLoop (48000));
            p.getEngine().setPattern (t, 0, pattern);
        }

        // What the timer would have published for the kit it started loading.
        for (int t = 0; t < tvl::numTracks; ++t)
            ProcessorTestAccess::trackRecord (p, t).loading = false;
        ProcessorTestAccess::publishStretchTarget (p, 100.0);
        p.runTimer (juce::Time::getMillisecondCounter());
        p.setNonRealtime (c.offline);

        int64_t allocations = 0;
        float loudest = 0.0f;

        // Rendered on a thread of its own, as a host renders: the message thread's
        // work is never done here.
        std::thread render (
            [&]
            {
                juce::AudioBuffer<float> buffer (c.channels, c.frames);
                juce::MidiBuffer midi;

                for (int block = 0; block < 64; ++block)
                {
                    if (block == 16)
                        ProcessorTestAccess::setSongSwap (p, true);
                    if (block == 18)
                        ProcessorTestAccess::setSongSwap (p, false);

                    testsupport::ScopedAllocCounter counter;
                    p.processBlock (buffer, midi);
                    allocations += counter.count();
                    loudest = std::max (loudest, buffer.getMagnitude (0, 0, c.frames));
                }
            });
        render.join();

        EXPECT_EQ (allocations, 0);
        EXPECT_GT (loudest, 1.0e-3f);
    }
}
