#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME at a fresh folder for one test, so the terms record, presets and
// exports of the test are its own.
struct TestHome
{
    explicit TestHome (bool acceptTerms = false)
    {
        const char* old = std::getenv ("HOME");
        previous = old != nullptr ? old : "";
        folder = juce::File::createTempFile ("home");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

        if (acceptTerms)
            writeTermsVersion ("1.0");
    }

    ~TestHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File settingsFile() const { return folder.getChildFile ("Tarvonix/Tarvonix Zovad.settings"); }

    void writeTermsVersion (const juce::String& version) const
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                        "  <VALUE name=\"termsVersion\" val=\""
                                        + version + "\"/>\n</PROPERTIES>\n");
    }

    juce::File folder;
    juce::String previous;
};
