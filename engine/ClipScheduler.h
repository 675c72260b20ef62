#pragma once

#include "engine/EventQueue.h"
#include "engine/LoopData.h"

namespace tvl
{
/** The span of one chunk as the schedulers see it. */
struct ChunkWindow
{
    double startBeat = 0.0; // first sample of the chunk, in beats
    double samplesPerBeat = 1.0;
    double firstSample = 0.0; // the chunk's first absolute sample, a whole number
    int numSamples = 0;
};

/** What the bounded note scan needs to know about a clip, measured once. */
struct ClipShape
{
    double maxLength = 0.0; // longest sounding length of a note whose length is finite
    bool sorted = false;    // every start beat finite and none below the one before
};

/** Measures a clip: O(notes). Any thread; no allocation. */
ClipShape measureClip (const LoopData& clip) noexcept;

/** Adds the note-on and note-off events of the clip (repeating from beat 0
    every max(midiLengthBeats, 0.25) beats) that fall inside the chunk. With a
    sorted clip only the notes that can reach the chunk are visited, found by
    bisecting the start beats; the events and their order are those of a scan
    over every note. Notes are clamped to 0..127 and velocities to 1..127.
    Audio thread; no allocation.
*/
void scheduleClipNotes (const LoopData& clip, const ClipShape& shape, const ChunkWindow& window,
                        EventQueue& queue) noexcept;

/** The clip period the engine uses: midiLengthBeats, at least 0.25 beat. */
double clipPeriod (const LoopData& clip) noexcept;
} // namespace tvl
