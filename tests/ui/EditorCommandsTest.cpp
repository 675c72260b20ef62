/*
 * Sends key presses and button clicks to a real editor and checks what reaches the processor:
 * parameters, selected track, active slot, patterns, undo history and kit. Each action is followed
 * by the fixture's settle() before its result is read, except the kit choices, which notify
 * synchronously. The undo history is checked by name and by size, so that an action which changes
 * nothing is also shown to record nothing. Within each test the steps build on one another, so
 * their order matters.
 */
#include "EditorFixture.h"
#include "editor/PatternEdits.h"
#include "processor/PatternAction.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

using namespace editortest;

namespace
{
// Builds a key press that carries its text character, as a printable key does.
juce::KeyPress typed (juce::juce_wchar c, int mods = 0)
{
    return juce::KeyPress ((int) c, juce::ModifierKeys (mods), c);
}

// Builds a key press with a text character of 0, so a shortcut tested with it has to be recognised
// by key code and modifiers alone.
juce::KeyPress code (int keyCode, int mods = 0)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (mods), 0);
}

// Both flags are set because JUCE gives them the same value on Windows and Linux but different
// ones on macOS; with both, the command modifier is down on each platform.
constexpr int ctrl = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier;
} // namespace

TEST (EditorKeys, EachShortcutReachesTheProcessor)
{
    EditorFixture f;
    auto& p = f.processor;
    const auto drums = patternWithSteps ({ 0, 4, 8, 12 });
    // Tracks 1 and 3 get the same pattern, so both can be compared with drums: the variation is
    // tried on track 3, the clearing on track 1.
    f.putLoop (0, makeAudioLoop (4.0, 4), drums);
    f.putLoop (2, makeAudioLoop (4.0, 4), drums);
    f.editor->selectTrack (0);

    // One key press: handled is what keyPressed() must return, and check looks at the state
    // afterwards. An unused key must return false, so that JUCE can offer it elsewhere, and must
    // leave the state as it was.
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        bool handled;
        std::function<void()> check;
    };

    const auto playing = [&p] { return p.getValueTreeState().getParameter ("play")->getValue() > 0.5f; };

    // The order is part of the test. Undo and redo act on the variation made by "v", the arrow
    // keys start from slot 0 of track 3, and Delete needs track 1 selected again. A case put in
    // between must leave the same track, slot and history behind.
    const Case cases[] = {
        { "Space plays", typed (' '), true, [&] { EXPECT_TRUE (playing()); } },
        { "Shift+Space is not used", typed (' ', juce::ModifierKeys::shiftModifier), false,
          [&] { EXPECT_TRUE (playing()); } },
        { "Space stops", typed (' '), true, [&] { EXPECT_FALSE (playing()); } },
        { "3 selects track 3", typed ('3'), true, [&] { EXPECT_EQ (p.getEngine().selectedTrack.load(), 2); } },
        { "v varies it", typed ('v'), true,
          [&]
          {
              EXPECT_EQ (f.undoName(), PatternUndoName::variation());
              EXPECT_TRUE (f.pattern (2, 0) != drums);
          } },
        { "Ctrl+Z undoes", code ('z', ctrl), true, [&] { EXPECT_TRUE (f.pattern (2, 0) == drums); } },
        { "Ctrl+Shift+Z redoes", code ('Z', ctrl | juce::ModifierKeys::shiftModifier), true,
          [&] { EXPECT_TRUE (f.pattern (2, 0) != drums); } },
        { "Ctrl+Z again", code ('Z', ctrl), true, [&] { EXPECT_TRUE (f.pattern (2, 0) == drums); } },
        { "Ctrl+Y redoes", code ('y', ctrl), true, [&] { EXPECT_TRUE (f.pattern (2, 0) != drums); } },
        { "Ctrl+1 is not a track", typed ('1', ctrl), false,
          [&] { EXPECT_EQ (p.getEngine().selectedTrack.load(), 2); } },
        { "Left on A wraps to H", code (juce::KeyPress::leftKey), true, [&] { EXPECT_EQ (f.slot (2), 7); } },
        { "Right on H wraps to A", code (juce::KeyPress::rightKey), true, [&] { EXPECT_EQ (f.slot (2), 0); } },
        { "Shift+Left is not used", code (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier), false,
          [&] { EXPECT_EQ (f.slot (2), 0); } },
        { "1 back to track 1", typed ('1'), true, [&] { EXPECT_EQ (p.getEngine().selectedTrack.load(), 0); } },
        { "Ctrl+Delete is not used", code (juce::KeyPress::deleteKey, ctrl), false,
          [&] { EXPECT_TRUE (f.pattern (0, 0) == drums); } },
        { "Delete clears", code (juce::KeyPress::deleteKey), true,
          [&]
          {
              EXPECT_EQ (f.undoName(), PatternUndoName::clear());
              EXPECT_TRUE (f.pattern (0, 0) == withAllStepsOff (drums));
              // Two entries: the variation, put back by the last redo, and this clear. Selecting
              // tracks and changing slots added none.
              EXPECT_EQ (p.getUndoManager().getUndoDescriptions().size(), 2);
          } },
        { "Backspace on a silent pattern records nothing", code (juce::KeyPress::backspaceKey), true,
          [&] { EXPECT_EQ (p.getUndoManager().getUndoDescriptions().size(), 2); } },
        { "a is not a shortcut", typed ('a'), false, [] {} },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (f.editor->keyPressed (c.key), c.handled) << c.what;
        f.settle();
        // Names the case in any failure raised inside check, whose own expectations do not say
        // which key was pressed.
        SCOPED_TRACE (c.what);
        c.check();
    }
}

