#pragma once

#include "Sizes.h"
#include "Step.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvl
{
struct Pattern
{
    std::array<Step, maxSteps> steps {};
    int32_t length = 16;

    bool operator== (const Pattern& other) const;
    bool operator!= (const Pattern& other) const { return ! (*this == other); }
};

// The default pattern of a freshly sliced loop: each slice on its nearest sixteenth.
Pattern patternFromSlices (const std::vector<int>& sliceStarts, int totalSamples,
                           double lengthBeats, int patternLength);
} // namespace tvl
