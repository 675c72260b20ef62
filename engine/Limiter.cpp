#include "engine/Limiter.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
int Limiter::lookAheadSamples (double sampleRate)
{
    return std::max (8, (int) std::llround (0.0015 * sampleRate));
}

void Limiter::prepare (double sampleRate)
{
    lookahead = lookAheadSamples (sampleRate);
    ringSize = lookahead + 1;
    delayLeft.assign ((size_t) lookahead, 0.0f);
    delayRight.assign ((size_t) lookahead, 0.0f);
    minima.assign ((size_t) ringSize, 1.0f);
    queueSample.assign ((size_t) ringSize, 0);
    queueTarget.assign ((size_t) ringSize, 1.0f);
    queueFront = queueCount = 0;
    sampleNumber = 0;
    delayIndex = minimaIndex = 0;
    minimaSum = ringSize;
    gain = 1.0f;
    silentRun = ringSize; // the look-ahead was just cleared
    release = (float) (1.0 - std::exp (-1.0 / (0.12 * sampleRate)));
}

bool Limiter::isSettledInSilence() const
{
    if (silentRun < ringSize || queueCount != 1 || queueTarget[(size_t) queueFront] != 1.0f)
        return false;

    const float average = (float) (minimaSum / ringSize);
    return ! (gain > average) && gain + (average - gain) * release == gain;
}

void Limiter::skip (int n)
{
    // In silence each sample replaces the queue's one entry by its own target of 1
    // and writes zeros over zeros; only the counters move.
    sampleNumber += n;
    queueSample[(size_t) queueFront] = sampleNumber - 1;
    minimaIndex = (int) (((int64_t) minimaIndex + n) % ringSize);
    delayIndex = (int) (((int64_t) delayIndex + n) % lookahead);
    silentRun += n;
}

void Limiter::process (float inLeft, float inRight, bool on, float& outLeft, float& outRight)
{
    const float peak = std::max (std::abs (inLeft), std::abs (inRight));
    silentRun = inLeft == 0.0f && inRight == 0.0f ? silentRun + 1 : 0;
    const float target = on && peak > ceiling ? ceiling / peak : 1.0f;
    const auto slot = [this] (int i) { return (size_t) ((queueFront + i) % ringSize); };

    // Targets never exceed 1, so the window's samples not yet written (1 at the
    // start) never lower the minimum: an empty queue holds 1.
    while (queueCount > 0 && queueTarget[slot (queueCount - 1)] >= target)
        --queueCount;

    queueSample[slot (queueCount)] = sampleNumber;
    queueTarget[slot (queueCount)] = target;
    ++queueCount;

    while (queueSample[slot (0)] <= sampleNumber - ringSize)
    {
        queueFront = (queueFront + 1) % ringSize;
        --queueCount;
    }

    ++sampleNumber;
    const float held = queueTarget[slot (0)];

    minimaSum += (double) held - (double) minima[(size_t) minimaIndex];
    minima[(size_t) minimaIndex] = held;
    minimaIndex = minimaIndex + 1 == ringSize ? 0 : minimaIndex + 1;
    const float average = (float) (minimaSum / ringSize);

    if (gain > average)
        gain = average;
    else
        gain += (average - gain) * release;

    const float delayedLeft = delayLeft[(size_t) delayIndex];
    const float delayedRight = delayRight[(size_t) delayIndex];
    delayLeft[(size_t) delayIndex] = inLeft;
    delayRight[(size_t) delayIndex] = inRight;
    delayIndex = delayIndex + 1 == lookahead ? 0 : delayIndex + 1;

    outLeft = gain * delayedLeft;
    outRight = gain * delayedRight;

    if (on)
    {
        outLeft = std::clamp (outLeft, -ceiling, ceiling);
        outRight = std::clamp (outRight, -ceiling, ceiling);
    }
}
} // namespace tvl
