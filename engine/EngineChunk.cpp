#include "Engine.h"

namespace tvl
{
void Engine::prepareLookupTables() {}

void Engine::renderChunk (float* left, float* right, int n, const PlayInfo&, double,
                          const MidiEvent*, int, int, const TrackParams* params,
                          const GlobalParams& global)
{
    chunkOutLeft = left;
    chunkOutRight = right;

    for (int i = 0; i < n; ++i)
        left[i] = right[i] = 0.0f;

    bool anySolo = false;

    for (int t = 0; t < numTracks; ++t)
        anySolo = anySolo || params[t].solo;

    for (int t = 0; t < numTracks; ++t)
        processTrackStrip (t, params[t], anySolo, n);

    processMasterBus (n, global, 0.0);
}
} // namespace tvl
