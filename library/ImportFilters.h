#pragma once

#include <juce_core/juce_core.h>

namespace tvl
{
/** True for the audio extensions the system imports (wav, wave, aif, aiff,
    flac, mp3, ogg), in any case. Any thread.
*/
bool isAudioFile (const juce::File& file);

/** True for the MIDI extensions mid and midi, in any case. Any thread. */
bool isMidiFile (const juce::File& file);

/** The file-chooser pattern of the import dialog: every audio and MIDI extension. */
juce::String importFileFilter();
} // namespace tvl
