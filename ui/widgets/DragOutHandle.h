#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The grip that drags the selected track out of the instrument: a drag of more
// than 5 pixels asks onExport to render the track to a new WAV file and hands that
// file to the system's file drag-and-drop. Results are reported through onStatus.
// Message thread only; the render blocks the interface while it runs.
class DragOutHandle final : public juce::Component
{
public:
    DragOutHandle();

    /** Shows the grip in another track's colour; repaints only when it changed. */
    void setTrack (int newTrack);

    /** The bars of the grip glyph in a handle of this size. */
    static juce::Array<juce::Rectangle<float>> gripBars (int width, int height);

    /** Renders the track to a new WAV file and returns it, or returns no file and
        puts the reason in error. Unset, nothing is exported. */
    std::function<juce::File (int track, juce::String& error)> onExport;
    std::function<void (const juce::String&)> onStatus;
    float scale = 1.0f;
    int track = 0; // the selected track
    bool dragging = false;
    juce::Time exportedGesture; // the press whose drag exported; one file per gesture

    /** How the file is named to the system's drag: a percent-encoded file URL on
        Linux, where drop targets refuse raw paths with blanks, the full path elsewhere. */
    static juce::String dragTextFor (const juce::File& file);

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void report (const juce::String& text);
    void endDrag();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragOutHandle)
};
