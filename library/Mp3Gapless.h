#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace tvl
{
/** What an encoder wrote about its own delay and padding into the first frame
    of an MP3 file (the Xing or Info frame with a LAME extension). */
struct Mp3Gapless
{
    bool found = false;
    int64_t frames = 0; // audio frames after the information frame
    int samplesPerFrame = 1152;
    int encoderDelay = 0; // samples the encoder put before the audio
    int padding = 0;      // samples it appended after it

    /** The length of the audio that was encoded, or 0 when unknown. */
    int64_t encodedLength() const noexcept;
};

/** Reads the gapless information from the start of a stream; found stays false
    when the stream has none (or is not an MP3 file). Reads at most 64 KB. */
Mp3Gapless readMp3Gapless (juce::InputStream& stream);

/** For an MP3 file with gapless information, a reader of exactly the encoded
    audio (the encoder's delay, the decoder's own delay and the padding cut off);
    otherwise the reader as it came. Takes ownership of the reader. */
std::unique_ptr<juce::AudioFormatReader> withoutMp3Padding (const juce::File& file,
                                                            std::unique_ptr<juce::AudioFormatReader> reader);
} // namespace tvl
