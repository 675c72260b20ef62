#include "engine/Engine.h"

#include "engine/ClipScheduler.h"
#include "engine/EventQueue.h"
#include "engine/Rng.h"
#include "engine/SincReader.h"
#include "engine/Step.h"
#include "engine/TrackSettings.h"
#include "engine/VoiceStealing.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr double jumpTolerance = 0.001;  // beats between chunks that still count as continuous
constexpr double triggerGuard = 1e-9;    // beats; keeps a border trigger from firing in both chunks
constexpr double sampleEpsilon = 1e-6;   // samples; a time on a sample boundary lands on that sample
constexpr double unityRateTolerance = 1e-6;
constexpr double snapTolerance = 1e-4;
constexpr double loopResyncSamples = 2.0; // drift that restarts a whole-loop voice
// Past this position sixteenth numbers lose their precision; nothing is scheduled.
constexpr double maxSchedulableBeat = 1.0e12;
constexpr int liveNoteBase = 36;          // MIDI note of slice 0
constexpr int liveVelocityScale = 110;    // keyboard velocity 110 plays a slice at full gain
constexpr int statusNoteOff = 0x80;
constexpr int statusNoteOn = 0x90;
constexpr int statusController = 0xb0;
constexpr int allSoundOff = 120;
constexpr int allNotesOffController = 123;
constexpr int auditionVelocity = 100;
constexpr float previewLevel = 0.8f;

bool positiveFinite (double v) noexcept
{
    return std::isfinite (v) && v > 0.0;
}

// A stretched copy the engine can play: samples, and a tempo and rate it was made for.
const Audio* playableStretched (const LoopData& loop) noexcept
{
    const Audio* s = loop.stretched.get();

    if (s == nullptr || s->numSamples <= 0 || ! positiveFinite (loop.stretchedBpm)
        || ! positiveFinite (loop.stretchedSampleRate))
        return nullptr;

    return s;
}

const Audio* voiceAudio (const Engine::Voice& v) noexcept
{
    if (v.loop == nullptr)
        return nullptr;

    if (v.useStretched && v.loop->stretched != nullptr)
        return v.loop->stretched.get();

    return v.loop->original.get();
}

// The slot that plays sixteenth k: the active slot, or in song mode the chain
// entry whose span of the repeating chain holds k.
int slotAt (const Engine& e, int t, int64_t k) noexcept
{
    const int active = std::clamp ((int) e.activeSlot[t].load(), 0, numSlots - 1);

    if (! e.songMode.load())
        return active;

    const int length = e.chainLengthOf (t);

    if (length <= 0)
        return active;

    // One read of each entry, so a concurrent edit cannot break the walk.
    int slots[maxChainLength];
    int lengths[maxChainLength];
    int64_t total = 0;

    for (int i = 0; i < length; ++i)
    {
        slots[i] = std::clamp ((int) e.chain[t][i].load(), 0, numSlots - 1);
        lengths[i] = e.slotLengthOf (t, slots[i]);
        total += lengths[i];
    }

    int64_t r = positiveModulo (k, std::max<int64_t> (total, 1));

    for (int i = 0; i < length; ++i)
    {
        if (r < lengths[i])
            return slots[i];

        r -= lengths[i];
    }

    return slots[length - 1];
}

// The chance of a step is a hash of seed, absolute sixteenth and track run
// through SplitMix64: the same sixteenth decides the same way on every pass.
bool stepPlays (uint32_t seed, int64_t k, int t, int probability) noexcept
{
    if (probability >= 100)
        return true;

    if (probability <= 0)
        return false;

    const uint64_t x = ((uint64_t) seed * 1000003ull) ^ ((uint64_t) k * 104729ull + 1780393ull)
                     ^ ((uint64_t) t * 7919ull + 42518116713ull);
    Rng rng (x);
    const auto h = (uint32_t) (rng.next() >> 32);
    return h % 100u < (uint32_t) probability;
}

void fadeOutSounding (Engine::Voice (&voices)[voicesPerTrack]) noexcept
{
    for (auto& v : voices)
        if (v.active && v.fadeOut < 0)
            v.fadeOut = 0;
}

