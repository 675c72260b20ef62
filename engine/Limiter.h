#pragma once

#include <cstdint>
#include <vector>

namespace tvl
{
/** Look-ahead peak limiter with a ceiling of 0.966: the held minimum of the per-sample
    gain targets, box-car averaged over the look-ahead, reaches a peak's target exactly
    when that peak leaves the delay line. The output is always delayed by the
    look-ahead, on or off. prepare() allocates; process() runs on the audio thread. */
struct Limiter
{
    static constexpr float ceiling = 0.966f;

    /** The look-ahead in samples at a rate: max(8, round(0.0015 x rate)). Any thread. */
    static int lookAheadSamples (double sampleRate);

    int lookahead = 48; // until prepare sets the rate's look-ahead
    int ringSize = lookahead + 1;
    std::vector<float> delayLeft, delayRight;
    std::vector<float> minima;
    // Running minimum of the last ringSize gain targets: a monotonic queue of
    // (sample number, target), rising from front to back, held in a ring.
    std::vector<int64_t> queueSample;
    std::vector<float> queueTarget;
    int queueFront = 0, queueCount = 0;
    int64_t sampleNumber = 0;
    int delayIndex = 0, minimaIndex = 0;
    double minimaSum = ringSize;
    float gain = 1.0f;
    float release = 0.0f;

    void prepare (double sampleRate);

    /** One stereo sample in, the sample from lookahead samples ago out, limited when on. */
    void process (float inLeft, float inRight, bool on, float& outLeft, float& outRight);

    /** n samples of process(); the outputs may be the inputs. */
    void process (const float* inLeft, const float* inRight, bool on, float* outLeft, float* outRight, int n);

    /** True when the look-ahead holds only silence and the gain no longer moves: n
        samples of silence then give n zeros, which skip() stands for exactly. */
    bool isSettledInSilence() const;
    void skip (int n);

    int64_t silentRun = 0; // consecutive samples of exactly silent input

private:
    bool runKeepsUnity (const float* inLeft, const float* inRight, bool on, int n) const;
    void emit (float left, float right, float average, bool on, bool gainMoves, float& outLeft, float& outRight);
};
} // namespace tvl
