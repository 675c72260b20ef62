/*
 * Finds data compiled into the program by name and returns it as a pointer and size without
 * copying, or as decoded text, with an empty result when nothing is found.
 */
#include "library/EmbeddedResources.h"

#include <BinaryData.h>

namespace tvl
{
EmbeddedResource getEmbeddedResource (const char* name)
{
    if (name == nullptr || *name == 0)
        return {};

    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);

    if (data == nullptr || size <= 0)
        return {};

    return { data, size };
}

juce::String builtInLoopResourceName (const juce::String& loopId)
{
    return loopId + "_flac";
}

juce::String getEmbeddedText (const char* name)
{
    const auto resource = getEmbeddedResource (name);

    if (! resource.exists())
        return {};

    // String::fromUTF8 keeps a byte-order mark, and JSON::parse then rejects the text.
    auto* bytes = reinterpret_cast<const unsigned char*> (resource.data);
    // The size is tested first, so a resource shorter than three bytes is not read past its end.
    const bool hasBom = resource.size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
    const int skip = hasBom ? 3 : 0;

    return juce::String::fromUTF8 (resource.data + skip, resource.size - skip);
}
} // namespace tvl
