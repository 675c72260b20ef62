/*
 * Covers the level meter and the rotary knob. The meter tests call setLevels() once per frame and
 * check the decibel scale, the fall and the painted pixels, with no processor involved. The knob
 * tests check the layout by numbers, then bind the slider to a parameter of a real processor with
 * attach() and follow values in both directions. attach() also sets the accent colour, and a
 * second attach() or a detach() ends the earlier binding.
 */
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/widgets/LoopKnob.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/widgets/MeterBar.h"
#include "ui/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct Rig
{
    float plain (const char* id)
    {
        // getValue() is normalised to 0..1, and convertFrom0to1() turns it into the parameter's
        // own units. The id must name an existing parameter, because the pointer is used as it
        // comes.
        auto* p = processor.getValueTreeState().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    TestHome home;
    TarvonixLoopsProcessor processor;
};
} // namespace

TEST (MeterBar, FractionIsLinearInDecibels)
{
    struct Case
    {
        float gain;
        float fraction;
    };

    // The scale runs from -48 dB to 0 dB. A gain of 0.5 is -6.02 dB, so (48 - 6.02) / 48 = 0.8746,
    // and 0.0631 is -24 dB, the middle. 0.0039 lies just under the floor. Gains above 1 stop at
    // full, while negative, NaN and infinite ones read as empty.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f }, Case { 2.0f, 1.0f }, Case { 0.0631f, 0.50002f },
                           Case { 0.0039f, 0.0f }, Case { 0.5f, 0.87457f }, Case { -1.0f, 0.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           Case { std::numeric_limits<float>::infinity(), 0.0f } })
        EXPECT_NEAR (meterFraction (c.gain), c.fraction, 1e-3) << c.gain;
}

TEST (MeterBar, BarFallsByAFactorAndThePeakMarkLinearly)
{
    MeterBar meter;
    meter.setLevels (1.0f, 0.25f);
    EXPECT_EQ (meter.level[0], 1.0f);
    EXPECT_EQ (meter.level[1], 0.25f);

    float expected = 1.0f;
    int firstEmptyFrame = -1;

    for (int frame = 1; frame <= 100; ++frame)
    {
        // Silence on every frame, so each call is one step of the fall.
        meter.setLevels (0.0f, 0.0f);
        expected *= 0.86f;
        ASSERT_NEAR (meter.level[0], expected, 1e-6) << frame;
        // The mark drops 0.01 per call but is held up by the bar. At frame 100 the straight line
        // reaches 0 while the bar is still near 3e-7, so the larger of the two is expected.
        ASSERT_NEAR (meter.peak[0], std::max (1.0f - 0.01f * (float) frame, meter.level[0]), 1e-5) << frame;
        ASSERT_GE (meter.peak[0], meter.level[0]) << frame;

        if (firstEmptyFrame < 0 && meterFraction (meter.level[0]) == 0.0f)
            firstEmptyFrame = frame;
    }

    // 0.86 to the power of 37 is 0.0038, under the 0.00398 that stands for -48 dB; the power of
    // 36, 0.0044, is still above it.
    EXPECT_EQ (firstEmptyFrame, 37);
    EXPECT_LT (meter.peak[0], 1e-5f);

    // A louder input shows at once, whatever was falling.
    meter.setLevels (0.5f, 0.0f);
    EXPECT_EQ (meter.level[0], 0.5f);
    EXPECT_EQ (meter.peak[0], 0.5f);
}

TEST (MeterBar, PaintsTheGradientByPositionAndThePeakMark)
{
    MeterBar meter;
    meter.setBounds (0, 0, 110, 14);
    // Passing the right channel's own level back in leaves it empty.
    meter.setLevels (1.0f, meter.level[1]); // left full, right empty
    // Written directly, because setLevels() would raise a bar together with the mark.
    meter.peak[1] = 0.5f;                   // right: a mark without a bar

    const auto image = paintedImage (meter);
    // h = 6: the left bar is rows 0..5, the right one rows 8..13.
    EXPECT_TRUE (closeColour (image.getPixelAt (108, 3), palette::coral, 24)) << "the top of a full bar";
    // The colours depend on the position along the width, so one full bar is enough to probe the
    // whole gradient.
    EXPECT_TRUE (closeColour (image.getPixelAt (100, 3), palette::cream, 20));
    EXPECT_TRUE (closeColour (image.getPixelAt (2, 3), palette::goldDark, 12));
    EXPECT_TRUE (closeColour (image.getPixelAt (82, 3), palette::gold, 12)); // the 0.75 stop

    // 110 * 0.87457 = 96.2, cut to 96, less 1 gives pixel 95. The mark covers just part of that
    // pixel, so it is tested for brightness and not for an exact colour.
    const int markX = (int) (110.0f * meterFraction (0.5f)) - 1; // covers 95.2 .. 96.7
    EXPECT_GT (image.getPixelAt (markX, 11).getBrightness(), 0.55f);
    EXPECT_TRUE (closeColour (image.getPixelAt (20, 11), palette::field, 2)) << "no bar under the mark";
}

