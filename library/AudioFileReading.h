#pragma once

#include "engine/Audio.h"
#include "library/FileNameTempo.h" // loads of user audio take their tempo from the name
#include "library/LibraryEntry.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace tvl
{
/** Decodes at most maxSeconds from the start of a reader into two equally
    long channels (a mono source fills both, further channels are ignored,
    NaN and infinity become 0). Deletes the reader in every case. On failure
    returns null and sets the error; on success leaves the error untouched.
    shouldStop, when given, is asked between blocks; once it answers true the
    decode gives up and returns null with the error untouched.
    Any thread but the audio thread; allocates and reads.
*/
std::shared_ptr<Audio> readAudio (std::unique_ptr<juce::AudioFormatReader> reader, juce::String& error,
                                  double maxSeconds, const std::function<bool()>& shouldStop = {});

/** Decodes a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file as readAudio does. Only a
    regular file is opened; a WAV or AIFF file is read no further than its size
    on disk can hold, whatever its header claims.
*/
std::shared_ptr<Audio> readAudioFile (const juce::File& file, juce::String& error, double maxSeconds,
                                      const std::function<bool()>& shouldStop = {});

/** Decodes a library loop, at most 120 s: its file in the library folder, else
    for a built-in loop the copy embedded in the program, decoded in place.
    The entry's available flag is not consulted.
*/
std::shared_ptr<Audio> readLibraryLoop (const LibraryEntry& entry, juce::String& error,
                                        const std::function<bool()>& shouldStop = {});
} // namespace tvl
