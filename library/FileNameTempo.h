#pragma once

#include <juce_core/juce_core.h>

namespace tvl
{
/** The tempo a file name states: a whole number from 50 to 250 next to the
    word "bpm" in any case, on either side, with blanks, underscores or hyphens
    allowed between them ("House_124BPM_Am" gives 124). 0 when none. Pass the
    file name without folder or extension. Any thread.
*/
double bpmFromFileName (const juce::String& name);
} // namespace tvl
