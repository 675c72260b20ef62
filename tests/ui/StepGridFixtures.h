#pragma once

#include "engine/LoopData.h"
#include "plugin/LoopFixtures.h"

#include <memory>

// Loops the step grid tests put straight onto a track.
namespace stepgridfixtures
{
constexpr int sliceCount = 8;

/** One bar of 16000 silent samples cut into eight slices 2000 apart, so step i
    of a 16-step pattern starts slice i / 2. */
inline std::shared_ptr<tvl::LoopData> slicedLoop()
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = 16000;
    audio->left.assign (16000, 0.0f);
    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->lengthBeats = 4.0;

    for (int i = 0; i < sliceCount; ++i)
        loop->sliceStarts.push_back (i * 2000);

    return loop;
}

inline std::shared_ptr<tvl::LoopData> midiClip()
{
    return makeMidiLoop();
}
} // namespace stepgridfixtures
