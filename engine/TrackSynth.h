#pragma once

#include "engine/Sizes.h"
#include "engine/SynthVoice.h"

#include <cstdint>

namespace tvl
{
/** The built-in synthesizer of one track: twelve voices, summed as one mono signal.

    Use from the chunk renderer (audio thread only; nothing here allocates or locks):
    - noteOn (note, velocity, synthType) for a note-on event: takes the first free
      voice, else steals the one started earliest. All three values are clamped.
    - noteOff (note) for a note-off event: releases every voice of that note.
    - kill() for all-notes-off, transport jumps and stops and loop changes: a 3 ms
      linear fade on every sounding voice.
    - render() once per output sample, after that sample's events; add the result to
      both channels of the track. anyActive() says whether render() can be skipped.

    prepare() runs outside the audio callback: it sets the rate and silences all voices. */
struct TrackSynth
{
    SynthVoice voices[synthVoicesPerTrack];
    uint64_t serial = 0;
    double sampleRate = 48000.0;

    void prepare (double newSampleRate);
    void noteOn (int note, int velocity, int synthType);
    void noteOff (int note);
    void kill();
    bool anyActive() const;
    float render();
};
} // namespace tvl
