/*
 * Checks the editor's header, track strip and master controls in three respects: where they sit at
 * several window sizes, how the knobs are bound to parameters, and what the header buttons do.
 * Each test builds its own processor and editor with the terms already accepted. Bounds are
 * compared both with computeEditorLayout() and with fixed numbers. Button clicks arrive through
 * the message queue, so messages must be pumped before a result is read.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/ImportFixtures.h"
#include "plugin/TestHome.h"
#include "ui/MessagePump.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// Gives a parameter's value in its own units. getValue() is normalised to 0..1, and
// convertFrom0to1() maps it back through the parameter's range, so it can be compared directly
// with a slider. The id must exist, as the pointer is used unchecked.
float plain (TarvonixLoopsProcessor& p, const juce::String& id)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}
} // namespace

TEST (EditorControls, HeaderStripAndMasterControlsFollowTheLayoutAndScale)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);

    // The default, smallest and largest sizes. 1000 by 640 has slightly different proportions from
    // the other two (1.5625 against 1.6), so it also tries a layout that is not the default evenly
    // scaled.
    for (const auto& [w, h] : { std::pair { 1280, 800 }, std::pair { 1000, 640 }, std::pair { 2560, 1600 } })
    {
        editor.setSize (w, h);
        const auto layout = computeEditorLayout (w, h);
        const auto where = juce::String (w) + "x" + juce::String (h);

        EXPECT_EQ (EditorTestAccess::playButton (editor).getBounds(), layout.playButton) << where;
        EXPECT_EQ (EditorTestAccess::undoButton (editor).getBounds(), layout.undoButton) << where;
        EXPECT_EQ (EditorTestAccess::redoButton (editor).getBounds(), layout.redoButton) << where;
        EXPECT_EQ (EditorTestAccess::menuButton (editor).getBounds(), layout.menuButton) << where;
        EXPECT_EQ (EditorTestAccess::bpmDisplay (editor).getBounds(), layout.bpmDisplay) << where;
        EXPECT_EQ (EditorTestAccess::swingKnob (editor).getBounds(), layout.swingKnob) << where;
        EXPECT_EQ (EditorTestAccess::masterMeter (editor).getBounds(), layout.masterMeter) << where;
        EXPECT_EQ (EditorTestAccess::chainView (editor).getBounds(), layout.chainView) << where;
        EXPECT_EQ (EditorTestAccess::dragOutHandle (editor).getBounds(), layout.dragOutHandle) << where;

        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (EditorTestAccess::trackKnobs (editor)[i]->getBounds(), layout.trackKnobs[(size_t) i])
                << where << " " << i;

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (EditorTestAccess::masterKnobs (editor)[i]->getBounds(), layout.masterKnobs[(size_t) i])
                << where << " " << i;

        // These controls each keep a scale of their own, which a resize has to update along with
        // the bounds; otherwise a control would sit in the right place but draw at the old size.
        for (const float s :
             { EditorTestAccess::bpmDisplay (editor).scale, EditorTestAccess::swingKnob (editor).scale,
               EditorTestAccess::chainView (editor).scale, EditorTestAccess::dragOutHandle (editor).scale,
               EditorTestAccess::trackKnobs (editor)[7]->scale, EditorTestAccess::masterKnobs (editor)[0]->scale })
            EXPECT_FLOAT_EQ (s, layout.scale) << where;
    }

    editor.setSize (1280, 800);
    // Fixed numbers for the default size, so that a shift inside computeEditorLayout(), which the
    // loop above would follow without complaint, shows up here.
    EXPECT_EQ (EditorTestAccess::bpmDisplay (editor).getBounds(), juce::Rectangle<int> (264, 11, 118, 38));
    EXPECT_EQ (EditorTestAccess::masterMeter (editor).getBounds(), juce::Rectangle<int> (1114, 23, 110, 14));
    EXPECT_EQ (EditorTestAccess::chainView (editor).getBounds(), juce::Rectangle<int> (690, 583, 280, 28));
    EXPECT_EQ (EditorTestAccess::trackKnobs (editor)[7]->getBounds(), juce::Rectangle<int> (1195, 188, 63, 82));
    EXPECT_EQ (EditorTestAccess::dragOutHandle (editor).getBounds(), juce::Rectangle<int> (1006, 510, 252, 40));

    // The header children lie above the scene buttons.
    EXPECT_GT (editor.getIndexOfChildComponent (&EditorTestAccess::playButton (editor)),
               editor.getIndexOfChildComponent (EditorTestAccess::sceneButtons (editor)[7]));
    // A higher child index is nearer the front in JUCE: drawn later, and first to get the mouse
    // where components overlap.
    EXPECT_GT (editor.getIndexOfChildComponent (&EditorTestAccess::masterMeter (editor)),
               editor.getIndexOfChildComponent (&EditorTestAccess::kitBox (editor)));
}

TEST (EditorControls, KnobsAreBuiltAndTheMasterOnesBoundAtOnce)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);

    // Asserted rather than expected, because the lines below index into both arrays.
    ASSERT_EQ (EditorTestAccess::trackKnobs (editor).size(), 8);
    ASSERT_EQ (EditorTestAccess::masterKnobs (editor).size(), 4);
    EXPECT_EQ (EditorTestAccess::trackKnobs (editor)[4]->label, "RESSON.");
    EXPECT_EQ (EditorTestAccess::trackKnobs (editor)[4]->getProperties()["hint"].toString(),
               juce::String::fromUTF8 ("Ressonância do filtro · duplo clique volta ao padrão"));
    EXPECT_EQ (EditorTestAccess::masterKnobs (editor)[3]->label, juce::String::fromUTF8 ("SAÍDA"));
    EXPECT_FALSE (EditorTestAccess::trackKnobs (editor)[0]->compact);

    // The swing knob: compact, bound to "swing".
    EXPECT_TRUE (EditorTestAccess::swingKnob (editor).compact);
    processor.setParameterValue ("swing", 0.3f);
    // Compared with a tolerance because the value passes through a float, and 0.3f is not exactly
    // 0.3.
    EXPECT_NEAR (EditorTestAccess::swingKnob (editor).slider.getValue(), 0.3, 1e-6);

    // In the order of the knobs, so that index 3, labelled "SAÍDA", belongs to "out". Reordering
    // the knobs means reordering this list.
    const char* masterIds[] = { "revSize", "dlyFb", "comp", "out" };

    for (int i = 0; i < 4; ++i)
    {
        auto& slider = EditorTestAccess::masterKnobs (editor)[i]->slider;
        EXPECT_EQ (accentOf (slider), palette::gold) << masterIds[i];
        // The opposite direction to the swing check: the slider moves and the parameter must
        // follow. The minimum is a value every knob has, whatever its range, and the synchronous
        // notification delivers it before the next line reads.
        slider.setValue (slider.getMinimum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain (processor, masterIds[i]), (float) slider.getMinimum()) << masterIds[i];
    }
}

TEST (EditorControls, HeaderButtonsRunTheirCommands)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);

    // Starts from a known state, as the button toggles: the first click must give 1 and the second
    // 0 again.
    processor.setParameterValue ("play", 0.0f);
    EditorTestAccess::playButton (editor).triggerClick();
    // triggerClick() only posts the click; without running the message loop the parameter would
    // still hold its old value.
    pumpMessages (20);
    EXPECT_EQ (plain (processor, "play"), 1.0f);
    EditorTestAccess::playButton (editor).triggerClick();
    pumpMessages (20);
    EXPECT_EQ (plain (processor, "play"), 0.0f);

    // Undo and redo walk the processor's history; a kit loop landing later would clear it.
    ASSERT_TRUE (importfixtures::waitForLoads (processor));
    // Loading has to be over before the edit is made, or the entry that undo needs could vanish
    // between the edit and the click.
    const int t = 6;
    auto pattern = processor.getEngine().getPattern (t, 0);
    // Flipped rather than set, so the edit is a real change whatever the kit's pattern holds at
    // step 3. The new state is kept in edited for both checks below.
    pattern.steps[3].on = ! pattern.steps[3].on;
    const bool edited = pattern.steps[3].on;
    processor.applyPatternWithUndo (t, 0, pattern, juce::String::fromUTF8 ("Passo"));

    EditorTestAccess::undoButton (editor).triggerClick();
    pumpMessages (20);
    // After the undo the step must be back to the opposite of edited; the redo then has to bring
    // edited back, which shows that the undone entry was kept.
    EXPECT_NE (processor.getEngine().getPattern (t, 0).steps[3].on, edited);
    EditorTestAccess::redoButton (editor).triggerClick();
    pumpMessages (20);
    EXPECT_EQ (processor.getEngine().getPattern (t, 0).steps[3].on, edited);
}
