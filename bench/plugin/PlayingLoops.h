#pragma once

#include "engine/LoopData.h"

#include <cmath>
#include <memory>

// A four-second loop of decaying tones in 16 slices, different for each seed,
// for the benchmarks that animate playing tracks.
inline std::shared_ptr<tvl::LoopData> playingLoop (int seed)
{
    constexpr int samples = 4 * 48000;
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = samples;
    audio->left.resize (samples);

    for (int i = 0; i < samples; ++i)
        audio->left[(size_t) i] =
            0.7f * std::sin ((float) i * (0.01f + 0.002f * (float) seed)) * std::exp (-(float) (i % 12000) / 4000.0f);

    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;

    for (int j = 0; j < 16; ++j)
        loop->sliceStarts.push_back (j * samples / 16);

    return loop;
}
