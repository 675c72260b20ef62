/*
 * Renders one chunk of at most maxChunk samples: eight tracks, then the preview voice, then the
 * master bus. renderChunk gathers the timing and transport state into a ChunkContext that
 * renderTrack reads for each track. renderTrack collects the track's events in a queue, renders
 * its voices and synth in the spans between them, and passes the sum to the track's strip.
 * wasPlaying and lastChunkEndBeat carry over from chunk to chunk, so chunks must be rendered in
 * playing order.
 */
#include "engine/ChunkRendering.h"

#include "engine/DspMath.h"
#include "engine/SincReader.h"
#include "engine/TrackSettings.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
// At 48000 Hz and 120 bpm this is 24 samples, wide enough to absorb rounding in the host's
// position.
constexpr double jumpTolerance = 0.001; // beats between chunks that still count as continuous
// Past this position sixteenth numbers lose their precision; nothing is scheduled.
constexpr double maxSchedulableBeat = 1.0e12;
constexpr int auditionVelocity = 100;
constexpr float previewLevel = 0.8f;

// Follows the voice with the highest serial that is not fading out, so the display moves to a new
// slice at once. Position 12000 of 48000 samples gives 0.25; with no such voice the result is -1.
void publishPlayhead (Engine& e, int t) noexcept
{
    const Engine::Voice* newest = nullptr;

    for (const auto& v : e.voices[t])
        if (v.active && v.fadeOut < 0 && (newest == nullptr || v.serial > newest->serial))
            newest = &v;

    float fraction = -1.0f;

    if (newest != nullptr)
        if (const Audio* audio = voiceAudio (*newest); audio != nullptr && audio->numSamples > 0)
            fraction = (float) (newest->position / (double) audio->numSamples);

    e.playheadFraction[t].store (fraction);
}

// The queue is shared by the tracks and emptied for each one. The whole chunk's events have to be
// queued before rendering starts, because the spans are cut at their offsets.
void renderTrack (Engine& e, int t, const TrackParams& p, const GlobalParams& global, const MidiEvent* events,
                  int numEvents, int chunkOffset, const ChunkContext& c, EventQueue& queue) noexcept
{
    const LoopData* loop = e.blockLoop[t];
    const bool clip = loop != nullptr && loop->isMidi;
    queue.clear();

    // Queued ahead of the chunk's other events, so notes from before the jump or stop end before
    // new ones begin.
    if (c.reset)
    {
        queue.add (0, ChunkEvent::allNotesOff);
        e.lastTriggerBeat[t] = Engine::farPast;
    }

    // Decodes what requestAudition stored.
    if (c.audition >= 0 && c.audition / maxSlices == t)
        queue.add (0, ChunkEvent::sliceTrigger, c.audition % maxSlices, auditionVelocity);

    addLiveMidi (e, t, events, numEvents, chunkOffset, c, queue);

    if (c.schedulable)
    {
        // Index of the sixteenth, four to a beat: beat 4.5 gives 18, which is step 2 of a 16-step
        // pattern. The small term added below keeps a product such as 17.9999999999 from showing
        // the step before. positiveModulo maps sixteenth -1 to step 15.
        const int64_t k = (int64_t) std::floor (c.startBeat * 4.0);
        const int slot = slotAt (e, t, k);
        e.currentSlot[t].store (slot);
        e.currentStep[t].store (c.playing ? (int32_t) positiveModulo ((int64_t) std::floor (c.startBeat * 4.0 + 1e-9),
                                                                      e.slotLengthOf (t, slot))
                                          : -1);
    }
    else
    {
        e.currentSlot[t].store (std::clamp ((int) e.activeSlot[t].load(), 0, numSlots - 1));
        e.currentStep[t].store (-1);
    }

    if (clip && c.playing && c.schedulable)
        addClipNotes (e, t, *loop, c, queue);

    if (loop != nullptr && ! clip && p.trackMode == (int32_t) TrackMode::Steps && c.playing && c.schedulable)
        addSteps (e, t, c, global.swing, queue);

    const Engine::Voice* wholeLoopVoice = nullptr;

    if (loop != nullptr && ! clip && p.trackMode == (int32_t) TrackMode::Loop && loop->original != nullptr
        && loop->original->numSamples > 0)
    {
        wholeLoopVoice = lockWholeLoop (e, t, *loop, p, c);
    }
    else
    {
        // When the track is no longer in Loop mode, or its loop is gone or is a MIDI clip, a
        // whole-loop voice fades out instead of stopping with a click.
        for (auto& v : e.voices[t])
            if (v.active && v.loopMode && v.fadeOut < 0)
                v.fadeOut = 0;
    }

    float* sumLeft = e.trackLeft[t].data();
    float* sumRight = e.trackRight[t].data();
    std::fill (sumLeft, sumLeft + c.n, 0.0f);
    std::fill (sumRight, sumRight + c.n, 0.0f);

    // Between two events nothing changes which voices sound, so each voice
    // renders the whole span at once; the per-sample sums come out the same.
    int next = 0;

    for (int i = 0; i < c.n;)
    {
        // Takes every event due at or before i, so the next one lies beyond i and the span is
        // never empty. This relies on ascending offsets below c.n.
        while (next < queue.size() && queue[next].offset <= i)
            handleEvent (e, t, queue[next++], p, c, wholeLoopVoice);

        const int spanEnd = next < queue.size() ? queue[next].offset : c.n;

        for (auto& v : e.voices[t])
            if (v.active)
                renderVoice (v, sumLeft, sumRight, i, spanEnd, e.crossfadeSamples, e.decimatingCrossings);

        auto& synth = e.synths[t];

        // The synth also runs without a clip while notes still sound, so live or ending notes are
        // heard. Its single output goes equally to both sides.
        if (clip || synth.anyActive())
        {
            for (int j = i; j < spanEnd; ++j)
            {
                const float s = synth.render();
                sumLeft[j] += s;
                sumRight[j] += s;
            }
        }

        i = spanEnd;
    }

    publishPlayhead (e, t);
    e.processTrackStrip (t, p, c.anySolo, c.n);
}
} // namespace

