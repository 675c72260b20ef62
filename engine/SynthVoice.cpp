/*
 * Renders one synthesizer note in one of four timbres, a mono sample per call. Starting a note
 * resets its state and computes the factors that depend on pitch and sample rate, so it must come
 * before rendering. Each render call then advances the envelope and tone decay, runs the timbre's
 * oscillators and scales the result by velocity, level and kill gain. Release and kill only set
 * state that later render calls act on, and it is rendering that makes a voice inactive.
 */
#include "engine/SynthVoice.h"

#include "engine/DspMath.h"
#include "engine/StateVariableFilter.h"
#include "engine/TrackSettings.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
// Rows are indexed by the clamped synth type, so their order must match the SynthType values. The
// columns run attack, decay, release, sustain, with sustain last.
constexpr SynthEnvelope envelopes[numSynthTypes] = {
    { 0.002f, 1.8f, 0.35f, 0.0f },  // electric piano
    { 0.001f, 0.45f, 0.15f, 0.0f }, // pluck
    { 0.35f, 1.0f, 0.9f, 0.8f },    // pad
    { 0.003f, 0.5f, 0.08f, 0.6f },  // bass
};

constexpr float decayEnd = 1e-4f;
constexpr float releaseEnd = 1e-5f;
constexpr double killSeconds = 0.003;
constexpr float twoPiF = (float) twoPi;

inline void advance (double& phase, double increment)
{
    phase += increment;

    // floor rather than a single subtraction: the piano's 14x partial can exceed
    // one cycle per sample for the top notes at low sample rates.
    if (phase >= 1.0)
        phase -= std::floor (phase);
}

inline double fraction (double x)
{
    return x - std::floor (x);
}

// The bare ramp drops from 1 to -1 at each wrap; subtracting the residual rounds that corner and
// reduces aliasing.
inline float saw (double phase, double increment)
{
    return (float) (2.0 * phase - 1.0) - polyBlep (phase, increment);
}

inline float lowPass (float in, float g, float k, float& s1, float& s2)
{
    return svf (in, g, k, svfNormaliser (g, k), false, s1, s2);
}

// Float is ample here: the cutoff is capped at 0.45 x the rate, where g is about 6.3.
inline float filterCoefficient (double cutoff, double sampleRate)
{
    // The tangent runs off to infinity at half the sample rate, so bright high notes are held
    // below it: at 48000 Hz the cutoff stops at 21600 Hz.
    const double fc = std::min (0.45 * sampleRate, cutoff);
    return std::tan ((float) (pi * fc / sampleRate));
}
} // namespace

float polyBlep (double phase, double increment)
{
    const double t = phase;
    const double d = increment;

    if (t < d)
    {
        const double x = t / d;
        return (float) (2.0 * x - x * x - 1.0);
    }

    if (t > 1.0 - d)
    {
        const double x = (t - 1.0) / d;
        return (float) (x * x + 2.0 * x + 1.0);
    }

    return 0.0f;
}

const SynthEnvelope& synthEnvelope (int synthType)
{
    return envelopes[std::clamp (synthType, 0, numSynthTypes - 1)];
}

void SynthVoice::start (int midiNote, int midiVelocity, int type, double rate, uint64_t startSerial)
{
    const auto& env = synthEnvelope (type);

    active = true;
    note = std::clamp (midiNote, 0, 127);
    velocity = (float) std::clamp (midiVelocity, 1, 127) / 127.0f;
    sampleRate = rate;
    phase0 = phase1 = phase2 = 0.0;
    // Unequal start phases keep the pad's three saws from wrapping together at the start of a
    // note.
    padPhase1 = 0.13;
    padPhase2 = 0.57;
    padPhase3 = 0.31;
    level = 0.0f;
    stage = attackStage;
    time = 0.0f;
    synthType = std::clamp (type, 0, numSynthTypes - 1);
    serial = startSerial;
    filterState1 = filterState2 = 0.0f;
    killGain = 1.0f;
    killStep = 0.0f;

    // Equal temperament around note 69 at 440 Hz; note 81 gives 880 Hz.
    frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    increment = frequency / sampleRate;
    dt = (float) (1.0 / sampleRate);
    // The time constant is 0.35 of the decay setting, so after the full decay time about 6% of the
    // distance to the sustain level is left.
    decayFactor = std::exp (-dt / (env.decay * 0.35f));
    releaseFactor = std::exp (-dt / (env.release * 0.3f));
    padFilterG = filterCoefficient (6.0 * frequency + 900.0, sampleRate);

    const double toneSeconds =
        synthType == (int32_t) SynthType::Pluck ? 0.12 : (synthType == (int32_t) SynthType::Bass ? 0.09 : 0.35);
    toneDecay = tineDecay = 1.0;
    toneDecayFactor = std::exp (-(double) dt / toneSeconds);
    tineDecayFactor = std::exp (-(double) dt / 0.02);
}

void SynthVoice::release()
{
    if (active && stage < releaseStage)
        stage = releaseStage;
}

