/*
 * Checks the tempo display at two levels. The rules for dragging, wheel steps, typed text and
 * shown text run first as plain tables, with no processor involved. Then a display wired to a real
 * processor is driven by synthetic mouse events and label edits, and the result is read back
 * through currentBpm(). The drag and wheel rules do not clamp by themselves; the floor of 40 acts
 * on the way to the parameter. The last two tests switch the processor to host tempo, which blocks
 * editing and changes the caption.
 */
#include "editor/ComponentViews.h"
#include "ui/widgets/BpmDisplay.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/SyntheticMouse.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// Members are built from top to bottom: the display takes the processor's parameter tree and the
// mouse takes the display, so each has to stay below what it uses.
struct Rig
{
    Rig()
    {
        wireBpmDisplay (display, processor);
        display.setBounds (0, 0, 118, 38);
        // A fixed start of 120 keeps the expected tempos independent of the parameter's default.
        setBpmParameter (120.0f);
    }

    void setBpmParameter (float bpm)
    {
        auto* p = processor.getValueTreeState().getParameter ("bpm");
        // A JUCE parameter is set by its normalised value, so the tempo is mapped to 0..1 first.
        p->setValueNotifyingHost (p->convertTo0to1 (bpm));
    }

    double bpm() const { return display.currentBpm(); }

    TestHome home;
    TarvonixLoopsProcessor processor;
    BpmDisplay display { processor.getValueTreeState() };
    SyntheticMouse mouse { display };
};

const juce::Point<float> centre { 59.0f, 19.0f };
} // namespace

TEST (BpmDisplay, EditRules)
{
    struct Drag
    {
        double start;
        int dy;
        bool fine;
        double expected;
    };

    // A coarse drag moves 0.25 BPM per pixel and up is negative: 120 + 10 * 0.25 = 122.5. A fine
    // one moves 0.02 per pixel and skips the grid, so 99.99 stays as it is. 100 with dy 400 gives
    // 100 - 100 = 0, since nothing is clamped here.
    for (const auto& c :
         { Drag { 120.0, -10, false, 122.5 }, Drag { 120.0, -10, true, 120.2 }, Drag { 100.0, 400, false, 0.0 },
           Drag { 120.0, 1, false, 119.75 }, Drag { 120.13, 0, false, 120.25 }, // snapped to the quarter grid
           Drag { 120.0, 3, true, 119.94 }, Drag { 99.99, 0, true, 99.99 } })
        EXPECT_NEAR (BpmDisplay::dragBpm (c.start, c.dy, c.fine), c.expected, 1e-9) << c.start << " " << c.dy;

    struct Wheel
    {
        double bpm;
        float dy;
        double expected;
    };

    // The tempo is rounded to a whole number first and then moves by one, whatever the size of dy.
    // A half rounds up, so 120.5 gives 121 + 1 = 122. A dy of exactly 0 counts as down, and 40 may
    // fall to 39.
    for (const auto& c : { Wheel { 120.4, 1.0f, 121.0 }, Wheel { 120.6, -1.0f, 120.0 }, Wheel { 120.6, 0.0f, 120.0 },
                           Wheel { 120.5, 0.1f, 122.0 }, Wheel { 40.0, -0.5f, 39.0 } })
        EXPECT_EQ (BpmDisplay::wheelBpm (c.bpm, c.dy), c.expected) << c.bpm << " " << c.dy;

    struct Typed
    {
        const char* text;
        double expected;
    }; // 0: refused

    // Comma and point both work as the decimal mark, spaces around the number are ignored, and the
    // limits 40 and 240 are accepted themselves. A number outside them is refused, not clamped.
    for (const auto& c : { Typed { "95,5", 95.5 }, Typed { "95.5", 95.5 }, Typed { "240", 240.0 }, Typed { "40", 40.0 },
                           Typed { " 128 ", 128.0 }, Typed { "30", 0 }, Typed { "240.01", 0 }, Typed { "abc", 0 },
                           Typed { "", 0 }, Typed { "-120", 0 } })
    {
        const auto parsed = BpmDisplay::parseTypedBpm (c.text);
        EXPECT_EQ (parsed.has_value(), c.expected != 0) << c.text;
        // EXPECT_EQ lets the loop go on after a mismatch, and reading an empty optional is
        // undefined, so the value is compared just when there is one.
        if (parsed)
        {
            EXPECT_DOUBLE_EQ (*parsed, c.expected) << c.text;
        }
    }

    struct Shown
    {
        double bpm;
        const char* text;
    };

    // Whole tempos show no decimals. Others show one, even if it rounds to zero: 120.04 gives
    // "120.0", not "120".
    for (const auto& c : { Shown { 120.0, "120" }, Shown { 120.25, "120.3" }, Shown { 120.2, "120.2" },
                           Shown { 87.75, "87.8" }, Shown { 120.04, "120.0" }, Shown { 40.0, "40" } })
        EXPECT_EQ (BpmDisplay::displayText (c.bpm), juce::String (c.text)) << c.bpm;
}