// Adds one voice's samples from..to-1 into the sums; the voice's own values
// stay fixed over the span, so they are read once.
void renderVoice (Engine::Voice& v, float* sumLeft, float* sumRight, int from, int to, int fadeLength) noexcept
{
    const Audio* audio = voiceAudio (v);
    const int numSamples = audio != nullptr ? audio->numSamples : 0;
    const float cutoff = v.rate > 1.0 ? (float) (1.0 / v.rate) : 1.0f;

    SincReader reader;
    reader.setup (numSamples > 0 ? audio->left.data() : nullptr,
                  numSamples > 0 ? audio->right.data() : nullptr, numSamples, cutoff);

    const double advance = (double) v.direction * v.rate;
    const double length = (double) numSamples;
    const float fadeScale = (float) fadeLength;
    const float gain = v.gain;

    for (int i = from; i < to; ++i)
    {
        float g = 1.0f;

        if (v.fadeIn < fadeLength)
        {
            g = (float) v.fadeIn / fadeScale;
            ++v.fadeIn;
        }

        bool ends = false;

        if (v.fadeOut >= 0)
        {
            g *= 1.0f - (float) v.fadeOut / fadeScale;
            ++v.fadeOut;
            ends = v.fadeOut >= fadeLength;
        }

        float l, r;
        reader.read (v.position, l, r);
        sumLeft[i] += l * g * gain;
        sumRight[i] += r * g * gain;

        v.position += advance;

        if (v.loopMode)
        {
            if (v.position >= length)
                v.position -= length;
            else if (v.position < 0.0)
                v.position += length;
        }
        else if (v.fadeOut < 0 && (v.direction > 0 ? v.position >= v.end : v.position < v.start))
        {
            v.fadeOut = 0; // past the slice: keeps reading on while it fades
        }

        if (ends)
        {
            v.active = false;
            return;
        }
    }
}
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

void startSlice (Engine& e, int t, const ChunkEvent& ev, const TrackParams& p, double tempo) noexcept
{
    const LoopData* loop = e.blockLoop[t];

    // A loop without a usable tempo counts as absent rather than playing at an infinite rate.
    if (loop == nullptr || loop->isMidi || loop->original == nullptr || loop->original->numSamples <= 0
        || loop->sliceStarts.empty() || ! positiveFinite (loop->bpm))
        return;

    const Audio& original = *loop->original;
    const int sliceCount = std::min ((int) loop->sliceStarts.size(), maxSlices);
    const int slice = std::clamp ((int) ev.index, 0, sliceCount - 1);
    const double startSample = (double) loop->sliceStarts[(size_t) slice];
    const double endSample = (size_t) slice + 1 < loop->sliceStarts.size()
                               ? (double) loop->sliceStarts[(size_t) slice + 1]
                               : (double) original.numSamples;

    const Audio* stretched = p.stretchMode == (int32_t) StretchMode::Stretch ? playableStretched (*loop) : nullptr;
    double start, end, rate;

    if (stretched != nullptr)
    {
        const double ratio = (double) stretched->numSamples / (double) original.numSamples;
        start = std::round (ratio * startSample);
        end = std::round (ratio * endSample);
        rate = Engine::stretchedRate (*loop, e.sampleRate, tempo);
    }
    else
    {
        start = startSample;
        end = endSample;
        rate = std::pow (2.0, (double) p.pitch / 12.0) * (original.sampleRate / e.sampleRate) * (tempo / loop->bpm);
    }

    if (! positiveFinite (rate))
        return;

    auto& voices = e.voices[t];
    fadeOutSounding (voices);

    Engine::Voice& v = takeVoice (voices);
    Engine::clearVoice (v);
    v.loop = loop;
    v.active = true;
    v.serial = ++e.voiceSerial;
    v.useStretched = stretched != nullptr;
    v.rate = rate;
    v.start = start;
    v.end = std::max (end, start + 1.0);
    v.direction = ev.flag != 0 ? -1 : 1;
    v.position = ev.flag != 0 ? v.end - 1.0 : v.start;
    v.gain = (float) ev.velocity / 100.0f;

    e.lastSlice[t].store (slice);
    e.triggerCount[t].fetch_add (1);
}

void handleEvent (Engine& e, int t, const ChunkEvent& ev, const TrackParams& p, const ChunkContext& c,
                  const Engine::Voice* wholeLoopVoice) noexcept
{
    switch (ev.type)
    {
        case ChunkEvent::sliceTrigger:
            startSlice (e, t, ev, p, c.tempo);
            break;

        case ChunkEvent::noteOn:
            e.synths[t].noteOn (ev.index, ev.velocity, p.synthType);
            break;

        case ChunkEvent::noteOff:
            e.synths[t].noteOff (ev.index);
            break;

        case ChunkEvent::allNotesOff:
            for (auto& v : e.voices[t])
            {
                // The whole-loop voice is locked to the transport and outlives a jump.
                const bool keep = c.playing && &v == wholeLoopVoice && v.loopMode;

                if (v.active && v.fadeOut < 0 && ! keep)
                    v.fadeOut = 0;
            }

            e.synths[t].kill();
            break;

        default:
            break;
    }
}

