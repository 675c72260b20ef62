#pragma once

#include <juce_core/juce_core.h>

namespace tvl
{
/** True when juce::JSON::parse can read this text without nesting arrays and
    objects more than limit deep. The text is walked without recursion, the way
    JUCE's parser walks it: strings in either quote kind with their escapes,
    numbers, and the parser stopping at its first error or at the end of the
    outermost value. Text the walk cannot follow exactly (a '-' not followed by
    a digit, which JUCE reads as a number anyway) counts as too deep, so a
    false answer never hides nesting. Any thread; does not allocate.
*/
bool jsonNestsWithin (const juce::String& text, int limit);
} // namespace tvl