// At 48000 Hz the ramp lasts 144 samples. A repeated call sets the same step and leaves killGain
// alone, so it does not restart a running ramp.
void SynthVoice::startKill()
{
    if (active)
        killStep = (float) (1.0 / (sampleRate * killSeconds));
}

float SynthVoice::render()
{
    if (! active)
        return 0.0f;

    const auto& env = synthEnvelope (synthType);
    bool ends = false;

    switch (stage)
    {
        case attackStage:
            level += dt / env.attack;

            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decayStage;
            }
            break;

        case decayStage:
        {
            const float previous = level;
            level = (level - env.sustain) * decayFactor + env.sustain;

            if (env.sustain > 0.0f)
            {
                // In float the step stalls a few 1e-4 above the sustain level, before
                // the threshold is met; a level that no longer moves has arrived.
                if (level - env.sustain < decayEnd || level == previous)
                    stage = sustainStage;
            }
            else if (level < decayEnd)
            {
                // Without a sustain level the note ends by itself, even while the key is still
                // held.
                ends = true;
            }
            break;
        }

        case sustainStage:
            break;

        default:
            // Multiplying never quite reaches zero, so releaseEnd, 100 dB below full level,
            // decides when the note is over.
            level *= releaseFactor;

            if (level < releaseEnd)
                ends = true;
            break;
    }

    time += dt;
    toneDecay *= toneDecayFactor;

    const double inc = increment;
    float out = 0.0f;

    switch ((SynthType) synthType)
    {
        case SynthType::Pluck: // pluck: saw and a slightly sharp square through a closing low-pass
        {
            const double inc1 = 1.003 * inc;
            const float sawValue = saw (phase0, inc);
            // The square jumps up at phase 0 and down at 0.5, so one residual is added and a
            // second, read half a cycle on, is subtracted.
            const float square =
                (phase1 < 0.5 ? 1.0f : -1.0f) + polyBlep (phase1, inc1) - polyBlep (fraction (phase1 + 0.5), inc1);
            advance (phase0, inc);
            advance (phase1, inc1);

            const float mix = 0.5f * (sawValue + square);
            // The cutoff is a multiple of the note's frequency: at full velocity it closes from
            // about 15.5 to 1.5 times, at half velocity from about 8.5.
            const float cutoffFactor = 1.5f + 14.0f * velocity * (float) toneDecay;
            const float g = filterCoefficient (cutoffFactor * frequency, sampleRate);
            out = 0.5f * lowPass (mix, g, 1.2f, filterState1, filterState2);
            break;
        }

        case SynthType::Pad: // pad: three detuned saws
        {
            // The outer saws sit about 7 cents below and 8 cents above the note, which gives a
            // slow beating.
            const double inc1 = 0.996 * inc;
            const double inc3 = 1.0045 * inc;
            const float mix = 0.33f * (saw (padPhase1, inc1) + saw (padPhase2, inc) + saw (padPhase3, inc3));
            advance (padPhase1, inc1);
            advance (padPhase2, inc);
            advance (padPhase3, inc3);
            out = 0.55f * lowPass (mix, padFilterG, 1.0f, filterState1, filterState2);
            break;
        }

        case SynthType::Bass: // bass: saw and a sub-octave sine
        {
            const double subInc = 0.5 * inc;
            const float sawValue = saw (phase0, inc);
            const float sub = std::sin (twoPiF * (float) phase1);
            advance (phase0, inc);
            advance (phase1, subInc);

            const float mix = 0.45f * sawValue + 1.12f * sub;
            const float cutoffFactor = 2.0f + 10.0f * velocity * (float) toneDecay;
            const float g = filterCoefficient (cutoffFactor * frequency, sampleRate);
            out = 0.5f * lowPass (mix, g, 1.2f, filterState1, filterState2);
            break;
        }

        case SynthType::ElectricPiano:
        default: // electric piano: two-operator FM with a decaying high tine
        {
            const float carrier = twoPiF * (float) phase0;
            const float modulator = std::sin (twoPiF * (float) phase1);
            const float tinePhase = twoPiF * (float) phase2;
            advance (phase0, inc);
            advance (phase1, inc);
            advance (phase2, 14.0 * inc);

            tineDecay *= tineDecayFactor;
            // At full velocity the modulation index falls from about 3.0 to 0.4, so the tone
            // starts bright and turns nearly pure. The tine fades much faster, to about 5% after
            // 60 ms.
            const float index = 0.4f + 2.6f * velocity * (float) toneDecay;
            const float tine = 0.9f * velocity * (float) tineDecay * std::sin (tinePhase);
            out = 0.55f * std::sin (carrier + index * modulator + tine);
            break;
        }
    }

    // The kill ramp multiplies the envelope instead of replacing it, so it silences a voice in any
    // stage.
    if (killStep > 0.0f)
    {
        killGain -= killStep;

        if (killGain <= 0.0f)
        {
            active = false;
            return 0.0f;
        }
    }

    const float result = (0.35f + 0.65f * velocity) * out * level * killGain;

    // Applied after the result is computed, so the sample that crosses the end threshold is still
    // returned.
    if (ends)
        active = false;

    return result;
}
} // namespace tvl
