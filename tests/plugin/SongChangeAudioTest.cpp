// What a render hears while whole songs change: restores and kit changes never
// play one song's values or patterns over another song's loops, in real time or
// offline, and an offline bounce follows a moving tempo without waiting on it.
#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/ProcessorTestAccess.h"
#include "tests/ui/MessagePump.h"
#include "ImportFixtures.h"
#include "TestHome.h"
#include "ToneSongs.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

using Processor = TarvonixLoopsProcessor;
using tonesongs::Heard;

namespace
{
struct Counts
{
    std::map<Heard, int> heard;
    int firstMixedBlock = -1;

    void add (Heard h, int block)
    {
        heard[h] += 1;

        if (h == Heard::mixed && firstMixedBlock < 0)
            firstMixedBlock = block;
    }
};

Heard renderOne (Processor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    return tonesongs::judge (buffer.getReadPointer (0), buffer.getNumSamples());
}

// A host's transport: playing, at a tempo the test moves.
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }

    double bpm = 120.0, ppq = 0.0;
};

// A processor at 48 kHz and the two tone songs made for it.
struct ToneRig
{
    explicit ToneRig (juce::AudioPlayHead* head = nullptr)
    {
        p.setPlayHead (head);
        p.prepareToPlay (tonesongs::rate, 512);
    }

    ~ToneRig() { p.setPlayHead (nullptr); }

    /** Restores the song and lets its loads land. */
    bool play (const juce::MemoryBlock& song)
    {
        p.setStateInformation (song.getData(), (int) song.getSize());
        return songs.written && importfixtures::waitForLoads (p);
    }

    TestHome home { true };
    Processor p;
    tonesongs::Fixture songs { p };
};
} // namespace

// A render thread plays on while the message thread restores two songs and loads a
// kit in turn, at times that catch the loads halfway or let them land. Each block
// is judged by its spectrum alone.
TEST (SongChangeAudio, NoBlockPlaysOneSongOverTheOthersLoops)
{
    ToneRig rig;
    auto& p = rig.p;
    const auto& songs = rig.songs;
    ASSERT_TRUE (rig.play (songs.a));

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    Counts counts;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);

            for (int block = 0; ! stop.load(); ++block)
            {
                counts.add (renderOne (p, buffer), block);
                rendered.store (block + 1);
            }
        });

    // Song A is heard before the first change, song B after the last one.
    const auto renderSome = [&]
    {
        const int from = rendered.load();
        return pumpMessagesUntil ([&] { return rendered.load() > from + 50; }, 20000);
    };

    ASSERT_TRUE (renderSome());
    const int pauses[] = { 0, 40, 400, 5, 120, 0, 600, 20 };

    for (int i = 0; i < 24; ++i)
    {
        switch (i % 3)
        {
            case 0:
                p.setStateInformation (songs.b.getData(), (int) songs.b.getSize());
                break;
            case 1:
                p.setStateInformation (songs.a.getData(), (int) songs.a.getSize());
                break;
            default:
                p.loadKit (2 + (i / 3) % 2);
                break; // loops that are not installed
        }

        pumpMessages (pauses[i % 8]);
    }

    p.setStateInformation (songs.b.getData(), (int) songs.b.getSize());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! p.isAnyTrackLoading(); }, 20000));
    EXPECT_TRUE (renderSome());
    stop.store (true);
    audio.join();

    EXPECT_EQ (counts.heard[Heard::mixed], 0) << "first at block " << counts.firstMixedBlock;
    // Each song was heard whole at some point, or the judging proves nothing.
    EXPECT_GT (counts.heard[Heard::songA], 0);
    EXPECT_GT (counts.heard[Heard::songB], 0);
}

