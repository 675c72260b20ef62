// A fresh instance, figures only: it never fails. Prints the time from construction
// until every track of kit 0 plays, how many versions of each loop were applied (1 means
// each was stretched at most once) and, on Linux and macOS, the peak resident memory.
// The host either has no tempo of its own (the kit's tempo plays) or sits at 120 BPM,
// and keeps processing blocks throughout. With the argument "120" only that case runs,
// so that the peak memory is its own.
#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

namespace
{
using Clock = std::chrono::steady_clock;

struct HostAt : juce::AudioPlayHead
{
    double bpm = 0.0; // 0: no tempo given

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;

        if (bpm > 0.0)
            info.setBpm (bpm);

        info.setIsPlaying (false);
        return info;
    }
};

double peakResidentMegabytes()
{
#if defined(__unix__) || defined(__APPLE__)
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    return (double) usage.ru_maxrss / (1024.0 * 1024.0);
#else
    return (double) usage.ru_maxrss / 1024.0;
#endif
#else
    return -1.0;
#endif
}

void run (double hostBpm)
{
    const auto start = Clock::now();
    HostAt host;
    host.bpm = hostBpm;

    TarvonixLoopsProcessor processor;
    processor.setPlayHead (&host);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const tvl::LoopData* seen[tvl::numTracks] {};
    int versions[tvl::numTracks] {};
    double allPlayingMs = -1.0;
    double settledMs = -1.0;
    const auto blockPeriod = std::chrono::microseconds (10667); // 512 samples at 48 kHz

    for (auto next = Clock::now(); std::chrono::duration<double> (Clock::now() - start).count() < 20.0;)
    {
        processor.processBlock (buffer, midi);
        processor.timerCallback();

        int loaded = 0;
        bool upToDate = true;

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            const auto* loop = processor.getEngine().trackLoop[t].get();

            if (loop != seen[t])
            {
                seen[t] = loop;
                versions[t] += loop != nullptr ? 1 : 0;
            }

            loaded += loop != nullptr ? 1 : 0;

            if (loop != nullptr && ! loop->isMidi && std::abs (loop->stretchedBpm - processor.getTempo()) > 0.004)
                upToDate = false;
        }

        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

        if (allPlayingMs < 0.0 && loaded > 0 && ! processor.isAnyTrackLoading())
            allPlayingMs = ms;

        if (allPlayingMs >= 0.0 && upToDate && ProcessorTestAccess::loadJobs (processor) == 0)
        {
            settledMs = ms;
            break;
        }

        next += blockPeriod;
        std::this_thread::sleep_until (next);
    }

    int loaded = 0, mostVersions = 0;

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        loaded += seen[t] != nullptr ? 1 : 0;
        mostVersions = std::max (mostVersions, versions[t]);
    }

    char label[48];
    if (hostBpm > 0.0)
        std::snprintf (label, sizeof (label), "host at %.0f BPM", hostBpm);
    else
        std::snprintf (label, sizeof (label), "host at the kit's tempo (%.0f BPM)", processor.getTempo());

    std::printf ("%-34s %d tracks playing after %8.1f ms (goal <= 300 ms at the kit's tempo); "
                 "stretched for the tempo after %8.1f ms; at most %d version(s) of a loop (goal 1)\n",
                 label, loaded, allPlayingMs, settledMs, mostVersions);
    processor.releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("fresh instance with kit 0, 48 kHz, 512-sample blocks in real time "
                 "(a shared machine gives noisy figures)\n");
    const bool only120 = argc > 1 && std::strcmp (argv[1], "120") == 0;

    run (120.0);
    std::printf ("peak resident memory: %.1f MB (goal <= 120 MB)\n", peakResidentMegabytes());

    if (! only120)
        run (0.0);

    return 0;
}
