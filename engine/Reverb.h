#pragma once

#include <vector>

namespace tvl
{
/** The master reverb: a pre-delay, four allpass diffusers and eight damped feedback
    lines mixed through a Householder matrix. prepare() allocates (never on the audio
    thread); setSize() and process() run on the audio thread without allocating. */
struct Reverb
{
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;
    static constexpr int maxRun = 128; // samples per pass over the stages (the scratch arrays' size)

    struct FeedbackLine
    {
        std::vector<float> buffer;
        int writeIndex = 0;
        int delay = 1;
        float damp = 0.0f;
        float feedback = 0.0f;
    };

    struct Diffuser
    {
        std::vector<float> buffer; // one longer than length
        int length = 1;
        int index = 0;
    };

    double sampleRate = 48000.0;
    FeedbackLine lines[numLines];
    Diffuser diffusers[numDiffusers];
    std::vector<float> preDelay; // preDelayLength + 1 entries
    int preDelayLength = 1;
    int preDelayIndex = 0;
    float size = 0.5f;
    float damping = 0.5f;
    float dc = 0.0f;
    float modulationPhase = 0.0f; // radians

    // Consecutive samples in which everything written into the reverb's memory, and
    // its damping and DC states, stayed below silentLevel; once that spans the longest
    // buffer the whole tail is below it.
    static constexpr float silentLevel = 1e-9f;
    int quietSamples = 0;
    int quietNeeded = 1;

    // The longest run of samples in which no read of the pre-delay or of a line reaches
    // a sample the run itself writes, so each stage can go over the run as a whole.
    int runLength = 1;

    /** Sizes and clears every buffer for the rate; keeps the DC follower and the
        modulation phase. */
    void prepare (double newSampleRate);

    /** Sets the line delays and feedback gains (RT60 from 0.5 s at size 0 to 6 s at 1).
        Both values are clamped to 0..1. */
    void setSize (float newSize, float newDamping);

    /** n samples; mono in (the average of both sides), stereo out; the outputs may be
        the inputs. A NaN or infinite input is taken as silence and the input is bounded,
        so no NaN or infinity can ever enter the feedback lines. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n);

    /** One sample of process(). */
    void process (float inLeft, float inRight, float& outLeft, float& outRight);

    /** True when the tail has decayed below silentLevel: with silent input the output
        would stay below about 1e-8, so the chunk can be skipped. */
    bool isSilent() const { return quietSamples >= quietNeeded; }

    /** Stands for n samples of silent input on a silent reverb: the output is zero; the
        modulation moves on exactly as in process(), so later sound is unchanged. */
    void skip (int n);

private:
    void updateLines();
    void processRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n);
    bool linesSized = false;
};
} // namespace tvl