void addLiveMidi (Engine& e, int t, const MidiEvent* events, int numEvents, int chunkOffset,
                  const ChunkContext& c, EventQueue& queue) noexcept
{
    const LoopData* loop = e.blockLoop[t];
    const bool clipTrack = loop != nullptr && loop->isMidi;
    const int selected = e.selectedTrack.load();

    for (int i = 0; i < numEvents; ++i)
    {
        const MidiEvent& m = events[i];
        const int channel = m.status & 0x0f;
        const int track = channel == 0 ? selected : (channel <= numTracks ? channel - 1 : -1);

        if (track != t)
            continue;

        const int offset = std::clamp (m.sampleOffset - chunkOffset, 0, c.n - 1);
        const int type = m.status & 0xf0;
        const int note = m.data1 & 0x7f;
        const int velocity = m.data2 & 0x7f;

        if (type == statusNoteOn && velocity > 0)
        {
            if (clipTrack)
                queue.add (offset, ChunkEvent::noteOn, note, velocity);
            else if (note >= liveNoteBase)
                queue.add (offset, ChunkEvent::sliceTrigger, note - liveNoteBase,
                           std::max (1, velocity * 100 / liveVelocityScale));
        }
        else if (type == statusNoteOff || type == statusNoteOn)
        {
            if (clipTrack)
                queue.add (offset, ChunkEvent::noteOff, note);
        }
        else if (type == statusController && (m.data1 == allSoundOff || m.data1 == allNotesOffController))
        {
            queue.add (offset, ChunkEvent::allNotesOff);
        }
    }
}

void addSteps (Engine& e, int t, const ChunkContext& c, float swing, EventQueue& queue) noexcept
{
    const int64_t firstK = (int64_t) std::floor (c.startBeat * 4.0) - 2;
    const int64_t lastK = (int64_t) std::floor (c.endBeat * 4.0) + 1;
    const double s = c.samplesPerBeat;

    for (int64_t k = firstK; k <= lastK; ++k)
    {
        const int slot = slotAt (e, t, k);
        const int64_t index = positiveModulo (k, e.slotLengthOf (t, slot));
        const StepWord word = e.steps[t][slot][index].load();

        if ((word & 1u) == 0)
            continue;

        const Step step = Step::unpack (word);

        if (! stepPlays (e.probabilitySeed.load (std::memory_order_relaxed), k, t, step.probability))
            continue;

        const double stepBeat = (double) k / 4.0 + ((k & 1) != 0 ? (double) swing * 0.125 : 0.0)
                              + ((double) step.nudge / 128.0) / 4.0;

        for (int i = 0; i < step.ratchet; ++i)
        {
            const double time = stepBeat + (double) i * 0.25 / (double) step.ratchet;
            const double offset = std::ceil (time * s - sampleEpsilon) - c.firstSample;

            if (offset >= 0.0 && offset < (double) c.n && time > e.lastTriggerBeat[t] + triggerGuard)
            {
                queue.add ((int32_t) offset, ChunkEvent::sliceTrigger, step.slice, step.velocity,
                           step.reverse ? 1 : 0);
                e.lastTriggerBeat[t] = time; // also when the queue was full: a dropped step is not retried
            }
        }
    }
}

void addClipNotes (Engine& e, int t, const LoopData& clip, const ChunkContext& c, EventQueue& queue) noexcept
{
    auto& cache = e.clipCache[t];

    if (cache.loop != &clip || cache.notes != clip.notes.data() || cache.count != clip.notes.size())
    {
        const ClipShape shape = measureClip (clip);
        cache.loop = &clip;
        cache.notes = clip.notes.data();
        cache.count = clip.notes.size();
        cache.maxLength = shape.maxLength;
        cache.sorted = shape.sorted;
    }

    ClipShape shape;
    shape.maxLength = cache.maxLength;
    shape.sorted = cache.sorted;

    ChunkWindow window;
    window.startBeat = c.startBeat;
    window.samplesPerBeat = c.samplesPerBeat;
    window.firstSample = c.firstSample;
    window.numSamples = c.n;
    scheduleClipNotes (clip, shape, window, queue);
}

