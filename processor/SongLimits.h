#pragma once

#include "engine/Sizes.h"

#include <algorithm>
#include <cmath>

// The bounds every way into a song shares (the user's setters, a state chunk, a
// preset and the loader), so a song can hold nothing the loader cannot stretch.
namespace songlimits
{
using tvl::maxTempo;
using tvl::minTempo;
constexpr double minBeats = tvl::minLoopBeats;
constexpr double maxBeats = tvl::maxLoopBeats;

// A loop plays no longer than the longest audio the decoders read, whatever
// length in beats an override asks for: a stretched copy costs its length.
constexpr double maxLoopSeconds = tvl::maxStretchSourceSeconds;

// An override of 0 or less keeps meaning "detect"; one that is not finite counts
// as none; a positive one is held inside the bounds.
inline double boundOverride (double value, double lowest, double highest)
{
    if (! std::isfinite (value))
        return 0.0;

    return value > 0.0 ? std::clamp (value, lowest, highest) : value;
}

inline double boundTempoOverride (double bpm)
{
    return boundOverride (bpm, minTempo, maxTempo);
}
inline double boundBeatsOverride (double beats)
{
    return boundOverride (beats, minBeats, maxBeats);
}

/** The most whole beats a loop may last at this tempo, from 0.25 to 1024. */
inline double longestLoopBeats (double tempo)
{
    const double beats = std::floor (maxLoopSeconds * tempo / 60.0);
    return std::isfinite (beats) ? std::clamp (beats, minBeats, maxBeats) : maxBeats;
}
} // namespace songlimits