void Engine::prepareLookupTables()
{
    buildSincTable();
}

void Engine::renderChunk (float* left, float* right, int n, const PlayInfo& chunkInfo, double samplesPerBeat,
                          const MidiEvent* events, int numEvents, int chunkOffset, const TrackParams* params,
                          const GlobalParams& global)
{
    chunkOutLeft = left;
    chunkOutRight = right;

    if (n <= 0)
        return;

    ChunkContext c;
    c.startBeat = chunkInfo.ppqPosition;
    c.samplesPerBeat = samplesPerBeat;
    c.endBeat = c.startBeat + (double) n / samplesPerBeat;
    // Rounding restores the whole sample number that the division into beats blurred, for example
    // 255.9999999 to 256.
    c.firstSample = std::nearbyint (c.startBeat * samplesPerBeat);
    c.tempo = chunkInfo.bpm;
    c.n = n;
    c.playing = chunkInfo.playing;
    c.schedulable = std::abs (c.startBeat) < maxSchedulableBeat;
    // The first playing chunk after a stop counts as a jump, and so does a host loop or seek.
    // Either one resets the notes.
    const bool jump = c.playing && (! wasPlaying || std::abs (c.startBeat - lastChunkEndBeat) > jumpTolerance);
    const bool stop = wasPlaying && ! c.playing;
    c.reset = jump || stop;

    std::fill (reverbSendLeft.begin(), reverbSendLeft.begin() + n, 0.0f);
    std::fill (reverbSendRight.begin(), reverbSendRight.begin() + n, 0.0f);
    std::fill (delaySendLeft.begin(), delaySendLeft.begin() + n, 0.0f);
    std::fill (delaySendRight.begin(), delaySendRight.begin() + n, 0.0f);
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    // The exchange takes the request, so later chunks of the same block see -1 and the slice
    // sounds once.
    c.audition = auditionRequest.exchange (-1);
    c.anySolo = false;

    // All tracks are checked before the first is rendered, since a solo on the last one also
    // affects the strips before it.
    for (int t = 0; t < numTracks; ++t)
        c.anySolo = c.anySolo || params[t].solo;

    EventQueue queue;

    for (int t = 0; t < numTracks; ++t)
        renderTrack (*this, t, params[t], global, events, numEvents, chunkOffset, c, queue);

    if (queue.dropped() > 0)
        droppedEvents.fetch_add ((uint32_t) queue.dropped(), std::memory_order_relaxed);

    if (previewVoice.active)
    {
        // Rendered apart from the mix so that previewLevel scales the preview alone. It skips the
        // track strips but is added before the master bus runs.
        float previewLeft[maxChunk] {};
        float previewRight[maxChunk] {};
        renderVoice (previewVoice, previewLeft, previewRight, 0, n, crossfadeSamples, decimatingCrossings);

        for (int i = 0; i < n; ++i)
        {
            left[i] += previewLevel * previewLeft[i];
            right[i] += previewLevel * previewRight[i];
        }
    }

    processMasterBus (n, global, samplesPerBeat);

    wasPlaying = c.playing;
    // While stopped there is no end to continue from, so farPast is kept.
    lastChunkEndBeat = c.playing ? c.endBeat : Engine::farPast;
}
} // namespace tvl
