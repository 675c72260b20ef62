// Offline bounce timings, figures only: it never fails. Prints the wall time of a
// 10 s offline bounce of the first kit at a constant tempo, at a tempo other than
// the one its loops were stretched to, through a ramp from 100 to 140 BPM, and
// right after a restore, each rendered on a thread of its own while the message
// thread runs, as a host bounces.
#include "processor/TarvonixLoopsProcessor.h"
#include "tests/ui/MessagePump.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <future>

namespace
{
struct BenchPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }

    std::atomic<double> bpm { 100.0 };
    double ppq = 0.0;
};

struct Scenario
{
    const char* name;
    double from, to; // the tempo ramps from one to the other over the bounce
    bool restoreFirst;
};

double bounceSeconds (const Scenario& s)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 512, blocks = (int) (10 * rate / frames);

    TarvonixLoopsProcessor p;
    BenchPlayHead head;
    head.bpm = s.from;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, frames);
    pumpMessagesUntil ([&] { return ! p.isAnyTrackLoading(); }, 60000);

    juce::MemoryBlock song;
    p.getStateInformation (song);

    const auto start = std::chrono::steady_clock::now();

    auto bounce = std::async (std::launch::async,
                              [&]
                              {
                                  if (s.restoreFirst)
                                      p.setStateInformation (song.getData(), (int) song.getSize());

                                  p.setNonRealtime (true);
                                  juce::AudioBuffer<float> buffer (2, frames);
                                  juce::MidiBuffer midi;

                                  for (int block = 0; block < blocks; ++block)
                                  {
                                      head.bpm = s.from + (s.to - s.from) * block / (double) blocks;
                                      p.processBlock (buffer, midi);
                                      head.ppq += frames * head.bpm.load() / (60.0 * rate);
                                  }
                              });

    pumpMessagesUntil ([&] { return bounce.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                       40 * 60 * 1000);
    bounce.get();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    p.setPlayHead (nullptr);
    return seconds;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const Scenario scenarios[] = {
        { "constant 100 BPM", 100.0, 100.0, false },
        { "constant 140 BPM", 140.0, 140.0, false },
        { "ramp 100 to 140 BPM", 100.0, 140.0, false },
        { "restore, then 100 BPM", 100.0, 100.0, true },
    };

    std::printf ("(a shared machine gives noisy figures; see /proc/loadavg)\n");
    std::printf ("%-24s %12s\n", "10 s offline bounce", "wall s");

    for (const auto& s : scenarios)
        std::printf ("%-24s %12.3f\n", s.name, bounceSeconds (s));

    return 0;
}
