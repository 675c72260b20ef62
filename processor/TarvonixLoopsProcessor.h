#pragma once

#include "engine/Engine.h"
#include "engine/TrackSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The audio processor both deliverables present. It owns the engine, the
// per-track source records, the parameters, the undo history and the loaders.
class LoopAudioShare;
struct ProcessorTestAccess;

class TarvonixLoopsProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster,
                               public juce::Timer,
                               private juce::AsyncUpdater,
                               private juce::ChangeListener
{
public:
    struct TrackRecord
    {
        // The source kinds, as saved in a song's "type".
        static constexpr const char* typeNone = "";
        static constexpr const char* typeLibrary = "lib";
        static constexpr const char* typeFile = "file";
        static constexpr const char* typeMidi = "midi";

        juce::String type; // one of the source kinds above
        juce::String ref;  // library id or full file path
        juce::String name;
        juce::String category;
        juce::String status; // one line for the lane; never saved
        int slicing = 0;
        float sensitivity = 0.5f;
        double bpmOverride = 0.0;   // 0 or less: detect
        double beatsOverride = 0.0; // 0 or less: detect
        std::vector<tvl::MidiNote> midiNotes;
        double midiBeats = 4.0;
        int generation = 0;
        bool loading = false;
        bool freshPatterns = false; // the pending load builds the default patterns
        double loopBpm = 0.0;
        double loopBeats = 0.0;
        int sliceCount = 0;
        // While a new source loads: the record of the one that plays, put back when the load fails.
        std::shared_ptr<const TrackRecord> replaced;
        juce::String loadedFrom; // sourceKey of the record whose load put the loop in place

        /** The source and the analysis settings that decide what a load makes of it. */
        juce::String sourceKey() const
        {
            return type + "\n" + ref + "\n" + juce::String (slicing) + "\n" + juce::String (sensitivity) + "\n"
                + juce::String (bpmOverride) + "\n" + juce::String (beatsOverride);
        }

        /** Whether the loop in place, loaded for the record before this one, is the very
            audio this record loads, cut the same way, so it may play on meanwhile. */
        bool keepsLoopOf (const TrackRecord& before) const
        {
            return before.loadedFrom.isNotEmpty() && before.loadedFrom == sourceKey()
                && before.sourceKey() == sourceKey();
        }
    };

    struct LoadRequest
    {
        int track = 0;
        int generation = 0;
        TrackRecord source;
        std::shared_ptr<tvl::Audio> audio;
        std::vector<int> keepSlices;
        bool regeneratePatterns = true;
        bool restretch = false;
        bool newSource = false; // a source that replaces the track's (loadSource)
        double sampleRate = 48000.0;
        double tempo = 120.0;
        float pitch = 0.0f;
        juce::String libraryMode;
        /** When set, gives the newest tempo, pitch and rate the audio thread plays the
            track at (false while it has published none): the stretch stage takes them,
            and a stretch they make stale stops and starts again. Loader threads. */
        std::function<bool (double& tempo, float& pitch, double& rate)> newestTarget;
        /** When set, the audio of loops alive that the job may share instead of
            decoding or stretching again. */
        std::shared_ptr<LoopAudioShare> share;
    };

    struct LoadResult
    {
        int track = 0;
        int generation = 0;
        bool regeneratePatterns = true;
        bool restretch = false;
        bool newSource = false;
        std::shared_ptr<tvl::LoopData> loop;
        TrackRecord info;
        juce::String error;
        juce::String libraryMode;
    };

    static constexpr int timerIntervalMs = 33;
    static constexpr int jobShutdownTimeoutMs = 20000;
    static constexpr int midiEventCapacity = 2048;
    /** MIDI events beyond midiEventCapacity in one block, which were not played. Any thread. */
    juce::uint32 getDroppedMidiEvents() const noexcept { return droppedMidiEvents.load (std::memory_order_relaxed); }
    static constexpr int numParams = 89;

    // Offsets into a track's block of rawParams, in trackParamSuffixes order.
    enum TrackParam
    {
        tpVolume,
        tpPan,
        tpPitch,
        tpFilter,
        tpResonance,
        tpDrive,
        tpReverbSend,
        tpDelaySend,
        tpMute,
        tpSolo,
        paramsPerTrack
    };

    // Indices into rawParams after the per-track block.
    enum GlobalParam
    {
        pSwing = 80,
        pBpm,
        pPlay,
        pRevSize,
        pDlyTime,
        pDlyFb,
        pComp,
        pOut,
        pLimiter
    };

    TarvonixLoopsProcessor();
    ~TarvonixLoopsProcessor() override;

    // ---- juce::AudioProcessor
    const juce::String getName() const override { return "Tarvonix Zovad"; }
    /** Prepares the engine, reports the latency and stops the internal transport.
        Called by the host while no block runs; allocates. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** Transport, MIDI (at most 2048 events) and parameters into one engine call per
        block (pieces of 256 for a mono output); silent until the terms are accepted
        and while a song changes. Audio thread; in real time it never locks, allocates
        or waits. An offline block may first wait, bounded, for the message thread to
        put the loads in place (settleLoadsForOfflineRender); one with nothing to wait
        for does neither. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // ---- parameters
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static juce::String trackParamID (int track, const juce::String& suffix);
    static const std::array<const char*, paramsPerTrack> trackParamSuffixes;
    static const std::array<const char*, 9> globalParamIDs;

    /** One track's parameter block from the raw values and the mode arrays.
        Any thread; lock-free (the audio thread calls it every block). */
    tvl::TrackParams readTrackParams (int track) const;
    /** The master parameter block; reverb damping is always 0.5. Any thread; lock-free. */
    tvl::GlobalParams readGlobalParams() const;
    /** The engine's published tempo clamped to 20..999 BPM. Any thread. */
    double getTempo() const;
    /** Stores the acceptance record, then unmutes the output, but only when the
        record reads back as accepted: a failed save keeps the output silent.
        Returns whether it did. Message thread; file access. */
    bool acceptTerms();
    /** Opens or closes the output gate as the stored acceptance record says: another
        instance may have stored it, and a removed record mutes again. Returns the gate.
        Message thread; file access. */
    bool followTermsRecord();
    /** Whether the meters show levels: while the output is silenced by the terms they
        stay at rest and the peaks wait (the screenshot series always meters). Any thread. */
    bool metersLive() const { return termsAccepted.load() || snapshotMode; }
    /** The limiter's look-ahead at this rate, reported to the host as latency. Any thread. */
    static int latencyFor (double sampleRate);

    // ---- track and pattern editing (TrackEditing.cpp)
    // Message thread. Each setter clamps its value, stores it (atomically where
    // the audio thread reads it) and sends a change message; a track outside
    // 0..7 is ignored, except by selectTrack, which clamps it. Slicing,
    // sensitivity and the overrides re-cut a loaded audio loop in the background.
    // Pattern edits go through the undo manager as PatternActions.
    void selectTrack (int track);
    void setActivePattern (int track, int slot);
    void setActivePatternAllTracks (int slot);
    void setSongMode (bool on);
    std::vector<int> getChain (int track) const;
    void setChain (int track, std::vector<int> slots);
    void setTrackMode (int track, int mode);
    void setTrackStretch (int track, int mode);
    void setTrackSynth (int track, int type);
    void setTempoOverride (int track, double bpm, double beats);
    void setSensitivity (int track, float value);
    void setSlicing (int track, int mode);
    void clearTrack (int track);
    void applyPatternWithUndo (int track, int slot, const tvl::Pattern& pattern, const juce::String& undoName);
    void applyVariation (int track, int mode);
    void restoreOriginalPattern (int track);
    /** The track's audio loop when it has one with slices (not a MIDI clip, not
        empty), else null; also null for a track outside 0..7. Message thread. */
    std::shared_ptr<tvl::LoopData> slicedAudioLoop (int track) const;
    bool hasSlicedAudioLoop (int track) const { return slicedAudioLoop (track) != nullptr; }

    // ---- export (WavExport.cpp)
    /** Renders track 0..7 alone, or the mix for -1, offline with a private engine
        into a new 24-bit stereo WAV in the exports folder, never replacing a file.
        Returns the file, or an empty one with the reason in error. Message thread;
        blocks for the render, streams to disk block by block.
    */
    juce::File exportToWav (int track, juce::String& error);

    // ---- state tree and host state (StateTree.cpp)
    /** The whole song as a "TarvonixLoops" tree: parameters, tracks, patterns. A
        track still loading a loop that will get default patterns is marked "fresh",
        so a restore builds them again rather than keeping the empty ones.
        Message thread, or any thread holding songLock.
    */
    juce::ValueTree buildStateTree();

    /** The song as it will be once kit's tracks have loaded. Any thread holding songLock. */
    juce::ValueTree buildKitStateTree (int kit);

    /** The two halves of applyStateTree for a song already found complete: the
        parameters (any thread, never under songLock: it tells the host), then the
        tracks, patterns and song settings (message thread). */
    void applyStateParameters (const juce::ValueTree& tree);
    /** After a program's mix was written while a host thread restored a song, puts the
        song's values back on the parameters the mix wrote. Message thread; takes songLock. */
    void keepRestoredValues (const std::vector<juce::RangedAudioParameter*>& written, juce::uint32 restoresSeen);
    void applyStateTracks (const juce::ValueTree& tree);

    /** Whether a tree is a whole song: the right type and a Track child for each
        track. Any thread. */
    static bool isCompleteSong (const juce::ValueTree& tree);

    /** Puts a song back: every value is checked and clamped, tracks reload in the
        background and keep the restored patterns. A tree of another type, or one
        without a Track child for each track, changes nothing and returns false.
        Message thread.
    */
    bool applyStateTree (const juce::ValueTree& tree);

    /** The 32 step words of a pattern as 256 lower-case hexadecimal digits. Any thread. */
    static juce::String encodePattern (const tvl::Pattern& pattern);

    /** The pattern of such a text; a short text leaves the later steps at their
        defaults. Any thread.
    */
    static tvl::Pattern decodePattern (const juce::String& hex, int length);

    // ---- preset files (PresetFiles.cpp)
    /** Writes the song as an XML document; the old file survives a failed write.
        Message thread.
    */
    bool savePreset (const juce::File& file);

    /** Restores a preset file; false, with nothing changed, for a file that is too
        large, not XML, declares a document type or is not a song. Message thread.
    */
    bool loadPreset (const juce::File& file);

    /** Documents / "Tarvonix" / "Zovad Presets"; not created here. Any thread. */
    static juce::File getPresetsFolder();

    // ---- loading (LoadJobs.cpp)
    /** What the loader jobs share with the processor. Every job holds it by shared
        pointer, so it outlives a processor that is destroyed while jobs still run;
        the jobs never hold the processor itself.
    */
    struct LoadSink
    {
        std::mutex resultsLock;
        std::vector<LoadResult> pendingResults; // guarded by resultsLock
        std::atomic<bool> alive { true };       // cleared and tested under resultsLock
        std::atomic<int> latestGeneration[tvl::numTracks] {};
        // What the audio thread last played at, for the stretch stage of the jobs.
        std::atomic<bool> targetPublished { false };
        std::atomic<double> targetTempo { 120.0 }, targetRate { 48000.0 };
        std::atomic<float> targetPitch[tvl::numTracks] {};
        std::shared_ptr<LoopAudioShare> audioShare; // made by the first load; message thread writes

        /** Appends a finished result unless the processor is gone. Loader threads. */
        void deliver (LoadResult&& result);
        /** Clears the alive flag; once it returns nothing more is appended. Message thread. */
        void shutDown();
        /** Moves out everything delivered so far. Message thread. */
        std::vector<LoadResult> takeAll();
        /** True when a job of this track and generation cannot be applied any more: the
            processor is going away or the track got a later request. Any thread, lock-free.
        */
        bool superseded (int track, int generation) const;
    };

    using LoadJob = std::function<void()>;

    /** Loads the library loop with this id onto the track in the background; failure
        shows in the track's status. Message thread; takes songLock.
    */
    void loadLibraryLoop (int track, const juce::String& loopId);

    /** Stamps the track's record (unless a silent re-stretch) and queues one loader
        job. Message thread; takes songLock.
    */
    void startLoad (int track, bool regeneratePatterns, std::shared_ptr<tvl::Audio> audio, std::vector<int> keepSlices,
                    bool restretch);

    /** Loads another source onto the track in the background, with default patterns,
        in stretch mode. The record names the new source at once while the old loop
        plays on; a load that fails puts the old source back, so it changes nothing
        but the status and what is saved is what plays. Message thread; takes songLock.
    */
    void loadSource (int track, TrackRecord source);

    /** Raises the track's generation, so a load still running for it is dropped when
        it finishes. Message thread; the caller holds songLock. */
    void supersedeLoad (int track);

    /** Holds songLock while the returned lock lives, so the track records read under it
        are one consistent song. Any thread but the audio thread; may wait. */
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockSong() const
    {
        return std::unique_lock<std::recursive_mutex> (songLock);
    }

    /** Decodes, measures, slices and stretches one request into a new loop. Never
        throws: every failure, an exception included, is a result with a null loop and
        an error text. shouldStop is asked between the stages; when it answers true the
        load ends early with a null loop. Loader threads; touches no processor state.
    */
    static LoadResult performLoad (const LoadRequest& request, const std::function<bool()>& shouldStop = {});

    /** Length in samples at sampleRate of the stretched copy of a loop of this many
        beats at tempo, or 0 when the loop gets none (256 samples or fewer, 900 s or
        more, or beyond what the stretcher accepts for this original). Any thread.
    */
    static int stretchedLengthFor (const tvl::Audio& original, double beats, double tempo, double sampleRate,
                                   double semitones = 0.0);
    /** True when stretching n samples at sourceRate into outCount at targetRate by
        semitones would change nothing but the rate (same duration, no transposition):
        the original is played instead. Any thread. */
    static bool isIdentityStretch (int numSamples, double sourceRate, int outCount, double targetRate,
                                   double semitones);

    /** True when a copy stretched for madeTempo, madePitch and madeRate no longer serves
        tempo, pitch and rate (beyond the tolerances the timer re-stretches at). Any thread. */
    static bool stretchOutOfDate (double madeTempo, double madePitch, double madeRate, double tempo, double pitch,
                                  double rate);

    bool isAnyTrackLoading() const;

    // ---- load results and the timer (ProcessorTimer.cpp)
    static constexpr juce::uint32 pitchSettleMs = 120;
    static constexpr juce::uint32 termsRecheckIntervalMs = 2000;

    /** Applies finished loads, frees retired loops, starts silent re-stretches, ends
        the preview mark and re-reads the terms. Message thread, every 33 ms.
    */
    void timerCallback() override;
    /** One timer tick at the given millisecond-counter time; timerCallback passes the
        real clock, tests drive their own. Message thread. */
    void runTimer (juce::uint32 nowMs);

    /** Installs one finished load onto its track, or drops it when stale. Message thread. */
    void applyLoadResult (LoadResult& result);

    /** The tempo the loads stretch to: what the render last told them, or before any
        block the engine's. Any thread. */
    double playTempo() const;

    /** Publishes which tracks load or re-stretch, for the offline render to read, and
        wakes it. Message thread. */
    void publishTrackActivity();

    // ---- kits and programs (Kits.cpp)
    struct Kit
    {
        const char* name;                                // UTF-8
        std::array<const char*, tvl::numTracks> loopIds; // library ids; "" leaves the track empty
        juce::int32 muteMask;                            // bit i: track i + 1 starts muted
        double bpm;
    };

    static constexpr int numKits = 10;

    /** The built-in kits in program order; a constant table, safe from any thread. */
    static const std::array<Kit, numKits>& getKits();

    /** Sets the kit's parameters, clears or loads its tracks in the background
        and makes it the current program, all in one song swap. A kit outside 0..9
        is ignored. Message thread.
    */
    void loadKit (int kit);

    /** The normalised values the kit's mix and tempo give, in the order they are set.
        Any thread. */
    std::vector<std::pair<juce::RangedAudioParameter*, float>> kitMix (int kit);

    /** The kit's mix and tempo into the parameters, telling the host; with keepEdited,
        values edited since a host thread chose the program stay. With restoresSeen, the
        writing stops once a host thread has restored a song since that count. Returns
        the parameters written. Message thread, never under songLock (it calls the host). */
    std::vector<juce::RangedAudioParameter*> applyKitParameters (int kit, bool keepEdited,
                                                                 const juce::uint32* restoresSeen = nullptr);

    /** The kit's tracks: cleared or loading, and the kit made current; a track whose
        source changes is silent until its loop lands. Message thread; takes songLock. */
    void loadKitTracks (int kit);

    /** Which parameters changed other than by a kit's mix since the last clear: what a
        host sets after choosing a program from its thread. The flags are atomics, set
        from whatever thread changes a value (the audio thread too). */
    struct ParameterEdits final : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool> edited[numParams] {};
        void parameterValueChanged (int index, float) override;
        void parameterGestureChanged (int, bool) override {}
        void clear();
    };

    /** Sets a parameter from its plain value, snapped to its range, telling the
        host. An unknown ID or a value that is not finite does nothing.
    */
    void setParameterValue (const juce::String& parameterID, float plainValue);

    // ---- file import (FileImport.cpp)
    /** Puts one of the user's files on a track, chosen by its extension. Audio
        becomes the track's loop through the background loader. A MIDI file drives
        the slices of the track's audio loop (one undo step), or, with asSynth or
        without a sliced loop, becomes a clip on the synthesizer. Anything else,
        an unreadable MIDI file or one too large to read here only sets the
        track's status. A track outside 0..7 is ignored. Message thread; reads a
        MIDI file synchronously.
    */
    void importFile (int track, const juce::File& file, bool asSynth);

    // ---- library preview (LibraryPreview.cpp)
    /** At most this much of a user file is decoded for a preview: the decode
        runs on the message thread.
    */
    static constexpr double previewMaxSeconds = 30.0;

    /** Silences the preview voice and clears previewKey. Message thread. */
    void stopPreview();

    /** Auditions the library loop with this id, or stops it when it is the one
        playing. An unknown id or a loop that does not decode changes nothing.
        Message thread; decodes synchronously.
    */
    void togglePreviewLibraryLoop (const juce::String& id);

    /** Auditions the first 30 s of an audio file, or stops it when it is the one
        playing. Other files and files that do not decode change nothing.
        Message thread; decodes synchronously.
    */
    void togglePreviewFile (const juce::File& file);

    // ---- what the editor and the views read, and the few things they drive
    /** The engine; each of its members keeps the thread rule written beside it. */
    tvl::Engine& getEngine() noexcept { return engine; }
    const tvl::Engine& getEngine() const noexcept { return engine; }
    /** The track's source record; track 0..7. Message thread, or any thread holding lockSong(). */
    const TrackRecord& trackRecord (int track) const { return tracks[(size_t) track]; }
    /** The track's play mode (tvl::TrackMode), stretch mode (tvl::StretchMode) and
        synthesizer type; track 0..7. Any thread; lock-free. */
    int trackModeOf (int track) const { return trackMode[track].load(); }
    int trackStretchOf (int track) const { return trackStretch[track].load(); }
    int trackSynthOf (int track) const { return trackSynth[track].load(); }
    /** The user's files put on a track in this session, for the library. Message thread. */
    const juce::StringArray& getImportedFiles() const noexcept { return importedFiles; }
    /** What the preview voice plays: a library id, "file:" and a path, or empty. Message thread. */
    const juce::String& getPreviewKey() const noexcept { return previewKey; }
    /** The pattern edits' history. Message thread. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    /** The parameters' state. Attachments and listeners on the message thread; the values from any thread. */
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    /** Whether the output plays: the terms are accepted. Any thread. */
    bool areTermsAccepted() const noexcept { return termsAccepted.load(); }
    /** Whether the tempo follows the host's. Any thread. */
    bool isHostTempoActive() const noexcept { return hostTempoActive.load(); }
    /** Whether the editor's screenshot series runs, and its end. Message thread. */
    bool isSnapshotMode() const noexcept { return snapshotMode; }
    void endSnapshotMode() noexcept { snapshotMode = false; }

