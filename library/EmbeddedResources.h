#pragma once

#include <juce_core/juce_core.h>

namespace tvl
{
/** The bytes of one resource compiled into the program; lives for the whole run. */
struct EmbeddedResource
{
    const char* data = nullptr;
    int size = 0;

    bool exists() const noexcept { return data != nullptr && size > 0; }
};

inline constexpr const char* libraryIndexResource = "libraryindex_json";
inline constexpr const char* noticesResource = "THIRDPARTYNOTICES_txt";

/** Looks a resource up by its generated name (the file name without its
    punctuation, such as "libraryindex_json"). A null, empty or unknown name
    gives a resource with no data and size 0. Any thread; never allocates.
*/
EmbeddedResource getEmbeddedResource (const char* name);

/** The resource name of a built-in loop's FLAC data: its id followed by "_flac". */
juce::String builtInLoopResourceName (const juce::String& loopId);

/** A text resource as UTF-8 over exactly its size, without a leading byte-order
    mark; empty when the resource is missing. Any thread; allocates.
*/
juce::String getEmbeddedText (const char* name);
} // namespace tvl
