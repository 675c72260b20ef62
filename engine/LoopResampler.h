#pragma once

#include <functional>

namespace tvl
{
/** Brings one cycle of n stereo samples to outCount samples (a change of sample rate
    alone, no stretch or transposition) so that the result loops without a click: each
    output sample is the windowed-sinc read the voices use, at its place in the cycle
    (the cycle wraps), with the cutoff a voice reading the cycle at that rate would use.
    A voice then plays the copy at rate 1, a copy with gain.

    Returns false when n or outCount is not positive (the outputs untouched) or when
    shouldStop answered true (it is asked every few thousand samples; the outputs then
    hold part of the result); otherwise writes exactly outCount samples into each
    output and returns true.

    Loader threads (never the audio thread); allocates nothing. Builds the sinc table
    when no engine has yet.
*/
bool resampleLoop (const float* inL, const float* inR, int n, float* outL, float* outR, int outCount,
                   const std::function<bool()>& shouldStop = {});
} // namespace tvl
