// Prints how long onset slicing and loop stretching take on a 4-bar 48 kHz stereo
// loop, as milliseconds and as multiples of real time (loop seconds per second of
// work), beside Rubber Band's own command-line program on the same cycle when it is
// installed. Each case runs several times and the medians are printed, with the goal
// beside each. Figures only; it never fails.

#include "engine/DspMath.h"
#include "engine/LoopStretcher.h"
#include "engine/OnsetSlicer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double loopBpm = 100.0;
constexpr int beats = 16;
constexpr int runs = 5;
// Peaks at -3 dBFS: a loop at full scale makes the command-line program detect
// clipping and start again with less gain, which would inflate its time.
constexpr float peakLevel = 0.7079f;

#ifdef _WIN32
const char* const nullDevice = "NUL";
#else
const char* const nullDevice = "/dev/null";
#endif

struct Loop
{
    std::vector<float> left, right;
};

// Kick, snare and hats on eighths over a bass line: enough hits and tone to keep
// both the onset detector and the stretcher busy the way a real loop does.
Loop makeLoop()
{
    const int numSamples = (int) std::lround (beats * 60.0 / loopBpm * rate);
    Loop loop { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
    const int eighth = (int) std::lround (30.0 / loopBpm * rate);
    uint32_t state = 1;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    };

    for (int hit = 0; hit * eighth < numSamples; ++hit)
    {
        const int at = hit * eighth;
        const int kind = hit % 2 == 1 ? 2 : (hit % 4 == 0 ? 0 : 1);
        double phase = 0.0;
        for (int i = 0; i < eighth && at + i < numSamples; ++i)
        {
            const double t = i / rate;
            float v;
            if (kind == 0)
            {
                phase += tvl::twoPi * (50.0 + 100.0 * std::exp (-t * 30.0)) / rate;
                v = (float) (0.8 * std::sin (phase) * std::exp (-t * 20.0) + 0.3 * noise() * std::exp (-t * 400.0));
            }
            else if (kind == 1)
                v = (float) (0.5 * noise() * std::exp (-t * 25.0));
            else
                v = (float) (0.2 * noise() * std::exp (-t * 120.0));
            loop.left[(size_t) (at + i)] += v;
            loop.right[(size_t) (at + i)] += 0.8f * v;
        }
    }

    const double notes[] = { 55.0, 55.0, 65.41, 49.0 };
    for (int i = 0; i < numSamples; ++i)
    {
        const double f = notes[(size_t) (i / (numSamples / 4)) % 4];
        const auto bass = (float) (0.25 * std::sin (tvl::twoPi * f * i / rate));
        loop.left[(size_t) i] += bass;
        loop.right[(size_t) i] += bass;
    }

    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::max (std::abs (loop.left[(size_t) i]), std::abs (loop.right[(size_t) i])));
    for (int i = 0; i < numSamples; ++i)
    {
        loop.left[(size_t) i] *= peakLevel / peak;
        loop.right[(size_t) i] *= peakLevel / peak;
    }
    return loop;
}

template <typename Work>
double medianSecondsFor (Work&& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

void put32 (std::ofstream& out, uint32_t v)
{
    const char bytes[] = { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff), (char) (v >> 24) };
    out.write (bytes, 4);
}

void put16 (std::ofstream& out, uint16_t v)
{
    const char bytes[] = { (char) (v & 0xff), (char) (v >> 8) };
    out.write (bytes, 2);
}

