#pragma once

#include "engine/Pattern.h"

#include <cstdint>

namespace tvl
{
/** The variation kinds a variation request names. Stored and passed as plain
    ints (editor buttons, shortcuts), so the values are fixed.
*/
enum class VaryMode : int32_t
{
    Shuffle = 0,    // shuffles the slices among the sounding steps
    Fill = 1,       // rising fill over the last 3 or 4 steps
    MoreNotes = 2,  // quiet notes on silent steps, off-beats preferred
    FewerNotes = 3, // silences notes off the quarter-note grid
    HalfTime = 4,   // first half of the pattern stretched over the whole
    DoubleTime = 5, // the pattern twice as fast, played twice
    Reverse = 6,    // toggles reverse playback on some notes
    Humanize = 7,   // jitters velocities and timing
    Combine = 8     // two different kinds in a row
};

constexpr int numVaryModes = 9;

/** Rewrites the pattern in place by one variation kind.

    The result depends only on the pattern, the mode, the slice count and the
    seed, so a caller can retry with other seeds until the pattern changes.
    A mode outside 0..8 leaves the pattern as it is. The slice count is taken
    as 1..64; the pattern's length is never changed and steps at or beyond it
    are never touched.

    Message thread (works on the caller's copy); allocates only small
    temporaries.
*/
void varyPattern (Pattern& pattern, int mode, int sliceCount, uint64_t seed);
} // namespace tvl
