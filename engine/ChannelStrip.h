#pragma once

// Placeholder until the channel strip lands.
namespace tvl
{
struct StripState
{
    void reset() {}
};
} // namespace tvl
