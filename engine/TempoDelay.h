#pragma once

#include <vector>

namespace tvl
{
/** Delay time in beats of a delay-time index; the index is clamped to 0..7. Any thread. */
double delayTimeBeats (int index);

/** One circular delay buffer. */
struct DelayLine
{
    std::vector<float> buffer;

    /** The value delay samples behind writeIndex, wrapped into the buffer and linearly
        interpolated between its two neighbouring samples. */
    float readFractional (int writeIndex, double delay) const;
};

/** The tempo-synced ping-pong delay of the master bus. The sends enter the left line
    only and the feedback crosses sides, so echoes alternate left and right; damping and
    DC removal act inside the feedback path only. prepare() allocates; the rest runs on
    the audio thread without allocating. */
struct TempoDelay
{
    double sampleRate = 48000.0;
    DelayLine lineLeft, lineRight;
    int writeIndex = 0;
    // Double: in float the glide stalls up to ~16 samples short of its target.
    double delaySamples = 0.375 * 48000.0;
    double targetSamples = 0.375 * 48000.0;
    float dampLeft = 0.0f, dampRight = 0.0f;
    float dcLeft = 0.0f, dcRight = 0.0f;
    float dampCoefficient = 0.0f;
    float feedback = 0.0f;

    // Consecutive samples in which both lines were written, and the damping and DC
    // states stayed, below silentLevel; once that spans the line the tail is silent.
    static constexpr float silentLevel = 1e-9f;
    int quietSamples = 0;

    /** Sizes the lines (4.1 s) and clears them; the time restarts at 0.375 s and glides
        to the target. The damping and DC states keep their values. */
    void prepare (double newSampleRate);

    /** Per chunk: the tempo-synced time in samples (ignored unless positive and finite)
        and the feedback (clamped to 0..0.92). */
    void setTarget (double samples, float newFeedback);

    /** One sample: the two sends in, the two echoes out. */
    void process (float sendLeft, float sendRight, float& outLeft, float& outRight);

    int lineLength() const { return (int) lineLeft.buffer.size(); }

    /** True when every echo still in the lines is below silentLevel. */
    bool isSilent() const { return quietSamples >= lineLength(); }

    /** Stands for n samples of silent input on a silent delay: the echoes are zero;
        the delay time glides on exactly as in process(). */
    void skip (int n);
};
} // namespace tvl
