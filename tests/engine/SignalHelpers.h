#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Test signals and measurements shared by the DSP tests.
namespace testsignals
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double amplitude, double sampleRate, size_t count)
{
    std::vector<float> out (count);

    for (size_t i = 0; i < count; ++i)
        out[i] = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) i / sampleRate));

    return out;
}

// Uniform noise from a fixed seed, the same on every platform.
inline std::vector<float> noise (size_t count, float amplitude, uint32_t seed)
{
    std::vector<float> out (count);

    for (auto& s : out)
    {
        seed = seed * 1664525u + 1013904223u;
        s = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }

    return out;
}

inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;

    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (to - from));
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// Magnitude of one frequency in a Hann-windowed stretch of x (Goertzel).
inline double magnitudeAt (const std::vector<float>& x, size_t from, size_t to, double frequency, double sampleRate)
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos (w);
    const double length = (double) (to - from);
    double s1 = 0.0, s2 = 0.0;

    for (size_t i = from; i < to; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * pi * (double) (i - from) / length);
        const double s0 = x[i] * window + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    return std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2);
}

// The frequency with the largest magnitude between lo and hi, in steps of step Hz.
inline double strongestFrequency (const std::vector<float>& x, size_t from, size_t to, double lo, double hi,
                                  double step, double sampleRate)
{
    double best = lo, bestMagnitude = -1.0;

    for (double f = lo; f <= hi; f += step)
    {
        const double m = magnitudeAt (x, from, to, f, sampleRate);

        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }

    return best;
}
} // namespace testsignals
