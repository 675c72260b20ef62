#include "Engine.h"

namespace tvl
{
void Engine::processTrackStrip (int, const TrackParams&, bool, int) {}
} // namespace tvl