// Keeps the track's whole-loop voice at the transport's phase; returns it.
Engine::Voice* lockWholeLoop (Engine& e, int t, const LoopData& loop, const TrackParams& p,
                              const ChunkContext& c) noexcept
{
    auto& voices = e.voices[t];
    Engine::Voice* loopVoice = nullptr;

    for (auto& v : voices)
        if (v.active && v.loopMode && v.fadeOut < 0 && v.loop == &loop)
            loopVoice = &v;

    if (! c.playing)
        return loopVoice;

    const Audio* stretched = p.stretchMode == (int32_t) StretchMode::Stretch ? playableStretched (loop) : nullptr;
    const Audio& audio = stretched != nullptr ? *stretched : *loop.original;
    const double samples = (double) audio.numSamples;
    const double beats = std::isfinite (loop.lengthBeats) && loop.lengthBeats > minLoopBeats ? loop.lengthBeats
                                                                                              : minLoopBeats;
    double phase = std::fmod (c.startBeat, beats);

    if (phase < 0.0)
        phase += beats;

    const double target = phase / beats * samples;
    const double advance = (c.endBeat - c.startBeat) / beats * samples;
    bool restart = loopVoice == nullptr || loopVoice->useStretched != (stretched != nullptr);

    if (! restart)
    {
        const double d = std::abs (loopVoice->position - target);
        restart = std::min (d, samples - d) > loopResyncSamples;
    }

    if (restart)
    {
        fadeOutSounding (voices);
        Engine::Voice& v = takeVoice (voices);
        Engine::clearVoice (v);
        v.loop = &loop;
        v.active = true;
        v.loopMode = true;
        v.useStretched = stretched != nullptr;
        v.start = 0.0;
        v.end = samples;
        v.serial = ++e.voiceSerial;
        loopVoice = &v;
    }

    loopVoice->position = target;
    loopVoice->rate = advance / (double) c.n;

    if (std::abs (loopVoice->rate - 1.0) <= unityRateTolerance)
    {
        loopVoice->rate = 1.0;
        const double whole = std::round (loopVoice->position);

        if (std::abs (whole - loopVoice->position) <= snapTolerance)
            loopVoice->position = whole;
    }

    return loopVoice;
}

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

void renderTrack (Engine& e, int t, const TrackParams& p, const GlobalParams& global, const MidiEvent* events,
                  int numEvents, int chunkOffset, const ChunkContext& c, EventQueue& queue) noexcept
{
    const LoopData* loop = e.blockLoop[t];
    const bool clip = loop != nullptr && loop->isMidi;
    queue.clear();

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

    if (loop != nullptr && ! clip && p.trackMode == (int32_t) TrackMode::Loop && loop->original != nullptr && loop->original->numSamples > 0)
    {
        wholeLoopVoice = lockWholeLoop (e, t, *loop, p, c);
    }
    else
    {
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
        while (next < queue.size() && queue[next].offset <= i)
            handleEvent (e, t, queue[next++], p, c, wholeLoopVoice);

        const int spanEnd = next < queue.size() ? queue[next].offset : c.n;

        for (auto& v : e.voices[t])
            if (v.active)
                renderVoice (v, sumLeft, sumRight, i, spanEnd, e.crossfadeSamples);

        auto& synth = e.synths[t];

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
    c.firstSample = std::nearbyint (c.startBeat * samplesPerBeat);
    c.tempo = chunkInfo.bpm;
    c.n = n;
    c.playing = chunkInfo.playing;
    c.schedulable = std::abs (c.startBeat) < maxSchedulableBeat;
    const bool jump = c.playing && (! wasPlaying || std::abs (c.startBeat - lastChunkEndBeat) > jumpTolerance);
    const bool stop = wasPlaying && ! c.playing;
    c.reset = jump || stop;

    std::fill (reverbSendLeft.begin(), reverbSendLeft.begin() + n, 0.0f);
    std::fill (reverbSendRight.begin(), reverbSendRight.begin() + n, 0.0f);
    std::fill (delaySendLeft.begin(), delaySendLeft.begin() + n, 0.0f);
    std::fill (delaySendRight.begin(), delaySendRight.begin() + n, 0.0f);
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    c.audition = auditionRequest.exchange (-1);
    c.anySolo = false;

    for (int t = 0; t < numTracks; ++t)
        c.anySolo = c.anySolo || params[t].solo;

    EventQueue queue;

    for (int t = 0; t < numTracks; ++t)
        renderTrack (*this, t, params[t], global, events, numEvents, chunkOffset, c, queue);

    if (queue.dropped() > 0)
        droppedEvents.fetch_add ((uint32_t) queue.dropped(), std::memory_order_relaxed);

    if (previewVoice.active)
    {
        float previewLeft[maxChunk] {};
        float previewRight[maxChunk] {};
        renderVoice (previewVoice, previewLeft, previewRight, 0, n, crossfadeSamples);

        for (int i = 0; i < n; ++i)
        {
            left[i] += previewLevel * previewLeft[i];
            right[i] += previewLevel * previewRight[i];
        }
    }

    processMasterBus (n, global, samplesPerBeat);

    wasPlaying = c.playing;
    lastChunkEndBeat = c.playing ? c.endBeat : Engine::farPast;
}
} // namespace tvl
