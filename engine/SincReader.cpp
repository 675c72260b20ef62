/*
 * Fills three Kaiser-windowed sinc tables once and reads a stereo sample between stored samples by
 * weighting its neighbours from them. buildSincTable() has to run before a fractional or
 * low-cutoff read, since the tables start as zeros and would give silence. A read splits the
 * position, returns the stored sample if no filtering is needed, and otherwise sums taps around
 * it, wrapping at the buffer ends.
 */
#include "engine/SincReader.h"

#include "engine/DspMath.h"

#include <algorithm>

namespace tvl
{
namespace
{
constexpr double kaiserBeta = 9.0;
// The Bessel series at kaiserBeta, which makes the window exactly 1 at the centre; change both
// together.
constexpr double besselI0OfBeta = 1093.5883545113745;

// One table per kernel length; shorter kernels use the start of their arrays.
constexpr int tableLengths[] = { sincZeroCrossings, 6, 4 };
float tables[3][sincTableSize] {};
float tablesSteps[3][sincTableSize] {};

int tableIndex (int zeroCrossings) noexcept
{
    return zeroCrossings == 6 ? 1 : (zeroCrossings == 4 ? 2 : 0);
}

double besselI0 (double y)
{
    double sum = 1.0;
    double term = 1.0;

    for (int m = 1; m <= 39; ++m)
    {
        term *= (y * 0.5) / (double) m;
        sum += term * term;
    }

    return sum;
}

void fillTable (int zeroCrossings, float* table, float* steps)
{
    const int size = zeroCrossings * sincResolution + 2;

    for (int j = 0; j < size; ++j)
    {
        const double x = (double) j / (double) sincResolution;
        const double sinc = x < 1e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double r = x / (double) zeroCrossings;
        // The guard entry has r just above 1, where the square root would be NaN.
        const double window = r >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0OfBeta;
        table[j] = (float) (sinc * window);
    }

    for (int j = 0; j + 1 < size; ++j)
        steps[j] = table[j + 1] - table[j];
}

bool fillTables()
{
    for (int i = 0; i < 3; ++i)
        fillTable (tableLengths[i], tables[i], tablesSteps[i]);

    // The result exists only to initialise the static in buildSincTable().
    return true;
}
} // namespace

void buildSincTable()
{
    // The guard is only ever taken here, on the constructing thread; readers
    // use the plain array and never touch it.
    static const bool built = fillTables();
    (void) built;
}

const float* sincTable (int zeroCrossings) noexcept
{
    return tables[tableIndex (zeroCrossings)];
}

const float* sincTableSteps (int zeroCrossings) noexcept
{
    return tablesSteps[tableIndex (zeroCrossings)];
}

void readSincInterpolated (const float* left, const float* right, int numSamples, double position, float cutoff,
                           float& outLeft, float& outRight, int zeroCrossings)
{
    outLeft = 0.0f;
    outRight = 0.0f;

    int64_t ip = 0;
    double frac = 0.0;

    if (! sincdetail::splitPosition (numSamples, position, ip, frac))
        return;

    const int64_t n = numSamples;

    if (frac == 0.0 && cutoff >= 1.0f)
    {
        const int64_t index = sincdetail::wrapIndex (ip, n);
        outLeft = left[index];
        outRight = right[index];
        return;
    }

    const float* table = sincTable (zeroCrossings);
    // Taken from the table chosen, not the argument: a count of 5 selects table 0, so its length
    // must be 8.
    const int crossings = tableLengths[tableIndex (zeroCrossings)];
    const float c = std::fmin (std::fmax (cutoff, minSincCutoff), 1.0f);
    // A lower cutoff widens the kernel: 6 crossings at cutoff 0.5 give k = 12, so 24 taps, each
    // scaled by 0.5 to hold the level.
    const int k = (int) std::ceil ((float) crossings / c);
    const float f = (float) frac;
    float sumLeft[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    float sumRight[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    for (int i = 1 - k; i <= k; ++i)
    {
        const float weight = sincdetail::tapWeight (table, std::abs (((float) i - f) * c), c, crossings);
        const int64_t index = sincdetail::wrapIndex (ip + i, n);
        // Counts from the first tap, so it is never negative; float sums depend on grouping, and
        // SincReader must match bit for bit.
        const int lane = (i - (1 - k)) & 3;
        sumLeft[lane] += left[index] * weight;
        sumRight[lane] += right[index] * weight;
    }

    outLeft = (sumLeft[0] + sumLeft[1]) + (sumLeft[2] + sumLeft[3]);
    outRight = (sumRight[0] + sumRight[1]) + (sumRight[2] + sumRight[3]);
}
} // namespace tvl
