#pragma once

#include <cstdint>

namespace tvl
{
/** SplitMix64 random source.

    Seeds are spread by the golden-ratio increment, so seed s + 1 gives the
    sequence of seed s without its first value. The engine's per-step
    probability test is the first next() of an Rng seeded with the step's hash,
    so the constants here are part of how saved songs sound: never change them.

    Any thread; no allocation, no locks.
*/
class Rng final
{
public:
    static constexpr uint64_t increment = 0x9E3779B97F4A7C15ull;
    static constexpr uint64_t seedOffset = 0x632BE59BD9B4E019ull;

    explicit constexpr Rng (uint64_t seed) noexcept : state (seed * increment + seedOffset) {}

    /** The next 64-bit output. */
    constexpr uint64_t next() noexcept
    {
        state += increment;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /** A double in [0, 1) from the top 53 bits of one output. */
    constexpr double uniform() noexcept
    {
        return (double) (next() >> 11) * (1.0 / 9007199254740992.0); // 2^-53
    }

    /** 0..n-1 as next() modulo n. For n of 1 or less returns 0 and draws
        nothing, so a one-slice loop does not shift the sequence.
    */
    constexpr int below (int n) noexcept
    {
        if (n <= 1)
            return 0;

        return (int) (next() % (uint64_t) n);
    }

private:
    uint64_t state;
};
} // namespace tvl
