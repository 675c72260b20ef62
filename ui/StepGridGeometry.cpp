/*
 * Turns the grid's size and scale into one rectangle per step, and a point back into a step. The
 * hit test keeps no layout of its own: it asks stepCellBounds for the cells in turn and stops at
 * the first match. Both directions therefore agree as long as they get the same size, step count
 * and scale.
 */
#include "ui/StepGridGeometry.h"

#include <algorithm>

namespace
{
constexpr int cellsPerRow = 16;
constexpr int cellsPerGroup = 4;
constexpr float margin = 2.0f;
constexpr float cellGap = 4.0f;
constexpr float extraGroupGap = 3.0f; // a group gap is 7: the cell gap plus this
constexpr float headerHeight = 14.0f;
constexpr float rowGap = 8.0f;
constexpr float hitSlack = 2.0f;
} // namespace

juce::Rectangle<float> stepCellBounds (int step, int stepCount, float width, float height, float scale)
{
    const float s = scale;
    const float innerWidth = std::max (0.0f, width - 2.0f * margin * s);
    const float innerHeight = std::max (0.0f, height - 2.0f * margin * s);
    const float header = std::min (innerHeight, headerHeight * s);

    // Three group gaps of 7 and twelve cell gaps of 4 leave the rest to sixteen cells.
    const float gaps = (3.0f * (cellGap + extraGroupGap) + 12.0f * cellGap) * s;
    // At scale 1 and width 713, 709 lie inside the margins; less 69 of gaps, that gives cells 40
    // wide.
    const float cellWidth = (innerWidth - gaps) / (float) cellsPerRow;

    const bool twoRows = stepCount > cellsPerRow;
    const float rowHeight = (innerHeight - header - (twoRows ? rowGap * s : 0.0f)) / (twoRows ? 2.0f : 1.0f);

    const int column = step % cellsPerRow;
    const int row = step / cellsPerRow;
    // With cells 40 wide at scale 1, step 5 starts at 2 + 5 * 44 + 3 = 225, as one group boundary
    // lies to its left.
    const float x =
        margin * s + (float) column * (cellWidth + cellGap * s) + (float) (column / cellsPerGroup) * extraGroupGap * s;
    const float y = margin * s + header + (float) row * (rowHeight + rowGap * s);
    return { x, y, cellWidth, rowHeight };
}

int stepAtPoint (juce::Point<float> point, int stepCount, float width, float height, float scale)
{
    const float slack = hitSlack * scale;

    for (int i = 0; i < stepCount; ++i)
    {
        const auto cell = stepCellBounds (i, stepCount, width, height, scale);
        const float left = cell.getX() - slack;
        const float top = cell.getY() - slack;
        // Clamped to zero, the far edge meets the near one and the half-open test below can hold
        // no point.
        const float right = left + std::max (0.0f, cell.getWidth() + 2.0f * slack);
        const float bottom = top + std::max (0.0f, cell.getHeight() + 2.0f * slack);

        if (point.x >= left && point.x < right && point.y >= top && point.y < bottom)
            return i;
    }

    return -1;
}
