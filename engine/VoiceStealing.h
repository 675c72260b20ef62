#pragma once

#include <cstddef>

namespace tvl
{
/** The voice a new note takes from a fixed pool: the first free one, else the one
    started longest ago (the lowest serial). Audio thread; no allocation. */
template <typename Voice, size_t size>
Voice& takeVoice (Voice (&voices)[size]) noexcept
{
    for (auto& v : voices)
        if (! v.active)
            return v;

    Voice* oldest = &voices[0];

    for (auto& v : voices)
        if (v.serial < oldest->serial)
            oldest = &v;

    return *oldest;
}
} // namespace tvl
