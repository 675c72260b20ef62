// Mix export speed, figures only: it never fails. Prints, for kit 0 and for an
// 8-track song (the built-in loops on every track), the exported seconds per
// wall-clock second (median of several exports), with the goal beside it.
// Runs with the home folder in a temporary folder, so the exports land there and are removed.
#include "PrivateHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "SettledLoads.h"
#include "library/LibraryIndex.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int runs = 5;

double secondsOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

void measure (TarvonixLoopsProcessor& processor, const char* label)
{
    std::vector<double> speeds;
    double exported = 0.0;

    for (int run = 0; run < runs; ++run)
    {
        juce::String error;
        const auto start = Clock::now();
        const auto file = processor.exportToWav (-1, error);
        const double wall = std::chrono::duration<double> (Clock::now() - start).count();

        if (file == juce::File())
        {
            std::printf ("%-34s not exported: %s\n", label, error.toRawUTF8());
            return;
        }

        exported = secondsOf (file);
        speeds.push_back (exported / wall);
        file.deleteFile();
    }

    std::sort (speeds.begin(), speeds.end());
    std::printf ("%-34s %8.2f s exported  %8.1fx real time (median of %d)  goal >= 40x\n", label, exported,
                 speeds[speeds.size() / 2], runs);
}
} // namespace

int main()
{
    const PrivateHome home ("tvl_export_bench");

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        std::printf ("mix export speed, 48 kHz (a shared machine gives noisy figures)\n");

        TarvonixLoopsProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        waitForLoads (processor); // a fresh instance loads kit 0
        measure (processor, "kit 0");

        for (int t = 0; t < tvl::numTracks; ++t)
            processor.loadLibraryLoop (t, tvl::builtInLoopIds[(size_t) t % std::size (tvl::builtInLoopIds)]);

        waitForLoads (processor);
        measure (processor, "8-track song (built-in loops)");
        processor.releaseResources();
    }

    return 0;
}
