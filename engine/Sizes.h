#pragma once

// The engine's limits in one place: every song array, queue, voice pool and scratch
// buffer is sized from these, and the loaders refuse what lies outside them.
namespace tvl
{
// ---- the song
constexpr int numTracks = 8;
constexpr int numSlots = 8; // patterns per track
constexpr int maxSteps = 32;
constexpr int maxSlices = 64;
constexpr int maxChainLength = 16; // slots in one track's song order
constexpr double minTempo = 20.0;  // BPM
constexpr double maxTempo = 999.0;
constexpr double minLoopBeats = 0.25;   // the engine never plays a shorter loop
constexpr double maxLoopBeats = 1024.0; // keeps every sample count far inside int

// ---- rendering
constexpr int maxChunk = 256;           // samples rendered in one internal step
constexpr int chunkEventCapacity = 256; // one track's events in one chunk
constexpr int voicesPerTrack = 4;       // slice voices
constexpr int synthVoicesPerTrack = 12;

// ---- resampling
constexpr int sincZeroCrossings = 8;
constexpr int maxSincTaps = 2 * 64; // 64 a side at the lowest cutoff

// ---- stretching (loader threads)
/** Longest source cycle accepted, in seconds of the source rate (the decoders stop there). */
constexpr double maxStretchSourceSeconds = 120.0;

/** Output and stretched work lengths must stay below this many seconds of the target rate. */
constexpr double maxStretchOutputSeconds = 900.0;

/** Highest sample rate accepted on either side; keeps every length within int. */
constexpr double maxStretchSampleRate = 768000.0;
// Below this the stretch library is unstable (it was seen to crash for a 1 kHz target).
constexpr double minStretchTargetRate = 8000.0;
// The widest pitch scale handed to the library (semitones and the rate change together).
constexpr double maxStretchPitchScale = 64.0;

// The farthest stretch handed to the library, alone and times the pitch scale.
// Rubber Band 3.1.2 writes past its own buffers beyond about 4000 at unchanged
// pitch, and from about 400 when it also shifts pitch by 64 times.
constexpr double maxStretchTimeRatio = 256.0;
constexpr double maxStretchRatioTimesPitch = 2048.0;
} // namespace tvl
