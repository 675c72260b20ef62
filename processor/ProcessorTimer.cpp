#include "processor/TarvonixLoopsProcessor.h"

#include "consent/TermsRecord.h"
#include "processor/FreedMemory.h"

#include <cmath>

namespace
{
constexpr double loopModeBeats = 8.01; // longer user loops play whole
} // namespace

void TarvonixLoopsProcessor::timerCallback()
{
    runTimer (juce::Time::getMillisecondCounter());
}

void TarvonixLoopsProcessor::runTimer (juce::uint32 now)
{
    const std::lock_guard<std::recursive_mutex> lock (songLock);

    // The lock is held for the swap only; nothing is applied under it.
    auto results = loadSink->takeAll();

    for (auto& result : results)
        applyLoadResult (result);

    // Dropped results free their loops here, on the message thread.
    const size_t retiredBefore = engine.retired.size();
    freedSinceTrim = freedSinceTrim || ! results.empty();
    results.clear();

    engine.releaseRetired();
    freedSinceTrim = freedSinceTrim || engine.retired.size() < retiredBefore;

    // Once the jobs are done, so their work memory is freed too and one pass serves
    // a whole kit change.
    if (freedSinceTrim && loadPool.getNumJobs() == 0)
    {
        freedSinceTrim = false;
        returnFreedMemory();
    }

    const double tempo = playTempo();
    const double rate = engine.getSampleRate();

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        // Clearing or restoring a track raises its generation too; telling the
        // jobs lets a superseded load stop early.
        loadSink->latestGeneration[t].store (tracks[(size_t) t].generation);

        const float pitch = trackRaw (t, tpPitch);

        if (! (pitch == lastPitch[t]))
        {
            lastPitch[t] = pitch;
            pitchChangedAtMs[t] = now;
        }

        if (restretchPending[t] || tracks[(size_t) t].loading || trackStretch[t].load() == 1)
            continue;

        const auto current = engine.trackLoop[t];

        if (current == nullptr || current->isMidi || current->original == nullptr
            || now - pitchChangedAtMs[t] < pitchSettleMs)
            continue;

        const bool outOfDate = stretchOutOfDate (current->stretchedBpm, current->stretchedPitch,
                                                 current->stretchedSampleRate, tempo, pitch, rate);

        // A loop that would again get no stretched copy is left as it is, or it
        // would be rebuilt on every tick.
        if (! outOfDate || stretchedLengthFor (*current->original, current->lengthBeats, tempo, rate, pitch) == 0)
            continue;

        restretchPending[t] = true;
        startLoad (t, false, current->original,
                   std::vector<int> (current->sliceStarts.begin(), current->sliceStarts.end()), true);
    }

    if (previewKey.isNotEmpty())
    {
        // Served before playing: the audio thread stores them the other way round,
        // so a fresh preview cannot look finished before its voice has started.
        const auto requested = engine.previewRequest.load (std::memory_order_seq_cst);
        const auto served = engine.previewServed.load (std::memory_order_seq_cst);
        const bool sounding = engine.previewPlaying.load (std::memory_order_seq_cst);

        if (requested == served && ! sounding)
        {
            previewKey = {};
            sendChangeMessage();
        }
    }

    // An acceptance given in another instance unmutes this one.
    if (! termsAccepted.load() && now - lastTermsCheckMs > termsRecheckIntervalMs)
    {
        lastTermsCheckMs = now;
        followTermsRecord();
    }

    timerTempo.store (tempo);
    timerRate.store (rate);
    publishTrackActivity();
}

double TarvonixLoopsProcessor::playTempo() const
{
    // Before its first block the render has told the loads its tempo, which the
    // engine publishes only once it renders.
    return loadSink->targetPublished.load() ? loadSink->targetTempo.load() : getTempo();
}

void TarvonixLoopsProcessor::publishTrackActivity()
{
    juce::uint32 loading = 0, restretching = 0;

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        loading |= tracks[(size_t) t].loading ? 1u << t : 0u;
        restretching |= restretchPending[t] ? 1u << t : 0u;
    }

    loadingTracks.store (loading);
    restretchingTracks.store (restretching);
    messageThreadWorked.signal();
}

void TarvonixLoopsProcessor::applyLoadResult (LoadResult& result)
{
    const int t = result.track;

    if (t < 0 || t >= tvl::numTracks)
        return;

    // Before any other test, so that a dropped re-stretch also ends the pending state.
    if (result.restretch)
        restretchPending[t] = false;

    auto& record = tracks[(size_t) t];

    if (result.generation != record.generation)
        return;

    if (result.loop == nullptr)
    {
        // A new source that did not load leaves the track with the one that plays.
        if (record.replaced != nullptr)
        {
            auto kept = *record.replaced;
            kept.generation = record.generation;
            record = std::move (kept);
        }

        record.loading = false;
        record.status = result.error;
        sendChangeMessage();
        return;
    }

    auto& loop = result.loop;

    if (result.restretch)
    {
        const auto& current = engine.trackLoop[t];

        // The track was given other audio while the stretch ran.
        if (current == nullptr || current->original != loop->original)
            return;

        // Keep the slices of the loop the track plays now.
        if (current != loop)
            loop->sliceStarts = current->sliceStarts;
    }

    engine.setTrackLoop (t, loop);

    record.replaced = nullptr;

    if (result.newSource)
        trackStretch[t].store ((int) tvl::StretchMode::Stretch);

    if (! result.restretch)
        record.loadedFrom = record.sourceKey();

    record.loading = false;
    record.freshPatterns = false;
    record.status = {};
    record.loopBpm = result.info.loopBpm;
    record.loopBeats = result.info.loopBeats;
    record.sliceCount = (int) loop->sliceStarts.size();

    if (result.regeneratePatterns)
    {
        const int length = tvl::patternLengthFor (record.loopBeats);
        const int totalSamples = loop->original != nullptr ? loop->original->numSamples : 0;
        const auto pattern = tvl::patternFromSlices (loop->sliceStarts, totalSamples, record.loopBeats, length);

        for (int slot = 0; slot < tvl::numSlots; ++slot)
            engine.setPattern (t, slot, pattern);

        engine.activeSlot[t].store (0);
        engine.chainLength[t].store (0);

        if (result.libraryMode.isNotEmpty())
            trackMode[t].store ((int) (result.libraryMode == "loop" ? tvl::TrackMode::Loop : tvl::TrackMode::Steps));
        else
            trackMode[t].store (
                (int) (record.loopBeats > loopModeBeats ? tvl::TrackMode::Loop : tvl::TrackMode::Steps));

        undoManager.clearUndoHistory();
    }

    sendChangeMessage();
}
