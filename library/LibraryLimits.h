#pragma once

#include <cstdint>

namespace tvl
{
// What the readers accept from outside input. Every bound is checked before
// anything of that size is allocated.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 768000.0;       // a header claiming more is corrupt
constexpr int64_t maxDecodedFrames = 2147483647; // frame counts are 32-bit in tvl::Audio
constexpr int64_t minAcceptedFrames = 17;        // 16 frames or fewer are no usable audio
constexpr int maxReaderChannels = 64;            // JUCE's WAV reader stalls on very wide frames
constexpr double libraryLoopMaxSeconds = 120.0;
// Decoded frames first reserved per byte of a compressed file: more than music
// gives, far less than a lying header claims; storage grows if more decodes.
constexpr int64_t reservedFramesPerCompressedByte = 8;

constexpr int64_t maxIndexFileBytes = 4 * 1024 * 1024; // the full index is about 23 KB
constexpr int maxJsonNesting = 64;                     // the index nests 3 deep; the parser recurses

constexpr int64_t maxMidiFileBytes = 8 * 1024 * 1024; // every event is kept in memory while reading
constexpr int maxMidiNotes = 20000; // a track stops once the list holds more; later tracks add one each
} // namespace tvl
