#include "processor/TarvonixLoopsProcessor.h"
#include "processor/SongLimits.h"

#include "engine/Variation.h"
#include "processor/PatternAction.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int variationTries = 6;
constexpr juce::uint64 seedStep = 7919;       // prime: successive requests land far apart
constexpr juce::uint64 seedPerTrack = 104729; // prime: tracks never share a seed sequence

bool isTrack (int track)
{
    return track >= 0 && track < tvl::numTracks;
}

// A slot out of range moves to the nearest end instead of being refused, so -1 becomes 0. Track
// numbers are mostly treated the other way: a bad one makes the call do nothing.
int clampSlot (int slot)
{
    return std::clamp (slot, 0, tvl::numSlots - 1);
}

int activeSlotOf (const TarvonixLoopsProcessor& p, int track)
{
    return clampSlot (p.getEngine().activeSlot[track].load());
}

// Stores one of a track's numbered choices, held inside 0..highest.
void storeChoice (TarvonixLoopsProcessor& p, std::atomic<int> (&choices)[tvl::numTracks], int track, int value,
                  int highest)
{
    if (! isTrack (track))
        return;

    choices[track].store (std::clamp (value, 0, highest));
    p.sendChangeMessage();
}

// Cuts the track's decoded audio again with the record's current settings.
// Without an audio loop the new setting simply waits for the next load.
void reanalyse (TarvonixLoopsProcessor& p, int track)
{
    // Callers write the new setting to the record before coming here, since the reload works from
    // the record. The shared pointer held in loop keeps the audio alive during the call even if
    // the engine's own loop is replaced.
    if (auto loop = p.slicedAudioLoop (track))
        p.startLoad (track, true, loop->original, {}, false);
}
} // namespace

void TarvonixLoopsProcessor::selectTrack (int track)
{
    engine.selectedTrack.store (std::clamp (track, 0, tvl::numTracks - 1));
    sendChangeMessage();
}

void TarvonixLoopsProcessor::setActivePattern (int track, int slot)
{
    if (! isTrack (track))
        return;

    engine.activeSlot[track].store (clampSlot (slot));
    sendChangeMessage();
}

void TarvonixLoopsProcessor::setActivePatternAllTracks (int slot)
{
    // All slots are stored before the single message goes out, so listeners hear of one change and
    // not one per track.
    for (auto& s : engine.activeSlot)
        s.store (clampSlot (slot));

    sendChangeMessage();
}

void TarvonixLoopsProcessor::setSongMode (bool on)
{
    engine.songMode.store (on);
    sendChangeMessage();
}

std::vector<int> TarvonixLoopsProcessor::getChain (int track) const
{
    std::vector<int> slots;

    if (! isTrack (track))
        return slots;

    const int length = engine.chainLengthOf (track);
    slots.reserve ((size_t) length);

    for (int i = 0; i < length; ++i)
        slots.push_back (clampSlot (engine.chain[track][i].load()));

    return slots;
}

void TarvonixLoopsProcessor::setChain (int track, std::vector<int> slots)
{
    if (! isTrack (track))
        return;

    // Slots beyond maxChainLength are dropped. An empty list stores length 0, which the WAV export
    // treats as no chain: it then measures the active slot even in song mode.
    const int count = std::min ((int) slots.size(), tvl::maxChainLength);

    // Entries before the length, so the audio thread never walks unwritten ones.
    for (int i = 0; i < count; ++i)
        engine.chain[track][i].store (clampSlot (slots[(size_t) i]));

    engine.chainLength[track].store (count);
    sendChangeMessage();
}

void TarvonixLoopsProcessor::setTrackMode (int track, int mode)
{
    // The upper limit is the value of Loop, so a mode numbered above it would be clamped back to
    // Loop.
    storeChoice (*this, trackMode, track, mode, (int) tvl::TrackMode::Loop);
}

void TarvonixLoopsProcessor::setTrackStretch (int track, int mode)
{
    storeChoice (*this, trackStretch, track, mode, 1);
}

void TarvonixLoopsProcessor::setTrackSynth (int track, int type)
{
    storeChoice (*this, trackSynth, track, type, 3);
}

void TarvonixLoopsProcessor::setTempoOverride (int track, double bpm, double beats)
{
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    if (! isTrack (track))
        return;

    auto& record = tracks[(size_t) track];
    record.bpmOverride = songlimits::boundTempoOverride (bpm);
    record.beatsOverride = songlimits::boundBeatsOverride (beats);

    // No longer than a loop may last at the tempo it plays at now.
    if (record.beatsOverride > 0.0)
        record.beatsOverride = std::min (record.beatsOverride, songlimits::longestLoopBeats (getTempo()));

    reanalyse (*this, track);
}

