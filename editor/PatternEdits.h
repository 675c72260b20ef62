#pragma once

#include "engine/Pattern.h"

/** The pattern at 32 steps (thirtyTwo) or 16. Lengthening a 16-step pattern
    copies steps 0..15 into 16..31, so the bar plays twice; shortening keeps the
    later steps stored. Any thread; pure.
*/
tvl::Pattern withStepCount (tvl::Pattern pattern, bool thirtyTwo);

/** The pattern with every step off; everything else of each step is kept.
    Any thread; pure.
*/
tvl::Pattern withAllStepsOff (tvl::Pattern pattern);
