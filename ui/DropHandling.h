#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarvonixLoopsProcessor;

// What the track lanes and the waveform view share as drop targets. A library
// drag describes its item as "lib:" + loop id or "file:" + full path; an external
// drag brings file paths. All of these run on the message thread.

/** True when at least one of the paths has an audio or MIDI extension. */
bool isLoadableFileDrag (const juce::StringArray& files);

/** True when the description starts with "lib:" or "file:" (case-sensitive). */
bool isLoadableItemDrag (const juce::var& description);

/** Imports the loadable files in list order onto consecutive tracks from track on
    (files beyond the last track are ignored), then selects track. With Shift held
    a MIDI file becomes a synthesizer clip. Message thread; reads MIDI files.
*/
void loadDroppedFiles (TarvonixLoopsProcessor& processor, int track, const juce::StringArray& files);

/** Loads the library loop or the file a drag description names onto the track,
    then selects the track, whatever the description held. Message thread.
*/
void loadDroppedItem (TarvonixLoopsProcessor& processor, int track, const juce::String& description);

/** The faint fill and dashed outline drawn over a target while a loadable drag
    hovers it. Message thread.
*/
void drawDropHighlight (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale);
