#include "engine/ChunkRendering.h"

#include "engine/ClipScheduler.h"
#include "engine/DspMath.h"
#include "engine/Rng.h"
#include "engine/Step.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr double triggerGuard = 1e-9;  // beats; keeps a border trigger from firing in both chunks
constexpr double sampleEpsilon = 1e-6; // samples; a time on a sample boundary lands on that sample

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
} // namespace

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

        const double stepBeat =
            (double) k / 4.0 + ((k & 1) != 0 ? (double) swing * 0.125 : 0.0) + ((double) step.nudge / 128.0) / 4.0;

        for (int i = 0; i < step.ratchet; ++i)
        {
            const double time = stepBeat + (double) i * 0.25 / (double) step.ratchet;
            const double offset = std::ceil (time * s - sampleEpsilon) - c.firstSample;

            if (offset >= 0.0 && offset < (double) c.n && time > e.lastTriggerBeat[t] + triggerGuard)
            {
                queue.add ((int32_t) offset, ChunkEvent::sliceTrigger, step.slice, step.velocity, step.reverse ? 1 : 0);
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
} // namespace tvl
