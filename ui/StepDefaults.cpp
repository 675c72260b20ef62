/*
 * Works out which slice a newly lit step should play, from where that step falls in the loop's
 * audio, and builds the step that carries it. Loops that cannot be sliced give slice 0.
 */
#include "ui/StepDefaults.h"

#include "engine/Sizes.h"

#include <algorithm>
#include <cmath>

int playableSliceCount (const tvl::LoopData* loop)
{
    if (loop == nullptr || loop->isMidi)
        return 0;

    return std::min ((int) loop->sliceStarts.size(), tvl::maxSlices);
}

int defaultSliceForStep (const tvl::LoopData* loop, int step)
{
    const int slices = playableSliceCount (loop);

    if (slices == 0 || loop->original == nullptr)
        return 0;

    const double total = (double) loop->original->numSamples;
    const double beats = loop->lengthBeats;

    // Without a length there is no sixteenth to measure.
    if (! (total > 0.0) || ! std::isfinite (beats) || ! (beats > 0.0))
        return 0;

    const double sixteenth = total / (beats * 4.0);
    // With 96000 samples over 4 beats a sixteenth is 6000 samples, so step 17 wraps from 102000 to
    // 6000 and its middle is 9000.
    const double middle = std::fmod ((double) step * sixteenth, total) + sixteenth * 0.5;

    int result = 0;

    // Keeps the last slice whose start passes the test, so with ascending starts it is the nearest
    // one before the middle.
    for (int k = 0; k < slices; ++k)
        if ((double) loop->sliceStarts[(size_t) k] <= middle)
            result = k;

    return result;
}

tvl::Step newStepWithSlice (int slice)
{
    tvl::Step step;
    step.on = true;
    step.slice = slice;
    step.velocity = 100;
    step.reverse = false;
    step.ratchet = 1;
    step.probability = 100;
    step.nudge = 0;
    return step;
}
