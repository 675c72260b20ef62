#pragma once

#include <juce_core/juce_core.h>

namespace tvl
{
/** A literal written in UTF-8 as a string; a plain char pointer would be read as
    ASCII. Any thread.
*/
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace tvl
