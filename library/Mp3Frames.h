#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tvl
{
/** One MPEG audio frame header, as the framework's decoder reads it. */
struct Mp3FrameHeader
{
    int layer = 0; // 1, 2 or 3
    bool mpeg1 = false;
    bool mono = false;
    int sampleRate = 0;
    int bytes = 0;   // the whole frame, header included
    int samples = 0; // what the frame decodes to

    /** Parses four bytes; false for anything the decoder does not take as a frame
        (free format included). */
    bool parse (const uint8_t* p) noexcept;
    /** True when another header belongs to the same stream (the decoder resyncs on those). */
    bool sameStream (const Mp3FrameHeader& other) const noexcept;
    /** Where the Xing or Info tag of an information frame would start. */
    int sideInfoEnd() const noexcept;
};

/** The position just past every ID3v2 tag at the start of the stream, each
    skipped by the size it states (and its footer), however large; 0 without
    tags. Any thread; reads the stream.
*/
int64_t mp3AudioStart (juce::InputStream& stream);

/** The number of samples the frames from start decode to: the frames really in
    the stream, whatever an information frame claims (that frame itself decodes to
    nothing). Counting stops once it passes maxSeconds. Any thread; reads the stream.
*/
int64_t countMp3Samples (juce::InputStream& stream, int64_t start, double maxSeconds);
} // namespace tvl
