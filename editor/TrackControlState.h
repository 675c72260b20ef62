#pragma once

#include "processor/TarvonixLoopsProcessor.h"

/** What the editor's track controls show for one track: which button of each
    group is lit, what is enabled or visible, and the loop tempo text. Read
    from the processor in one go so the refresh only applies it.
*/
struct TrackControlState
{
    int mode = 0;
    int stretch = 0;
    int slicing = 0;
    int slot = 0;
    int stepCount = 0;   // 0 for 16 steps, 1 for 32
    int synthItemId = 0; // 1..4, or 0 for no selection
    float sensitivity = 0.5f;

    bool audioControls = false;      // mode, stretch, slicing and loop tempo: an audio loop is there
    bool variations = false;         // an audio loop in steps mode
    bool sensitivityControl = false; // an audio loop sliced at its onsets
    bool synthVisible = false;       // a MIDI clip
    juce::String loopTempoText;
};

/** The state of the track's controls. Message thread (holds the track's loop
    for the call).
*/
TrackControlState readTrackControlState (const TarvonixLoopsProcessor& loopsProcessor, int track);

/** "--" without an audio loop, else the tempo and the length in bars, such as
    "120 BPM · 1 comp." or "120 BPM · 0.50 comp.". Any thread.
*/
juce::String loopTempoText (bool hasAudio, double bpm, double beats);

/** The scene lit in the header: the slot every track plays, or -1 when the
    tracks differ. Any thread; reads atomics.
*/
int sharedSceneSlot (const tvl::Engine& engine);
