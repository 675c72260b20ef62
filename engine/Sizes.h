#pragma once

namespace tvl
{
constexpr int numTracks = 8;
constexpr int numSlots = 8;
constexpr int maxSteps = 32;
constexpr int maxSlices = 64;
} // namespace tvl
