#pragma once

#include "engine/LoopData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tvl
{
/** Reads the notes of every track and channel of a standard MIDI file, in
    beats (a file in SMPTE time is read at 120 BPM), shifted so that the first
    bar holding a note is bar 0, sorted by start. lengthBeats becomes a whole
    number of 4-beat bars from 4 to 256. On failure returns false, sets the
    error and leaves notes and lengthBeats as they were. Message thread or a
    loader thread; allocates and reads.
*/
bool readMidiFile (const juce::File& file, std::vector<MidiNote>& notes, double& lengthBeats, juce::String& error);
} // namespace tvl
