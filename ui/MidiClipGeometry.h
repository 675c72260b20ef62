#pragma once

#include "engine/LoopData.h"

#include <vector>

/** The clip length the note views divide by: at least a quarter beat (the
    engine's own floor), and 4 beats when the stored value is not a number, so a
    length restored from a hand-edited song can never divide by zero or make a
    grid of millions of lines.
*/
double clipLengthForDrawing (double midiLengthBeats);

/** The note rows a clip view shows: lowest is the bottom row, and there are at
    least 12 rows (an octave), also when the clip has no notes.
*/
struct NoteRows
{
    int lowest = 127;
    int rows = 12;
};

NoteRows noteRowsOf (const std::vector<tvl::MidiNote>& notes);

/** The fill opacity of a note of this velocity, 0.35 .. 0.95 for 0 .. 127 and
    limited to 0..1 for velocities outside the MIDI range.
*/
float noteAlpha (int velocity);
