// Load timings, figures only: it never fails. Prints, per built-in loop, the time of one load split into decoding, slicing
// and stretching (to 100 BPM at 48 kHz), and the time from four loads started
// together until the timer has applied all four.
#include "processor/TarvonixLoopsProcessor.h"
#include "library/LibraryIndex.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween (Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli> (b - a).count();
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int runs = 3;

    std::printf ("%-14s %10s %10s %10s %10s  (ms, best of %d)\n", "loop", "decode", "slicing", "stretch",
                 "audio s", runs);

    for (const char* id : tvl::builtInLoopIds)
    {
        const auto* entry = tvl::findLibraryEntry (id);

        if (entry == nullptr)
        {
            std::printf ("%-14s not in the index\n", id);
            continue;
        }

        TarvonixLoopsProcessor::LoadRequest request;
        request.track = 0;
        request.source.type = "lib";
        request.source.ref = id;
        request.source.name = entry->name;
        request.source.slicing = entry->slicing == "transient" ? 0 : 2;
        request.sampleRate = 48000.0;
        request.tempo = 100.0;

        double best[3] = { 1e300, 1e300, 1e300 };
        double seconds = 0.0;
        juce::String error;

        for (int run = 0; run < runs; ++run)
        {
            // The stage checks run after the lookup, after decoding and after slicing.
            Clock::time_point marks[3];
            int stage = 0;
            const auto result = TarvonixLoopsProcessor::performLoad (request, [&]
            {
                if (stage < 3)
                    marks[stage++] = Clock::now();

                return false;
            });
            const auto end = Clock::now();

            if (result.loop == nullptr || stage < 3)
            {
                error = result.error;
                break;
            }

            seconds = result.loop->original->numSamples / result.loop->original->sampleRate;
            best[0] = std::min (best[0], millisecondsBetween (marks[0], marks[1]));
            best[1] = std::min (best[1], millisecondsBetween (marks[1], marks[2]));
            best[2] = std::min (best[2], millisecondsBetween (marks[2], end));
        }

        if (error.isNotEmpty())
            std::printf ("%-14s not loaded: %s\n", id, error.toRawUTF8());
        else
            std::printf ("%-14s %10.1f %10.1f %10.1f %10.2f\n", id, best[0], best[1], best[2], seconds);
    }

    TarvonixLoopsProcessor processor;
    const auto idle = [&] { return ! processor.isAnyTrackLoading() && processor.loadPool.getNumJobs() == 0; };

    for (int run = 0; run < runs; ++run)
    {
        while (! idle())
        {
            processor.timerCallback();
            juce::Thread::sleep (1);
        }

        const auto start = Clock::now();

        for (int t = 0; t < 4; ++t)
            processor.loadLibraryLoop (t, tvl::builtInLoopIds[t]);

        while (processor.isAnyTrackLoading())
        {
            processor.timerCallback();
            juce::Thread::sleep (1);
        }

        int loaded = 0;

        for (int t = 0; t < 4; ++t)
            loaded += processor.engine.trackLoop[t] != nullptr ? 1 : 0;

        std::printf ("four loads together: %.1f ms until applied (%d of 4 loaded)\n",
                     millisecondsBetween (start, Clock::now()), loaded);
    }

    return 0;
}
