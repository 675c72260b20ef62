/*
 * Trims an MP3 reader to the samples that were encoded, using figures the encoder left in the
 * first frame. withoutMp3Padding opens the file separately for this, and readMp3Gapless goes from
 * an optional ID3v2 tag to the frame header, the Xing or Info tag and the encoder's extension,
 * each offset depending on the one before. A step that fails leaves found false, which makes
 * encodedLength 0 and returns the reader unchanged.
 */
#include "library/Mp3Gapless.h"

#include <algorithm>

namespace tvl
{
namespace
{
// The decoder's own latency of a Layer III decoder, which the gapless figures leave out.
constexpr int decoderDelay = 529;
// An ID3v2 tag larger than this pushes the first frame out of the buffer, and the file then counts
// as having no gapless information.
constexpr int scanBytes = 65536;

uint32_t bigEndian32 (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

// Refuses reserved field values besides checking the eleven sync bits. The bytes ff fb 90 pass
// with version 3, layer 1, bitrate 9 and rate 0.
bool isLayer3Header (const uint8_t* p) noexcept
{
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrate = p[2] >> 4;
    const int rate = (p[2] >> 2) & 3;
    return p[0] == 0xff && (p[1] & 0xe0) == 0xe0 && version != 1 && layer == 1 && bitrate != 0 && bitrate != 15
        && rate != 3;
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
    juce::HeapBlock<uint8_t> data (scanBytes, true);
    const int size = stream.read (data.get(), scanBytes);
    int pos = 0;

    // An ID3v2 tag may come first: its size is four 7-bit bytes, plus a footer when flagged.
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3')
    {
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so without a footer the first frame is
        // expected at 267.
        const int tagSize =
            ((data[6] & 0x7f) << 21) | ((data[7] & 0x7f) << 14) | ((data[8] & 0x7f) << 7) | (data[9] & 0x7f);
        pos = 10 + tagSize + ((data[5] & 0x10) != 0 ? 10 : 0);
    }

    if (pos + 4 > size || ! isLayer3Header (data + pos))
        return info;

    const bool mpeg1 = ((data[pos + 1] >> 3) & 3) == 3;
    const bool mono = (data[pos + 3] >> 6) == 3;
    // The tag follows the side information, whose size depends on MPEG version and channel count;
    // for MPEG-1 stereo it starts at pos + 36.
    const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    int tag = pos + 4 + sideInfo;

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

    // Skips the optional fields that the flags announce. With all four flags set, the extension
    // starts at tag + 120.
    at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);

    // The extension that LAME (and ffmpeg after it) writes: delay and padding,
    // twelve bits each, 21 bytes into it.
    if (at + 24 > size || info.frames <= 0)
        return info;

    const juce::String encoder (reinterpret_cast<const char*> (data + at), 4);

    if (encoder != "LAME" && encoder != "Lavc" && encoder != "Lavf")
        return info;

    // The two values share the middle byte: 24 04 50 in hex gives a delay of 0x240 = 576 and a
    // padding of 0x450 = 1104.
    const uint8_t* gap = data + at + 21;
    info.encoderDelay = (gap[0] << 4) | (gap[1] >> 4);
    info.padding = ((gap[1] & 0x0f) << 8) | gap[2];
    info.samplesPerFrame = mpeg1 ? 1152 : 576;
    info.found = true;
    return info;
}

std::unique_ptr<juce::AudioFormatReader> withoutMp3Padding (const juce::File& file,
                                                            std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (reader == nullptr || reader->getFormatName() != "MP3 file")
        return reader;

    const auto stream = file.createInputStream();

    if (stream == nullptr)
        return reader;

    const auto info = readMp3Gapless (*stream);
    const int64_t start = (int64_t) info.encoderDelay + decoderDelay;
    // Bounded by what the reader holds after start, so the section cannot run past its end.
    const int64_t length = std::min<int64_t> (info.encodedLength(), reader->lengthInSamples - start);

    if (length <= 0)
        return reader;

    // The final true makes the section reader delete its source, which is why ownership is
    // released to it.
    return std::make_unique<juce::AudioSubsectionReader> (reader.release(), start, length, true);
}
} // namespace tvl
