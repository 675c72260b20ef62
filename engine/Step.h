/*
 * Holds one sequencer step's settings as plain fields and declares their conversion to a single
 * packed word.
 */
#pragma once

#include <cstdint>

namespace tvl
{
using StepWord = uint32_t;

struct Step
{
    bool on = false;
    int32_t slice = 0;
    int32_t velocity = 100;
    bool reverse = false;
    int32_t ratchet = 1;
    int32_t probability = 100;
    int32_t nudge = 0;

    StepWord pack() const;
    static Step unpack (StepWord word);
};
} // namespace tvl
