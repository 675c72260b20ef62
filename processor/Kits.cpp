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
} // namespace

int TarvonixLoopsProcessor::getNumPrograms()
{
    return numKits;
}

int TarvonixLoopsProcessor::getCurrentProgram()
{
    return currentKit;
}

void TarvonixLoopsProcessor::setCurrentProgram (int index)
{
    if (! isKit (index))
        return;

    // A VST3 host may change programs from its own thread while the timer
    // applies load results on the message thread; currentKit is read under it too.
    const juce::MessageManagerLock lock;

    if (index != currentKit)
        loadKit (index);
}

const juce::String TarvonixLoopsProcessor::getProgramName (int index)
{
    if (! isKit (index))
        return {};

    return juce::String::fromUTF8 (getKits()[(size_t) index].name);
}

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

    currentKit = kit;
    const auto& description = getKits()[(size_t) kit];

    for (int track = 0; track < tvl::numTracks; ++track)
    {
        // Resonance is left alone: it is a sound the user shaped, not part of the mix.
        for (const char* suffix : { "pan", "pitch", "filter", "drive", "rev", "dly", "solo" })
            if (auto* param = parameters.getParameter (trackParamID (track, suffix)))
                param->setValueNotifyingHost (param->getDefaultValue());

        setParameterValue (trackParamID (track, "mute"), ((description.muteMask >> track) & 1) != 0 ? 1.0f : 0.0f);

        const auto id = juce::String::fromUTF8 (description.loopIds[(size_t) track]);

        if (id.isEmpty())
        {
            clearTrack (track);
            setParameterValue (trackParamID (track, "vol"), 0.0f);
            continue;
        }

        const auto* entry = tvl::findLibraryEntry (id);
        const auto& mix = mixFor (entry != nullptr ? entry->category : juce::String());

        setParameterValue (trackParamID (track, "vol"), mix.volumeDb);

        if (mix.reverbSend != keepDefault)
            setParameterValue (trackParamID (track, "rev"), mix.reverbSend);

        if (mix.delaySend != keepDefault)
            setParameterValue (trackParamID (track, "dly"), mix.delaySend);

        loadLibraryLoop (track, id);
    }

    setParameterValue ("bpm", (float) description.bpm);
    sendChangeMessage();
}