TEST (EditorCommands, StepCountOriginalAndKit)
{
    EditorFixture f;
    auto& p = f.processor;
    auto& e = *f.editor;

    // Every field of the first bar differs, so a partial copy shows.
    tvl::Pattern bar;
    for (int i = 0; i < 16; ++i)
    {
        // Step 5, for example, becomes { true, 1, 25, true, 6, 35, -3 }.
        auto& s = bar.steps[(size_t) i];
        s = { i % 3 != 0, i % 4, 20 + i, i % 2 == 1, 1 + i % 8, 30 + i, i - 8 };
    }

    f.putLoop (4, makeAudioLoop (8.0, 8), bar);
    e.selectTrack (4);

    // Choosing the length the pattern already has must leave nothing to undo.
    EditorTestAccess::stepCountButtons (e)[0]->triggerClick(); // "16" on 16 steps
    f.settle();
    EXPECT_FALSE (p.getUndoManager().canUndo());

    EditorTestAccess::stepCountButtons (e)[1]->triggerClick();
    f.settle();
    const auto doubled = f.pattern (4, 0);
    EXPECT_EQ (doubled.length, 32);
    EXPECT_EQ (f.undoName(), PatternUndoName::length());
    // Doubling repeats the first bar in the second: step 16 must equal step 0, and step 31 step
    // 15. Comparing pack() covers a step's packed fields in one value.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (doubled.steps[i + 16].pack(), bar.steps[i].pack()) << i;
    EXPECT_EQ (EditorTestAccess::stepCountButtons (e)[1]->getToggleState(), true);

    EditorTestAccess::stepCountButtons (e)[1]->triggerClick(); // "32" on 32 steps
    f.settle();
    // Still the one entry from the doubling; the repeated click added nothing.
    EXPECT_EQ (p.getUndoManager().getUndoDescriptions().size(), 1);

    // "Original" on an 8-beat loop: the slices, one per beat, over 32 steps.
    EditorTestAccess::variationButtons (e).getLast()->triggerClick();
    f.settle();
    EXPECT_EQ (f.undoName(), PatternUndoName::original());
    const auto original = f.pattern (4, 0);
    EXPECT_EQ (original.length, 32);
    // 32 steps over 8 beats make 4 steps a beat, so slice 1 starts on step 4.
    EXPECT_TRUE (original.steps[4].on && original.steps[4].slice == 1);

    // Choosing the kit that is already loaded loads nothing; another kit loads.
    const int generation = p.trackRecord (0).generation;
    // The box is emptied silently first. JUCE's ComboBox sends no notification when the same item
    // is chosen again, and without this the choice below would never reach the editor's own check.
    EditorTestAccess::kitBox (e).setSelectedId (0, juce::dontSendNotification);
    EditorTestAccess::kitBox (e).setSelectedItemIndex (p.getCurrentProgram(), juce::sendNotificationSync);
    EXPECT_EQ (p.trackRecord (0).generation, generation);
    EditorTestAccess::kitBox (e).setSelectedItemIndex (p.getCurrentProgram() + 1, juce::sendNotificationSync);
    EXPECT_NE (p.trackRecord (0).generation, generation);
}
