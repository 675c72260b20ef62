#pragma once

/** What one frame did to a trigger flash. */
enum class FlashStep
{
    unchanged,
    decayed,
    triggered
};

/** One frame of a trigger flash: a trigger count other than lastTrigger lights
    the flash at 1 and is remembered; otherwise the flash decays by the factor
    until it is below 0.01, where it stays (the paint ignores it there).
    Message thread; pure arithmetic.
*/
FlashStep stepFlash (int triggerCount, int& lastTrigger, float& flash, float decay);
