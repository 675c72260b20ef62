/*
 * Hands the chunk's output and send buffers to the master bus and passes the peak it reports for
 * each channel to that channel's meter.
 */
#include "engine/AtomicPeak.h"
#include "engine/Engine.h"

namespace tvl
{
void Engine::processMasterBus (int n, const GlobalParams& global, double samplesPerBeat)
{
    if (chunkOutLeft == nullptr || chunkOutRight == nullptr)
        return;

    // The send buffers exist only after prepare.
    if (n <= 0 || n > (int) reverbSendLeft.size())
        return;

    // Filled by position, so the order here must match the order of the struct's fields.
    const MasterBusBuffers io { chunkOutLeft,           chunkOutRight,        reverbSendLeft.data(),
                                reverbSendRight.data(), delaySendLeft.data(), delaySendRight.data() };

    float peakLeft = 0.0f, peakRight = 0.0f;
    master.process (io, n, global, samplesPerBeat, peakLeft, peakRight);
    raisePeak (masterPeakLeft, peakLeft);
    raisePeak (masterPeakRight, peakRight);
}
} // namespace tvl
