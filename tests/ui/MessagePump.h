#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// The shared code is built without modal loops, so runDispatchLoopUntil is not
// there; the tests dispatch the queue themselves (timers, async calls, clicks).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** Dispatches messages for about this long. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while ((juce::int32) (juce::Time::getMillisecondCounter() - end) < 0);
}

/** Dispatches messages until the condition holds or the time is up; says which. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMilliseconds)
            return false;

        pumpMessages (5);
    }

    return true;
}
