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

bool isKit (int index)
{
    return index >= 0 && index < TarvonixLoopsProcessor::numKits;
}

// Set while this thread writes a kit's mix, so those writes do not count as edits.
thread_local bool writingKitMix = false;
} // namespace

void TarvonixLoopsProcessor::ParameterEdits::parameterValueChanged (int index, float)
{
    if (! writingKitMix && index >= 0 && index < numParams)
        edited[index].store (true);
}

void TarvonixLoopsProcessor::ParameterEdits::clear()
{
    for (auto& e : edited)
        e.store (false);
}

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
        if (index != currentKit.load())
            loadKit (index);
        return;
    }

    // From a host thread nothing changes yet: the mix and the tracks come together on
    // the message thread, which tells the host the mix directly. Values set from here
    // on (the host's saved values, automation) are kept over the kit's, and a chunk
    // restored meanwhile replaces the program altogether.
    if (index == getCurrentProgram())
        return;

    {
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        parameterEdits.clear();
        songPending.store (true);
        pendingKit = index;
        pendingRestore = {};
    }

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

    {
        // Chosen here, the kit replaces whatever a host thread left to apply.
        const std::lock_guard<std::recursive_mutex> lock (songLock);
        pendingKit = -1;
        pendingRestore = {};
    }

    beginSongSwap();
    applyKitParameters (kit, false);
    loadKitTracks (kit);
    endSongSwap();
    sendChangeMessage();

    // A kit chosen in the window is the host's program too, so a host that sets the
    // program it remembers after restoring a song sets the song's own.
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

std::vector<std::pair<juce::RangedAudioParameter*, float>> TarvonixLoopsProcessor::kitMix (int kit)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> mix;

    if (! isKit (kit))
        return mix;

    const auto& description = getKits()[(size_t) kit];

    const auto set = [&] (const juce::String& id, float plainValue)
    {
        if (auto* param = parameters.getParameter (id))
        {
            const auto& range = param->getNormalisableRange();
            mix.emplace_back (param, range.convertTo0to1 (range.snapToLegalValue (plainValue)));
        }
    };

    for (int track = 0; track < tvl::numTracks; ++track)
    {
        // Resonance is left alone: it is a sound the user shaped, not part of the mix.
        for (const char* suffix : { "pan", "pitch", "filter", "drive", "rev", "dly", "solo" })
            if (auto* param = parameters.getParameter (trackParamID (track, suffix)))
                mix.emplace_back (param, param->getDefaultValue());

        set (trackParamID (track, "mute"), ((description.muteMask >> track) & 1) != 0 ? 1.0f : 0.0f);

        const auto id = juce::String::fromUTF8 (description.loopIds[(size_t) track]);

        if (id.isEmpty())
        {
            set (trackParamID (track, "vol"), 0.0f);
            continue;
        }

        const auto* entry = tvl::findLibraryEntry (id);
        const auto& categoryMix = mixFor (entry != nullptr ? entry->category : juce::String());

        set (trackParamID (track, "vol"), categoryMix.volumeDb);

        // A later entry for the same parameter wins, as it would when set in order.
        if (categoryMix.reverbSend != keepDefault)
            set (trackParamID (track, "rev"), categoryMix.reverbSend);

        if (categoryMix.delaySend != keepDefault)
            set (trackParamID (track, "dly"), categoryMix.delaySend);
    }

    set ("bpm", (float) description.bpm);
    return mix;
}

std::vector<juce::RangedAudioParameter*> TarvonixLoopsProcessor::applyKitParameters (int kit, bool keepEdited,
                                                                                     const juce::uint32* restoresSeen)
{
    const juce::ScopedValueSetter<bool> marking (writingKitMix, true);
    std::vector<juce::RangedAudioParameter*> written;

    for (const auto& [param, value] : kitMix (kit))
    {
        if (restoresSeen != nullptr && hostRestores.load() != *restoresSeen)
            break;

        if (! (keepEdited && parameterEdits.edited[param->getParameterIndex()].load()))
        {
            param->setValueNotifyingHost (value);
            written.push_back (param);
        }
    }

    return written;
}

void TarvonixLoopsProcessor::loadKitTracks (int kit)
{
    if (! isKit (kit))
        return;

    const auto& description = getKits()[(size_t) kit];
    const std::lock_guard<std::recursive_mutex> lock (songLock);
    currentKit.store (kit);

    for (int track = 0; track < tvl::numTracks; ++track)
    {
        const auto id = juce::String::fromUTF8 (description.loopIds[(size_t) track]);

        if (id.isEmpty())
        {
            clearTrack (track);
            continue;
        }

        // The previous kit's loop must not play the new kit's patterns: another
        // source is silent until its own loop has loaded (or for good, when it fails).
        const auto before = tracks[(size_t) track];
        loadLibraryLoop (track, id);
        auto& record = tracks[(size_t) track];

        if (record.keepsLoopOf (before))
            record.loadedFrom = before.loadedFrom;
        else
            engine.setTrackLoop (track, nullptr);
    }
}

juce::ValueTree TarvonixLoopsProcessor::buildKitStateTree (int kit)
{
    auto root = buildStateTree();

    if (! isKit (kit))
        return root;

    const auto& description = getKits()[(size_t) kit];
    root.setProperty ("kit", kit, nullptr);

    // The kit's mix, but for the values set since the program was chosen.
    auto params = root.getChildWithName (parameters.state.getType());

    for (const auto& [param, value] : kitMix (kit))
        if (! parameterEdits.edited[param->getParameterIndex()].load())
            for (auto child : params)
                if (child.getProperty ("id").toString() == param->getParameterID())
                    child.setProperty ("value", (double) param->convertFrom0to1 (value), nullptr);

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
        track.setProperty ("slicing", entry != nullptr && entry->slicing != "transient" ? 2 : 0, nullptr);
        track.setProperty ("mode", entry != nullptr && entry->mode == "loop" ? 1 : 0, nullptr);
        track.setProperty ("stretch", 0, nullptr);
        track.setProperty ("fresh", entry != nullptr, nullptr);
        track.removeProperty ("midiBeats", nullptr);
        track.removeProperty ("notes", nullptr);
    }

    return root;
}
