#include "ui/widgets/LoopKnob.h"

#include "ui/LoopsLookAndFeel.h"

namespace
{
constexpr float startAngle = 1.22f * juce::MathConstants<float>::pi; // lower left
constexpr float endAngle = 2.78f * juce::MathConstants<float>::pi;   // lower right: a gap at the bottom
constexpr int dragPixelsForFullRange = 180;
constexpr int valueBoxWidth = 70;
constexpr int valueBoxHeight = 16;
} // namespace

LoopKnob::LoopKnob (const juce::String& caption) : label (caption)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, valueBoxHeight);
    slider.setRotaryParameters (startAngle, endAngle, true);
    slider.setMouseDragSensitivity (dragPixelsForFullRange);
    addAndMakeVisible (slider);
}

LoopKnob::~LoopKnob()
{
    // The attachment refers to the slider, so it goes first.
    attachment.reset();
}

void LoopKnob::setCompact()
{
    compact = true;
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.onValueChange = [this]
    {
        if (compact)
            repaint();
    };
    resized();
}

void LoopKnob::detach()
{
    attachment.reset();
}

void LoopKnob::attach (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, juce::Colour accent)
{
    // Released before the new binding is made, so the old parameter never follows the slider.
    detach();
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);

    if (auto* parameter = state.getParameter (parameterId))
    {
        const float normal = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, (double) parameter->convertFrom0to1 (normal),
                                          juce::ModifierKeys::altModifier);
    }

    setAccent (slider, accent);
    repaint();
}

void LoopKnob::resized()
{
    if (compact)
    {
        slider.setBounds (0, 0, juce::jmin (getWidth(), getHeight()), getHeight());
        return;
    }

    const int t = juce::roundToInt (15.0f * scale);
    const int c = juce::jmin (getHeight(), t);
    slider.setBounds (0, c, getWidth(), getHeight() - c);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), t);
}

void LoopKnob::paint (juce::Graphics& g)
{
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();

    if (! compact)
    {
        g.setColour (palette::text.withAlpha ((juce::uint8) 0xc7));
        g.setFont (uiFont (10.0f * s, juce::Font::bold).withExtraKerningFactor (0.1f));
        g.drawFittedText (label, 0, 0, w, juce::jmin (h, juce::roundToInt (15.0f * s)), juce::Justification::centred, 1,
                          0.8f);
        return;
    }

    const int x = h + juce::roundToInt (4.0f * s);
    const int columnWidth = juce::jmax (0, w - x);

    g.setColour (palette::mutedText);
    g.setFont (uiFont (9.5f * s, juce::Font::bold).withExtraKerningFactor (0.12f));
    g.drawText (label, x, 0, columnWidth, h / 2, juce::Justification::bottomLeft, true);

    g.setColour (palette::cream);
    g.setFont (uiFont (13.0f * s, juce::Font::bold));
    g.drawText (slider.getTextFromValue (slider.getValue()), x, h / 2, columnWidth, h - h / 2,
                juce::Justification::topLeft, true);
}
