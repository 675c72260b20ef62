#pragma once

// Placeholder until the synthesizer lands.
namespace tvl
{
struct TrackSynth
{
    double sampleRate = 48000.0;
    void prepare (double newSampleRate) { sampleRate = newSampleRate; }
    void kill() {}
};
} // namespace tvl
