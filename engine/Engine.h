#pragma once

#include "AtomicPeak.h"
#include "BlockParams.h"
#include "ChannelStrip.h"
#include "LoopData.h"
#include "MasterBus.h"
#include "Pattern.h"
#include "Sizes.h"
#include "TrackSynth.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tvl
{
// The real-time renderer of the eight tracks. Plain struct: the processor holds
// it by value and the export builds a private one. Fields marked A belong to the
// audio thread, M to the message thread; atomics are shared.
struct Engine
{
    struct Voice
    {
        const LoopData* loop = nullptr;
        bool active = false;
        bool useStretched = false;
        bool loopMode = false;
        double position = 0.0;
        double rate = 1.0;
        double start = 0.0;
        double end = 0.0;
        int32_t direction = 1;
        int32_t fadeIn = 0;
        int32_t fadeOut = -1;
        float gain = 1.0f;
        uint64_t serial = 0;
    };

    struct RetiredLoop
    {
        std::shared_ptr<LoopData> loop;
        int64_t slot = 0; // track 0..7, or 8 for the preview
        uint64_t blockStamp = 0;
    };

    static constexpr int previewSlot = 8;
    static constexpr double farPast = -1e18; // a beat before any trigger

    /** Initial values, the synthesizers and every lookup table; no audio buffers
        (prepare must run before process). Message thread; allocates. */
    Engine();
    ~Engine() = default;
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    /** Sizes the work buffers and the effects for this rate (48000 when it is not a
        positive finite number) and silences every voice; loops, patterns and
        atomics stay. Never while process runs; allocates. */
    void prepare (double sampleRate, int maxBlockSize);

    /** Publishes a track's loop (null empties it) for the next block and retires the
        one it replaces. Out-of-range tracks are ignored. Message thread; allocates. */
    void setTrackLoop (int track, std::shared_ptr<LoopData> loop);

    /** Whether silent strips and a decayed reverb and delay are skipped (the default);
        off only to compare the output against the unskipped path. Message thread,
        before process runs. */
    void setSilenceSkipping (bool on)
    {
        for (auto& strip : strips)
            strip.skipWhenSilent = on;

        master.skipWhenSilent = on;
    }
    /** Publishes the auditioned loop (null stops it). Message thread; allocates. */
    void setPreview (std::shared_ptr<LoopData> loop);

    /** One pattern slot unpacked from the step words; out-of-range indices give the
        default pattern. Any thread; lock-free. */
    Pattern getPattern (int track, int slot) const;
    /** Packs a pattern into a slot, one word at a time; out-of-range indices are
        ignored. Message thread; lock-free. */
    void setPattern (int track, int slot, const Pattern& pattern);

    /** Renders numSamples into left and right (overwriting them) in chunks of at
        most 256; params points to eight records. Audio thread (or the export's own
        engine); never locks, allocates or frees. */
    void process (float* left, float* right, int numSamples, const PlayInfo& info, const MidiEvent* events,
                  int numEvents, const TrackParams* params, const GlobalParams& global);

    /** Whether a retired entry can no longer be reached by the audio thread.
        Message thread; lock-free. */
    bool canRelease (const RetiredLoop& entry) const;
    /** Frees every retired entry that canRelease allows. Message thread; frees. */
    void releaseRetired();

    /** Steps of a slot's pattern, 16 or 32; 16 for out-of-range indices. Any thread; lock-free. */
    int slotLengthOf (int track, int slot) const;
    /** Makes the next block trigger this slice of the track once, as a step at
        velocity 100 would; a later request before that block replaces it.
        Out-of-range values are ignored. Any thread; lock-free. */
    void requestAudition (int track, int slice);

    /** A track's song order length, clamped to 0..16. Any thread. */
    int chainLengthOf (int track) const;
    /** The rate prepare stored. Any thread. */
    double getSampleRate() const { return sampleRateShared.load(); }

    // ---- shared with the user interface and the processor
    std::atomic<int32_t> activeSlot[numTracks];
    std::atomic<int32_t> chain[numTracks][maxChainLength];
    std::atomic<int32_t> chainLength[numTracks];
    std::atomic<bool> songMode { false };
    std::atomic<int32_t> selectedTrack { 0 };
    std::atomic<uint32_t> probabilitySeed { 1 };
    std::atomic<int32_t> currentStep[numTracks];
    std::atomic<float> playheadFraction[numTracks];
    std::atomic<int32_t> triggerCount[numTracks];
    std::atomic<int32_t> lastSlice[numTracks];
    std::atomic<float> trackPeak[numTracks];
    std::atomic<float> masterPeakLeft { 0.0f };
    std::atomic<float> masterPeakRight { 0.0f };
    std::atomic<double> positionBeats { 0.0 };
    std::atomic<double> tempo { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<int32_t> currentSlot[numTracks];
    std::atomic<int32_t> auditionRequest { -1 }; // track * maxSlices + slice, or -1; see requestAudition
    // Track events that did not fit a chunk's queue (they were not played).
    std::atomic<uint32_t> droppedEvents { 0 };

    double sampleRate = 48000.0;
    std::atomic<double> sampleRateShared { 48000.0 }; // the rate other threads read
    int32_t crossfadeSamples = 58;
    int32_t decimatingCrossings = sincZeroCrossings; // A: the kernel of voices faster than rate 1; set by prepare

    // ---- loop hand-over
    // The message thread owns every loop (trackLoop, previewLoop) and publishes its
    // raw pointer in pendingLoop or pendingPreview (with previewRequest counting the
    // previews); the replaced owner goes on `retired`, stamped with blockCounter.
    // Each block the audio thread sets inProcess, takes the pending pointers into
    // activeLoop and activePreview (a loop still sounding moves to fadingLoop first,
    // so the releasing side never sees it in neither), and at the end counts the
    // block and clears inProcess. canRelease frees an entry only when no active or
    // fading pointer names it and a whole block began after it was retired, or no
    // block runs. Both sides store one atomic and then load another (the message
    // thread: pendingLoop, then blockCounter; the audio thread: inProcess, then
    // pendingLoop), which only sequential consistency orders, so every access of
    // this protocol is seq_cst and says so; a weaker order lets a loop be freed
    // while a block reads it.
    std::atomic<LoopData*> pendingLoop[numTracks];
    std::atomic<LoopData*> activeLoop[numTracks];
    std::atomic<LoopData*> fadingLoop[numTracks];
    std::shared_ptr<LoopData> trackLoop[numTracks]; // M only
    std::shared_ptr<LoopData> previewLoop;          // M only
    std::atomic<LoopData*> pendingPreview { nullptr };
    std::atomic<LoopData*> activePreview { nullptr };
    std::atomic<int32_t> previewRequest { 0 };
    int32_t previewHandled = 0;
    std::atomic<int32_t> previewServed { 0 };
    std::atomic<bool> previewPlaying { false };
    std::vector<RetiredLoop> retired; // M only
    std::atomic<uint64_t> blockCounter { 0 };
    std::atomic<bool> inProcess { false };

    // ---- patterns
    std::atomic<uint32_t> steps[numTracks][numSlots][maxSteps];
    std::atomic<int32_t> slotLength[numTracks][numSlots];

    // ---- audio thread only
    const LoopData* blockLoop[numTracks] {};
    Voice voices[numTracks][voicesPerTrack];
    Voice previewVoice;
    uint64_t voiceSerial = 0;
    TrackSynth synths[numTracks];
    StripState strips[numTracks];
    double lastTriggerBeat[numTracks];
    double lastChunkEndBeat = farPast;
    bool wasPlaying = false;
    bool prepared = false;

    std::vector<float> trackLeft[numTracks];
    std::vector<float> trackRight[numTracks];
    std::vector<float> reverbSendLeft, reverbSendRight, delaySendLeft, delaySendRight;

    MasterBus master;
    float* chunkOutLeft = nullptr; // destination of the chunk being rendered
    float* chunkOutRight = nullptr;

    // ---- inside one chunk (audio thread)
    void renderChunk (float* left, float* right, int n, const PlayInfo& chunkInfo, double samplesPerBeat,
                      const MidiEvent* events, int numEvents, int chunkOffset, const TrackParams* params,
                      const GlobalParams& global);
    void processTrackStrip (int track, const TrackParams& p, bool anySolo, int n);
    void processMasterBus (int n, const GlobalParams& global, double samplesPerBeat);

    static void clearVoice (Voice& v);
    // Playback rate of a loop's stretched copy at this engine rate and tempo, snapped to 1 when within rounding.
    static double stretchedRate (const LoopData& loop, double engineRate, double tempo);
    // Builds every table the audio path reads, so no table is made on first use.
    static void prepareLookupTables();

    // What the bounded note scan knows about each track's MIDI clip, measured
    // once on the audio thread whenever the clip changes.
    struct ClipCache
    {
        const LoopData* loop = nullptr;
        const MidiNote* notes = nullptr;
        size_t count = 0;
        double maxLength = 0.0;
        bool sorted = false;
    };

    ClipCache clipCache[numTracks];

private:
    void handOverLoop (int track);
    // Clears the track's fading loop once no voice plays it any more.
    void dropSilentFadingLoop (int track);
    void handlePreviewRequest();
    const Audio* audioOf (const Voice& v, const LoopData* loop) const;
};
} // namespace tvl
