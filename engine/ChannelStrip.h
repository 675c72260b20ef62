#pragma once

#include "engine/BlockParams.h"

#include <cstdint>

namespace tvl
{
/** Where one strip mixes its chunk: the chunk output and the four send buses. */
struct StripOutputs
{
    float* left;
    float* right;
    float* reverbLeft;
    float* reverbRight;
    float* delayLeft;
    float* delayRight;
};

/** Filter cutoff in Hz of the bipolar filter knob (below 0 low-pass, above 0 high-pass),
    capped at 0.45 x the sample rate. Any thread. */
double stripCutoffHz (float filter, double sampleRate);

/** ln(cosh(v)), the antiderivative of tanh, with its linear asymptote beyond |v| = 15.
    Double precision: the drive divides a difference of two nearby values of it. */
double lnCosh (double v);

/** One track's channel strip: volume with mute and solo, the bipolar state-variable
    filter, an anti-aliased tanh drive, equal-power pan and the two sends.
    Audio thread only, except reset(), which the engine's prepare calls. */
struct StripState
{
    float filterState1Left = 0.0f, filterState2Left = 0.0f;
    float driveLastLeft = 0.0f, driveLastRight = 0.0f;
    float smoothFilter = 0.0f;
    float smoothGain = 0.0f;
    float smoothPan = 0.0f;
    float smoothDrive = 0.0f;
    float smoothReverb = 0.0f;
    float smoothDelay = 0.0f;
    float filterG = 1.0f;
    bool initialised = false;
    uint32_t sampleCounter = 0;
    float filterState1Right = 0.0f, filterState2Right = 0.0f;

    // Values derived from the smoothed pan and drive, recomputed only when those move.
    bool derivedValid = false;
    float derivedPan = 0.0f, panLeft = 1.0f, panRight = 1.0f;
    float derivedDrive = 0.0f, driveInput = 1.0f, driveCompensation = 1.0f, driveWet = 0.0f;
    bool driveLastFValid = false;
    double driveLastFLeft = 0.0, driveLastFRight = 0.0;

    /** Back to the state after construction; the next chunk starts at its targets. */
    void reset();

    /** Runs n samples (n <= 256) of the track's buffers through the strip and adds the
        result into out. Returns the largest absolute output sample of the chunk. */
    float process (const float* inLeft, const float* inRight, int n, const TrackParams& params,
                   bool anySolo, double sampleRate, const StripOutputs& out);
};
} // namespace tvl
