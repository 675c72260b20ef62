#pragma once

#include "engine/Engine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// The audio processor both deliverables present. It owns the engine, the
// per-track source records, the parameters, the undo history and the loaders.
class TarvonixLoopsProcessor : public juce::AudioProcessor,
                               public juce::ChangeBroadcaster,
                               public juce::Timer
{
public:
    struct TrackRecord
    {
        juce::String type;     // "", "lib", "file" or "midi"
        juce::String ref;      // library id or full file path
        juce::String name;
        juce::String category;
        juce::String status;   // one line for the lane; never saved
        int slicing = 0;
        float sensitivity = 0.5f;
        double bpmOverride = 0.0;   // 0 or less: detect
        double beatsOverride = 0.0; // 0 or less: detect
        std::vector<tvl::MidiNote> midiNotes;
        double midiBeats = 4.0;
        int generation = 0;
        bool loading = false;
        double loopBpm = 0.0;
        double loopBeats = 0.0;
        int sliceCount = 0;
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
        double sampleRate = 48000.0;
        double tempo = 120.0;
        float pitch = 0.0f;
        juce::String libraryMode;
    };

    struct LoadResult
    {
        int track = 0;
        int generation = 0;
        bool regeneratePatterns = true;
        bool restretch = false;
        std::shared_ptr<tvl::LoopData> loop;
        TrackRecord info;
        juce::String error;
        juce::String libraryMode;
    };

    static constexpr int timerIntervalMs = 33;
    static constexpr int jobShutdownTimeoutMs = 20000;
    static constexpr int midiEventCapacity = 2048;
    static constexpr int numParams = 89;
    static constexpr int paramsPerTrack = 10;

    // Indices into rawParams after the per-track block.
    enum GlobalParam
    {
        pSwing = 80, pBpm, pPlay, pRevSize, pDlyTime, pDlyFb, pComp, pOut, pLimiter
    };

    TarvonixLoopsProcessor();
    ~TarvonixLoopsProcessor() override;

    // ---- juce::AudioProcessor
    const juce::String getName() const override { return "Tarvonix Zovad"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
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
    static const std::array<const char*, 10> trackParamSuffixes;
    static const std::array<const char*, 9> globalParamIDs;

    tvl::TrackParams readTrackParams (int track) const;
    tvl::GlobalParams readGlobalParams() const;
    double getTempo() const;
    static int latencyFor (double sampleRate);

    // ---- timer
    void timerCallback() override;

    // ---- kits
    void loadKit (int kit);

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
    bool snapshotMode = false;
    juce::ThreadPool loadPool;
    std::mutex resultsLock;
    std::vector<LoadResult> pendingResults;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    bool restretchPending[tvl::numTracks] {};
    juce::uint32 pitchChangedAtMs[tvl::numTracks] {};
    float lastPitch[tvl::numTracks] {};
    int currentKit = 0;
    juce::uint32 lastTermsCheckMs = 0;
    juce::uint64 variationCounter = 1;
    juce::String previewKey;
    std::array<std::atomic<float>*, numParams> rawParams {};
    double internalBeat = 0.0;
    bool internalPlaying = false;
    std::vector<tvl::MidiEvent> midiEvents;

private:
    float raw (int index) const { return rawParams[(size_t) index]->load(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvonixLoopsProcessor)
};
