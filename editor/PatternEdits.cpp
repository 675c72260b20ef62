/*
 * Edits a pattern taken by value and returns the changed copy, so the caller's own pattern stays
 * as it was.
 */
#include "editor/PatternEdits.h"

#include <cstddef>

tvl::Pattern withStepCount (tvl::Pattern pattern, bool thirtyTwo)
{
    const int target = thirtyTwo ? tvl::maxSteps : 16;

    // Choosing 32 again must not copy, or it would overwrite edits made in steps 16..31.
    if (pattern.length == target)
        return pattern;

    if (target == 32)
        for (std::size_t i = 0; i < 16; ++i)
            pattern.steps[i + 16] = pattern.steps[i];

    pattern.length = target;
    return pattern;
}

tvl::Pattern withAllStepsOff (tvl::Pattern pattern)
{
    for (auto& step : pattern.steps)
        step.on = false;

    return pattern;
}
