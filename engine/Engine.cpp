/*
 * Takes loops, patterns and preview requests from the message thread and renders them into audio,
 * block by block. The setters publish raw pointers and packed words through atomics, while the
 * owning pointers stay in trackLoop, previewLoop or retired. process first takes over the
 * published loops with handOverLoop and handlePreviewRequest, then cuts the block into chunks for
 * renderChunk, and last publishes the position, the preview state and the block count. canRelease
 * weighs that count against the active and fading pointers before releaseRetired drops an owner.
 */
#include "Engine.h"
#include "SincReader.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
// Compares the buffers by address, not by content. Two loops that both lack an original do not
// match.
bool sameSourceAudio (const LoopData* a, const LoopData* b)
{
    return a != nullptr && b != nullptr && a->original != nullptr && a->original == b->original;
}
} // namespace

// The atomic arrays have no initialisers in the class, so their elements get their first values
// here. A -1 in currentStep, playheadFraction or lastSlice means there is none yet.
Engine::Engine()
{
    for (int t = 0; t < numTracks; ++t)
    {
        activeSlot[t].store (0);
        chainLength[t].store (0);
        currentStep[t].store (-1);
        playheadFraction[t].store (-1.0f);
        triggerCount[t].store (0);
        lastSlice[t].store (-1);
        trackPeak[t].store (0.0f);
        currentSlot[t].store (0);
        pendingLoop[t].store (nullptr, std::memory_order_seq_cst);
        activeLoop[t].store (nullptr, std::memory_order_seq_cst);
        fadingLoop[t].store (nullptr, std::memory_order_seq_cst);
        lastTriggerBeat[t] = farPast;

        for (auto& c : chain[t])
            c.store (0);

        for (int s = 0; s < numSlots; ++s)
        {
            slotLength[t][s].store (16);

            for (auto& w : steps[t][s])
                w.store (0);
        }

        for (auto& v : voices[t])
            clearVoice (v);
    }

    clearVoice (previewVoice);
    prepareLookupTables();
}

// Also sets loop to null and fadeOut to -1, so a cleared voice no longer refers to a loop that may
// be freed.
void Engine::clearVoice (Voice& v)
{
    v = Voice {};
}

// Multiplies the sample rate ratio by the tempo ratio: a 48000 Hz copy stretched to 120 bpm,
// played at 126 bpm in a 48000 Hz engine, gives 1.05. The divisors are not checked here;
// handOverLoop tests stretchedBpm before the call and the result after it.
double Engine::stretchedRate (const LoopData& loop, double engineRate, double tempo)
{
    const double rate = (loop.stretchedSampleRate / engineRate) * (tempo / loop.stretchedBpm);
    return std::abs (rate - 1.0) <= 1e-6 ? 1.0 : rate;
}

void Engine::prepare (double newSampleRate, int /*maxBlockSize*/)
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        newSampleRate = 48000.0;

    sampleRate = newSampleRate;
    sampleRateShared.store (newSampleRate);
    // About 1.2 ms, but at least 16 samples: 48000 gives 57.6, rounded to 58, while 8000 gives 10
    // and is raised to 16.
    crossfadeSamples = std::max (16, (int) std::lround (newSampleRate * 0.0012));
    decimatingCrossings = decimatingZeroCrossings (newSampleRate);

    // maxChunk samples are enough for any block size, because process cuts longer blocks into
    // chunks of at most that length.
    for (int t = 0; t < numTracks; ++t)
    {
        trackLeft[t].assign (maxChunk, 0.0f);
        trackRight[t].assign (maxChunk, 0.0f);
    }

    reverbSendLeft.assign (maxChunk, 0.0f);
    reverbSendRight.assign (maxChunk, 0.0f);
    delaySendLeft.assign (maxChunk, 0.0f);
    delaySendRight.assign (maxChunk, 0.0f);

    master.prepare (newSampleRate);

    for (auto& s : synths)
        s.prepare (newSampleRate);

    for (auto& track : voices)
        for (auto& v : track)
            clearVoice (v);

    clearVoice (previewVoice);

    for (auto& s : strips)
        s.reset();

    for (auto& b : lastTriggerBeat)
        b = farPast;

    // With farPast as the previous end, the next playing chunk counts as a jump and resets the
    // notes, even if wasPlaying is still true.
    lastChunkEndBeat = farPast;
    prepared = true;
}

