#include "engine/Engine.h"
#include "engine/MasterBus.h"
#include "tests/engine/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace testsignals;

constexpr double libraryRate = 48000.0;
constexpr double loopTempo = 120.0;
constexpr int loopSamples = 96000; // 4 beats at 120 BPM

// A loop that, like an identity stretch leaves it, has no stretched copy but says it
// serves its own tempo at pitch 0: a 1 kHz tone with noise, so a misplaced seam shows.
std::shared_ptr<tvl::LoopData> unstretchedLoop (double hostRate)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = libraryRate;
    audio->numSamples = loopSamples;
    audio->left.resize (loopSamples);
    audio->right.resize (loopSamples);
    uint32_t seed = 3;

    for (int i = 0; i < loopSamples; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (double) (seed >> 8) / 8388608.0 - 1.0;
        audio->left[(size_t) i] = (float) (0.4 * std::sin (2.0 * pi * 1000.0 * i / libraryRate) + 0.05 * noise);
        audio->right[(size_t) i] = audio->left[(size_t) i];
    }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = loopTempo;
    loop->lengthBeats = 4.0;
    loop->sliceStarts = { 0 };
    loop->stretchedBpm = loopTempo;
    loop->stretchedPitch = 0.0;
    loop->stretchedSampleRate = hostRate;
    return loop;
}

// Two and a half passes of the loop in whole-loop mode, through a neutral strip and bus.
std::vector<float> play (double hostRate, const std::shared_ptr<tvl::LoopData>& loop)
{
    tvl::Engine engine;
    engine.prepare (hostRate, 512);
    engine.setTrackLoop (0, loop);

    tvl::TrackParams params[tvl::numTracks] {};
    params[0].trackMode = 1;
    tvl::GlobalParams global;
    global.limiter = false;
    global.glue = 0.0f;

    tvl::PlayInfo info;
    info.playing = true;
    info.bpm = loopTempo;
    std::vector<float> out, left (512), right (512);
    const int blocks = (int) (2.5 * 2.0 * hostRate / 512);

    for (int b = 0; b < blocks; ++b)
    {
        engine.process (left.data(), right.data(), 512, info, nullptr, 0, params, global);
        out.insert (out.end(), left.begin(), left.end());
        info.ppqPosition += 512 * loopTempo / (60.0 * hostRate);
    }

    return out;
}
} // namespace

TEST (OriginalPlayback, AtTheLoopsRateTheFileRepeatsSampleForSampleAcrossTheSeam)
{
    const auto loop = unstretchedLoop (libraryRate);
    const auto out = play (libraryRate, loop);
    const int look = tvl::MasterBus::lookAheadSamples (libraryRate);
    const auto& original = loop->original->left;
    double worst = 0.0;

    // From after the first fade-in, through two seams.
    for (int i = 200; i < 2 * loopSamples + 1000; ++i)
        worst = std::max (worst, (double) std::abs (out[(size_t) (look + i)] - original[(size_t) (i % loopSamples)]));

    EXPECT_LT (worst, 1e-6);
}

TEST (OriginalPlayback, AtAnotherHostRateTheToneAndTheLoopLengthStay)
{
    for (const double hostRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (hostRate);
        const auto out = play (hostRate, unstretchedLoop (hostRate));
        const auto period = (size_t) std::lround (2.0 * hostRate); // 4 beats at 120 BPM

        EXPECT_NEAR (strongestFrequency (out, period / 4, period / 2, 900.0, 1100.0, 1.0, hostRate), 1000.0, 1.5);

        // One pass later the same sample of the file plays again, the seam included.
        double worst = 0.0;
        for (size_t i = period - 2000; i < period + 2000; ++i)
            worst = std::max (worst, (double) std::abs (out[i + period] - out[i]));

        EXPECT_LT (worst, 1e-3);
    }
}
