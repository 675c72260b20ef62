/*
 * Calls keepTestsOffTheMachine before JUCE starts, then keeps JUCE initialised until the last test
 * has finished.
 */
#include <juce_events/juce_events.h>

#include "../support/MachineIndependence.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testsupport::keepTestsOffTheMachine();

    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
