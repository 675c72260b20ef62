#include "library/Mp3Gapless.h"

#include "library/Mp3Frames.h"

#include <algorithm>

namespace tvl
{
namespace
{
// The decoder's own latency of a Layer III decoder, which the gapless figures leave out.
constexpr int decoderDelay = 529;
constexpr int firstFrameBytes = 4096; // the largest Layer III frame is 2881 bytes

uint32_t bigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}
} // namespace

int64_t Mp3Gapless::encodedLength() const noexcept
{
    // For 100 frames of 1152 samples, a delay of 576 and a padding of 1000 this gives 113624.
    const int64_t total = frames * samplesPerFrame - encoderDelay - padding;
    return found && total > 0 ? total : 0;
}

Mp3Gapless readMp3Gapless (juce::InputStream& stream)
{
    Mp3Gapless info;
    uint8_t data[firstFrameBytes] = {};
    const int64_t start = mp3AudioStart (stream);
    const int size = stream.setPosition (start) ? stream.read (data, firstFrameBytes) : 0;
    Mp3FrameHeader frame;

    if (size < 4 || ! frame.parse (data) || frame.layer != 3)
        return info;

    const int tag = frame.sideInfoEnd();

    if (tag + 8 > size)
        return info;

    const juce::String name (reinterpret_cast<const char*> (data + tag), 4);

    if (name != "Xing" && name != "Info")
        return info;

    const uint32_t flags = bigEndian32 (data + tag + 4);
    int at = tag + 8;

    if ((flags & 1) != 0)
    {
        if (at + 4 > size)
            return info;
        info.frames = bigEndian32 (data + at);
        at += 4;
    }

    at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);

    // The extension that LAME (and ffmpeg after it) writes: delay and padding,
    // twelve bits each, 21 bytes into it.
    if (at + 24 > size || info.frames <= 0)
        return info;

    const juce::String encoder (reinterpret_cast<const char*> (data + at), 4);

    if (encoder != "LAME" && encoder != "Lavc" && encoder != "Lavf")
        return info;

    const uint8_t* gap = data + at + 21;
    info.encoderDelay = (gap[0] << 4) | (gap[1] >> 4);
    info.padding = ((gap[1] & 0x0f) << 8) | gap[2];
    info.samplesPerFrame = frame.samples;
    info.found = true;
    return info;
}

std::unique_ptr<juce::AudioFormatReader> createMp3Reader (const juce::File& file, double maxSeconds)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    // The framework's reader skips one tag, without its footer, and then looks for a
    // frame only so far: it is handed the stream from where the audio starts.
    const int64_t start = mp3AudioStart (*stream);
    auto info = readMp3Gapless (*stream);
    const int64_t length = countMp3Samples (*stream, start, maxSeconds);

    // The frames there are, not the count the information frame claims: a cut or
    // lying file still loses only its padding.
    info.frames = length / info.samplesPerFrame;

    juce::MP3AudioFormat mp3;
    std::unique_ptr<juce::AudioFormatReader> reader (
        mp3.createReaderFor (new juce::SubregionStream (stream.release(), start, -1, true), true));

    if (reader == nullptr)
        return {};

    // Beyond its frames the decoder plays silence for as long as a header claims.
    reader->lengthInSamples = length;

    const int64_t trimStart = (int64_t) info.encoderDelay + decoderDelay;
    const int64_t trimmed = std::min<int64_t> (info.encodedLength(), length - trimStart);

    if (trimmed <= 0)
        return reader;

    return std::make_unique<juce::AudioSubsectionReader> (reader.release(), trimStart, trimmed, true);
}
} // namespace tvl
