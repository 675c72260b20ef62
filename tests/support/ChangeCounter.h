#pragma once

#include <juce_events/juce_events.h>

#include <utility>

namespace testsupport
{
/** Counts the change messages of a broadcaster. They arrive asynchronously and are
    coalesced, so a count read after dispatching says "at least one was sent". */
struct ChangeCounter final : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : source (b) { source.addChangeListener (this); }
    ~ChangeCounter() override { source.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    /** Dispatches what is pending, then returns the count since the last take. */
    int take()
    {
        source.dispatchPendingMessages();
        return std::exchange (count, 0);
    }

    juce::ChangeBroadcaster& source;
    int count = 0;
};
} // namespace testsupport
