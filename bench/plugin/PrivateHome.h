#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A fresh home folder for one benchmark run, so that no terms record or settings of the
// real user are read or touched; deleted again at the end.
struct PrivateHome
{
    explicit PrivateHome (const char* name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (juce::String (name) + "_" + juce::String (juce::Time::currentTimeMillis())))
    {
        folder.createDirectory();
#ifdef _WIN32
        _putenv_s ("USERPROFILE", folder.getFullPathName().toRawUTF8());
#else
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
#endif
    }

    ~PrivateHome()
    {
        folder.deleteRecursively();
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    juce::File folder;
};
