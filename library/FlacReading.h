#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tvl
{
/** A reader of a FLAC stream that decodes its frames in order and stops where
    they really end. Its length starts as the stream header claims (or as long as
    the caller reads, when the header does not say) and is lowered to what was
    decoded once the frames run out; to 0 when not one frame decoded intact, as
    with noise behind a valid header. Null when the stream has no FLAC header.
    Takes the stream. Any thread but the audio thread.
*/
std::unique_ptr<juce::AudioFormatReader> createFlacReader (std::unique_ptr<juce::InputStream> stream);
} // namespace tvl
