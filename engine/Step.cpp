/*
 * Converts a step to one 32-bit word and back; packing clamps each number so that none spills into
 * its neighbour's bits.
 */
#include "Step.h"

#include <algorithm>

namespace tvl
{
StepWord Step::pack() const
{
    const auto s = (uint32_t) std::clamp (slice, 0, 63);
    const auto v = (uint32_t) std::clamp (velocity, 1, 127);
    const auto r = (uint32_t) (std::clamp (ratchet, 1, 8) - 1);
    const auto p = (uint32_t) std::clamp (probability, 0, 100);
    // Offset by 64 so that negative nudges fit seven unsigned bits: -63 becomes 1 and 63 becomes
    // 127. A packed word is therefore never 0, which unpack takes as never written.
    const auto n = (uint32_t) (std::clamp (nudge, -63, 63) + 64);

    return (on ? 1u : 0u) | (s << 1) | (v << 7) | ((reverse ? 1u : 0u) << 14) | (r << 15) | (p << 18) | (n << 25);
}

Step Step::unpack (StepWord word)
{
    Step step;

    if (word == 0)
        return step; // never-written slot: the default off step

    step.on = (word & 1u) != 0;
    step.slice = (int32_t) ((word >> 1) & 0x3fu);
    step.velocity = (int32_t) ((word >> 7) & 0x7fu);
    step.reverse = ((word >> 14) & 1u) != 0;
    step.ratchet = (int32_t) ((word >> 15) & 0x7u) + 1;
    step.probability = (int32_t) ((word >> 18) & 0x7fu);
    step.nudge = (int32_t) ((word >> 25) & 0x7fu) - 64;
    return step;
}
} // namespace tvl
