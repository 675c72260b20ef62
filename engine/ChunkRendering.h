#pragma once

#include "engine/Engine.h"
#include "engine/EventQueue.h"

#include <cmath>
#include <cstdint>

// The pieces one chunk of Engine::renderChunk is made of, each in the file of its
// concern: step and clip scheduling, slice voices, live MIDI and the whole-loop
// lock. Audio thread; none of them locks or allocates.
namespace tvl
{
struct ChunkContext
{
    double startBeat;
    double endBeat;
    double samplesPerBeat;
    double firstSample;
    double tempo;
    int n;
    bool playing;
    bool reset; // a start, jump or stop
    bool schedulable;
    bool anySolo;
    int32_t audition;
};

inline bool positiveFinite (double v) noexcept
{
    return std::isfinite (v) && v > 0.0;
}

// ---- slice voices (SliceVoices.cpp)
// A stretched copy the engine can play: samples, and a tempo and rate it was made for.
const Audio* playableStretched (const LoopData& loop) noexcept;
const Audio* voiceAudio (const Engine::Voice& v) noexcept;
void fadeOutSounding (Engine::Voice (&voices)[voicesPerTrack]) noexcept;
// Adds one voice's samples from..to-1 into the sums; a voice faster than rate 1 reads
// through a kernel of decimatingCrossings zero crossings a side.
void renderVoice (Engine::Voice& v, float* sumLeft, float* sumRight, int from, int to, int fadeLength,
                  int decimatingCrossings = sincZeroCrossings) noexcept;
void handleEvent (Engine& e, int t, const ChunkEvent& ev, const TrackParams& p, const ChunkContext& c,
                  const Engine::Voice* wholeLoopVoice) noexcept;

// ---- step and clip scheduling (StepScheduling.cpp)
// The slot that plays sixteenth k.
int slotAt (const Engine& e, int t, int64_t k) noexcept;
void addSteps (Engine& e, int t, const ChunkContext& c, float swing, EventQueue& queue) noexcept;
void addClipNotes (Engine& e, int t, const LoopData& clip, const ChunkContext& c, EventQueue& queue) noexcept;

// ---- live MIDI (LiveMidi.cpp)
void addLiveMidi (Engine& e, int t, const MidiEvent* events, int numEvents, int chunkOffset, const ChunkContext& c,
                  EventQueue& queue) noexcept;

// ---- the whole-loop lock (WholeLoopLock.cpp)
// Keeps the track's whole-loop voice at the transport's phase; returns it.
Engine::Voice* lockWholeLoop (Engine& e, int t, const LoopData& loop, const TrackParams& p,
                              const ChunkContext& c) noexcept;
} // namespace tvl
