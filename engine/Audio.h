#pragma once

#include <cstdint>
#include <vector>

namespace tvl
{
// Decoded audio; never changed once another thread can see it.
struct Audio
{
    double sampleRate = 48000.0;
    int32_t numSamples = 0;
    std::vector<float> left;
    std::vector<float> right; // a mono source is copied here too
};
} // namespace tvl
