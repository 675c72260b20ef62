#include "engine/Reverb.h"

#include "engine/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tvl
{
namespace
{
constexpr double lineBaseSeconds[Reverb::numLines] = { 0.0297, 0.0371, 0.0411, 0.0437, 0.0533, 0.0617, 0.0677, 0.0797 };
constexpr double diffuserSeconds[Reverb::numDiffusers] = { 0.0047, 0.0036, 0.0127, 0.0093 };
constexpr double preDelaySeconds = 0.018;
constexpr double maxSizeScale = 1.6; // size 1 plus the 0.6 floor
constexpr float diffusion = 0.6f;
constexpr float modulationHz = 0.31f;

// 120 dB above full scale: far beyond any real mix, yet small enough that no state in
// the lines can overflow to infinity and then latch as NaN.
constexpr float maxInput = 1e6f;

// Tiny rates would give zero-length delays, and a modulo by zero.
inline int atLeastOne (double samples)
{
    return std::max (1, (int) samples);
}
} // namespace

void Reverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[i];
        line.buffer.assign ((size_t) (maxSizeScale * lineBaseSeconds[i] * sampleRate) + 64, 0.0f);
        line.writeIndex = 0;
        line.damp = 0.0f;
    }

    for (int i = 0; i < numDiffusers; ++i)
    {
        auto& d = diffusers[i];
        d.length = atLeastOne (diffuserSeconds[i] * sampleRate);
        d.buffer.assign ((size_t) d.length + 1, 0.0f);
        d.index = 0;
    }

    preDelayLength = atLeastOne (preDelaySeconds * sampleRate);
    preDelay.assign ((size_t) preDelayLength + 1, 0.0f);
    preDelayIndex = 0;

    setSize (size, damping);

    quietNeeded = preDelayLength + 1;

    for (const auto& line : lines)
        quietNeeded = std::max (quietNeeded, (int) line.buffer.size());

    for (const auto& d : diffusers)
        quietNeeded = std::max (quietNeeded, (int) d.buffer.size());

    quietSamples = std::abs (dc) < silentLevel ? quietNeeded : 0; // the buffers were just cleared
}

void Reverb::skip (int n)
{
    for (int i = 0; i < n; ++i)
    {
        modulationPhase += (float) (twoPi * modulationHz / sampleRate);

        if (modulationPhase > (float) twoPi)
            modulationPhase -= (float) twoPi;
    }

    // The memories hold values below silentLevel; they stay where they are.
    for (auto& line : lines)
        line.writeIndex = (int) (((int64_t) line.writeIndex + n) % (int64_t) line.buffer.size());

    for (auto& d : diffusers)
        d.index = (int) (((int64_t) d.index + n) % d.length);

    preDelayIndex = (int) (((int64_t) preDelayIndex + n) % (preDelayLength + 1));
}

void Reverb::setSize (float newSize, float newDamping)
{
    size = clampFinite (newSize, 0.0f, 1.0f, 0.5f);
    damping = clampFinite (newDamping, 0.0f, 1.0f, 0.5f);

    const double rt60 = 5.5 * (double) size * (double) size + 0.5;

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[i];
        const int bufferLength = (int) line.buffer.size();
        line.delay = std::max (1, std::min ((int) ((size + 0.6) * lineBaseSeconds[i] * sampleRate), bufferLength - 8));
        line.feedback = (float) std::pow (10.0, -3.0 * line.delay / (rt60 * sampleRate));
    }
}

void Reverb::process (float inLeft, float inRight, float& outLeft, float& outRight)
{
    const float x = clampFinite ((inLeft + inRight) * 0.5f, -maxInput, maxInput, 0.0f);
    dc += (x - dc) * 0.02f;
    float signal = x - dc;

    float loudest = std::max (std::abs (dc), std::abs (signal));
    preDelay[(size_t) preDelayIndex] = signal;
    preDelayIndex = preDelayIndex == preDelayLength ? 0 : preDelayIndex + 1;
    signal = preDelay[(size_t) preDelayIndex];

    for (auto& d : diffusers)
    {
        float& stored = d.buffer[(size_t) d.index];
        const float out = stored - diffusion * signal;
        stored = signal + diffusion * out;
        loudest = std::max (loudest, std::abs (stored));
        d.index = d.index + 1 == d.length ? 0 : d.index + 1;
        signal = out;
    }

    modulationPhase += (float) (twoPi * modulationHz / sampleRate);

    if (modulationPhase > (float) twoPi)
        modulationPhase -= (float) twoPi;

    const float c = 1.0f - (damping * 0.65f + 0.15f);
    const double modulationScale = sampleRate / 48000.0;
    float v[numLines];

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[i];
        float read;

        if (i < 2) // two lines wobble by up to 3 samples (at 48 kHz) against ringing
        {
            double position = (double) (line.writeIndex - line.delay);
            position -= (std::sin (1.7f * (float) i + modulationPhase) * 1.5f + 1.5f) * modulationScale;
            read = readWrapped (line.buffer, position);
        }
        else
        {
            // A whole-sample delay: the interpolated read would return this sample itself.
            int index = line.writeIndex - line.delay;

            if (index < 0)
                index += (int) line.buffer.size();

            read = line.buffer[(size_t) index];
        }
        line.damp += (read - line.damp) * c;
        v[i] = line.damp * line.feedback;
        loudest = std::max (loudest, std::abs (line.damp));
    }

    const float sum = 0.25f * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[i];
        const float written = v[i] - sum + 0.5f * signal;
        line.buffer[(size_t) line.writeIndex] = written;
        loudest = std::max (loudest, std::abs (written));
        line.writeIndex = line.writeIndex + 1 == (int) line.buffer.size() ? 0 : line.writeIndex + 1;
    }

    quietSamples = loudest < silentLevel ? std::min (quietSamples + 1, quietNeeded) : 0;

    outLeft = 0.6f * (v[0] - v[2] + v[4] - v[6]);
    outRight = 0.6f * (v[1] - v[3] + v[5] - v[7]);
}
} // namespace tvl
