#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the track lanes and the waveform view share as drop targets. A library
// drag describes its item as "lib:" + loop id or "file:" + full path; an external
// drag brings file paths. All of these run on the message thread.

/** What a drop asks of the song: a library loop or a file onto a track (asSynth: a
    MIDI file becomes a synthesizer clip), then that track selected. Unset entries
    are skipped. Message thread.
*/
struct TrackLoads
{
    std::function<void (int track, const juce::String& loopId)> onLoadLoop;
    std::function<void (int track, const juce::File& file, bool asSynth)> onLoadFile;
    std::function<void (int track)> onSelectTrack;
};

/** True when at least one of the paths has an audio or MIDI extension. */
bool isLoadableFileDrag (const juce::StringArray& files);

/** True when the description starts with "lib:" or "file:" (case-sensitive). */
bool isLoadableItemDrag (const juce::var& description);

/** Imports the loadable files in list order onto consecutive tracks from track on
    (files beyond the last track are ignored), then selects track. With Shift held
    a MIDI file becomes a synthesizer clip. Message thread; reads MIDI files.
*/
void loadDroppedFiles (const TrackLoads& loads, int track, const juce::StringArray& files);

/** Loads the library loop or the file a drag description names onto the track,
    then selects the track, whatever the description held. Message thread.
*/
void loadDroppedItem (const TrackLoads& loads, int track, const juce::String& description);

/** The faint fill and dashed outline drawn over a target while a loadable drag
    hovers it. Message thread.
*/
void drawDropHighlight (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale);

/** The drag-and-drop half of a component that loads drops onto one track: the
    track lanes and the waveform view. It accepts what the functions above call
    loadable, keeps dragOver while a drag hovers, repaints its owner on every
    change and loads a drop onto dropTrack(). Message thread.
*/
class TrackDropTarget : public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** A loadable drag is over the owner (either kind); the owner draws the highlight. */
    bool dragOver = false;
    /** Where a drop goes; set by whoever builds the owner. */
    TrackLoads loads;

protected:
    explicit TrackDropTarget (juce::Component& owner);

    /** The track a drop loads onto (further files onto the following tracks). */
    virtual int dropTrack() const = 0;

private:
    void setDragOver (bool over);

    juce::Component& owner;
};
