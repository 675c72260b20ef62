#pragma once

// Placeholder until the master bus lands.
namespace tvl
{
struct MasterBus
{
    void prepare (double) {}
};
} // namespace tvl
