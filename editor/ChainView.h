#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarvonixLoopsProcessor;

// The song order strip of the selected track: the pattern slots the track walks
// through in song mode. "+" appends the active pattern, a click on an item removes
// it, a right click empties the order. It keeps no copy: every paint and click
// reads the order from the processor. Message thread only.
class ChainView final : public juce::Component
{
public:
    explicit ChainView (TarvonixLoopsProcessor& loopsProcessor);

    /** Where entry index sits (for the current scale and height). */
    juce::Rectangle<float> itemBounds (int index) const;
    /** The "+" box: the place right after the last entry. */
    juce::Rectangle<float> addBoxBounds() const;

    float scale = 1.0f;
    TarvonixLoopsProcessor& loopsProcessor;
    int track = 0; // the selected track, written by the editor's refresh

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    // Entries and the "+" box that pass the right edge are neither drawn nor clickable.
    bool fits (juce::Rectangle<float> r) const { return r.getRight() <= (float) getWidth(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainView)
};
