#pragma once

#include <juce_core/juce_core.h>

namespace tvl
{
/** One loop of the library index. */
struct LibraryEntry
{
    juce::String id;   // compared case-sensitively
    juce::String file; // relative to the library folder, forward slashes
    juce::String name;
    juce::String category;
    juce::String style;
    juce::String styleName;
    juce::String key; // empty for drums and percussion
    juce::String slicing = "grid16";
    juce::String mode = "slice";
    double bpm = 120.0;
    int bars = 2;           // 4/4 bars; the loop spans bars x 4 beats
    bool builtIn = false;   // embedded in the program
    bool available = false; // built in, or its file is in the library folder
};
} // namespace tvl