// 32-bit float stereo WAV, written byte by byte so it is little-endian anywhere.
bool writeWav (const std::filesystem::path& file, const Loop& loop)
{
    std::ofstream out (file, std::ios::binary);
    const auto frames = (uint32_t) loop.left.size();
    const uint32_t dataBytes = frames * 2 * 4;
    out.write ("RIFF", 4);
    put32 (out, 36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    put32 (out, 16);
    put16 (out, 3); // IEEE float
    put16 (out, 2);
    put32 (out, (uint32_t) rate);
    put32 (out, (uint32_t) rate * 2 * 4);
    put16 (out, 2 * 4);
    put16 (out, 32);
    out.write ("data", 4);
    put32 (out, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (float v : { loop.left[i], loop.right[i] })
        {
            uint32_t bits;
            static_assert (sizeof (bits) == sizeof (v), "float is 32 bits");
            std::memcpy (&bits, &v, sizeof (bits));
            put32 (out, bits);
        }
    return (bool) out;
}

std::string quoted (const std::filesystem::path& p)
{
    return "\"" + p.string() + "\"";
}
} // namespace

int main()
{
    const Loop loop = makeLoop();
    const int n = (int) loop.left.size();
    const double loopSeconds = n / rate;

    std::printf ("loop: %d beats at %.0f BPM, %.2f s, %.0f Hz stereo, peak -3 dBFS; medians of %d runs\n"
                 "(a shared machine gives noisy figures)\n\n",
                 beats, loopBpm, loopSeconds, rate, runs);

    std::vector<int> starts;
    const double onsetSeconds = medianSecondsFor (
        [&] { starts = tvl::detectOnsets (loop.left.data(), loop.right.data(), n, rate, 0.5f, 0.045); });
    std::printf ("onsets: %zu slices in %.1f ms (%.0fx real time; goal >= 250x)\n\n", starts.size(),
                 onsetSeconds * 1000.0, loopSeconds / onsetSeconds);

    const auto folder = std::filesystem::temp_directory_path();
    const auto inFile = folder / "tvl_stretch_bench_in.wav";
    const auto outFile = folder / "tvl_stretch_bench_out.wav";
    const std::string probe = "rubberband --version > " + std::string (nullDevice) + " 2>&1";
    const bool haveCli = std::system (probe.c_str()) == 0 && writeWav (inFile, loop);

    std::printf ("%-22s %10s %10s %12s %10s\n", "stretch", "ms", "x real", "cli ms (R3)", "ours/cli (goal <= 1.10)");

    struct Target
    {
        double bpm, targetRate, semitones;
    };
    const Target targets[] = {
        { 80.0, 48000.0, 0.0 },  { 100.0, 48000.0, 0.0 }, { 120.0, 48000.0, 0.0 }, { 140.0, 48000.0, 0.0 },
        { 174.0, 48000.0, 0.0 }, { 120.0, 44100.0, 0.0 }, { 120.0, 48000.0, 5.0 },
    };

    for (const auto& t : targets)
    {
        const int outCount = (int) std::lround (beats * 60.0 / t.bpm * t.targetRate);
        std::vector<float> outL ((size_t) outCount), outR ((size_t) outCount);
        const double seconds = medianSecondsFor (
            [&]
            {
                tvl::stretchLoop (loop.left.data(), loop.right.data(), n, rate, outL.data(), outR.data(), outCount,
                                  t.targetRate, t.semitones);
            });

        char label[64];
        std::snprintf (label, sizeof (label), "%.0f BPM %.1f kHz %+.0f st", t.bpm, t.targetRate / 1000.0, t.semitones);

        double cliSeconds = -1.0;
        if (haveCli && t.targetRate == rate)
        {
            char options[128];
            std::snprintf (options, sizeof (options), "-3 -q --tempo %.6f -p %.3f ", t.bpm / loopBpm, t.semitones);
            const std::string command = "rubberband " + std::string (options) + quoted (inFile) + " " + quoted (outFile)
                + " > " + nullDevice + " 2>&1";
            int status = 0;
            cliSeconds = medianSecondsFor ([&] { status = std::max (status, std::system (command.c_str())); });
            if (status != 0)
                cliSeconds = -1.0;
        }

        if (cliSeconds > 0.0)
            std::printf ("%-22s %10.1f %10.1f %12.1f %10.2f\n", label, seconds * 1000.0, loopSeconds / seconds,
                         cliSeconds * 1000.0, seconds / cliSeconds);
        else
            std::printf ("%-22s %10.1f %10.1f %12s %10s\n", label, seconds * 1000.0, loopSeconds / seconds, "n/a",
                         "n/a");
    }

    std::error_code ignored;
    std::filesystem::remove (inFile, ignored);
    std::filesystem::remove (outFile, ignored);

    std::printf ("\nours stretches the cycle plus about 1.5 s of wrap-around padding; the cli time\n"
                 "includes reading and writing WAV files. cli: Debian package rubberband-cli.\n");
    return 0;
}