TEST (BpmDisplay, DragWheelAndTypingSetTheParameterClamped)
{
    Rig rig;

    rig.mouse.press (centre);
    rig.mouse.dragTo (centre.translated (0, -10));
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 122.5f);
    rig.mouse.dragTo (centre.translated (0, -10), juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 120.2f) << "fine drag measures from the press too";
    // 120 - 1000 * 0.25 = -130, which is brought up to the floor of 40.
    rig.mouse.dragTo (centre.translated (0, 1000));
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 40.0f);
    rig.mouse.release (centre.translated (0, 1000));

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    rig.display.mouseWheelMove (rig.mouse.at (centre), wheel);
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 40.0f) << "clamped at the bottom";
    wheel.deltaY = 1.0f;
    rig.display.mouseWheelMove (rig.mouse.at (centre), wheel);
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 41.0f);

    // Typing: a double click opens the label with one decimal; a commit sets and hides it.
    rig.display.mouseDoubleClick (rig.mouse.at (centre, {}, 2));
    EXPECT_TRUE (rig.display.editor.isVisible());
    EXPECT_EQ (rig.display.editor.getText(), "41.0");
    // The notification is what carries the new text from the label to the display; a silent
    // setText would commit nothing.
    rig.display.editor.setText ("95,5", juce::sendNotification);
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 95.5f);
    EXPECT_FALSE (rig.display.editor.isVisible());

    rig.display.mouseDoubleClick (rig.mouse.at (centre, {}, 2));
    // 30 is refused and the old tempo stays, yet the label closes all the same.
    rig.display.editor.setText ("30", juce::sendNotification);
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 95.5f);
    EXPECT_FALSE (rig.display.editor.isVisible());

    // Closing the editor without a change hides the label as well.
    rig.display.mouseDoubleClick (rig.mouse.at (centre, {}, 2));
    // Without an open text editor the hideEditor() call below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE (rig.display.editor.isBeingEdited());
    rig.display.editor.hideEditor (true);
    EXPECT_FALSE (rig.display.editor.isVisible());

    // A tie opens as the display shows it, not rounded to even.
    rig.setBpmParameter (120.25f);
    rig.display.mouseDoubleClick (rig.mouse.at (centre, {}, 2));
    EXPECT_EQ (rig.display.editor.getText(), "120.3");
    rig.display.editor.hideEditor (true);
}

TEST (BpmDisplay, EverythingIsRefusedWhileTheHostDrivesTheTempo)
{
    Rig rig;
    rig.display.mouseDoubleClick (rig.mouse.at (centre, {}, 2)); // opened before the host takes over
    ProcessorTestAccess::setHostTempoActive (rig.processor, true);

    rig.mouse.press (centre);
    // If it were let through, this drag would reach 130, and the wheel and the typed 150 would
    // also move the parameter off 120.
    rig.mouse.dragTo (centre.translated (0, -40));
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    rig.display.mouseWheelMove (rig.mouse.at (centre), wheel);
    rig.display.editor.setText ("150", juce::sendNotification);
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 120.0f);
    EXPECT_FALSE (rig.display.editor.isVisible());

    rig.display.mouseDoubleClick (rig.mouse.at (centre, {}, 2));
    EXPECT_FALSE (rig.display.editor.isVisible());
    EXPECT_FLOAT_EQ ((float) rig.bpm(), 120.0f);
}

TEST (BpmDisplay, CaptionNamesTheTempoSource)
{
    Rig rig;
    rig.display.shownBpm = 120.0;

    // The caption column: the right 40 px of the inner area, lower half for the source.
    const juce::Rectangle<int> source (69, 19, 40, 16);
    // Both counters paint afresh on each call, so they see the tempo source of that moment; one
    // stored image would miss the switch to the host.
    const auto goldPixels = [&]
    {
        return countPixels (paintedImage (rig.display), source,
                            [] (juce::Colour c) { return closeColour (c, palette::gold, 40); });
    };
    const auto dimPixels = [&]
    {
        return countPixels (paintedImage (rig.display), source,
                            [] (juce::Colour c) { return closeColour (c, palette::dimText, 12); });
    };

    EXPECT_EQ (goldPixels(), 0);
    EXPECT_GT (dimPixels(), 10) << "INTERNO";

    ProcessorTestAccess::setHostTempoActive (rig.processor, true);
    EXPECT_GT (goldPixels(), 10) << "HOST";
}
