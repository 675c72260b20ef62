#include "ui/widgets/TriggerFlash.h"

namespace
{
constexpr float flashFloor = 0.01f;
}

FlashStep stepFlash (int triggerCount, int& lastTrigger, float& flash, float decay)
{
    if (triggerCount != lastTrigger)
    {
        lastTrigger = triggerCount;
        flash = 1.0f;
        return FlashStep::triggered;
    }

    if (flash > flashFloor)
    {
        flash *= decay;
        return FlashStep::decayed;
    }

    return FlashStep::unchanged;
}
