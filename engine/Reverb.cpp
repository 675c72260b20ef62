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

constexpr int numModulated = 2; // the first lines, whose read position moves

// Tiny rates would give zero-length delays, and a modulo by zero.
inline int atLeastOne (double samples)
{
    return std::max (1, (int) samples);
}

// n samples of a ring from a position (n <= size), in at most two stretches.
void readRing (const float* ring, int size, int from, float* to, int n)
{
    const int first = std::min (n, size - from);
    std::copy (ring + from, ring + from + first, to);
    std::copy (ring, ring + (n - first), to + first);
}

void writeRing (float* ring, int size, int at, const float* from, int n)
{
    const int first = std::min (n, size - at);
    std::copy (from, from + first, ring + at);
    std::copy (from + first, from + n, ring);
}

// The modulation phase one sample on; skip() and process() share it, so a skipped
// stretch leaves the phase exactly where processing it would.
inline float nextPhase (float phase, float step)
{
    phase += step;
    return phase > (float) twoPi ? phase - (float) twoPi : phase;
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

    updateLines();

    quietNeeded = preDelayLength + 1;

    for (const auto& line : lines)
        quietNeeded = std::max (quietNeeded, (int) line.buffer.size());

    for (const auto& d : diffusers)
        quietNeeded = std::max (quietNeeded, (int) d.buffer.size());

    quietSamples = std::abs (dc) < silentLevel ? quietNeeded : 0; // the buffers were just cleared
}

void Reverb::skip (int n)
{
    const float phaseStep = (float) (twoPi * modulationHz / sampleRate);

    for (int i = 0; i < n; ++i)
        modulationPhase = nextPhase (modulationPhase, phaseStep);

    // The memories hold values below silentLevel; they stay where they are.
    for (auto& line : lines)
        line.writeIndex = (int) (((int64_t) line.writeIndex + n) % (int64_t) line.buffer.size());

    for (auto& d : diffusers)
        d.index = (int) (((int64_t) d.index + n) % d.length);

    preDelayIndex = (int) (((int64_t) preDelayIndex + n) % (preDelayLength + 1));
}

void Reverb::setSize (float newSize, float newDamping)
{
    const float s = clampFinite (newSize, 0.0f, 1.0f, 0.5f);
    const float d = clampFinite (newDamping, 0.0f, 1.0f, 0.5f);

    // Called for every chunk; the lines only change with the values.
    if (linesSized && s == size && d == damping)
        return;

    size = s;
    damping = d;
    updateLines();
}

void Reverb::updateLines()
{
    const double rt60 = 5.5 * (double) size * (double) size + 0.5;
    runLength = std::min (maxRun, preDelayLength);

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[i];
        const int bufferLength = (int) line.buffer.size();
        line.delay = std::max (1, std::min ((int) ((size + 0.6) * lineBaseSeconds[i] * sampleRate), bufferLength - 8));
        line.feedback = (float) std::pow (10.0, -3.0 * line.delay / (rt60 * sampleRate));
        // A modulated read also takes the sample after its position.
        runLength = std::min (runLength, i < numModulated ? line.delay - 1 : line.delay);
    }

    runLength = std::max (1, runLength);
    linesSized = true;
}

void Reverb::process (float inLeft, float inRight, float& outLeft, float& outRight)
{
    processRun (&inLeft, &inRight, &outLeft, &outRight, 1);
}

void Reverb::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n)
{
    for (int done = 0; done < n;)
    {
        const int run = std::min (n - done, runLength);
        processRun (inLeft + done, inRight + done, outLeft + done, outRight + done, run);
        done += run;
    }
}

