#include "engine/ClipScheduler.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr double minClipPeriod = 0.25;
constexpr double minNoteLength = 0.01;
// Beyond this a cycle number no longer fits the scan; such positions schedule nothing.
constexpr double maxCycle = 1.0e15;

void addNote (const MidiNote& note, double cycleStart, const ChunkWindow& w, EventQueue& queue) noexcept
{
    const double s = w.samplesPerBeat;
    const double on = std::ceil ((cycleStart + note.startBeat) * s - 1e-6) - w.firstSample;
    const double off = std::ceil ((cycleStart + note.startBeat + std::max (note.lengthBeats, minNoteLength)) * s - 1e-6)
        - w.firstSample;
    const int32_t number = std::clamp (note.note, 0, 127);

    // Compared as doubles first: a non-finite start or length never reaches an int.
    if (on >= 0.0 && on < (double) w.numSamples)
        queue.add ((int32_t) on, ChunkEvent::noteOn, number, std::clamp (note.velocity, 1, 127));

    if (off >= 0.0 && off < (double) w.numSamples)
        queue.add ((int32_t) off, ChunkEvent::noteOff, number);
}
} // namespace

double clipPeriod (const LoopData& clip) noexcept
{
    const double l = clip.midiLengthBeats;
    return std::isfinite (l) && l > minClipPeriod ? l : minClipPeriod;
}

ClipShape measureClip (const LoopData& clip) noexcept
{
    ClipShape shape;
    shape.sorted = true;
    double previous = -INFINITY;

    for (const auto& note : clip.notes)
    {
        if (! std::isfinite (note.startBeat) || note.startBeat < previous)
            shape.sorted = false;
        else
            previous = note.startBeat;

        const double length = std::max (note.lengthBeats, minNoteLength);

        if (std::isfinite (length))
            shape.maxLength = std::max (shape.maxLength, length);
    }

    return shape;
}

void scheduleClipNotes (const LoopData& clip, const ClipShape& shape, const ChunkWindow& w, EventQueue& queue) noexcept
{
    if (clip.notes.empty() || w.numSamples <= 0)
        return;

    const double period = clipPeriod (clip);
    const double s = w.samplesPerBeat;
    const double endBeat = w.startBeat + (double) w.numSamples / s;
    const double firstCycle = std::floor (w.startBeat / period) - 1.0;
    const double lastCycle = std::floor (endBeat / period) + 1.0;

    if (! (std::abs (firstCycle) < maxCycle && std::abs (lastCycle) < maxCycle))
        return;

    const MidiNote* const begin = clip.notes.data();
    const MidiNote* const end = begin + clip.notes.size();

    // Beats in which an event of the chunk can lie, with a margin wide enough
    // for every rounding the exact test below can see; notes just outside the
    // window are still tested exactly, so the margin only costs a few visits.
    const double windowStart = (w.firstSample - 1.0) / s;
    const double windowEnd = (w.firstSample + (double) w.numSamples) / s;

    for (int64_t c = (int64_t) firstCycle; c <= (int64_t) lastCycle; ++c)
    {
        const double cycleStart = (double) c * period;
        const MidiNote* first = begin;
        const MidiNote* last = end;

        if (shape.sorted)
        {
            const double margin = 4.0 / s + 1e-9 * (1.0 + std::abs (cycleStart) + std::abs (windowEnd));
            const double lowest = windowStart - cycleStart - shape.maxLength - margin;
            const double highest = windowEnd - cycleStart + margin;

            first = std::lower_bound (begin, end, lowest,
                                      [] (const MidiNote& n, double beat) { return n.startBeat < beat; });
            last = std::upper_bound (first, end, highest,
                                     [] (double beat, const MidiNote& n) { return beat < n.startBeat; });
        }

        for (const MidiNote* note = first; note != last; ++note)
            addNote (*note, cycleStart, w, queue);
    }
}
} // namespace tvl
