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

/** Reads the gapless information from the first frame of a stream, behind any
    ID3v2 tags however large; found stays false when the stream has none (or is
    not an MP3 file). */
Mp3Gapless readMp3Gapless (juce::InputStream& stream);

/** A reader of an MP3 file that starts after its tags and is exactly as long as the
    frames in the file decode to, whatever its header claims; with gapless
    information, of exactly the encoded audio (the encoder's delay, the decoder's
    own delay and the padding cut off). Null when the file holds no MP3 stream.
    Counts frames no further than maxSeconds. Any thread; reads the file.
*/
std::unique_ptr<juce::AudioFormatReader> createMp3Reader (const juce::File& file, double maxSeconds);
} // namespace tvl
