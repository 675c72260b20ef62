/*
 * Runs a stereo echo with two delay lines that feed each other: the mono sum of the input enters
 * the left line, and each line's filtered output returns through the other, so repeats alternate
 * sides. The delay time glides to its target instead of jumping. The lines must be sized by
 * prepare before any processing or skipping, since both wrap the write position by their length.
 */
#include "engine/TempoDelay.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tvl
{
namespace
{
constexpr double beatsTable[8] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 1.0 / 3.0, 2.0 / 3.0 };
constexpr double lineSeconds = 4.1;
constexpr double startSeconds = 0.375;
constexpr double glide = 0.0005; // time constant of about 2000 samples
constexpr double edge = 4.0;     // samples kept clear of both ends of the line
constexpr double dampingHz = 5500.0;
constexpr float dcCoefficient = 0.012f;
constexpr float maxFeedback = 0.92f;
constexpr float maxInput = 1e6f; // bounded so the feedback can never overflow
} // namespace

double delayTimeBeats (int index)
{
    return beatsTable[std::clamp (index, 0, 7)];
}

float DelayLine::readFractional (int writeIndex, double delay) const
{
    return readWrapped (buffer, (double) writeIndex - delay);
}

void TempoDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = std::max ((size_t) 16, (size_t) (lineSeconds * sampleRate));
    lineLeft.buffer.assign (length, 0.0f);
    lineRight.buffer.assign (length, 0.0f);
    writeIndex = 0;
    delaySamples = startSeconds * sampleRate;
    targetSamples = delaySamples;
    dampCoefficient = (float) (1.0 - std::exp (-twoPi * dampingHz / sampleRate));
    // The filter states are not cleared here, so the delay counts as silent only if they are quiet
    // too.
    const float states = std::max (std::max (std::abs (dampLeft), std::abs (dampRight)),
                                   std::max (std::abs (dcLeft), std::abs (dcRight)));
    quietSamples = states < silentLevel ? lineLength() : 0; // the lines were just cleared
}

// Moves the delay time and write position on by n samples without touching the audio; the 64-bit
// sum cannot overflow before the modulo.
void TempoDelay::skip (int n)
{
    glideSteps (delaySamples, targetSamples, glide, n);
    writeIndex = (int) (((int64_t) writeIndex + n) % lineLength());
}

void TempoDelay::setTarget (double samples, float newFeedback)
{
    if (std::isfinite (samples) && samples > 0.0)
        targetSamples = samples;

    feedback = clampFinite (newFeedback, 0.0f, maxFeedback, 0.0f);
}

void TempoDelay::process (float sendLeft, float sendRight, float& outLeft, float& outRight)
{
    // Each sample covers 0.05% of the remaining distance: going from 18000 to 24000 samples, the
    // first step is 3.
    delaySamples += (targetSamples - delaySamples) * glide;
    const double d = std::clamp (delaySamples, edge, (double) lineLength() - edge);

    const float echoLeft = lineLeft.readFractional (writeIndex, d);
    const float echoRight = lineRight.readFractional (writeIndex, d);

    dampLeft += (echoLeft - dampLeft) * dampCoefficient;
    dampRight += (echoRight - dampRight) * dampCoefficient;
    // These slow followers track the constant part of the echo; subtracting it below keeps an
    // offset from circulating in the feedback.
    dcLeft += (dampLeft - dcLeft) * dcCoefficient;
    dcRight += (dampRight - dcRight) * dcCoefficient;

    const float input = clampFinite (0.5f * (sendLeft + sendRight), -maxInput, maxInput, 0.0f);
    const float writtenLeft = feedback * (dampRight - dcRight) + input;
    const float writtenRight = feedback * (dampLeft - dcLeft);
    lineLeft.buffer[(size_t) writeIndex] = writtenLeft;
    lineRight.buffer[(size_t) writeIndex] = writtenRight;
    const float loudest = std::max (std::max (std::max (std::abs (writtenLeft), std::abs (writtenRight)),
                                              std::max (std::abs (dampLeft), std::abs (dampRight))),
                                    std::max (std::abs (dcLeft), std::abs (dcRight)));
    // The count reaches lineLength() only after a whole line of quiet writes, when no louder
    // sample is left in either line.
    quietSamples = loudest < silentLevel ? std::min (quietSamples + 1, lineLength()) : 0;
    writeIndex = writeIndex + 1 == lineLength() ? 0 : writeIndex + 1;

    outLeft = echoLeft;
    outRight = echoRight;
}
} // namespace tvl
