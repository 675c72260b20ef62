#pragma once

namespace tvl
{
/** The "Glue" bus compressor: a peak envelope, a soft-knee gain computer whose ratio,
    threshold and make-up follow one amount (0..1), and a smoothed gain. prepare() runs
    outside the audio callback; the rest on the audio thread. */
struct GlueCompressor
{
    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float targetGain = 1.0f;
    float glueGain = 1.0f; // smoothed; keeps its value across prepare
    float attack = 0.0f, release = 0.0f;

    // Set per chunk from the amount.
    bool engaged = false;
    float slope = 0.0f; // 1 - 1/ratio
    float thresholdDb = 0.0f;
    float makeupDb = 0.0f;
    float restingGain = 1.0f; // the target below the knee: the make-up alone
    float kneeFloor = 0.0f;   // envelope levels below this are surely below the knee

    void prepare (double newSampleRate);

    /** Per chunk: amount 0..1 (clamped); 0.001 or less disengages the compressor. */
    void setAmount (float amount);

    /** n samples of the stereo mix in; writes the smoothed gain to apply to each. */
    void process (const float* mixLeft, const float* mixRight, float* gains, int n);

    /** Stands for n samples of a silent mix, with the same results as n calls of
        process (0, 0), when the envelope is already too low to reduce the gain
        (it only falls in silence); returns false and changes nothing otherwise. */
    bool skipSilent (int n);
};
} // namespace tvl
