/*
 * Sorts files by extension alone; the chooser pattern repeats both lists, so a new extension must
 * go in both places.
 */
#include "library/ImportFilters.h"

namespace tvl
{
bool isAudioFile (const juce::File& file)
{
    return file.hasFileExtension ("wav;wave;aif;aiff;flac;mp3;ogg");
}

bool isMidiFile (const juce::File& file)
{
    return file.hasFileExtension ("mid;midi");
}

juce::String importFileFilter()
{
    return "*.wav;*.wave;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.mid;*.midi";
}
} // namespace tvl
