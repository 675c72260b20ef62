#pragma once

#include <atomic>

namespace tvl
{
/** Raises a meter atomic to value unless it already holds more. A compare-exchange
    rather than load/store, so a reset to 0 by the user interface is never overwritten
    with an older, larger value. Audio thread; lock-free. */
inline void raisePeak (std::atomic<float>& meter, float value)
{
    float current = meter.load();

    while (value > current && ! meter.compare_exchange_weak (current, value))
    {
    }
}

/** The peak held since the last call, leaving 0 behind for the audio thread to
    raise again. User interface; lock-free. */
inline float takePeak (std::atomic<float>& meter)
{
    return meter.exchange (0.0f);
}
} // namespace tvl
