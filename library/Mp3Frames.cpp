/*
 * Walks the frames of an MPEG audio stream by their headers alone, to find where the audio starts
 * and how many samples it holds without decoding any. A caller first skips the ID3v2 tags, then
 * counts from the position that gives. Counting parses a header, jumps ahead by the frame size
 * worked out from it and searches byte by byte when no matching header is there. Both walks move
 * the stream, so callers must set its position again afterwards.
 */
#include "library/Mp3Frames.h"

#include <cstring>

namespace tvl
{
namespace
{
// The decoder gives up on a gap without a frame header longer than this.
constexpr int maxSyncGap = 32768;
constexpr int maxTags = 64; // a stream of nothing but tags is not audio

// kbit/s by [MPEG-2 or 2.5][layer - 1][index]
constexpr int bitrates[2][3][16] = {
    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
      { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 } },
    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 } },
};

// Rows are MPEG-1, 2 and 2.5.
constexpr int sampleRates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };

// Seven bits count in each byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
int syncSafe (const uint8_t* p) noexcept
{
    return ((p[0] & 0x7f) << 21) | ((p[1] & 0x7f) << 14) | ((p[2] & 0x7f) << 7) | (p[3] & 0x7f);
}
} // namespace

bool Mp3FrameHeader::parse (const uint8_t* p) noexcept
{
    const int version = (p[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;

    // Rejecting the reserved values here also keeps the table lookups below in range and the
    // divisions away from zero.
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0 || version == 1 || layerBits == 0 || bitrateIndex == 0
        || bitrateIndex == 15 || rateIndex == 3 || (p[3] & 3) == 2)
        return false;

    // The field counts backwards: 3 is layer 1 and 1 is layer 3.
    layer = 4 - layerBits;
    mpeg1 = version == 3;
    mono = (p[3] >> 6) == 3;
    sampleRate = sampleRates[version == 3 ? 0 : (version == 2 ? 1 : 2)][rateIndex];

    const int bitrate = bitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
    const int padding = (p[2] >> 1) & 1;

    if (layer == 1)
    {
        // Layer 1 frames are made of 4-byte slots, so the division rounds down before the
        // multiplication: 32 kbit/s at 44100 Hz gives 8 slots, 32 bytes.
        bytes = (12 * bitrate / sampleRate + padding) * 4;
        samples = 384;
    }
    else
    {
        const int perFrame = layer == 3 && ! mpeg1 ? 72 : 144;
        // FF FB 90 00 is MPEG-1 layer 3 at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 gives 417
        // bytes, or 418 with padding.
        bytes = perFrame * bitrate / sampleRate + padding;
        samples = layer == 3 && ! mpeg1 ? 576 : 1152;
    }

    return bytes > 4;
}

bool Mp3FrameHeader::sameStream (const Mp3FrameHeader& other) const noexcept
{
    // Frame size and mono are left out, so a change of bitrate does not break the stream.
    return layer == other.layer && mpeg1 == other.mpeg1 && sampleRate == other.sampleRate;
}

int Mp3FrameHeader::sideInfoEnd() const noexcept
{
    // The 4 header bytes plus the side information: 36 for MPEG-1 stereo, 21 for its mono.
    return 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

int64_t mp3AudioStart (juce::InputStream& stream)
{
    int64_t pos = 0;

    for (int i = 0; i < maxTags; ++i)
    {
        uint8_t header[10];

        if (! stream.setPosition (pos) || stream.read (header, 10) != 10 || std::memcmp (header, "ID3", 3) != 0)
            break;

        // Four 7-bit bytes of size, then ten more bytes when a footer is flagged.
        pos += 10 + syncSafe (header + 6) + ((header[5] & 0x10) != 0 ? 10 : 0);
    }

    // May lie past the end of the stream when a tag overstates its size.
    return pos;
}

int64_t countMp3Samples (juce::InputStream& source, int64_t start, double maxSeconds)
{
    if (! source.setPosition (start))
        return 0;

    // Created after the seek, since it takes over the source's position; getPosition then counts
    // from the start of the source.
    juce::BufferedInputStream stream (source, 65536);
    Mp3FrameHeader first;
    int64_t samples = 0;
    int64_t limit = 0;
    bool haveFirst = false;

    for (;;)
    {
        // The next header: here, or after a gap the decoder would also skip.
        uint8_t bytes[4];
        const int64_t here = stream.getPosition();

        if (stream.read (bytes, 4) != 4)
            break;

        Mp3FrameHeader frame;
        int gap = 0;

        // Slides a four-byte window along. Once a first frame is known, a header must also match
        // it, which weeds out chance matches inside other data.
        while (! (frame.parse (bytes) && (! haveFirst || frame.sameStream (first))))
        {
            if (stream.isExhausted() || ++gap > maxSyncGap)
                return samples;

            const auto next = (uint8_t) stream.readByte();

            std::memmove (bytes, bytes + 1, 3);
            bytes[3] = next;
        }

        const int64_t frameStart = here + gap;

        if (! haveFirst)
        {
            first = frame;
            haveFirst = true;
            // Sixteen frames beyond the time asked for: 120 s at 44100 Hz with 1152 samples a
            // frame stops at 5310432.
            limit = (int64_t) (maxSeconds * first.sampleRate) + 16 * first.samples;

            // An information frame decodes to nothing.
            uint8_t tag[4];
            const bool hasTag = frame.layer == 3 && stream.setPosition (frameStart + frame.sideInfoEnd())
                && stream.read (tag, 4) == 4
                && (std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0);

            if (! hasTag)
                samples += frame.samples;
        }
        else
        {
            samples += frame.samples;
        }

        // An absolute position, because looking for the tag has moved the stream.
        if (samples >= limit || ! stream.setPosition (frameStart + frame.bytes))
            break;
    }

    return samples;
}
} // namespace tvl
