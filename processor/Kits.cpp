/*
 * Switches the whole song to a built-in kit in two halves: first the mixer parameters and tempo,
 * then the loops on the tracks. On the message thread loadKit runs both at once. On another thread
 * setCurrentProgram applies the parameters itself and leaves the kit number in pendingKit, under
 * songLock, for an asynchronous update. buildKitStateTree describes the state a kit would leave
 * without loading anything.
 */
#include "processor/TarvonixLoopsProcessor.h"

#include "library/LibraryIndex.h"

#include <cmath>

namespace
{
constexpr float keepDefault = -1.0f; // a send the mix leaves at its default

struct CategoryMix
{
    const char* category;
    float volumeDb;
    float reverbSend;
    float delaySend;
};

// Levels that sit each kind of loop in a full arrangement.
constexpr CategoryMix categoryMixes[] = {
    { "drums", 0.0f, keepDefault, keepDefault },
    { "perc", -4.0f, keepDefault, keepDefault },
    { "bass", -2.0f, keepDefault, keepDefault },
    { "keys", -4.5f, 0.18f, keepDefault },
    { "pads", -8.0f, 0.18f, keepDefault },
    { "plucks", -6.5f, 0.15f, 0.12f },
    { "arps", -6.5f, 0.15f, 0.12f },
};

// Serves categories missing from the table, and loop ids that have no library entry.
constexpr CategoryMix otherMix { "", -6.5f, keepDefault, keepDefault };

const CategoryMix& mixFor (const juce::String& category)
{
    for (const auto& mix : categoryMixes)
        if (category == mix.category)
            return mix;

    return otherMix;
}

// Guards each index into getKits(), which does no range check of its own.
bool isKit (int index)
{
    return index >= 0 && index < TarvonixLoopsProcessor::numKits;
}
} // namespace

int TarvonixLoopsProcessor::getNumPrograms()
{
    return numKits;
}

int TarvonixLoopsProcessor::getCurrentProgram()
{
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    // A waiting kit is reported before it is loaded, so a host that reads the program back right
    // after setting it sees its own choice. A negative pendingKit means none is waiting.
    return pendingKit >= 0 ? pendingKit : currentKit.load();
}

void TarvonixLoopsProcessor::setCurrentProgram (int index)
{
    if (! isKit (index))
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Choosing the current kit again does nothing, so the user's changes to its mix and tracks
        // survive.
        if (index != currentKit.load())
            loadKit (index);
        return;
    }

    // From a host thread: the mix at once, so a parameter the host sets next stays;
    // the tracks on the message thread, never waited for here.
    if (index == getCurrentProgram())
        return;

    // Done before songLock is taken here, so the listeners it notifies do not run under that lock.
    applyKitParameters (index);

    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        // Both fields change under one lock, so the newest request replaces an earlier kit or
        // restore as a unit.
        pendingKit = index;
        pendingRestore = {};
    }

    // Triggers made before the callback runs merge into one, so after quick program changes the
    // last pendingKit counts.
    triggerAsyncUpdate();
}

const juce::String TarvonixLoopsProcessor::getProgramName (int index)
{
    if (! isKit (index))
        return {};

    return juce::String::fromUTF8 (getKits()[(size_t) index].name);
}

// Takes the value in the parameter's own units, such as decibels or BPM, and snaps it to a legal
// one before normalising. Unknown ids and non-finite values are ignored.
void TarvonixLoopsProcessor::setParameterValue (const juce::String& parameterID, float plainValue)
{
    auto* param = parameters.getParameter (parameterID);

    if (param == nullptr || ! std::isfinite (plainValue))
        return;

    const auto& range = param->getNormalisableRange();
    param->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}

void TarvonixLoopsProcessor::loadKit (int kit)
{
    if (! isKit (kit))
        return;

    // Parameters go first because startLoad copies tempo and pitch into its request; in the other
    // order the loops would be stretched for the old values.
    applyKitParameters (kit);
    loadKitTracks (kit);
}

