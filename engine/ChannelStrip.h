#pragma once

#include "engine/BlockParams.h"

#include <cmath>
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

/** c[0] + c[1] x + ... + c[10] x^10, summed in pairs (Estrin's scheme) rather than by
    Horner's rule: the same work with a dependency chain a third as long, which is what
    bounds a loop over a chunk. */
inline double polynomial10 (double x, const double (&c)[11])
{
    const double x2 = x * x;
    const double x4 = x2 * x2;
    const double x8 = x4 * x4;
    const double low = (c[0] + x * c[1]) + x2 * (c[2] + x * c[3]);
    const double middle = (c[4] + x * c[5]) + x2 * (c[6] + x * c[7]);
    const double high = (c[8] + x * c[9]) + x2 * c[10];
    return (low + x4 * middle) + x8 * high;
}

/** ln(cosh(v)), the antiderivative of tanh, with its linear asymptote beyond |v| = 15.
    Double precision: the drive divides a difference of two nearby values of it.
    Evaluated as |v| - ln 2 + ln(1 + e^(-2|v|)) with polynomials only (within about
    1e-14 of std::log (std::cosh (v))), so a loop over a chunk vectorises. */
inline double lnCosh (double v)
{
    // Near-minimax fits (Chebyshev interpolation at 50 digits): e^y on [-15/32, 0],
    // within 3e-18, and atanh(s) / s as a polynomial in z = s^2 on [0, 1/9], within
    // 2e-18. Fewer terms than the Taylor series for the same accuracy.
    static constexpr double exponential[11] = { 1.0,
                                                0.9999999999999988,
                                                0.49999999999989786,
                                                0.16666666666326233,
                                                0.041666666608425044,
                                                0.00833333275144418,
                                                0.0013888852589955965,
                                                0.00019839812117106157,
                                                2.476382308177041e-05,
                                                2.6944728858281585e-06,
                                                2.182459466908579e-07 };
    static constexpr double atanhOverS[11] = { 1.0,
                                               0.33333333333333076,
                                               0.20000000000092874,
                                               0.14285714272727057,
                                               0.11111112040373837,
                                               0.09090870416252403,
                                               0.07693307021152004,
                                               0.06650187016337313,
                                               0.06055084364034609,
                                               0.0416225325593041,
                                               0.08522081781390699 };

    const double m = std::abs (v);
    const double inRange = m < 15.0 ? m : 15.0; // keeps the series finite for the far branch

    // e^(-2m) as (e^(-m/32))^64.
    double e = polynomial10 (inRange * (-1.0 / 32.0), exponential);

    e *= e; // ^2
    e *= e; // ^4
    e *= e; // ^8
    e *= e; // ^16
    e *= e; // ^32
    e *= e; // ^64

    // ln(1 + t) = 2 atanh(s) with s = t / (2 + t) <= 1/3.
    const double s = e / (2.0 + e);
    const double near = m - 0.69314718055994530942 + 2.0 * s * polynomial10 (s * s, atanhOverS);

    return m <= 15.0 ? near : m - 0.693147;
}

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

    // The filter value and rate filterG was computed for; the tangent is redone only
    // when either moves.
    float filterGValue = 0.0f;
    double filterGRate = 0.0;

    /** Off only to compare against the unskipped path: a chunk of silent input into a
        settled, silent strip is then run in full although its output is zero. */
    bool skipWhenSilent = true;

    /** Back to the state after construction; the next chunk starts at its targets. */
    void reset();

    /** Runs n samples (n <= 256) of the track's buffers through the strip and adds the
        result into out. Returns the largest absolute output sample of the chunk. */
    float process (const float* inLeft, const float* inRight, int n, const TrackParams& params, bool anySolo,
                   double sampleRate, const StripOutputs& out);

private:
    bool memoriesAndInputSilent (const float* inLeft, const float* inRight, int n) const;
    void skipSilentChunk (int n, double sampleRate);
    void updateFilterG (float filter, double sampleRate);
    void updateDerived();
    void filterSettled (float* left, float* right, int n, float k, double sampleRate);
    void filterMoving (float* left, float* right, int n, const float* filterAt, float k, double sampleRate);
};
} // namespace tvl
