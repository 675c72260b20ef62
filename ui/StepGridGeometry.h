#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the step grid puts its cells: plain values in, rectangles out, so the
// layout can be checked without a window. Sixteen cells a row, a second row for
// 32 steps, 4 px between the cells of a group of four and 7 px between groups
// (all times the scale), a 14 px strip on top for the beat numbers.

/** The cell of one step in a grid of this size holding stepCount steps (16 or
    32; more than 16 gives two rows). A grid too small for its gaps gives cells of
    negative size, which draw nothing and hold no point. Any thread. */
juce::Rectangle<float> stepCellBounds (int step, int stepCount, float width, float height, float scale);

/** The step whose cell, grown by 2 px times the scale on every side, holds the
    point (left and top edges inside, right and bottom outside), or -1. Grown
    cells of a group touch; the rest of a group gap belongs to no step. Any thread. */
int stepAtPoint (juce::Point<float> point, int stepCount, float width, float height, float scale);
