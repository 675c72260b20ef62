#pragma once

#include <juce_core/juce_core.h>

// How the parameters show their values to the host and the controls.
juce::String decibelText (float value, int maximumLength);
juce::String panText (float value, int maximumLength);
juce::String semitoneText (float value, int maximumLength);
juce::String filterText (float value, int maximumLength);
juce::String percentText (float value, int maximumLength);
juce::String bpmText (float value, int maximumLength);
