#include "Engine.h"

namespace tvl
{
void Engine::processMasterBus (int, const GlobalParams&, double) {}
} // namespace tvl
