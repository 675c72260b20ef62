/*
 * Spreads note events over a fixed pool of voices and sums the active ones into one sample per
 * render call, stamping each started voice with a rising serial that takeVoice compares to find
 * the oldest when none is free.
 */
#include "engine/TrackSynth.h"

#include "engine/VoiceStealing.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
void TrackSynth::prepare (double newSampleRate)
{
    // A zero, negative or non-finite rate is ignored and the previous one stays in force; the
    // voices are reset either way.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    for (auto& v : voices)
        v = SynthVoice {};
}

void TrackSynth::noteOn (int note, int velocity, int synthType)
{
    takeVoice (voices).start (note, velocity, synthType, sampleRate, ++serial);
}

void TrackSynth::noteOff (int note)
{
    // Same clamp as note on, so an out-of-range note still finds its voice.
    note = std::clamp (note, 0, 127);

    for (auto& v : voices)
        if (v.active && v.note == note)
            v.release();
}

void TrackSynth::kill()
{
    for (auto& v : voices)
        v.startKill();
}

bool TrackSynth::anyActive() const
{
    for (const auto& v : voices)
        if (v.active)
            return true;

    return false;
}

float TrackSynth::render()
{
    float sum = 0.0f;

    for (auto& v : voices)
        if (v.active)
            sum += v.render();

    return sum;
}
} // namespace tvl
