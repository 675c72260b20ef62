/*
 * Turns the host's transport, MIDI and parameter values into calls on the engine, block by block,
 * and holds back sound that must not be heard. The constructor binds the raw parameter pointers
 * that processBlock reads later. Each block picks a tempo and a position, gathers the events,
 * publishes the stretch target for the load jobs, renders, then applies the fade and the terms
 * mute. Atomics such as songSwap, songPending and loadingTracks tell the audio thread when a song
 * is being replaced or loops are still loading. Only an offline render waits for those loads; a
 * real-time block goes silent during a swap instead.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "processor/FreedMemory.h"
#include "processor/SongLimits.h"

#include "consent/TermsRecord.h"
#include "engine/MasterBus.h"

#include <algorithm>
#include <cmath>

namespace
{
using songlimits::maxTempo;
using songlimits::minTempo;

// NaN passes through std::clamp unchanged, because both comparisons are false. That is why
// getTempo tests for a finite value first and processBlock ignores a host tempo that is not
// finite.
double clampTempo (double bpm)
{
    return std::clamp (bpm, minTempo, maxTempo);
}
} // namespace

TarvonixLoopsProcessor::TarvonixLoopsProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "PARAMS", createParameterLayout())
{
    for (int t = 0; t < tvl::numTracks; ++t)
    {
        trackMode[t].store ((int) tvl::TrackMode::Steps);
        trackStretch[t].store (0);
        trackSynth[t].store (0);

        // The array is flat, one run of paramsPerTrack pointers per track. With 10 per track, for
        // instance, suffix 3 of track 2 would sit at index 23. The suffix order must therefore
        // match the tp indices that readTrackParams uses.
        for (int k = 0; k < paramsPerTrack; ++k)
            rawParams[(size_t) (t * paramsPerTrack + k)] =
                parameters.getRawParameterValue (trackParamID (t, trackParamSuffixes[(size_t) k]));
    }

    for (size_t g = 0; g < globalParamIDs.size(); ++g)
        rawParams[(size_t) pSwing + g] = parameters.getRawParameterValue (globalParamIDs[g]);

    // An ID missing from the parameter layout yields a null pointer, which the audio thread would
    // later dereference. The check runs in debug builds only.
    jassert (std::find (std::begin (rawParams), std::end (rawParams), nullptr) == std::end (rawParams));

    for (auto* param : getParameters())
        param->addListener (&parameterEdits);

    undoManager.addChangeListener (this);

    // processBlock stops at this same capacity, so its push_back never allocates on the audio
    // thread.
    midiEvents.reserve ((size_t) midiEventCapacity);
    engine.tempo.store (100.0);
    followTermsRecord();
    snapshotMode = juce::SystemStats::getEnvironmentVariable ("TARVONIX_SNAPSHOT_DIR", {}).isNotEmpty();
    // Before the first loop is loaded, so that no loop buffer ever lands in a heap.
    keepLargeBlocksMapped();
    loadKit (0);
    startTimer (timerIntervalMs);
}

TarvonixLoopsProcessor::~TarvonixLoopsProcessor()
{
    // The timer and the pending update go first, so neither can call back into the object while
    // the rest is taken down.
    stopTimer();
    cancelPendingUpdate();
    undoManager.removeChangeListener (this);

    for (auto* param : getParameters())
        param->removeListener (&parameterEdits);

    // From here on no job appends a result, and running jobs give up at their
    // next stage, so the wait below is short.
    loadSink->shutDown();
    loadPool.removeAllJobs (true, jobShutdownTimeoutMs);
}

void TarvonixLoopsProcessor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}

// Success is judged by reading the record back, not by the attempt to store it. When the record
// does not read as accepted, termsAccepted keeps its earlier value.
bool TarvonixLoopsProcessor::acceptTerms()
{
    storeTermsAccepted();

    if (! isTermsAccepted())
        return false;

    termsAccepted.store (true);
    return true;
}

// Works in both directions: a record that no longer reads as accepted clears the flag, and
// processBlock then mutes its output.
bool TarvonixLoopsProcessor::followTermsRecord()
{
    const bool accepted = isTermsAccepted();
    termsAccepted.store (accepted);
    return accepted;
}

int TarvonixLoopsProcessor::latencyFor (double sampleRate)
{
    return tvl::MasterBus::lookAheadSamples (sampleRate);
}

void TarvonixLoopsProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    offlineBudgetReset.store (true);
    // Must follow engine.prepare, since the latency is computed from the rate the engine holds
    // rather than from the argument.
    setLatencySamples (latencyFor (engine.sampleRate));
    internalPlaying = false;
}

bool TarvonixLoopsProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

tvl::TrackParams TarvonixLoopsProcessor::readTrackParams (int track) const
{
    tvl::TrackParams p;
    p.volumeDb = trackRaw (track, tpVolume);
    p.pan = trackRaw (track, tpPan);
    p.pitch = trackRaw (track, tpPitch);
    p.filter = trackRaw (track, tpFilter);
    p.resonance = trackRaw (track, tpResonance);
    p.drive = trackRaw (track, tpDrive);
    p.reverbSend = trackRaw (track, tpReverbSend);
    p.delaySend = trackRaw (track, tpDelaySend);
    p.mute = trackRaw (track, tpMute) > 0.5f;
    p.solo = trackRaw (track, tpSolo) > 0.5f;
    p.trackMode = trackMode[track].load();
    p.stretchMode = trackStretch[track].load();
    p.synthType = trackSynth[track].load();
    return p;
}

tvl::GlobalParams TarvonixLoopsProcessor::readGlobalParams() const
{
    tvl::GlobalParams g;
    g.swing = raw (pSwing);
    g.reverbSize = raw (pRevSize);
    g.reverbDamping = 0.5f;
    g.delayFeedback = raw (pDlyFb);
    g.glue = raw (pComp);
    g.outputDb = raw (pOut);
    // The cast drops the fraction, so 2.9 selects index 2, and the clamp keeps the result within 0
    // to 7.
    g.delayTimeIndex = std::clamp ((int) raw (pDlyTime), 0, 7);
    g.limiter = raw (pLimiter) > 0.5f;
    return g;
}

double TarvonixLoopsProcessor::getTempo() const
{
    const double t = engine.tempo.load();
    return std::isfinite (t) ? clampTempo (t) : minTempo;
}

void TarvonixLoopsProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (n < 1)
        return;

    double sampleRate = getSampleRate();

    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        sampleRate = 48000.0;

    double hostTempo = 0.0;
    double hostPosition = 0.0;
    bool hostPlaying = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
                hostTempo = *bpm;

            // A host that gives no usable position is not driving the patterns.
            if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
            {
                hostPosition = *ppq;
                hostPlaying = position->getIsPlaying();
            }
        }
    }

    // A missing, zero or non-finite host tempo leaves hostTempo at or below 1, and the plugin's
    // own tempo parameter takes over.
    const double tempo = hostTempo > 1.0 ? hostTempo : (double) raw (pBpm);
    hostTempoActive.store (hostTempo > 1.0);

    // An offline render may wait, and must not bounce silence while loops load; the
    // loads learn the tempo first, so they stretch once, to this one.
    if (isNonRealtime())
    {
        publishStretchTarget (clampTempo (tempo));
        settleLoadsForOfflineRender (clampTempo (tempo));
    }

    // Raised before songSwap and songPending are read, and lowered by the guard below on every way
    // out, including the early return. The offline wait above happens while the flag is still
    // down.
    rendering.store (true);
    blocksStarted.fetch_add (1);

    struct RenderingMark
    {
        std::atomic<bool>& flag;
        ~RenderingMark() { flag.store (false); }
    } const mark { rendering };

    // A restore or kit load is being applied, or waits for the message thread: no
    // block may mix the two songs.
    if (songSwap.load() || songPending.load())
    {
        // Each silenced block rearms the whole fade, so the first block after the swap starts from
        // zero gain.
        buffer.clear();
        fadeInRemaining = fadeInSamples;
        return;
    }

    // At 120 bpm and 48000 Hz this is 120 / 2880000, so a block of 512 samples advances about
    // 0.0213 beats.
    const double beatsPerSample = clampTempo (tempo) / (sampleRate * 60.0);

    tvl::PlayInfo info;
    info.playing = false;
    info.ppqPosition = 0.0;
    info.bpm = tempo;

    if (hostPlaying)
    {
        info.playing = true;
        info.ppqPosition = hostPosition;
        internalPlaying = false;
    }
    else if (raw (pPlay) > 0.5f)
    {
        // The internal clock restarts at beat 0 whenever it takes over, also after the host's
        // transport has been playing, because that branch clears internalPlaying.
        if (! internalPlaying)
            internalBeat = 0.0;

        info.playing = true;
        info.ppqPosition = internalBeat;
        internalBeat += (double) n * beatsPerSample;
        internalPlaying = true;
    }
    else
    {
        internalPlaying = false;
    }

    midiEvents.clear();

    for (const auto metadata : midi)
    {
        // One-byte messages such as MIDI clock have no data[1] to read.
        if (metadata.numBytes < 2)
            continue;

        if ((int) midiEvents.size() >= midiEventCapacity)
        {
            droppedMidiEvents.fetch_add (1, std::memory_order_relaxed); // never grow the list on this thread
            continue;
        }

        tvl::MidiEvent e;
        // The early return for empty blocks guarantees n - 1 is not negative, which std::clamp
        // needs for a valid range.
        e.sampleOffset = std::clamp (metadata.samplePosition, 0, n - 1);
        e.status = metadata.data[0];
        e.data1 = metadata.data[1];
        e.data2 = metadata.numBytes > 2 ? metadata.data[2] : (juce::uint8) 0;
        midiEvents.push_back (e);
    }

    tvl::TrackParams trackParams[tvl::numTracks];

    for (int t = 0; t < tvl::numTracks; ++t)
        trackParams[t] = readTrackParams (t);

    const auto global = readGlobalParams();
    const int channels = buffer.getNumChannels();

    publishStretchTarget (clampTempo (tempo));

    if (channels >= 2)
    {
        engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), n, info, midiEvents.data(),
                        (int) midiEvents.size(), trackParams, global);

        for (int c = 2; c < channels; ++c)
            buffer.clear (c, 0, n);
    }
    else if (channels == 1)
    {
        // The engine renders stereo, so the right side goes to a fixed stack buffer and the block
        // is cut into pieces that fit it.
        float scratch[tvl::maxChunk];
        float* const mono = buffer.getWritePointer (0);
        const int numEvents = (int) midiEvents.size();
        int next = 0;

        for (int pos = 0; pos < n; pos += tvl::maxChunk)
        {
            const int len = std::min (tvl::maxChunk, n - pos);
            const int first = next;

            // Offsets become relative to the piece. With pieces of 64 samples, an event at 70
            // would go to the second piece as offset 6. This relies on the events being in time
            // order.
            while (next < numEvents && midiEvents[(size_t) next].sampleOffset < pos + len)
                midiEvents[(size_t) next++].sampleOffset -= pos;

            tvl::PlayInfo piece = info;
            piece.ppqPosition = info.ppqPosition + (double) pos * beatsPerSample;

            const int count = next - first;
            engine.process (mono + pos, scratch, len, piece, count > 0 ? midiEvents.data() + first : nullptr, count,
                            trackParams, global);

            for (int i = 0; i < len; ++i)
                mono[pos + i] = 0.5f * (mono[pos + i] + scratch[i]);
        }
    }

    // The fade after a swap spans its whole length however small the blocks are.
    if (fadeInRemaining > 0)
    {
        // If the fade were 480 samples, a first block of 128 would ramp from 0 to 128/480 and the
        // next would continue from there.
        const int len = std::min (n, fadeInRemaining);
        const float from = (float) (fadeInSamples - fadeInRemaining) / (float) fadeInSamples;
        const float to = (float) (fadeInSamples - fadeInRemaining + len) / (float) fadeInSamples;

        for (int c = 0; c < channels; ++c)
            buffer.applyGainRamp (c, 0, len, from, to);

        fadeInRemaining -= len;
    }

    // Muting comes last, so the engine and the internal clock keep advancing meanwhile.
    if (! termsAccepted.load())
        buffer.clear();
}

void TarvonixLoopsProcessor::publishStretchTarget (double tempo)
{
    // Load jobs stretch to what plays now, not to what played when they started.
    for (int t = 0; t < tvl::numTracks; ++t)
        loadSink->targetPitch[t].store (trackRaw (t, tpPitch));

    loadSink->targetTempo.store (tempo);
    loadSink->targetRate.store (engine.getSampleRate());
    // Set after the values, so a job that sees it true finds them filled in.
    loadSink->targetPublished.store (true);
}

void TarvonixLoopsProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The old mode must be read before the base class overwrites it. Only a switch into offline
    // mode renews the waiting budget; repeating the same mode does not.
    if (isNonRealtime && ! this->isNonRealtime())
        offlineBudgetReset.store (true);

    juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

void TarvonixLoopsProcessor::settleLoadsForOfflineRender (double tempo)
{
    // The exchange consumes the request, so one budget is shared by all blocks until prepareToPlay
    // or a new switch to offline asks again.
    if (offlineBudgetReset.exchange (false))
    {
        offlineWaitLeftMs = offlineSettleBudgetMs.load();
        lastOfflineTempo = 0.0;
    }

    // A tempo that moves is followed as in real time, by the playback rate; a
    // re-stretch is waited for once it holds still (and on a bounce's first block).
    const double rate = engine.getSampleRate();
    // Both pitches are passed as 0 and both rates are equal, so only the change of tempo since the
    // previous block can count as out of date.
    const bool tempoHolds =
        lastOfflineTempo <= 0.0 || ! stretchOutOfDate (lastOfflineTempo, 0.0, rate, tempo, 0.0, rate);
    lastOfflineTempo = tempo;

    const auto settled = [&]
    {
        if (songPending.load() || loadingTracks.load() != 0)
            return false;

        // The timer must have compared the loops with this tempo before none re-stretching means none due.
        return ! tempoHolds
            || (! stretchOutOfDate (timerTempo.load(), 0.0, timerRate.load(), tempo, 0.0, rate)
                && restretchingTracks.load() == 0);
    };

    if (offlineWaitLeftMs <= 0 || settled())
        return;

    // Asked only when there is something to wait for: the question takes a lock.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    auto last = juce::Time::getMillisecondCounter();

    while (offlineWaitLeftMs > 0)
    {
        // A host that renders on its message thread: that thread's work is this one's.
        if (onMessageThread)
        {
            // Runs a pending asynchronous update here and now; it could not be delivered while
            // this loop occupies the message thread.
            handleUpdateNowIfNeeded();
            runTimer (juce::Time::getMillisecondCounter());
        }

        if (settled())
            return;

        messageThreadWorked.wait (onMessageThread ? 2 : 10);

        const auto now = juce::Time::getMillisecondCounter();
        // The unsigned subtraction survives the counter's wrap: from 4294967290 to 4 gives 10 ms.
        offlineWaitLeftMs -= (juce::int64) (now - last);
        last = now;

        // Reached once per budget, since later blocks return early while nothing is left of it.
        if (offlineWaitLeftMs <= 0)
            juce::Logger::writeToLog (
                "Tarvonix Zovad: loops still loading after 30 s; the offline render goes on without them.");
    }
}

// The factory function JUCE's plugin wrappers call; the caller owns the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvonixLoopsProcessor();
}
