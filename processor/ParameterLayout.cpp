/*
 * Builds the host parameters as one layout: ten per track under prefixed ids, then nine shared by
 * the whole song. Saved songs depend on these ids, since a restore looks each value up by its id,
 * skips an id that is not found and clamps the rest to the ranges given here. The two lists repeat
 * the ids used in the layout, so a renamed or added parameter has to be changed in both places.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "processor/ValueTexts.h"

namespace
{
using TextFunction = juce::String (*) (float, int);

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      TextFunction text)
{
    // The 1 is JUCE's parameter version hint, not part of the id text. The text function only
    // shapes what is displayed; the stored value stays a plain number in the range.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (text));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}
} // namespace

const std::array<const char*, TarvonixLoopsProcessor::paramsPerTrack> TarvonixLoopsProcessor::trackParamSuffixes {
    "vol", "pan", "pitch", "filter", "reso", "drive", "rev", "dly", "mute", "solo"
};

const std::array<const char*, 9> TarvonixLoopsProcessor::globalParamIDs { "swing", "bpm",  "play", "revSize", "dlyTime",
                                                                          "dlyFb", "comp", "out",  "limiter" };

juce::String TarvonixLoopsProcessor::trackParamID (int track, const juce::String& suffix)
{
    // Tracks count from 0 in code but from 1 in ids, so track 0 with "vol" gives "t1_vol".
    return "t" + juce::String (track + 1) + "_" + suffix;
}

juce::AudioProcessorValueTreeState::ParameterLayout TarvonixLoopsProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int track = 0; track < tvl::numTracks; ++track)
    {
        const auto id = [track] (const char* suffix) { return trackParamID (track, suffix); };
        const auto name = [track] (const char* text) { return "T" + juce::String (track + 1) + " " + text; };

        // Each range reads lowest, highest, step, skew. The skew of 2.2 gives the louder end more
        // travel: half way is -60 + 66 * 0.5^(1/2.2), about -11.8 dB.
        layout.add (makeFloat (id ("vol"), name ("Volume"), { -60.0f, 6.0f, 0.1f, 2.2f }, 0.0f, decibelText));
        layout.add (makeFloat (id ("pan"), name ("Pan"), { -1.0f, 1.0f, 0.01f, 1.0f }, 0.0f, panText));
        layout.add (makeFloat (id ("pitch"), name ("Pitch"), { -24.0f, 24.0f, 0.1f, 1.0f }, 0.0f, semitoneText));
        layout.add (makeFloat (id ("filter"), name ("Filter"), { -1.0f, 1.0f, 0.01f, 1.0f }, 0.0f, filterText));
        layout.add (makeFloat (id ("reso"), name ("Resonance"), { 0.0f, 1.0f, 0.01f, 1.0f }, 0.15f, percentText));
        layout.add (makeFloat (id ("drive"), name ("Drive"), { 0.0f, 1.0f, 0.01f, 1.0f }, 0.0f, percentText));
        layout.add (makeFloat (id ("rev"), name ("Reverb Send"), { 0.0f, 1.0f, 0.01f, 1.0f }, 0.0f, percentText));
        layout.add (makeFloat (id ("dly"), name ("Delay Send"), { 0.0f, 1.0f, 0.01f, 1.0f }, 0.0f, percentText));
        layout.add (makeBool (id ("mute"), name ("Mute"), false));
        layout.add (makeBool (id ("solo"), name ("Solo"), false));
    }

    layout.add (makeFloat ("swing", "Swing", { 0.0f, 1.0f, 0.01f, 1.0f }, 0.0f, percentText));
    layout.add (makeFloat ("bpm", "Tempo (standalone)", { 40.0f, 240.0f, 0.01f, 1.0f }, 100.0f, bpmText));
    layout.add (makeBool ("play", "Play (internal)", false));
    layout.add (makeFloat ("revSize", "Reverb Size", { 0.0f, 1.0f, 0.01f, 1.0f }, 0.45f, percentText));
    // The value is an index into this list, and the default 2 is "1/8 .". Saved songs hold the
    // index, so new entries belong at the end; inserting one earlier would shift their delay
    // times.
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "dlyTime", 1 }, "Delay Time",
        juce::StringArray { "1/16", "1/8", "1/8 .", "1/4", "1/4 .", "1/2", "1/8 T", "1/4 T" }, 2));
    layout.add (makeFloat ("dlyFb", "Delay Feedback", { 0.0f, 0.9f, 0.01f, 1.0f }, 0.35f, percentText));
    layout.add (makeFloat ("comp", "Glue", { 0.0f, 1.0f, 0.01f, 1.0f }, 0.25f, percentText));
    layout.add (makeFloat ("out", "Output", { -24.0f, 12.0f, 0.1f, 1.0f }, 0.0f, decibelText));
    layout.add (makeBool ("limiter", "Limiter", true));

    return layout;
}