void TarvonixLoopsProcessor::setSensitivity (int track, float value)
{
    // The lock has to be recursive: setSlicing, called below with the lock still held, takes it
    // again on the same thread.
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    // NaN is refused here because std::clamp would let it through: both of its comparisons are
    // false for NaN.
    if (! isTrack (track) || std::isnan (value))
        return;

    auto& record = tracks[(size_t) track];
    record.sensitivity = std::clamp (value, 0.0f, 1.0f);

    // Only onset slicing depends on the sensitivity.
    if (record.slicing == 0)
        setSlicing (track, 0);
}

void TarvonixLoopsProcessor::setSlicing (int track, int mode)
{
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    if (! isTrack (track))
        return;

    tracks[(size_t) track].slicing = std::clamp (mode, 0, 3);
    reanalyse (*this, track);
}

void TarvonixLoopsProcessor::clearTrack (int track)
{
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    if (! isTrack (track))
        return;

    auto& record = tracks[(size_t) track];
    // Saved first, because the assignment below resets the whole record, its generation included.
    // A track at generation 4 ends up at 5.
    const int generation = record.generation;
    record = TrackRecord {};
    // A load still running for this track must not bring the old source back.
    record.generation = generation + 1;
    engine.setTrackLoop (track, nullptr);
    sendChangeMessage();
}

// Returns the loop only if it can be cut again: audio, not MIDI, with its original samples and at
// least one slice start. Callers can therefore use original and sliceStarts after a single null
// check.
std::shared_ptr<tvl::LoopData> TarvonixLoopsProcessor::slicedAudioLoop (int track) const
{
    if (! isTrack (track))
        return {};

    auto loop = engine.trackLoop[track];

    if (loop == nullptr || loop->isMidi || loop->original == nullptr || loop->sliceStarts.empty())
        return {};

    return loop;
}

void TarvonixLoopsProcessor::applyPatternWithUndo (int track, int slot, const tvl::Pattern& pattern,
                                                   const juce::String& undoName)
{
    if (! isTrack (track))
        return;

    slot = clampSlot (slot);

    // The engine stores 16 or 32 steps, so compare what it would hold.
    auto after = pattern;
    after.length = tvl::snapPatternLength (pattern.length);
    // This copy is what undo puts back, so it is taken before the action runs.
    const auto before = engine.getPattern (track, slot);

    // An edit that changes nothing leaves here, before a transaction is begun, so it adds no undo
    // step.
    if (after == before)
        return;

    // A nameless edit joins the open transaction: a drag is one undo step.
    if (undoName.isNotEmpty())
        undoManager.beginNewTransaction (undoName);

    // The undo manager takes ownership of the action and performs it at once; that is what applies
    // the new pattern.
    undoManager.perform (new PatternAction (*this, track, slot, before, after));
}

void TarvonixLoopsProcessor::applyVariation (int track, int mode)
{
    if (! isTrack (track))
        return;

    const int slot = activeSlotOf (*this, track);
    const auto current = engine.getPattern (track, slot);
    // A track without slices counts as having one, so varyPattern never gets a count below 1.
    const int slices = std::max (1, tracks[(size_t) track].sliceCount);

    // Some kinds leave some patterns as they are; a few more seeds usually change it.
    for (int attempt = 0; attempt < variationTries; ++attempt)
    {
        // The counter moves on with each attempt, even a fruitless one, so the next request starts
        // from a fresh seed. With c = 2 on track 1 the seed is 15838 + 104729 + 7919 = 128486.
        const juce::uint64 c = variationCounter++;
        const juce::uint64 seed = c * seedStep + (juce::uint64) track * seedPerTrack + seedStep;

        // Each attempt starts from the current pattern, so changes do not pile up. If all six
        // leave it as it was, nothing is applied.
        auto candidate = current;
        tvl::varyPattern (candidate, mode, slices, seed);

        if (candidate != current)
        {
            applyPatternWithUndo (track, slot, candidate, PatternUndoName::variation());
            return;
        }
    }
}

void TarvonixLoopsProcessor::restoreOriginalPattern (int track)
{
    if (! isTrack (track))
        return;

    const auto loop = slicedAudioLoop (track);

    if (loop == nullptr)
        return;

    const auto pattern = tvl::patternFromSlices (loop->sliceStarts, loop->original->numSamples, loop->lengthBeats,
                                                 tvl::patternLengthFor (loop->lengthBeats));
    // Restoring goes through undo as well, so the edits it replaces can be brought back.
    applyPatternWithUndo (track, activeSlotOf (*this, track), pattern, PatternUndoName::original());
}
