#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tvl
{
/** The colour of a category id; any id not in the table gets the fallback
    colour. Exact, case-sensitive. Any thread.
*/
juce::Colour categoryColour (const juce::String& categoryId);

/** The display name of a category id; any id not in the table reads "Todos".
    Exact, case-sensitive. Any thread.
*/
juce::String categoryDisplayName (const juce::String& categoryId);

/** The browser's category ids in filter order: the seven library categories and "user". */
juce::StringArray libraryCategories();
} // namespace tvl
