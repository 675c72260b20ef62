#include "library/PcmDataStart.h"

#include <cstring>

namespace tvl
{
namespace
{
// A tag claiming more than this lies; the walk stops rather than seek through it.
constexpr int maxChunksWalked = 4096;

bool isId (const char* id, const char* expected) noexcept
{
    return std::memcmp (id, expected, 4) == 0;
}

uint32_t sizeField (const unsigned char* p, bool bigEndian) noexcept
{
    return bigEndian ? ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3]
                     : ((uint32_t) p[3] << 24) | ((uint32_t) p[2] << 16) | ((uint32_t) p[1] << 8) | (uint32_t) p[0];
}
} // namespace

int64_t pcmDataStart (juce::InputStream& stream)
{
    char form[12];

    if (! stream.setPosition (0) || stream.read (form, 12) != 12)
        return -1;

    const bool riff = (isId (form, "RIFF") || isId (form, "RF64")) && isId (form + 8, "WAVE");
    const bool aiff = isId (form, "FORM") && (isId (form + 8, "AIFF") || isId (form + 8, "AIFC"));

    if (! riff && ! aiff)
        return -1;

    int64_t pos = 12;

    for (int i = 0; i < maxChunksWalked; ++i)
    {
        unsigned char header[8];

        if (! stream.setPosition (pos) || stream.read (header, 8) != 8)
            return -1;

        const auto* id = reinterpret_cast<const char*> (header);
        const int64_t size = sizeField (header + 4, aiff);

        // The size of a streamed data chunk is a placeholder: the samples start here whatever it says.
        if (riff && isId (id, "data"))
            return pos + 8;

        if (aiff && isId (id, "SSND"))
        {
            unsigned char offset[4];

            if (stream.read (offset, 4) != 4)
                return -1;

            return pos + 16 + sizeField (offset, true); // the offset and block size fields come first
        }

        pos += 8 + size + (size & 1);
    }

    return -1;
}
} // namespace tvl
