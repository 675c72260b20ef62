// Prints how long onset slicing takes on a 4-bar 48 kHz stereo loop, and how long one
// loop stretch takes beside Rubber Band's own command-line program given the same
// padded input, engine and options, when that program is on the PATH. Each figure is
// the median of several runs, with the goal beside it. Figures only; it never fails.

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
constexpr double loopBpm = 100.0;
constexpr int beats = 16;
constexpr int runs = 7;
// Peaks at -3 dBFS: a loop at full scale makes the command-line program detect
// clipping and start again with less gain, which would inflate its time.
constexpr float peakLevel = 0.7079f;

// What the stretcher is told in LoopStretcher.cpp (offline, finer engine, no threads,
// channels together, standard window, formants shifted with the pitch), as the
// command-line program spells it; the last two only keep it from doing more.
const char* const cliOptions = "-3 --centre-focus --no-threads --ignore-clipping -q";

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
// both the onset detector and the stretcher busy the way a real loop does. A mono
// loop has the same sound in both channels, as the file reader gives it.
Loop makeLoop (double rate, bool mono)
{
    const int numSamples = (int) std::lround (beats * 60.0 / loopBpm * rate);
    Loop loop { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
    const int eighth = (int) std::lround (30.0 / loopBpm * rate);
    const float rightGain = mono ? 1.0f : 0.8f;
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
            loop.right[(size_t) (at + i)] += rightGain * v;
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
double secondsFor (Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double medianSecondsFor (Work&& work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back (secondsFor (work));
    return median (times);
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
bool writeWav (const std::filesystem::path& file, const Loop& loop, int rate)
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

struct StretchCase
{
    const char* label;
    double sourceRate;
    bool mono;
    double bpm, targetRate, semitones;
};
} // namespace

int main()
{
    {
        const double rate = 48000.0;
        const Loop loop = makeLoop (rate, false);
        const int n = (int) loop.left.size();
        std::vector<int> starts;
        const double seconds = medianSecondsFor (
            [&] { starts = tvl::detectOnsets (loop.left.data(), loop.right.data(), n, rate, 0.5f, 0.045); });
        std::printf ("onsets, %d beats at %.0f BPM, 48 kHz stereo: %zu slices in %.1f ms (%.0fx real time; goal >= "
                     "250x), median of %d runs\n\n",
                     beats, loopBpm, starts.size(), seconds * 1000.0, (n / rate) / seconds, runs);
    }

    const std::string probe = "rubberband --version > " + std::string (nullDevice) + " 2>&1";
    const bool haveCli = std::system (probe.c_str()) == 0;
    if (! haveCli)
        std::printf ("rubberband is not on the PATH, so the comparison is skipped (Debian's rubberband-cli "
                     "provides it)\n\n");

    const auto folder = std::filesystem::temp_directory_path();
    const auto inFile = folder / "tvl_stretch_bench_in.wav";
    const auto outFile = folder / "tvl_stretch_bench_out.wav";

    std::printf ("stretch of a %d-beat %.0f BPM loop, peak -3 dBFS; medians of %d runs%s\n", beats, loopBpm, runs,
                 haveCli ? ", ours and the cli taking turns" : "");
    if (haveCli)
        std::printf ("cli: rubberband %s -t <time ratio> -f <pitch scale> on the padded input\n", cliOptions);
    std::printf ("\n");
    std::printf ("%-30s %9s %9s %9s %9s\n", "case", "ours ms", "x real", "cli ms", "ours/cli");

    const StretchCase cases[] = {
        { "stereo 48k to 120 BPM", 48000.0, false, 120.0, 48000.0, 0.0 },
        { "stereo 48k to 120 BPM +3 st", 48000.0, false, 120.0, 48000.0, 3.0 },
        { "stereo 48k +3 st", 48000.0, false, 100.0, 48000.0, 3.0 },
        { "stereo 48k to 80 BPM", 48000.0, false, 80.0, 48000.0, 0.0 },
        { "mono 48k to 120 BPM", 48000.0, true, 120.0, 48000.0, 0.0 },
        { "stereo 44.1k to 120 BPM", 44100.0, false, 120.0, 44100.0, 0.0 },
        { "stereo 48k to 120 BPM at 44.1k", 48000.0, false, 120.0, 44100.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const Loop loop = makeLoop (c.sourceRate, c.mono);
        const int n = (int) loop.left.size();
        const int outCount = (int) std::lround (beats * 60.0 / c.bpm * c.targetRate);
        std::vector<float> outL ((size_t) outCount), outR ((size_t) outCount);
        const auto ours = [&]
        {
            tvl::stretchLoop (loop.left.data(), loop.right.data(), n, c.sourceRate, outL.data(), outR.data(), outCount,
                              c.targetRate, c.semitones);
        };

        // Exactly what the library is fed: the cycle between its wrap-around padding,
        // at the rate the library is told, with the same time ratio and pitch scale.
        const auto plan = tvl::stretchPlanFor (n, c.sourceRate, outCount, c.targetRate, c.semitones);
        Loop padded { std::vector<float> ((size_t) plan.paddedLength),
                      std::vector<float> ((size_t) plan.paddedLength) };
        tvl::padCycle (loop.left.data(), n, plan.padding, padded.left.data());
        tvl::padCycle (loop.right.data(), n, plan.padding, padded.right.data());

        char ratios[96];
        std::snprintf (ratios, sizeof (ratios), " -t %.17g -f %.17g ", plan.timeRatio, plan.pitchScale);
        const std::string command = "rubberband " + std::string (cliOptions) + ratios + quoted (inFile) + " "
            + quoted (outFile) + " > " + nullDevice + " 2>&1";
        bool cliWorks = haveCli && writeWav (inFile, padded, plan.engineRate);

        std::vector<double> ourTimes, cliTimes;
        for (int run = 0; run < runs; ++run)
        {
            ourTimes.push_back (secondsFor (ours));
            if (cliWorks)
                cliTimes.push_back (secondsFor ([&] { cliWorks = std::system (command.c_str()) == 0; }));
        }

        const double seconds = median (ourTimes);
        const double loopSeconds = n / c.sourceRate;
        if (cliWorks)
        {
            const double cliSeconds = median (cliTimes);
            std::printf ("%-30s %9.1f %9.1f %9.1f %9.2f (goal <= 1.10)\n", c.label, seconds * 1000.0,
                         loopSeconds / seconds, cliSeconds * 1000.0, seconds / cliSeconds);
        }
        else
            std::printf ("%-30s %9.1f %9.1f %9s %9s\n", c.label, seconds * 1000.0, loopSeconds / seconds, "n/a", "n/a");
    }

    std::error_code ignored;
    std::filesystem::remove (inFile, ignored);
    std::filesystem::remove (outFile, ignored);

    std::printf ("\nours: the whole call (padding, the library, the seam), about 1.5 s of padding around the\n"
                 "cycle, on one core.\n");
    if (haveCli)
        std::printf ("cli: the whole process through a shell (start-up, reading the padded input and writing\n"
                     "its output as 32-bit float WAV), on one core.\n");
    return 0;
}
