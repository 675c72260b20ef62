/*
 * Runs one track's chunk through its own strip, which also receives the output and send buffers,
 * and passes the returned peak to that track's meter.
 */
#include "engine/AtomicPeak.h"
#include "engine/Engine.h"

namespace tvl
{
void Engine::processTrackStrip (int track, const TrackParams& p, bool anySolo, int n)
{
    // The track index is tested first because the next check already indexes trackLeft with it.
    if (track < 0 || track >= numTracks || chunkOutLeft == nullptr || chunkOutRight == nullptr)
        return;

    // The work buffers exist only after prepare.
    if (n <= 0 || n > (int) trackLeft[track].size() || n > (int) reverbSendLeft.size())
        return;

    const StripOutputs out { chunkOutLeft,           chunkOutRight,        reverbSendLeft.data(),
                             reverbSendRight.data(), delaySendLeft.data(), delaySendRight.data() };

    const float peak =
        strips[track].process (trackLeft[track].data(), trackRight[track].data(), n, p, anySolo, sampleRate, out);
    raisePeak (trackPeak[track], peak);
}
} // namespace tvl
