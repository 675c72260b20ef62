#pragma once

#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/ProcessorTestAccess.h"

/** Runs the processor's timer until no track is loading and no job is left, then
    once more to apply the last results. */
inline void waitForLoads (TarvonixLoopsProcessor& processor)
{
    while (processor.isAnyTrackLoading() || ProcessorTestAccess::loadJobs (processor) > 0)
    {
        processor.timerCallback();
        juce::Thread::sleep (1);
    }

    processor.timerCallback();
}
