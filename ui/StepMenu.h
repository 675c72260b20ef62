#pragma once

#include "engine/Pattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The step grid's right-button menu, built as data so that it can be read
// without showing it, and the edit each of its ids makes.
namespace StepMenuId
{
constexpr int reverse = 1;
constexpr int toggle = 2;
constexpr int ratchetBase = 100;     // + 1..4
constexpr int probabilityBase = 200; // + 100, 75, 50, 25
constexpr int velocityBase = 400;    // + 127, 100, 70, 40
constexpr int sliceBase = 1000;      // + slice index
} // namespace StepMenuId

/** The menu for one step of this pattern, offering sliceCount slices. Its
    settings are enabled only for a step that is on. Message thread. */
juce::PopupMenu buildStepMenu (const tvl::Pattern& pattern, int step, int sliceCount);

/** Applies a chosen id to the step; a step switched on from off takes
    defaultSlice. False for 0, an unknown id or a step outside the pattern,
    with the pattern untouched. Any thread. */
bool applyStepMenuResult (tvl::Pattern& pattern, int step, int result, int defaultSlice);
