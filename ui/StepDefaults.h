#pragma once

#include "engine/LoopData.h"
#include "engine/Step.h"

// What a step switched on by hand holds.

/** The slice that begins at or before the middle of the step's sixteenth of the
    loop (wrapping round a loop shorter than the pattern). 0 without a loop, for
    a MIDI clip, a loop with no audio, no slices or no length, and for a step
    that lies before the first slice start. Any thread. */
int defaultSliceForStep (const tvl::LoopData* loop, int step);

/** A step switched on with this slice and every other field at its default. Any thread. */
tvl::Step newStepWithSlice (int slice);

/** How many slices of the loop a step can name (the engine plays no more). Any thread. */
int playableSliceCount (const tvl::LoopData* loop);
