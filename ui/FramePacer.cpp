#include "ui/FramePacer.h"

bool FramePacer::isDue (double nowMs)
{
    constexpr double earlyMs = periodMs / 4.0;
    const double early = nextMs - nowMs;

    // Further ahead than a frame can be, the clock went back: start again from now.
    if (started && early > earlyMs && early <= periodMs)
        return false;

    // On schedule, the next frame is due a period after this one was, so callbacks at
    // uneven intervals still average 60 a second; a period or more behind (a hidden
    // window), the schedule starts again from now.
    const bool onSchedule = started && early <= earlyMs && -early < periodMs;
    nextMs = (onSchedule ? nextMs : nowMs) + periodMs;
    started = true;
    return true;
}
