#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary control with a caption, bound to one parameter. The full form has the
// caption on top and the value box below the dial; the compact form (the swing
// knob) shows caption and value text beside the dial. The dial itself is drawn
// by the look-and-feel in the knob's accent. Message thread only.
class LoopKnob final : public juce::Component
{
public:
    explicit LoopKnob (const juce::String& label);
    ~LoopKnob() override;

    /** Switches to the compact form: no value box, and a repaint on every value
        change so the value text beside the dial follows the parameter. */
    void setCompact();

    /** Binds the knob to a parameter (releasing the old one first); a double-click
        or an Alt-click returns it to the parameter's default. */
    void attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::Colour accent);
    /** Releases the parameter; the slider keeps its last value. */
    void detach();

    juce::Slider slider;
    float scale = 1.0f;
    bool compact = false;
    const juce::String label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopKnob)
};
