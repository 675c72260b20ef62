// Load timings, figures only: it never fails. Prints, per built-in loop and per target
// (the library's own 100 BPM, a real change to 120 BPM, and 120 BPM with a pitch change,
// all at 48 kHz), the median time of one load split into decoding, slicing and
// stretching, and the time from four loads started together until the timer has
// applied all four.
#include "processor/TarvonixLoopsProcessor.h"
#include "library/LibraryIndex.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween (Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli> (b - a).count();
}

// Takes the vector by value, so the sort leaves the caller's run order alone. The middle is index
// size / 2: five runs give the third smallest, an even count gives the upper of the two middle
// values, and no runs at all give 0.0.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
} // namespace

int main()
{
    // Declared before the processor further down, so it is destroyed after it and JUCE's message
    // manager outlives everything that may use it.
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr int runs = 5;

    struct Target
    {
        double tempo;
        float pitch;
    };
    const Target targets[] = { { 100.0, 0.0f }, { 120.0, 0.0f }, { 120.0, 3.0f } };

    std::printf ("(a shared machine gives noisy figures)\n");
    std::printf ("%-14s %-16s %10s %10s %10s %10s  (ms, median of %d)\n", "loop", "target", "decode", "slicing",
                 "stretch", "audio s", runs);

    for (const auto& target : targets)
        for (const char* id : tvl::builtInLoopIds)
        {
            const auto* entry = tvl::findLibraryEntry (id);

            if (entry == nullptr)
            {
                std::printf ("%-14s not in the index\n", id);
                continue;
            }

            // Filled in by hand and passed straight to performLoad, so the stage timings run on
            // this thread, without a processor, its timer or its job queue adding to them.
            TarvonixLoopsProcessor::LoadRequest request;
            request.track = 0;
            request.source.type = "lib";
            request.source.ref = id;
            request.source.name = entry->name;
            request.source.slicing = entry->slicing == "transient" ? 0 : 2;
            request.sampleRate = 48000.0;
            request.tempo = target.tempo;
            request.pitch = target.pitch;

            std::vector<double> stages[3];
            double seconds = 0.0;
            juce::String error;

            for (int run = 0; run < runs; ++run)
            {
                // The stage checks run after the lookup, after decoding and after slicing.
                Clock::time_point marks[3];
                // Counts the checks seen in this run and is the next free index in marks; it
                // starts again at 0 each run.
                int stage = 0;
                const auto result = TarvonixLoopsProcessor::performLoad (request,
                                                                         [&]
                                                                         {
                                                                             // Keeps a fourth or later check from writing past
                                                                             // the end of marks.
                                                                             if (stage < 3)
                                                                                 marks[stage++] = Clock::now();

                                                                             return false;
                                                                         });
                const auto end = Clock::now();

                // With fewer than three checks some marks were never set, and spans taken from
                // them would mean nothing, so the remaining runs for this loop and target are
                // dropped.
                if (result.loop == nullptr || stage < 3)
                {
                    error = result.error;
                    break;
                }

                seconds = result.loop->original->numSamples / result.loop->original->sampleRate;
                // The first span starts at the check after the lookup, so lookup time falls in
                // none of the three columns.
                stages[0].push_back (millisecondsBetween (marks[0], marks[1]));
                stages[1].push_back (millisecondsBetween (marks[1], marks[2]));
                stages[2].push_back (millisecondsBetween (marks[2], end));
            }

            char label[32];
            // The plus flag always prints a sign: 120 and 3 give "120 BPM +3 st", and no pitch
            // change gives "+0 st".
            std::snprintf (label, sizeof (label), "%.0f BPM %+.0f st", target.tempo, (double) target.pitch);

            if (error.isNotEmpty())
                std::printf ("%-14s %-16s not loaded: %s\n", id, label, error.toRawUTF8());
            else
                std::printf ("%-14s %-16s %10.1f %10.1f %10.1f %10.2f\n", id, label, median (stages[0]),
                             median (stages[1]), median (stages[2]), seconds);
        }

    TarvonixLoopsProcessor processor;
    // Both conditions are needed, since the start of a round must find neither a track still
    // loading nor a job still outstanding.
    const auto idle = [&] { return ! processor.isAnyTrackLoading() && ProcessorTestAccess::loadJobs (processor) == 0; };

    for (int run = 0; run < runs; ++run)
    {
        // Clears work left by construction or by the previous round before the clock starts, so
        // that it does not count towards the four loads.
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
            // Called by hand because main never runs a message loop that would fire the timer. The
            // sleep below makes the result coarse by a millisecond or more.
            processor.timerCallback();
            juce::Thread::sleep (1);
        }

        int loaded = 0;

        for (int t = 0; t < 4; ++t)
            loaded += processor.getEngine().trackLoop[t] != nullptr ? 1 : 0;

        std::printf ("four loads together: %.1f ms until applied (%d of 4 loaded)\n",
                     millisecondsBetween (start, Clock::now()), loaded);
    }

    return 0;
}
