// Files that lie about their length, figures only: it never fails. For each
// hostile input made here (an MP3 information frame claiming 2^31 - 1 frames,
// FLAC totals that lie, noise behind a valid FLAC header) prints the decode's
// wall time, the frames decoded and the bytes reserved for them; then the
// process's peak memory and the time to load the lying MP3, the lying FLAC and
// the noisy FLAC onto all eight tracks of a processor (against none at all).
#include "processor/TarvonixLoopsProcessor.h"
#include "SettledLoads.h"
#include "library/AudioFileReading.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

double peakMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// One MPEG-1 Layer III mono frame at 128 kbit/s and 44.1 kHz holding a Xing
// header that claims 2^31 - 1 frames, and nothing else: 417 bytes.
juce::MemoryBlock lyingMp3()
{
    uint8_t frame[417] = { 0xff, 0xfb, 0x90, 0xc0 };
    std::memcpy (frame + 21, "Xing", 4);
    frame[28] = 1; // frame count present
    frame[29] = 0x7f;
    frame[30] = frame[31] = frame[32] = 0xff;
    return { frame, sizeof (frame) };
}

juce::MemoryBlock flacClaiming (juce::uint64 total, size_t keepBytes, size_t noiseBytes)
{
    juce::MemoryBlock written;
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (written, false), 48000.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> buffer (2, 48000); // one second of noise
        for (int i = 0; i < 48000; ++i)
            buffer.setSample (0, i, (float) ((i * 7919) % 2001 - 1000) / 2000.0f);
        buffer.copyFrom (1, 0, buffer, 0, 0, 48000);
        writer->writeFromAudioSampleBuffer (buffer, 0, 48000);
    }

    juce::MemoryBlock bytes (written.getData(), std::min (written.getSize(), keepBytes));
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((total >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (total >> (8 * (3 - i)));

    juce::MemoryBlock noise (noiseBytes);
    juce::Random (11).fillBitsRandomly (noise.getData(), noise.getSize());
    bytes.append (noise.getData(), noise.getSize());
    return bytes;
}

// Eight tracks of one input in this process: its peak memory and the time until
// every load is applied.
void loadEightTracks (const juce::File& file)
{
    TarvonixLoopsProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    waitForLoads (processor);
    const auto start = Clock::now();

    if (file.existsAsFile())
        for (int track = 0; track < tvl::numTracks; ++track)
            processor.importFile (track, file, false);

    waitForLoads (processor);
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
    std::printf ("eight tracks of %-16s peak %7.1f MB, loads %6.2f s, track 1: %s\n",
                 file.existsAsFile() ? file.getFileName().toRawUTF8() : "(nothing)", peakMegabytes(), seconds,
                 processor.trackRecord (0).status.toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc > 1)
    {
        loadEightTracks (juce::File (juce::String::fromUTF8 (argv[1])));
        return 0;
    }

    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    struct Input
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Input inputs[] = {
        { "lying.mp3", lyingMp3() },
        { "lying-total.flac", flacClaiming ((1ull << 36) - 1, 1u << 30, 0) },
        { "lying-120s.flac", flacClaiming (120 * 48000, 1u << 30, 0) },
        { "noise-100k.flac", flacClaiming ((1ull << 36) - 1, 42, 100 * 1024) },
        { "noise-100k-120s.flac", flacClaiming (120 * 48000, 42, 100 * 1024) },
        { "frame-then-noise.flac", flacClaiming (120 * 48000, 8000, 100 * 1024) },
    };

    std::printf ("(a shared machine gives noisy figures)\n");
    std::printf ("%-24s %9s %10s %10s %12s  %s\n", "input", "bytes", "ms", "frames", "reserved MB", "result");

    for (const auto& input : inputs)
    {
        const auto file = folder.getFile().getChildFile (input.name);
        file.replaceWithData (input.bytes.getData(), input.bytes.getSize());

        juce::String error;
        const auto start = Clock::now();
        const auto audio = tvl::readAudioFile (file, error, 120.0);
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        const double reserved =
            audio != nullptr ? (double) (audio->left.capacity() + audio->right.capacity()) * 4.0 / 1048576.0 : 0.0;

        std::printf ("%-24s %9d %10.1f %10d %12.1f  %s\n", input.name, (int) input.bytes.getSize(), ms,
                     audio != nullptr ? audio->numSamples : 0, reserved,
                     audio != nullptr ? "decoded" : error.toRawUTF8());
    }

    // Each in a process of its own, so every peak is its own.
    for (const char* name : { "none", "lying.mp3", "lying-120s.flac", "noise-100k.flac" })
    {
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        if (child.start (juce::StringArray { self, folder.getFile().getChildFile (name).getFullPathName() }))
            std::printf ("%s", child.readAllProcessOutput().toRawUTF8());
    }

    return 0;
}
