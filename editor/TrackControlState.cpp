/*
 * Turns a track's loop, record and active slot into the plain values its controls show, and finds
 * the scene that the tracks share. readTrackControlState fills one struct and gets its tempo
 * caption from loopTempoText, while sharedSceneSlot stands apart and compares nothing but the slot
 * atomics.
 */
#include "editor/TrackControlState.h"

#include "ui/LoopsLookAndFeel.h"

#include <algorithm>
#include <cmath>

juce::String loopTempoText (bool hasAudio, double bpm, double beats)
{
    if (! hasAudio)
        return "--";

    // A bar counts as four beats: 8 beats give 2 and print without decimals, while 6 beats give
    // 1.5 and print as "1.50".
    const double bars = beats * 0.25;
    const bool whole = bars == std::floor (bars);
    return formatBpm (bpm) + juce::String::fromUTF8 (" BPM \xc2\xb7 ") + juce::String (bars, whole ? 0 : 2) + " comp.";
}

int sharedSceneSlot (const tvl::Engine& engine)
{
    const int first = engine.activeSlot[0].load();

    for (int t = 1; t < tvl::numTracks; ++t)
        if (engine.activeSlot[t].load() != first)
            return -1;

    return first;
}

TrackControlState readTrackControlState (const TarvonixLoopsProcessor& loopsProcessor, int track)
{
    TrackControlState state;
    // The clamp has to come before the track number indexes the engine's arrays.
    track = std::clamp (track, 0, tvl::numTracks - 1);

    const auto loop = loopsProcessor.getEngine().trackLoop[track];
    const bool isMidi = loop != nullptr && loop->isMidi;
    const bool hasAudio = loop != nullptr && ! loop->isMidi;
    const auto& record = loopsProcessor.trackRecord (track);

    state.mode = loopsProcessor.trackModeOf (track);
    state.stretch = loopsProcessor.trackStretchOf (track);
    state.slicing = std::clamp (record.slicing, 0, 3);
    state.sensitivity = record.sensitivity;
    state.slot = loopsProcessor.getEngine().activeSlot[track].load();
    state.stepCount = loopsProcessor.getEngine().slotLengthOf (track, state.slot) == tvl::maxSteps ? 1 : 0;

    const int synth = loopsProcessor.trackSynthOf (track);
    // Combo box item ids start at 1 because 0 means no selection, so synth 3 becomes item 4 and a
    // number outside 0..3 selects nothing.
    state.synthItemId = synth >= 0 && synth < 4 ? synth + 1 : 0;

    state.audioControls = hasAudio;
    state.variations = hasAudio && state.mode == 0;
    state.sensitivityControl = hasAudio && state.slicing == 0;
    state.synthVisible = isMidi;
    state.loopTempoText = loopTempoText (hasAudio, record.loopBpm, record.loopBeats);
    return state;
}
