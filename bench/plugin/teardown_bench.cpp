// Teardown timings, figures only: it never fails. Prints how long destroying a
// processor takes while eight two-minute files are being loaded, one per track,
// destroyed at several moments after the loads start (decoding, slicing,
// stretching), for a WAV and a FLAC file; and, for one load alone, the longest
// time a job goes without asking whether to stop.
#include "processor/TarvonixLoopsProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

// Fills a 16-bit stereo file with a quiet 220 Hz tone and a click every half second, the same in
// both channels. Returns false as soon as the stream, the writer or a block fails.
bool writeFile (juce::AudioFormat& format, const juce::File& file, double rate, int frames)
{
    // A JUCE file output stream opens an existing file at its end, so an old file has to go first
    // or the new data would be appended to it.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    // Takes the raw pointer while the unique_ptr still owns the stream. If no writer comes back,
    // the early return frees the stream; release() may only follow a successful creation, or the
    // stream would be leaked or deleted twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    constexpr int block = 48000;
    juce::AudioBuffer<float> buffer (2, block);

    for (int start = 0; start < frames; start += block)
    {
        // Shortens the last block when frames is not a multiple of 48000. The 5,760,000 frames
        // used here make exactly 120 full blocks.
        const int n = std::min (block, frames - start);

        for (int i = 0; i < n; ++i)
        {
            // Time counts from the start of the file, not of the block, so the tone and the clicks
            // run on without a jump at block edges.
            const double t = (double) (start + i) / rate;
            // At 48 kHz the click covers about 96 samples in each 24000. Added to the 0.1 tone it
            // peaks near 0.9, short of clipping.
            const float click = std::fmod (t, 0.5) < 0.002 ? 0.8f : 0.0f;
            const auto s = (float) (0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)) + click;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    return true;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int frames = (int) (120.0 * rate);

    // createTempFile only picks an unused name and creates nothing, hence the separate
    // createDirectory.
    const auto folder = juce::File::createTempFile ("teardown-bench");
    folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const std::pair<juce::AudioFormat*, const char*> formats[] = { { &wav, "wav" }, { &flac, "flac" } };

    std::printf ("%-6s %12s %14s  (eight 120 s files, one per track)\n", "file", "destroyed at", "teardown ms");

    for (const auto& [format, extension] : formats)
    {
        const auto file = folder.getChildFile (juce::String ("long.") + extension);

        if (! writeFile (*format, file, rate, frames))
        {
            std::printf ("%-6s could not be written\n", extension);
            // Skips both measurements for this format only; the other format still runs.
            continue;
        }

        {
            // One load alone: how long a job can go without asking whether to stop.
            TarvonixLoopsProcessor::LoadRequest request;
            request.source.type = "file";
            request.source.ref = file.getFullPathName();
            request.source.name = file.getFileName();
            request.sampleRate = rate;
            request.tempo = 120.0;

            // Starts before the call, so the time up to the first check counts as a gap too.
            auto last = Clock::now();
            const auto first = last;
            double longest = 0.0;
            int checks = 0;

            TarvonixLoopsProcessor::performLoad (
                request,
                [&]
                {
                    const auto now = Clock::now();
                    longest = std::max (longest, std::chrono::duration<double, std::milli> (now - last).count());
                    last = now;
                    ++checks;
                    // Never asks to stop, so the load goes through all its stages and the gaps
                    // cover each of them.
                    return false;
                });

            const double total = std::chrono::duration<double, std::milli> (Clock::now() - first).count();
            std::printf ("%-6s one load %.0f ms, %d stop checks, longest gap between two %.1f ms\n", extension, total,
                         checks, longest);
        }

        for (const int delayMs : { 0, 20, 100, 300, 1000 })
        {
            // Each delay needs a new processor because reset() below destroys it. Holding it by
            // pointer lets the destruction be timed by itself, without the set-up or the sleep.
            auto p = std::make_unique<TarvonixLoopsProcessor>();
            p->prepareToPlay (rate, 512);

            for (int t = 0; t < tvl::numTracks; ++t)
                p->importFile (t, file, false);

            // Sets how far the loads have got when destruction begins; 0 destroys the processor
            // straight after the eight imports were requested.
            juce::Thread::sleep (delayMs);
            const auto start = Clock::now();
            p.reset();
            const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
            std::printf ("%-6s %9d ms %14.1f\n", extension, delayMs, ms);
        }
    }

    folder.deleteRecursively();
    return 0;
}
