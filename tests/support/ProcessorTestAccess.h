#pragma once

#include "processor/TarvonixLoopsProcessor.h"

#include <atomic>
#include <memory>
#include <vector>

/** What tests read and drive of the processor's private machinery: the audio
    thread's scratch, the swap flags and the loaders' shared state. A caller keeps
    the thread rule written beside the member a function reaches. */
struct ProcessorTestAccess
{
    using Processor = TarvonixLoopsProcessor;

    // ---- loading
    static bool restretchPending (const Processor& p, int track) { return p.restretchPending[track]; }
    static bool anyRestretchPending (const Processor& p)
    {
        for (bool pending : p.restretchPending)
            if (pending)
                return true;
        return false;
    }
    static std::weak_ptr<Processor::LoadSink> loadSink (const Processor& p) { return p.loadSink; }
    /** Loader jobs queued or running. Any thread. */
    static int loadJobs (const Processor& p) { return p.loadPool.getNumJobs(); }

    // ---- the tracks, written around the setters
    static Processor::TrackRecord& trackRecord (Processor& p, int track) { return p.tracks[(size_t) track]; }
    static std::atomic<int>& trackMode (Processor& p, int track) { return p.trackMode[track]; }
    static std::atomic<int>& trackStretch (Processor& p, int track) { return p.trackStretch[track]; }
    static juce::StringArray& importedFiles (Processor& p) { return p.importedFiles; }

    // ---- the output gate and the tempo source
    static void setTermsAccepted (Processor& p, bool accepted) { p.termsAccepted.store (accepted); }
    static void setHostTempoActive (Processor& p, bool active) { p.hostTempoActive.store (active); }
    /** Message thread, before an editor reads it. */
    static void setSnapshotMode (Processor& p, bool on) { p.snapshotMode = on; }

    // ---- the audio thread's per-block state
    static const std::vector<tvl::MidiEvent>& midiEvents (const Processor& p) { return p.midiEvents; }
    static void publishStretchTarget (Processor& p, double tempo) { p.publishStretchTarget (tempo); }

    // ---- whole changes of the song
    static void beginSongSwap (Processor& p) { p.beginSongSwap(); }
    static void endSongSwap (Processor& p) { p.endSongSwap(); }
    static void setSongSwap (Processor& p, bool on) { p.songSwap.store (on); }
    static void setRendering (Processor& p, bool on) { p.rendering.store (on); }
    static juce::uint32 swapWaitsGivenUp (const Processor& p) { return p.swapWaitsGivenUp.load(); }
    static bool songPending (const Processor& p) { return p.songPending.load(); }
    /** How long, in all, the next offline bounces may wait for loads. Before the bounce. */
    static void setOfflineSettleBudget (Processor& p, juce::uint32 ms) { p.offlineSettleBudgetMs.store (ms); }

    // ---- programs
    static std::atomic<int>& currentKit (Processor& p) { return p.currentKit; }

    // ---- parameters and variations
    static std::atomic<float>* rawParam (const Processor& p, int index) { return p.rawParams[(size_t) index]; }
    static juce::uint64 variationCounter (const Processor& p) { return p.variationCounter; }
};