// A host restores a song (or chooses a program) from its thread and bounces at once
// while the message thread is still busy: the first offline block already plays
// the new song, stretched to the host's tempo (its tone at its own pitch, not
// raised by a faster playback rate), and no block plays the old one.
TEST (SongChangeAudio, AnOfflineBounceAfterAChangePlaysTheNewSong)
{
    TestPlayHead head;
    head.bpm = 140.0;
    ToneRig rig (&head);
    auto& p = rig.p;
    const auto& songs = rig.songs;
    ASSERT_TRUE (rig.play (songs.a));

    struct Case
    {
        const char* name;
        bool restore;
    };

    for (const auto c : { Case { "restore", true }, Case { "program", false } })
    {
        SCOPED_TRACE (c.name);
        p.setNonRealtime (false);

        auto host = std::async (std::launch::async,
                                [&]
                                {
                                    if (c.restore)
                                        p.setStateInformation (songs.b.getData(), (int) songs.b.getSize());
                                    else
                                        p.setCurrentProgram (5);

                                    p.setNonRealtime (true);
                                    juce::AudioBuffer<float> buffer (2, 512);
                                    Counts counts;
                                    const auto first = renderOne (p, buffer);
                                    counts.add (first, 0);

                                    for (int block = 1; block < 200; ++block)
                                        counts.add (renderOne (p, buffer), block);

                                    return std::make_pair (first, counts);
                                });

        // The message thread is busy a while before it gets to the host's change.
        juce::Thread::sleep (150);
        ASSERT_TRUE (pumpMessagesUntil (
            [&] { return host.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 60000));
        const auto [first, counts] = host.get();

        EXPECT_EQ (counts.heard.count (Heard::songA), 0u);
        EXPECT_EQ (counts.heard.count (Heard::mixed), 0u);
        EXPECT_EQ (counts.heard.count (Heard::both), 0u);

        // The kit's loops are not installed here: its tracks stay silent.
        EXPECT_EQ (first, c.restore ? Heard::songB : Heard::silence);

        p.setNonRealtime (false);
        ASSERT_TRUE (rig.play (songs.a));
    }
}

// An offline bounce through a tempo ramp follows the tempo as real time does and
// does not wait on every step of it; once the tempo holds, the loops are stretched
// to it again and play at their own pitch.
TEST (SongChangeAudio, AnOfflineRampBouncePlaysThroughAndSettles)
{
    TestPlayHead head;
    head.bpm = 100.0;
    ToneRig rig (&head);
    auto& p = rig.p;
    ASSERT_TRUE (rig.play (rig.songs.b));
    // What settles is judged, not how fast this machine settles it.
    ProcessorTestAccess::setOfflineSettleBudget (p, 600000);

    // Rendered by another thread while the message thread runs, as a host bounces.
    constexpr int rampBlocks = 940, holdBlocks = 200; // 10 s of ramp, then 2 s held
    auto bounce = std::async (std::launch::async,
                              [&]
                              {
                                  p.setNonRealtime (true);
                                  juce::AudioBuffer<float> buffer (2, 512);
                                  std::vector<std::pair<Heard, float>> heard;

                                  for (int block = 0; block < rampBlocks + holdBlocks; ++block)
                                  {
                                      head.bpm = 100.0 + 40.0 * std::min (1.0, block / (double) rampBlocks);
                                      const auto h = renderOne (p, buffer);
                                      heard.emplace_back (h, buffer.getMagnitude (0, 0, 512));
                                      head.ppq += 512.0 * head.bpm / (60.0 * tonesongs::rate);
                                  }

                                  return heard;
                              });

    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return bounce.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, 900000));
    const auto heard = bounce.get();

    // Sounding all through: a moving tempo changes the playback rate, never the song.
    const auto silent =
        std::count_if (heard.begin(), heard.end(), [] (const auto& block) { return block.second < 1.0e-3f; });
    EXPECT_EQ (silent, 0);

    // Held at 140 BPM the tone is back at its own pitch.
    EXPECT_TRUE (
        std::all_of (heard.end() - 20, heard.end(), [] (const auto& block) { return block.first == Heard::songB; }));
}

// A restored song whose file has gone: that track is silent for good under its
// error, instead of playing on the loop the previous song had there.
TEST (SongChangeAudio, ATrackWhoseFileHasGoneIsSilent)
{
    ToneRig rig;
    auto& p = rig.p;
    const auto& songs = rig.songs;
    ASSERT_TRUE (rig.play (songs.b));

    // Song A, but its track 2 (the one it plays) points at a file that is not there.
    songs.folder.getChildFile ("a2.wav").deleteFile();
    ASSERT_TRUE (rig.play (songs.a));
    EXPECT_TRUE (p.trackRecord (1).status.isNotEmpty());

    juce::AudioBuffer<float> buffer (2, 512);
    Counts counts;

    for (int block = 0; block < 200; ++block)
        counts.add (renderOne (p, buffer), block);

    EXPECT_EQ (counts.heard[Heard::silence], 200);
}