void Engine::setTrackLoop (int track, std::shared_ptr<LoopData> loop)
{
    if (track < 0 || track >= numTracks)
        return;

    // previous keeps the old loop alive until retired owns it. The new pointer is published before
    // blockCounter is read: a stamp taken earlier could make the entry look old enough while a
    // block still picks up the old pointer.
    auto previous = std::move (trackLoop[track]);
    trackLoop[track] = std::move (loop);
    pendingLoop[track].store (trackLoop[track].get(), std::memory_order_seq_cst);

    if (previous != nullptr)
        retired.push_back ({ std::move (previous), (int64_t) track, blockCounter.load (std::memory_order_seq_cst) });
}

void Engine::setPreview (std::shared_ptr<LoopData> loop)
{
    auto previous = std::move (previewLoop);
    previewLoop = std::move (loop);
    pendingPreview.store (previewLoop.get(), std::memory_order_seq_cst);
    // Counting requests instead of comparing pointers lets the same loop be started again from its
    // beginning.
    previewRequest.fetch_add (1, std::memory_order_seq_cst);

    if (previous != nullptr)
        retired.push_back (
            { std::move (previous), (int64_t) previewSlot, blockCounter.load (std::memory_order_seq_cst) });
}

Pattern Engine::getPattern (int track, int slot) const
{
    Pattern pattern;

    if (track < 0 || track >= numTracks || slot < 0 || slot >= numSlots)
        return pattern;

    for (int i = 0; i < maxSteps; ++i)
        pattern.steps[(size_t) i] = Step::unpack (steps[track][slot][i].load());

    pattern.length = snapPatternLength (slotLength[track][slot].load());
    return pattern;
}

void Engine::setPattern (int track, int slot, const Pattern& pattern)
{
    if (track < 0 || track >= numTracks || slot < 0 || slot >= numSlots)
        return;

    for (int i = 0; i < maxSteps; ++i)
        steps[track][slot][i].store (pattern.steps[(size_t) i].pack());

    slotLength[track][slot].store (snapPatternLength (pattern.length));
}

int Engine::slotLengthOf (int track, int slot) const
{
    if (track < 0 || track >= numTracks || slot < 0 || slot >= numSlots)
        return 16;

    return snapPatternLength (slotLength[track][slot].load());
}

void Engine::requestAudition (int track, int slice)
{
    if (track < 0 || track >= numTracks || slice < 0 || slice >= maxSlices)
        return;

    // One number carries both values, so a single store hands them over together. The slice has to
    // stay below maxSlices, or it would decode as a slice of the next track.
    auditionRequest.store (track * maxSlices + slice);
}

int Engine::chainLengthOf (int track) const
{
    if (track < 0 || track >= numTracks)
        return 0;

    // chainLength is a public atomic, so the clamp keeps an out-of-range value from leading a
    // caller past the end of chain[track].
    return std::clamp ((int) chainLength[track].load(), 0, maxChainLength);
}

bool Engine::canRelease (const RetiredLoop& entry) const
{
    // The order matters: the audio thread stores activeLoop before it clears
    // inProcess, so reading the counters first cannot miss an installation.
    const auto counter = blockCounter.load (std::memory_order_seq_cst);
    const bool running = inProcess.load (std::memory_order_seq_cst);
    const LoopData* raw = entry.loop.get();

    // A preview can be named in one place only, as its voice is cut without a fade. A track loop
    // can be active or fading, so both pointers are checked.
    if (entry.slot == previewSlot)
    {
        if (activePreview.load (std::memory_order_seq_cst) == raw)
            return false;
    }
    else if (entry.slot >= 0 && entry.slot < numTracks)
    {
        const auto t = (size_t) entry.slot;

        if (activeLoop[t].load (std::memory_order_seq_cst) == raw)
            return false;

        if (fadingLoop[t].load (std::memory_order_seq_cst) == raw)
            return false;
    }

    // The count must have moved by two: a block already running at retirement may have taken the
    // old pointer, and only the next one surely began later. An entry stamped 5 is held at 6 and
    // may go at 7. With no block running, the pointer checks above are enough.
    return entry.blockStamp + 1 < counter || ! running;
}

void Engine::releaseRetired()
{
    // An entry that cannot go yet stays in the list and is tested again on the next call.
    retired.erase (
        std::remove_if (retired.begin(), retired.end(), [this] (const RetiredLoop& e) { return canRelease (e); }),
        retired.end());
}

const Audio* Engine::audioOf (const Voice& v, const LoopData* loop) const
{
    if (loop == nullptr)
        return nullptr;

    return v.useStretched ? loop->stretched.get() : loop->original.get();
}

