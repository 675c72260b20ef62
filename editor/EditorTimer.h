#pragma once

#include <juce_core/juce_core.h>

/** True once the millisecond counter has passed a status message's end time; an
    end time of 0 means no message. Compares the signed difference, so a message
    shown just before the counter wraps (every 49.7 days) still lasts its time.
    Pure; any thread.
*/
bool statusHasExpired (juce::uint32 now, juce::uint32 until);
