#pragma once

#include <cstdint>

namespace tvl
{
constexpr int numSynthTypes = 4;

/** PolyBLEP residual for a unit step at phase 0 of a 0..1 ramp advancing by increment
    per sample. Any thread. */
float polyBlep (double phase, double increment);

/** Envelope of one timbre: attack, decay and release in seconds, sustain as a level. */
struct SynthEnvelope
{
    float attack;
    float decay;
    float release;
    float sustain;
};

/** The envelope of a timbre; types outside 0..3 are clamped, never used as an index. */
const SynthEnvelope& synthEnvelope (int synthType);

/** One voice of the built-in synthesizer (audio thread only). */
struct SynthVoice
{
    enum Stage : int32_t
    {
        attackStage = 0,
        decayStage = 1,
        sustainStage = 2,
        releaseStage = 3
    };

    bool active = false;
    int32_t note = 0;
    float velocity = 0.0f; // MIDI velocity / 127
    double sampleRate = 48000.0;
    double phase0 = 0.0, phase1 = 0.0, phase2 = 0.0;
    double padPhase1 = 0.0, padPhase2 = 0.0, padPhase3 = 0.0;
    float level = 0.0f;
    int32_t stage = attackStage;
    float time = 0.0f; // seconds since note on
    int32_t synthType = 0;
    uint64_t serial = 0;
    float filterState1 = 0.0f, filterState2 = 0.0f;
    float killGain = 1.0f;
    float killStep = 0.0f; // 0 while no kill ramp runs

    // Constant for the life of a note, so render() does not recompute them per sample.
    double frequency = 0.0;
    double increment = 0.0;
    float dt = 0.0f;
    float decayFactor = 1.0f;
    float releaseFactor = 1.0f;
    float padFilterG = 0.0f;
    // exp(-time / tau) of the tone's modulation envelopes, advanced by one factor per
    // sample instead of an exponential per sample: piano index and tine, pluck and bass cutoff.
    double toneDecay = 1.0, toneDecayFactor = 1.0;
    double tineDecay = 1.0, tineDecayFactor = 1.0;

    /** Starts a note. note, velocity and type are clamped to 0..127, 1..127 and 0..3,
        because they may come from a saved song. */
    void start (int midiNote, int midiVelocity, int type, double rate, uint64_t startSerial);

    /** Enters the release stage from the current level, unless already releasing. */
    void release();

    /** Linear fade to silence over 3 ms. */
    void startKill();

    /** One mono output sample; 0 for an inactive voice. Ends the voice when its
        envelope or kill ramp has run out. */
    float render();
};
} // namespace tvl
