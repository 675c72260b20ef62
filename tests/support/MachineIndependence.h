#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testsupport
{
// Tests never touch the real user's settings, presets or exports, nor see the
// loop library installed on the machine: a library test makes its own folder.
inline void keepTestsOffTheMachine()
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    if (std::getenv ("HOME") == nullptr)
        setenv ("HOME", temp.getFullPathName().toRawUTF8(), 1);

    if (std::getenv ("TARVONIX_LOOPS_LIBRARY") == nullptr)
    {
        const auto none = temp.getChildFile ("tarvonix-no-library");
        none.createDirectory();
        setenv ("TARVONIX_LOOPS_LIBRARY", none.getFullPathName().toRawUTF8(), 1);
    }
}
} // namespace testsupport
