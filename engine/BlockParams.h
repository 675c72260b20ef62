/*
 * Plain values that carry transport, MIDI and mixer settings into the engine; the structs check
 * nothing, so the channel strip clamps the levels it reads.
 */
#pragma once

#include <cstdint>

namespace tvl
{
// Transport snapshot at the first sample of a block.
struct PlayInfo
{
    bool playing = false;
    double ppqPosition = 0.0;
    double bpm = 120.0;
};

struct MidiEvent
{
    int32_t sampleOffset = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct TrackParams
{
    // Held to -60..6 by the strip; -6 gives a gain near 0.5.
    float volumeDb = 0.0f;
    float pan = 0.0f;
    float pitch = 0.0f;
    // Positive values high-pass, negative ones low-pass, 0 bypasses.
    float filter = 0.0f;
    float resonance = 0.0f;
    float drive = 0.0f;
    float reverbSend = 0.0f;
    float delaySend = 0.0f;
    bool mute = false;
    bool solo = false;
    int32_t trackMode = 0;
    int32_t stretchMode = 0;
    int32_t synthType = 0;
};

struct GlobalParams
{
    float swing = 0.0f;
    float reverbSize = 0.5f;
    float reverbDamping = 0.5f;
    float delayFeedback = 0.0f;
    float glue = 0.0f;
    float outputDb = 0.0f;
    int32_t delayTimeIndex = 0;
    bool limiter = true;
};
} // namespace tvl
