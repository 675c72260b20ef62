#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The tempo field of the header: shows the tempo the engine plays at (the editor's
// frame writes shownBpm) and edits the "bpm" parameter by vertical drag, wheel or
// typing. Every edit is refused while the host drives the tempo, since the
// parameter has no effect then. Message thread only.
class BpmDisplay final : public juce::Component
{
public:
    static constexpr double minBpm = 40.0;
    static constexpr double maxBpm = 240.0;

    /** Edits the "bpm" parameter of this state. */
    explicit BpmDisplay (juce::AudioProcessorValueTreeState& parameters);

    /** The tempo after a vertical drag of dy pixels (down positive) from start:
        0.25 BPM a pixel on a quarter grid, or with fine 0.02 on a hundredth grid,
        halves away from zero; not clamped. */
    static double dragBpm (double start, int dy, bool fine);
    /** The tempo after one wheel event: the whole tempo plus 1 when deltaY is above 0,
        else minus 1 (halves of the whole tempo rounded up); not clamped. */
    static double wheelBpm (double bpm, float deltaY);
    /** The typed tempo (',' read as '.', no number reads as 0) when it is 40..240. */
    static std::optional<double> parseTypedBpm (const juce::String& text);
    /** The painted tempo: no decimals for a whole number, else one, halves rounded up. */
    static juce::String displayText (double bpm);

    /** Sets "bpm" to bpm clamped to 40..240, telling the host; nothing without the
        parameter. Does not look at the host tempo: its callers do. */
    void setBpm (double bpm);
    /** The "bpm" parameter's plain value (100 without the parameter). */
    double currentBpm() const;

    float scale = 1.0f;
    double shownBpm = 0.0; // written by the editor's frame callback
    /** Whether the host drives the tempo now (none: never); asked at every edit and paint. */
    std::function<bool()> isHostTempo;
    double dragStartBpm = 100.0;
    juce::Label editor;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool hostDrivesTempo() const;
    void acceptTypedText();

    juce::AudioProcessorValueTreeState& state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BpmDisplay)
};
