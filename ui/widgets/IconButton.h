#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A header button that draws a vector glyph instead of a caption: the round
// play/stop button and the undo, redo and menu buttons. Everything follows from
// its size (no scale of its own) and its "accent" property. Message thread only.
class IconButton final : public juce::Button
{
public:
    enum Kind
    {
        Play = 0,
        Undo,
        Redo,
        Menu
    };

    /** Where a rectangular button draws its glyph and how thick its strokes are. */
    struct GlyphArea
    {
        juce::Rectangle<float> area;
        float stroke = 0.0f;
    };

    IconButton (int kind, const juce::String& buttonName);

    /** The glyph area of a rectangular button of this size. */
    static GlyphArea glyphAreaFor (int width, int height);
    /** The undo arrow in a glyph area, mirrored left to right for redo: the stroked
        body (a single cubic) and the filled head triangle. */
    static void arrowPaths (juce::Rectangle<float> area, bool mirrored, juce::Path& body, juce::Path& head);

    const int kind;
    /** Play button only: whether the transport runs; set by the editor's frame callback. */
    bool active = false;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void paintPlay (juce::Graphics&, bool highlighted, bool down);
    void paintBox (juce::Graphics&, bool highlighted, bool down);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