void Engine::dropSilentFadingLoop (int t)
{
    LoopData* const fading = fadingLoop[t].load (std::memory_order_seq_cst);

    if (fading == nullptr)
        return;

    // One active voice is enough to keep the pointer published; clearing it sooner would let
    // canRelease free audio that voice still reads.
    for (const auto& v : voices[t])
        if (v.active && v.loop == fading)
            return;

    fadingLoop[t].store (nullptr, std::memory_order_seq_cst);
}

void Engine::handOverLoop (int t)
{
    LoopData* const next = pendingLoop[t].load (std::memory_order_seq_cst);
    LoopData* const current = activeLoop[t].load (std::memory_order_seq_cst);
    // Fixed once per block, so all its chunks use the same loop even if setTrackLoop publishes
    // another in the meantime.
    blockLoop[t] = next;

    if (next == current)
        return;

    auto& trackVoices = voices[t];

    // A re-sliced copy of the same audio takes over the sounding slices in place.
    if (next != nullptr && current != nullptr && sameSourceAudio (next, current) && ! next->isMidi)
    {
        for (int i = 0; i < voicesPerTrack; ++i)
        {
            const auto& v = trackVoices[i];

            // Voices already fading and whole-loop voices are not carried over. The loop test also
            // skips copies made earlier in this pass, which already point at next.
            if (! v.active || v.loop != current || v.fadeOut >= 0 || v.loopMode)
                continue;

            const Audio* oldAudio = audioOf (v, current);
            const Audio* newAudio = audioOf (v, next);

            if (oldAudio == nullptr || newAudio == nullptr || oldAudio->numSamples <= 0 || newAudio->numSamples <= 0)
                continue;

            // The copy needs a voice of its own because the old one goes on sounding while it
            // fades. With none free, the slice simply ends with that fade.
            Voice* free = nullptr;

            for (auto& candidate : trackVoices)
                if (! candidate.active)
                {
                    free = &candidate;
                    break;
                }

            if (free == nullptr)
                continue;

            // Keeps the same musical place when the two buffers differ in length: position 12000
            // of 48000 samples becomes 24000 of 96000. For unstretched voices the buffer is shared
            // and the ratio is 1.
            const double ratio = (double) newAudio->numSamples / (double) oldAudio->numSamples;
            Voice copy = v;
            copy.loop = next;
            copy.position *= ratio;
            copy.start *= ratio;
            copy.end *= ratio;
            copy.fadeIn = 0;
            copy.fadeOut = -1;
            // The higher serial makes the copy the newest voice, so publishPlayhead follows it and
            // not the one fading out.
            copy.serial = ++voiceSerial;

            if (copy.useStretched && next->stretched == nullptr)
            {
                // The new loop plays its original (its stretch was an identity, at pitch 0).
                const double rate = (next->original->sampleRate / sampleRate) * (tempo.load() / next->bpm);

                if (! std::isfinite (rate) || rate <= 0.0)
                    continue;

                copy.useStretched = false;
                copy.rate = std::abs (rate - 1.0) <= 1e-6 ? 1.0 : rate;
            }
            else if (copy.useStretched && next->stretchedBpm > 0.0)
            {
                // tempo still holds the previous block's value here, because process stores the
                // new one at its end.
                const double rate = stretchedRate (*next, sampleRate, tempo.load());

                if (! std::isfinite (rate) || rate <= 0.0)
                    continue; // a copy that cannot play: the old voice just fades

                copy.rate = rate;
            }

            *free = copy;
        }
    }

    bool anyPlaysCurrent = false;

    // Voices on next, the copies included, play on. Those on current begin to fade, and those on a
    // still older loop are cut at once, since fadingLoop can name only one loop.
    for (auto& v : trackVoices)
    {
        if (! v.active || v.loop == next)
            continue;

        if (v.loop == current && current != nullptr)
        {
            if (v.fadeOut < 0)
                v.fadeOut = 0;

            anyPlaysCurrent = true;
        }
        else
        {
            clearVoice (v);
        }
    }

    // Published before activeLoop so the releasing side never sees neither.
    if (anyPlaysCurrent)
        fadingLoop[t].store (current, std::memory_order_seq_cst);
    else
        dropSilentFadingLoop (t);

    // Synth notes are stopped when the track is emptied or changes between MIDI and audio. One
    // MIDI clip replacing another does not stop them here.
    if (next == nullptr || (current != nullptr && next->isMidi != current->isMidi))
        synths[t].kill();

    activeLoop[t].store (next, std::memory_order_seq_cst);
    lastTriggerBeat[t] = farPast;
    clipCache[t] = {}; // keyed on addresses, which a freed clip's successor may reuse
}

