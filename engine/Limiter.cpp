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
    process (&inLeft, &inRight, on, &outLeft, &outRight, 1);
}

inline void Limiter::emit (float left, float right, float average, bool on, bool gainMoves, float& outLeft,
                           float& outRight)
{
    silentRun = left == 0.0f && right == 0.0f ? silentRun + 1 : 0;

    // A gain settled on its average would stay as it is at every step.
    if (gainMoves)
        gain = gain > average ? average : gain + (average - gain) * release;

    const float delayedLeft = delayLeft[(size_t) delayIndex];
    const float delayedRight = delayRight[(size_t) delayIndex];
    delayLeft[(size_t) delayIndex] = left;
    delayRight[(size_t) delayIndex] = right;
    delayIndex = delayIndex + 1 == lookahead ? 0 : delayIndex + 1;

    outLeft = gain * delayedLeft;
    outRight = gain * delayedRight;

    if (on)
    {
        outLeft = std::clamp (outLeft, -ceiling, ceiling);
        outRight = std::clamp (outRight, -ceiling, ceiling);
    }
}

bool Limiter::runKeepsUnity (const float* inLeft, const float* inRight, bool on, int n) const
{
    if (queueCount != 1 || queueTarget[(size_t) queueFront] != 1.0f)
        return false;

    bool unity = true;

    for (const float held : minima)
        unity &= held == 1.0f;

    if (on)
    {
        bool over = false;

        for (int k = 0; k < n; ++k)
            over |= std::max (std::abs (inLeft[k]), std::abs (inRight[k])) > ceiling;

        unity = unity && ! over;
    }

    return unity;
}

void Limiter::process (const float* inLeft, const float* inRight, bool on, float* outLeft, float* outRight, int n)
{
    if (n > 0 && runKeepsUnity (inLeft, inRight, on, n))
    {
        // Each sample replaces the queue's one entry by its own target of 1 and holds 1,
        // so the running sum stands still; the gain only releases towards its average.
        const float average = (float) (minimaSum / ringSize);
        const bool gainMoves = gain > average || gain + (average - gain) * release != gain;

        for (int k = 0; k < n; ++k)
            emit (inLeft[k], inRight[k], average, on, gainMoves, outLeft[k], outRight[k]);

        sampleNumber += n;
        queueSample[(size_t) queueFront] = sampleNumber - 1;
        minimaIndex = (int) (((int64_t) minimaIndex + n) % ringSize);
        return;
    }

    const auto slot = [this] (int i)
    {
        const int s = queueFront + i; // both below ringSize
        return (size_t) (s >= ringSize ? s - ringSize : s);
    };

    for (int k = 0; k < n; ++k)
    {
        const float left = inLeft[k], right = inRight[k];
        const float peak = std::max (std::abs (left), std::abs (right));
        const float target = on && peak > ceiling ? ceiling / peak : 1.0f;

        // What left the window goes first: a peak falling for the whole look-ahead keeps
        // every entry, and the new one would then overwrite the front.
        while (queueCount > 0 && queueSample[slot (0)] <= sampleNumber - ringSize)
        {
            queueFront = queueFront + 1 == ringSize ? 0 : queueFront + 1;
            --queueCount;
        }

        // Targets never exceed 1, so the window's samples not yet written (1 at the
        // start) never lower the minimum: an empty queue holds 1.
        while (queueCount > 0 && queueTarget[slot (queueCount - 1)] >= target)
            --queueCount;

        queueSample[slot (queueCount)] = sampleNumber;
        queueTarget[slot (queueCount)] = target;
        ++queueCount;
        ++sampleNumber;
        const float held = queueTarget[slot (0)];

        minimaSum += (double) held - (double) minima[(size_t) minimaIndex];
        minima[(size_t) minimaIndex] = held;
        minimaIndex = minimaIndex + 1 == ringSize ? 0 : minimaIndex + 1;
        const float average = (float) (minimaSum / ringSize);

        emit (left, right, average, on, true, outLeft[k], outRight[k]);
    }
}
} // namespace tvl
