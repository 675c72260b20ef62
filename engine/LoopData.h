#pragma once

#include "Audio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvl
{
struct MidiNote
{
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    int32_t note = 60;
    int32_t velocity = 100;
};

// One loaded loop; built once off the audio thread and then only read.
struct LoopData
{
    std::shared_ptr<Audio> original;
    std::shared_ptr<Audio> stretched;
    double stretchedBpm = 0.0;
    double stretchedPitch = 0.0;
    double stretchedSampleRate = 0.0;
    std::vector<int32_t> sliceStarts;
    double bpm = 120.0;
    double lengthBeats = 8.0;
    bool isMidi = false;
    std::vector<MidiNote> notes; // sorted by startBeat
    double midiLengthBeats = 4.0;
    std::string name;
};
} // namespace tvl