private:
    friend struct ProcessorTestAccess; // tests read and drive the private machinery through it

    // ---- file import (FileImport.cpp); message thread, under songLock
    void importMidi (int track, const juce::File& file, bool asSynth);
    void importAudio (int track, const juce::File& file);
    void applyNotesToSlices (int track, const juce::File& file, const std::vector<tvl::MidiNote>& notes,
                             int sliceCount);
    void makeMidiClip (int track, const juce::File& file, std::vector<tvl::MidiNote> notes, double lengthBeats);

    // ---- members, in construction order
    juce::StringArray importedFiles;
    tvl::Engine engine;
    std::array<TrackRecord, tvl::numTracks> tracks;
    std::atomic<int> trackMode[tvl::numTracks];
    std::atomic<int> trackStretch[tvl::numTracks];
    std::atomic<int> trackSynth[tvl::numTracks];
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<bool> termsAccepted { false };
    std::atomic<bool> hostTempoActive { false };
    bool snapshotMode = false; // the editor's screenshot series is running
    juce::ThreadPool loadPool;

    std::shared_ptr<LoadSink> loadSink = std::make_shared<LoadSink>();
    bool restretchPending[tvl::numTracks] {};
    juce::uint32 pitchChangedAtMs[tvl::numTracks] {};
    float lastPitch[tvl::numTracks] {};
    std::atomic<int> currentKit { 0 };
    juce::uint32 lastTermsCheckMs = 0;
    bool freedSinceTrim = false; // loops were freed since memory last went back; message thread
    juce::uint64 variationCounter = 1;
    juce::String previewKey;
    std::array<std::atomic<float>*, numParams> rawParams {};
    double internalBeat = 0.0;
    bool internalPlaying = false;
    std::vector<tvl::MidiEvent> midiEvents;
    std::atomic<juce::uint32> droppedMidiEvents { 0 }; // counted by the audio thread, read by any

    // ---- host calls from other threads (StateTree.cpp, Kits.cpp)
    // The host may save, restore and change programs from its own thread while the
    // message thread runs the timer and the editor. Nothing here waits for the
    // message thread: the records are written only by the message thread, under
    // songLock, host threads read them under it, and a restore or program change
    // from another thread is applied on the message thread later, while a save in
    // between returns that new song. A render thread that is not the message thread
    // never takes songLock.
    // songLock is never held while calling the host.
    mutable std::recursive_mutex songLock;
    juce::ValueTree pendingRestore; // guarded by songLock
    int pendingKit = -1;            // guarded by songLock
    ParameterEdits parameterEdits;
    // Raised (under songLock) by a host thread that left a restore or program to the
    // message thread, lowered once that has been applied. The audio thread plays
    // silence meanwhile, so the old song is never heard with the new song's values.
    std::atomic<bool> songPending { false };
    // Counts a host thread's restores, raised under songLock before it sets the song's
    // parameters; read by the message thread, so a program's mix it is writing never
    // outlasts a song restored meanwhile.
    std::atomic<juce::uint32> hostRestores { 0 };

    // ---- whole changes of the song (StateTree.cpp)
    // While a restore or kit load is applied the audio thread renders silence, so no
    // block mixes two songs; the blocks after it fade in.
    static constexpr int fadeInSamples = 256;
    static constexpr juce::uint32 swapWaitMs = 200;
    std::atomic<bool> songSwap { false };
    std::atomic<bool> rendering { false };
    std::atomic<juce::uint32> blocksStarted { 0 };
    /** How often beginSongSwap stopped waiting for a block that did not end. Any thread. */
    std::atomic<juce::uint32> swapWaitsGivenUp { 0 };
    int fadeInRemaining = 0; // samples of the fade still to play; audio thread only

    /** Raises songSwap and waits (at most 200 ms) until no block is being rendered.
        Message thread. */
    void beginSongSwap();
    /** Lowers songSwap, and songPending when no host thread has left another song to
        apply. Message thread; takes songLock. */
    void endSongSwap();

    // ---- the offline render (TarvonixLoopsProcessor.cpp)
    // A bounce may wait for the loads, at most this long in all; the wait reads only
    // what the message thread publishes, and that thread does the applying.
    static constexpr juce::uint32 offlineSettleTimeoutMs = 30000;
    // The budget a bounce starts with; a test that must not depend on the machine's
    // speed raises it. Set before a bounce; read by the render thread.
    std::atomic<juce::uint32> offlineSettleBudgetMs { offlineSettleTimeoutMs };
    std::atomic<juce::uint32> loadingTracks { 0 };             // bit t: track t loads; written by the message thread
    std::atomic<juce::uint32> restretchingTracks { 0 };        // bit t: track t re-stretches; likewise
    std::atomic<double> timerTempo { 0.0 }, timerRate { 0.0 }; // what the timer last checked the loops against
    juce::WaitableEvent messageThreadWorked;                   // signalled by the message thread after it published
    std::atomic<bool> offlineBudgetReset { true };             // set by prepareToPlay and setNonRealtime
    juce::int64 offlineWaitLeftMs = 0;                         // render thread only
    double lastOfflineTempo = 0.0;                             // render thread only; 0 before a bounce's first block

public:
    /** Starts a new bounce's wait budget when the host turns offline rendering on. Any thread. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

private:
    /** In an offline render, before the block: waits until no restore or program is
        pending and no track loads, and, once the tempo holds still, until no track
        re-stretches; at most 30 s in a whole bounce. Never touches the message thread's
        state; on the message thread itself it does that thread's work. The render
        thread, between blocks. */
    void settleLoadsForOfflineRender (double tempo);

    /** Tells the load jobs the tempo, pitches and rate the render plays at. Any thread;
        lock-free. */
    void publishStretchTarget (double tempo);

    void handleAsyncUpdate() override;
    // The undo history changed: the window hears of it through this processor's own
    // change message, as of everything else. Message thread.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void queueLoad (int track, const TrackRecord* newSource, bool regeneratePatterns, std::shared_ptr<tvl::Audio> audio,
                    std::vector<int> keepSlices, bool restretch);

    float raw (int index) const { return rawParams[(size_t) index]->load(); }
    float trackRaw (int track, TrackParam param) const { return raw (track * paramsPerTrack + param); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvonixLoopsProcessor)
};
