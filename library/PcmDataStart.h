#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tvl
{
/** Where the first sample of a WAV (RIFF or RF64) or AIFF file lies, found by
    walking its chunks as they really are; -1 when the stream is neither or holds
    no sample data. Other tools write headers longer than the canonical 44 or 54
    bytes (tags, placeholder sizes from a pipe). Any thread; reads the stream.
*/
int64_t pcmDataStart (juce::InputStream& stream);
} // namespace tvl