void Reverb::processRun (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n)
{
    // Stage by stage over the run: the pre-delay and the lines are read only where the run
    // writes nothing, so reading all first and writing all after is the same as going
    // sample by sample. The diffusers go in order, in stretches without a wrap.
    float entering[maxRun], signal[maxRun], loud[maxRun], phase[maxRun], sum[maxRun], written[maxRun];
    float v[numLines][maxRun];

    float follower = dc;

    for (int k = 0; k < n; ++k)
    {
        const float x = clampFinite ((inLeft[k] + inRight[k]) * 0.5f, -maxInput, maxInput, 0.0f);
        follower += (x - follower) * 0.02f;
        entering[k] = x - follower;
        loud[k] = std::max (std::abs (follower), std::abs (entering[k]));
    }

    dc = follower;

    const int preDelaySize = preDelayLength + 1;
    readRing (preDelay.data(), preDelaySize, preDelayIndex + 1 == preDelaySize ? 0 : preDelayIndex + 1, signal, n);
    writeRing (preDelay.data(), preDelaySize, preDelayIndex, entering, n);
    preDelayIndex = (preDelayIndex + n) % preDelaySize;

    for (auto& d : diffusers)
    {
        for (int k = 0; k < n;)
        {
            const int count = std::min (n - k, d.length - d.index);
            float* stored = d.buffer.data() + d.index;

            for (int j = 0; j < count; ++j)
            {
                const float in = signal[k + j];
                const float out = stored[j] - diffusion * in;
                stored[j] = in + diffusion * out;
                loud[k + j] = std::max (loud[k + j], std::abs (stored[j]));
                signal[k + j] = out;
            }

            k += count;
            d.index = d.index + count == d.length ? 0 : d.index + count;
        }
    }

    const float phaseStep = (float) (twoPi * modulationHz / sampleRate);

    for (int k = 0; k < n; ++k)
    {
        modulationPhase = nextPhase (modulationPhase, phaseStep);
        phase[k] = modulationPhase;
    }

    const double modulationScale = sampleRate / 48000.0;

    for (int i = 0; i < numLines; ++i)
    {
        const auto& line = lines[i];
        const int bufferLength = (int) line.buffer.size();

        if (i < numModulated) // two lines wobble by up to 3 samples (at 48 kHz) against ringing
        {
            // The wobble apart from the reads, so the calls do not hold up the arithmetic.
            float* wobble = v[i];

            for (int k = 0; k < n; ++k)
                wobble[k] = std::sin (1.7f * (float) i + phase[k]) * 1.5f + 1.5f;

            const int wrapAt = bufferLength - line.writeIndex;

            for (int k = 0; k < n; ++k)
            {
                const int at = line.writeIndex + k - (k >= wrapAt ? bufferLength : 0);
                v[i][k] = readWrapped (line.buffer, (double) (at - line.delay) - wobble[k] * modulationScale);
            }
        }
        else
        {
            // A whole-sample delay: the interpolated read would return this sample itself.
            const int from = line.writeIndex - line.delay;
            readRing (line.buffer.data(), bufferLength, from < 0 ? from + bufferLength : from, v[i], n);
        }
    }

    // The damping states side by side, so the eight recursions run together.
    const float c = 1.0f - (damping * 0.65f + 0.15f);
    float damp[numLines];

    for (int i = 0; i < numLines; ++i)
        damp[i] = lines[i].damp;

    for (int k = 0; k < n; ++k)
    {
        for (int i = 0; i < numLines; ++i)
        {
            damp[i] += (v[i][k] - damp[i]) * c;
            v[i][k] = damp[i];
        }
    }

    for (int i = 0; i < numLines; ++i)
    {
        lines[i].damp = damp[i];
        const float feedback = lines[i].feedback;

        for (int k = 0; k < n; ++k)
        {
            loud[k] = std::max (loud[k], std::abs (v[i][k]));
            v[i][k] *= feedback;
        }
    }

    for (int k = 0; k < n; ++k)
        sum[k] = 0.25f * (v[0][k] + v[1][k] + v[2][k] + v[3][k] + v[4][k] + v[5][k] + v[6][k] + v[7][k]);

    for (int i = 0; i < numLines; ++i)
    {
        auto& line = lines[i];
        const int bufferLength = (int) line.buffer.size();

        for (int k = 0; k < n; ++k)
        {
            written[k] = v[i][k] - sum[k] + 0.5f * signal[k];
            loud[k] = std::max (loud[k], std::abs (written[k]));
        }

        writeRing (line.buffer.data(), bufferLength, line.writeIndex, written, n);
        line.writeIndex = (line.writeIndex + n) % bufferLength;
    }

    int quiet = quietSamples;

    for (int k = 0; k < n; ++k)
        quiet = loud[k] < silentLevel ? std::min (quiet + 1, quietNeeded) : 0;

    quietSamples = quiet;

    for (int k = 0; k < n; ++k)
    {
        outLeft[k] = 0.6f * (v[0][k] - v[2][k] + v[4][k] - v[6][k]);
        outRight[k] = 0.6f * (v[1][k] - v[3][k] + v[5][k] - v[7][k]);
    }
}
} // namespace tvl
