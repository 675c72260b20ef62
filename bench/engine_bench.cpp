// Drives the engine headless and prints, per scenario, the time per block
// (mean, p99, max) and the real-time factor. Figures only: it never fails.
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Scenario
{
    std::string name;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 10.0;
    // Sets the engine up; may change the block parameters it will render with.
    std::function<void (tvl::Engine&, tvl::TrackParams*, tvl::GlobalParams&, tvl::PlayInfo&)> setup;
    // Called before each block (for scenarios that change input over time).
    std::function<void (tvl::Engine&, int block, std::vector<tvl::MidiEvent>& events)> beforeBlock;
};

std::shared_ptr<tvl::LoopData> makeNoiseLoop (double sampleRate, double bpm, double beats, int slices)
{
    const int n = (int) (sampleRate * 60.0 / bpm * beats);
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = sampleRate;
    audio->numSamples = n;
    audio->left.resize ((size_t) n);
    audio->right.resize ((size_t) n);
    uint32_t x = 12345;

    for (int i = 0; i < n; ++i)
    {
        x = x * 1664525u + 1013904223u;
        const float env = 1.0f - (float) (i % (n / slices)) / (float) (n / slices);
        audio->left[(size_t) i] = env * ((float) (x >> 8) / 8388608.0f - 1.0f) * 0.5f;
        audio->right[(size_t) i] = audio->left[(size_t) i] * 0.9f;
    }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->stretched = audio;
    loop->stretchedBpm = bpm;
    loop->stretchedSampleRate = sampleRate;
    loop->bpm = bpm;
    loop->lengthBeats = beats;

    for (int s = 0; s < slices; ++s)
        loop->sliceStarts.push_back (s * (n / slices));

    return loop;
}

void runScenario (const Scenario& s)
{
    tvl::Engine engine;
    engine.prepare (s.sampleRate, s.blockSize);

    tvl::TrackParams params[tvl::numTracks] {};
    tvl::GlobalParams global;
    tvl::PlayInfo info;
    info.playing = true;
    info.bpm = 100.0;

    if (s.setup)
        s.setup (engine, params, global, info);

    std::vector<float> left ((size_t) s.blockSize), right ((size_t) s.blockSize);
    std::vector<tvl::MidiEvent> events;
    events.reserve (4096);

    const int blocks = std::max (1, (int) (s.seconds * s.sampleRate / s.blockSize));
    std::vector<double> micros ((size_t) blocks);

    for (int b = 0; b < blocks; ++b)
    {
        events.clear();

        if (s.beforeBlock)
            s.beforeBlock (engine, b, events);

        const auto start = std::chrono::steady_clock::now();
        engine.process (left.data(), right.data(), s.blockSize, info, events.data(), (int) events.size(),
                        params, global);
        const auto end = std::chrono::steady_clock::now();
        micros[(size_t) b] = std::chrono::duration<double, std::micro> (end - start).count();

        info.ppqPosition += s.blockSize * std::clamp (info.bpm, 20.0, 999.0) / (60.0 * s.sampleRate);
    }

    std::vector<double> steady (micros.begin() + (blocks > 1 ? 1 : 0), micros.end());
    double sum = 0.0;
    for (double m : steady)
        sum += m;

    const double mean = sum / (double) steady.size();
    std::vector<double> sorted = steady;
    std::sort (sorted.begin(), sorted.end());
    const double p99 = sorted[(size_t) ((double) (sorted.size() - 1) * 0.99)];
    const double max = sorted.back();
    const double blockMicros = 1e6 * s.blockSize / s.sampleRate;

    std::printf ("%-44s %7.0f Hz %5d  mean %9.2f us  p99 %9.2f us  max %9.2f us  %6.2f%% of real time  max/mean %5.2f\n",
                 s.name.c_str(), s.sampleRate, s.blockSize, mean, p99, max, 100.0 * mean / blockMicros,
                 mean > 0.0 ? max / mean : 0.0);
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;

    list.push_back ({ "idle, 8 loops loaded", 48000.0, 512, 10.0,
                      [] (tvl::Engine& e, tvl::TrackParams*, tvl::GlobalParams&, tvl::PlayInfo&) {
                          for (int t = 0; t < tvl::numTracks; ++t)
                              e.setTrackLoop (t, makeNoiseLoop (48000.0, 100.0, 8.0, 16));
                      },
                      {} });

    // ---- further scenarios are added here

    return list;
}
} // namespace

int main()
{
    std::printf ("engine benchmark: time per block and share of real time (one instance, one core)\n");

    for (const auto& s : scenarios())
        runScenario (s);

    return 0;
}