void TarvonixLoopsProcessor::applyKitParameters (int kit)
{
    if (! isKit (kit))
        return;

    const auto& description = getKits()[(size_t) kit];

    for (int track = 0; track < tvl::numTracks; ++track)
    {
        // Resonance is left alone: it is a sound the user shaped, not part of the mix.
        for (const char* suffix : { "pan", "pitch", "filter", "drive", "rev", "dly", "solo" })
            if (auto* param = parameters.getParameter (trackParamID (track, suffix)))
                param->setValueNotifyingHost (param->getDefaultValue());

        // With mask 130, track 1 gives 130 >> 1 = 65, whose low bit is 1, so it is muted; track 2
        // gives 32 and is not.
        setParameterValue (trackParamID (track, "mute"), ((description.muteMask >> track) & 1) != 0 ? 1.0f : 0.0f);

        const auto id = juce::String::fromUTF8 (description.loopIds[(size_t) track]);

        if (id.isEmpty())
        {
            setParameterValue (trackParamID (track, "vol"), 0.0f);
            continue;
        }

        const auto* entry = tvl::findLibraryEntry (id);
        const auto& mix = mixFor (entry != nullptr ? entry->category : juce::String());

        setParameterValue (trackParamID (track, "vol"), mix.volumeDb);

        // The loop above has already reset both sends, so skipping one here leaves its default in
        // place.
        if (mix.reverbSend != keepDefault)
            setParameterValue (trackParamID (track, "rev"), mix.reverbSend);

        if (mix.delaySend != keepDefault)
            setParameterValue (trackParamID (track, "dly"), mix.delaySend);
    }

    setParameterValue ("bpm", (float) description.bpm);
}

void TarvonixLoopsProcessor::loadKitTracks (int kit)
{
    if (! isKit (kit))
        return;

    const auto& description = getKits()[(size_t) kit];
    beginSongSwap();

    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        currentKit.store (kit);

        for (int track = 0; track < tvl::numTracks; ++track)
        {
            const auto id = juce::String::fromUTF8 (description.loopIds[(size_t) track]);

            // Both branches run with songLock held; loadLibraryLoop locks it again, which the
            // recursive mutex allows. The decoding itself happens later, on the load pool.
            if (id.isEmpty())
                clearTrack (track);
            else
                loadLibraryLoop (track, id);
        }
    }

    endSongSwap();
    sendChangeMessage();
}

juce::ValueTree TarvonixLoopsProcessor::buildKitStateTree (int kit)
{
    auto root = buildStateTree();

    if (! isKit (kit))
        return root;

    const auto& description = getKits()[(size_t) kit];
    root.setProperty ("kit", kit, nullptr);

    // A ValueTree is a handle to shared data, so setting properties on this copy changes the child
    // inside root.
    for (auto track : root)
    {
        if (! track.hasType ("Track"))
            continue;

        const int t = track.getProperty ("i");
        const auto id = juce::String::fromUTF8 (description.loopIds[(size_t) t]);
        const auto* entry = tvl::findLibraryEntry (id);

        // As the kit's loads will leave the track: its source, and default patterns once loaded.
        track.setProperty ("type", entry != nullptr ? TrackRecord::typeLibrary : TrackRecord::typeNone, nullptr);
        track.setProperty ("ref", entry != nullptr ? id : juce::String(), nullptr);
        track.setProperty ("name", entry != nullptr ? entry->name : juce::String(), nullptr);
        track.setProperty ("cat", entry != nullptr ? entry->category : juce::String(), nullptr);
        // Same choice as loadLibraryLoop: 0 searches for transients, 2 cuts a grid of four slices
        // per beat, so 8 beats give 32 slices.
        track.setProperty ("slicing", entry != nullptr && entry->slicing != "transient" ? 2 : 0, nullptr);
        track.setProperty ("mode", entry != nullptr && entry->mode == "loop" ? 1 : 0, nullptr);
        track.setProperty ("stretch", 0, nullptr);
        track.setProperty ("fresh", entry != nullptr, nullptr);
        // A track that held a MIDI clip would otherwise carry its notes into the kit's state.
        track.removeProperty ("midiBeats", nullptr);
        track.removeProperty ("notes", nullptr);
    }

    return root;
}
