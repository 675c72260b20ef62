/*
 * Checks that a file counts as audio or MIDI by its last extension, in upper or lower case, and
 * that the import filter lists the accepted extensions.
 */
#include "library/ImportFilters.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

TEST (ImportFilters, AudioAndMidiExtensionsInAnyCase)
{
    // Only paths are built and no file is written, so the name has to be enough.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // "wav" has no dot and so no extension; "a.flac.mid" counts as MIDI.
    const std::tuple<const char*, bool, bool> cases[] = {
        { "a.wav", true, false },      { "a.WAV", true, false },  { "a.wave", true, false },
        { "a.aif", true, false },      { "a.aiff", true, false }, { "a.flac", true, false },
        { "a.mp3", true, false },      { "a.Ogg", true, false },  { "a.mid", false, true },
        { "a.MIDI", false, true },     { "a.txt", false, false }, { "wav", false, false },
        { "a.wav.txt", false, false }, { "a.m4a", false, false }, { "a.flac.mid", false, true },
    };

    for (const auto& [name, audio, midi] : cases)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_EQ (tvl::isAudioFile (file), audio) << name;
        EXPECT_EQ (tvl::isMidiFile (file), midi) << name;
    }

    EXPECT_EQ (tvl::importFileFilter(), "*.wav;*.wave;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.mid;*.midi");
}