void Engine::handlePreviewRequest()
{
    const int32_t request = previewRequest.load (std::memory_order_seq_cst);

    if (request == previewHandled)
        return;

    // The old voice is cleared before activePreview changes, since after that change the old loop
    // may be released. activePreview is stored even for a loop that cannot play, so the old one is
    // let go in that case too.
    previewHandled = request;
    clearVoice (previewVoice);

    LoopData* const loop = pendingPreview.load (std::memory_order_seq_cst);
    activePreview.store (loop, std::memory_order_seq_cst);

    if (loop == nullptr || loop->original == nullptr || loop->original->numSamples <= 0)
        return;

    const Audio& audio = *loop->original;
    previewVoice.loop = loop;
    previewVoice.active = true;
    previewVoice.useStretched = false;
    previewVoice.position = 0.0;
    // Follows the sample rates only, not the tempo: 44100 Hz audio in a 48000 Hz engine advances
    // 0.91875 source samples per output sample.
    previewVoice.rate = audio.sampleRate / sampleRate;
    previewVoice.start = 0.0;
    previewVoice.end = (double) audio.numSamples;
    previewVoice.direction = 1;
    previewVoice.fadeIn = 0;
    previewVoice.fadeOut = -1;
    previewVoice.gain = 1.0f;
    previewVoice.serial = ++voiceSerial;
}

void Engine::process (float* left, float* right, int numSamples, const PlayInfo& info, const MidiEvent* events,
                      int numEvents, const TrackParams* params, const GlobalParams& global)
{
    // Before prepare the work buffers are empty, so silence is written and pending loops stay
    // pending.
    if (! prepared)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = 0.0f;

        return;
    }

    numSamples = std::max (0, numSamples);
    inProcess.store (true, std::memory_order_seq_cst);

    for (int t = 0; t < numTracks; ++t)
        handOverLoop (t);

    handlePreviewRequest();

    double bpm = info.bpm;

    // std::clamp would let a NaN through; infinities are caught by the clamp itself.
    if (std::isnan (bpm))
        bpm = minTempo;

    bpm = std::clamp (bpm, minTempo, maxTempo);
    // 48000 Hz at 120 bpm gives 24000 samples per beat.
    const double samplesPerBeat = sampleRate * 60.0 / bpm;

    double beat = std::isfinite (info.ppqPosition) ? info.ppqPosition : 0.0;
    int eventIndex = 0;

    for (int offset = 0; offset < numSamples;)
    {
        // A block of 600 samples becomes chunks of 256, 256 and 88.
        const int n = std::min (maxChunk, numSamples - offset);
        const int chunkEnd = offset + n;
        const int firstEvent = eventIndex;

        // Needs events in ascending sampleOffset, as the cursor stops at the first one at or past
        // the chunk's end. Offsets stay relative to the block, so renderChunk is given offset as
        // well: 300 lies 44 samples into the second chunk.
        while (eventIndex < numEvents && events[eventIndex].sampleOffset < chunkEnd)
            ++eventIndex;

        PlayInfo chunkInfo;
        chunkInfo.playing = info.playing;
        chunkInfo.ppqPosition = beat;
        chunkInfo.bpm = bpm;

        renderChunk (left + offset, right + offset, n, chunkInfo, samplesPerBeat, events + firstEvent,
                     eventIndex - firstEvent, offset, params, global);

        // The next chunk has to start where this one ended, or renderChunk would see a jump. 256
        // samples at 24000 per beat add about 0.0107.
        beat += (double) n / samplesPerBeat;
        offset = chunkEnd;
    }

    for (int t = 0; t < numTracks; ++t)
        dropSilentFadingLoop (t);

    // Stored before previewServed, so a reader that finds its request number there gets a playing
    // state at least as recent.
    previewPlaying.store (previewVoice.active, std::memory_order_seq_cst);
    previewServed.store (previewHandled, std::memory_order_seq_cst);
    tempo.store (bpm);
    playing.store (info.playing);

    // Publishes the beat at the end of the block; while stopped, the last position stays.
    if (info.playing)
        positionBeats.store ((std::isfinite (info.ppqPosition) ? info.ppqPosition : 0.0)
                             + (double) numSamples / samplesPerBeat);

    // The audio thread reads no loop between here and its next block, so this one can be counted
    // as finished.
    blockCounter.fetch_add (1, std::memory_order_seq_cst);
    inProcess.store (false, std::memory_order_seq_cst);
}
} // namespace tvl
