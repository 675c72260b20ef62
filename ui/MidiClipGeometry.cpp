/*
 * Limits stored clip values to ranges that drawing code can divide and index by.
 */
#include "ui/MidiClipGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double minimumClipBeats = 0.25;
constexpr double fallbackClipBeats = 4.0;
constexpr int minimumRows = 12;
} // namespace

double clipLengthForDrawing (double midiLengthBeats)
{
    // Tested first because std::max would hand a NaN first argument straight back.
    if (! std::isfinite (midiLengthBeats))
        return fallbackClipBeats;

    return std::max (midiLengthBeats, minimumClipBeats);
}

NoteRows noteRowsOf (const std::vector<tvl::MidiNote>& notes)
{
    int lo = 127, hi = 0;

    for (const auto& note : notes)
    {
        lo = std::min (lo, (int) note.note);
        hi = std::max (hi, (int) note.note);
    }

    // In 64 bits: note numbers restored from a song are not range-checked.
    const long long span = (long long) hi - (long long) lo + 1;
    // Notes 60 to 64 span 5 rows and get 12, starting at 60. With no notes lo stays 127 and hi 0,
    // so the span of -126 also becomes 12.
    return { lo, (int) std::clamp (span, (long long) minimumRows, (long long) std::numeric_limits<int>::max()) };
}

float noteAlpha (int velocity)
{
    return std::clamp (0.35f + 0.6f * (float) velocity / 127.0f, 0.0f, 1.0f);
}
