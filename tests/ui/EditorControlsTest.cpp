/*
 * Checks the custom controls of the header, track strip and master section: where they sit at
 * several window sizes, how their knobs are linked to parameters, and what the header buttons do.
 * The processor keeps its timer here, unlike in EditorFixture, so the first kit's loops arrive in
 * the background and must be waited for before anything relies on the undo history. Button clicks
 * are posted, so messages are pumped before each result is read.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/ImportFixtures.h"
#include "plugin/TestHome.h"
#include "ui/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// The parameter's value in its own units: getValue() gives 0 to 1, and convertFrom0to1 maps it
// back to the range. The id must exist, as the pointer is used unchecked.
float plain (TarvonixLoopsProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}
} // namespace

TEST (EditorControls, HeaderStripAndMasterControlsFollowTheLayoutAndScale)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);

    // The same editor is resized through scales 1, 0.78125 and 2, so a control that is placed only
    // at construction fails at the second size.
    for (const auto& [w, h] : { std::pair { 1280, 800 }, std::pair { 1000, 640 }, std::pair { 2560, 1600 } })
    {
        editor.setSize (w, h);
        const auto layout = computeEditorLayout (w, h);
        const auto where = juce::String (w) + "x" + juce::String (h);

        EXPECT_EQ (editor.playButton.getBounds(), layout.playButton) << where;
        EXPECT_EQ (editor.undoButton.getBounds(), layout.undoButton) << where;
        EXPECT_EQ (editor.redoButton.getBounds(), layout.redoButton) << where;
        EXPECT_EQ (editor.menuButton.getBounds(), layout.menuButton) << where;
        EXPECT_EQ (editor.bpmDisplay.getBounds(), layout.bpmDisplay) << where;
        EXPECT_EQ (editor.swingKnob.getBounds(), layout.swingKnob) << where;
        EXPECT_EQ (editor.masterMeter.getBounds(), layout.masterMeter) << where;
        EXPECT_EQ (editor.chainView.getBounds(), layout.chainView) << where;
        EXPECT_EQ (editor.dragOutHandle.getBounds(), layout.dragOutHandle) << where;

        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (editor.trackKnobs[i]->getBounds(), layout.trackKnobs[(size_t) i]) << where << " " << i;

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (editor.masterKnobs[i]->getBounds(), layout.masterKnobs[(size_t) i]) << where << " " << i;

        // Bounds alone would not show a control still drawing at the old scale, so its own scale
        // is compared too.
        for (const float s : { editor.bpmDisplay.scale, editor.swingKnob.scale, editor.chainView.scale,
                               editor.dragOutHandle.scale, editor.trackKnobs[7]->scale, editor.masterKnobs[0]->scale })
            EXPECT_FLOAT_EQ (s, layout.scale) << where;
    }

    // Back from double size, now against literal figures that do not come from
    // computeEditorLayout.
    editor.setSize (1280, 800);
    EXPECT_EQ (editor.bpmDisplay.getBounds(), juce::Rectangle<int> (264, 11, 118, 38));
    EXPECT_EQ (editor.masterMeter.getBounds(), juce::Rectangle<int> (1114, 23, 110, 14));
    EXPECT_EQ (editor.chainView.getBounds(), juce::Rectangle<int> (690, 583, 280, 28));
    // The last of eight knobs in two rows of four: three 63-pixel columns right of 1006 gives
    // 1195, and one 82-pixel row below 106 gives 188.
    EXPECT_EQ (editor.trackKnobs[7]->getBounds(), juce::Rectangle<int> (1195, 188, 63, 82));
    EXPECT_EQ (editor.dragOutHandle.getBounds(), juce::Rectangle<int> (1006, 510, 252, 40));

    // The header children lie above the scene buttons.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.playButton),
               editor.getIndexOfChildComponent (editor.sceneButtons[7]));
    // A higher child index is nearer the front in JUCE, so greater means drawn above and hit first
    // by the mouse.
    EXPECT_GT (editor.getIndexOfChildComponent (&editor.masterMeter), editor.getIndexOfChildComponent (&editor.kitBox));
}

TEST (EditorControls, KnobsAreBuiltAndTheMasterOnesBoundAtOnce)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);

    ASSERT_EQ (editor.trackKnobs.size(), 8);
    ASSERT_EQ (editor.masterKnobs.size(), 4);
    EXPECT_EQ (editor.trackKnobs[4]->label, "RESSON.");
    EXPECT_EQ (editor.trackKnobs[4]->getProperties()["hint"].toString(),
               juce::String::fromUTF8 ("Ressonância do filtro · duplo clique volta ao padrão"));
    EXPECT_EQ (editor.masterKnobs[3]->label, juce::String::fromUTF8 ("SAÍDA"));
    EXPECT_FALSE (editor.trackKnobs[0]->compact);

    // The swing knob: compact, bound to "swing".
    EXPECT_TRUE (editor.swingKnob.compact);
    processor.setParameterValue ("swing", 0.3f);
    // A tolerance is needed because the parameter holds 0.3 as a float while the slider works in
    // double.
    EXPECT_NEAR (editor.swingKnob.slider.getValue(), 0.3, 1e-6);

    // In the order of masterKnobs. A swapped pair would move the wrong parameter and fail below.
    const char* masterIds[] = { "revSize", "dlyFb", "comp", "out" };

    for (int i = 0; i < 4; ++i)
    {
        auto& slider = editor.masterKnobs[i]->slider;
        EXPECT_EQ (accentOf (slider), palette::gold) << masterIds[i];
        // Moves the slider as a user would, with listeners told before the call returns. No track
        // has been selected by the test, so the link must come from construction.
        slider.setValue (slider.getMinimum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain (processor, masterIds[i]), (float) slider.getMinimum()) << masterIds[i];
    }
}

TEST (EditorControls, HeaderButtonsRunTheirCommands)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);

    // Starts from a known state, since each click toggles the parameter.
    processor.setParameterValue ("play", 0.0f);
    editor.playButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (plain (processor, "play"), 1.0f);
    editor.playButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (plain (processor, "play"), 0.0f);

    // Undo and redo walk the processor's history; a kit loop landing later would clear it.
    ASSERT_TRUE (importfixtures::waitForLoads (processor));
    const int t = 6;
    auto pattern = processor.engine.getPattern (t, 0);
    // Flipping the step guarantees a real change whatever the kit's pattern holds, and the new
    // value is kept to tell the undone state from the redone one.
    pattern.steps[3].on = ! pattern.steps[3].on;
    const bool edited = pattern.steps[3].on;
    processor.applyPatternWithUndo (t, 0, pattern, juce::String::fromUTF8 ("Passo"));

    editor.undoButton.triggerClick();
    pumpMessages (20);
    // Undo must restore the unflipped step, and redo must bring back the flipped one, so both
    // directions are tested with one edit.
    EXPECT_NE (processor.engine.getPattern (t, 0).steps[3].on, edited);
    editor.redoButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (processor.engine.getPattern (t, 0).steps[3].on, edited);
}
