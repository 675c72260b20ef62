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

// A pattern holds 16 or 32 steps: exactly 32 stays, anything else is 16.
constexpr int32_t snapPatternLength (int32_t length) noexcept
{
    return length == maxSteps ? maxSteps : 16;
}

// Steps a loop of this many beats gets: 32 once it is longer than 16.5 sixteenths,
// so a loop a little over four beats is not cut short.
constexpr int32_t patternLengthFor (double loopBeats) noexcept
{
    return loopBeats * 4.0 > 16.5 ? maxSteps : 16;
}

// The default pattern of a freshly sliced loop: each slice on its nearest sixteenth.
Pattern patternFromSlices (const std::vector<int>& sliceStarts, int totalSamples, double lengthBeats,
                           int patternLength);
} // namespace tvl
