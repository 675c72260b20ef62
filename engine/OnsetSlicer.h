#pragma once

#include <complex>
#include <functional>
#include <vector>

namespace tvl
{
/** Finds the slice starts of a loop at its drum hits and note attacks.

    Returns sample positions, strictly increasing, starting with 0, at most
    maxSlices of them; every slice is at least minGapSeconds long. Inputs too
    short (under 2048 samples), silent or unusable (no left channel, a sample
    rate that is not positive and finite) give {0}. right may be null for mono.
    sensitivity runs 0..1, higher gives more slices. shouldStop, when given, is
    asked every few hundred frames of analysis; once it answers true the search
    gives up and returns {0}.

    Loader threads (never the audio thread): allocates its work arrays, a few
    floats per 256 samples.
*/
std::vector<int> detectOnsets (const float* left, const float* right, int numSamples, double sampleRate,
                               float sensitivity, double minGapSeconds, const std::function<bool()>& shouldStop = {});

/** In-place forward complex FFT, unscaled; the size must be a power of two.
    Any thread; does not allocate.
*/
void fft (std::vector<std::complex<float>>& data);
} // namespace tvl