TEST (LoopKnob, Layout)
{
    LoopKnob knob ("VOLUME");
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (knob.slider.isTextBoxEditable());
    const auto rotary = knob.slider.getRotaryParameters();
    // The angles are 1.22 pi and 2.78 pi, a sweep of about 281 degrees with the gap at the bottom.
    EXPECT_NEAR (rotary.startAngleRadians, 3.8327432f, 1e-5);
    EXPECT_NEAR (rotary.endAngleRadians, 8.7336273f, 1e-5);
    // Keeps a drag from jumping across the gap from one end of the range to the other.
    EXPECT_TRUE (rotary.stopAtEnd);

    struct Case
    {
        float scale;
        int w, h;
        juce::Rectangle<int> slider;
        int boxHeight;
    };

    // A strip of 15 * scale, rounded, comes off the top and the slider gets the rest: at scale 2,
    // 164 - 30 = 134. With a height of 10 the strip takes 10 and the slider ends at height 0
    // instead of -5, while the text box still asks for 15.
    for (const auto& c :
         { Case { 1.0f, 63, 82, { 0, 15, 63, 67 }, 15 }, Case { 2.0f, 126, 164, { 0, 30, 126, 134 }, 30 },
           Case { 0.78125f, 49, 64, { 0, 12, 49, 52 }, 12 }, // 11.72 rounds to 12
           Case { 1.0f, 63, 10, { 0, 10, 63, 0 }, 15 } })
    {
        knob.scale = c.scale;
        knob.setBounds (0, 0, c.w, c.h);
        // JUCE calls resized() from setBounds() on a change of size; the direct call applies the
        // new scale whatever the size did.
        knob.resized();
        EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.scale << " " << c.w << "x" << c.h;
        EXPECT_EQ (knob.slider.getTextBoxHeight(), c.boxHeight) << c.scale;
        EXPECT_EQ (knob.slider.getTextBoxWidth(), c.w) << c.scale;
    }

    LoopKnob swing ("SWING");
    swing.setBounds (0, 0, 96, 38);
    swing.setCompact();
    EXPECT_EQ (swing.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    // The compact dial is a square as high as the knob, placed at the left, which frees the other
    // 58 px for text.
    EXPECT_EQ (swing.slider.getBounds(), juce::Rectangle<int> (0, 0, 38, 38));
}

TEST (LoopKnob, DoubleClickAndAltClickReturnToTheDefault)
{
    Rig rig;
    LoopKnob knob ("SAÍDA");
    knob.setBounds (0, 0, 63, 82);
    knob.attach (rig.processor.getValueTreeState(), "out", palette::gold);
    SyntheticMouse mouse (knob.slider);

    for (const bool alt : { false, true })
    {
        // Set again in each round; otherwise the second would start at the default and prove
        // nothing.
        rig.setPlain ("out", 6.0f);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), 6.0) << "the parameter reaches the knob";

        const auto centre = knob.slider.getLocalBounds().getCentre().toFloat();

        if (alt)
        {
            mouse.press (centre, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
            mouse.release (centre);
        }
        else
        {
            // The handler is called directly with a click count of 2, so the test does not depend
            // on the timing of two real clicks.
            knob.slider.mouseDoubleClick (mouse.at (centre, juce::ModifierKeys::leftButtonModifier, 2));
        }

        EXPECT_FLOAT_EQ (rig.plain ("out"), 0.0f) << (alt ? "Alt-click" : "double-click");
    }

    EXPECT_EQ (accentOf (knob.slider), palette::gold);
}

TEST (LoopKnob, ReattachingMovesTheBindingAndTheAccent)
{
    Rig rig;
    LoopKnob knob ("PAN");
    knob.attach (rig.processor.getValueTreeState(), "t1_pan", trackColours[0]);
    knob.attach (rig.processor.getValueTreeState(), "t2_pan", trackColours[1]);
    // Read after the binding has moved, so the check below shows that the slider no longer writes
    // to the first parameter.
    const float first = rig.plain ("t1_pan");

    // The synchronous notification brings the value to the parameter before the next line reads
    // it.
    knob.slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.plain ("t2_pan"), 0.5f);
    EXPECT_FLOAT_EQ (rig.plain ("t1_pan"), first);
    EXPECT_EQ (accentOf (knob.slider), trackColours[1]);

    // Released: the slider no longer moves a parameter, nor follows one.
    knob.detach();
    knob.slider.setValue (-0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.plain ("t2_pan"), 0.5f);
    rig.setPlain ("t2_pan", 0.25f);
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), -0.5);

    // An unknown id leaves the knob unbound and does not crash.
    knob.attach (rig.processor.getValueTreeState(), "nope", palette::gold);
    // The parameter still holds the 0.25 set above, so a slider value of 0.1 that reached it would
    // show that the old binding had come back.
    knob.slider.setValue (0.1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.plain ("t2_pan"), 0.25f);
}

TEST (LoopKnob, CompactKnobShowsTheParameterTextBesideTheDial)
{
    Rig rig;
    // Declared before the knob, so it outlives the knob that uses it.
    LoopsLookAndFeel lookAndFeel;
    LoopKnob swing ("SWING");
    swing.setLookAndFeel (&lookAndFeel);
    swing.setBounds (0, 0, 96, 38);
    swing.attach (rig.processor.getValueTreeState(), "swing", palette::gold);
    swing.setCompact();

    rig.setPlain ("swing", 0.0f);
    // The slider must take its text from the parameter's own formatting, not from JUCE's plain
    // number text.
    EXPECT_EQ (swing.slider.getTextFromValue (swing.slider.getValue()),
               rig.processor.getValueTreeState().getParameter ("swing")->getCurrentValueAsText());

    // The value text sits in the lower half of the column right of the dial.
    const juce::Rectangle<int> valueArea (42, 19, 54, 19);
    // The counted area starts 4 px right of the 38 px dial and runs to the edge: 42 + 54 = 96.
    // Starting at half the height keeps the upper half out of the count.
    const auto cream = [&]
    {
        return countPixels (paintedImage (swing), valueArea,
                            [] (juce::Colour c) { return closeColour (c, palette::cream, 30); });
    };
    // The later check compares pixel counts, so it relies on the two value texts covering
    // different amounts.
    const int before = cream();
    EXPECT_GT (before, 5);

    rig.setPlain ("swing", 0.6f);
    EXPECT_NE (cream(), before) << "the text follows the parameter";
    swing.setLookAndFeel (nullptr);
}
