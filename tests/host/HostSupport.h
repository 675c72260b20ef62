#pragma once

// What the host-level tests share: a private HOME and loading the built bundle.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace hostsupport
{
// Points HOME at a fresh folder, optionally holding the terms acceptance record.
struct TempHome
{
    explicit TempHome (bool accepted)
    {
        previous = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        folder = juce::File::createTempFile ("host-home");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

        if (accepted)
        {
            auto file = folder.getChildFile ("Tarvonix/Tarvonix Zovad.settings");
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                  "  <VALUE name=\"termsVersion\" val=\"1.0\"/>\n</PROPERTIES>\n");
        }
    }

    ~TempHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::String previous;
};

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TVL_VST3_PATH);

    if (found.isEmpty())
        return {};

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}
} // namespace hostsupport
