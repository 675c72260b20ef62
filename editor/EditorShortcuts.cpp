/*
 * Turns key presses in the editor into song actions: keyPressed asks keyActionFor what a key means
 * and carries it out on the selected track and that track's active slot. Returning true consumes
 * the key, while false leaves it for JUCE to offer to the parent components.
 */
#include "editor/TarvonixLoopsEditor.h"

#include "editor/KeyCommands.h"
#include "editor/PatternEdits.h"
#include "processor/PatternAction.h"

#include "engine/Variation.h"

bool TarvonixLoopsEditor::keyPressed (const juce::KeyPress& key)
{
    // An overlay's own controls have had the key already; the song behind it is not touched.
    if (isOverlayUp())
        return false;

    const auto action = keyActionFor (key);
    const int track = loopsProcessor.getEngine().selectedTrack.load();
    // The track number is clamped because it indexes an array here.
    const int slot = loopsProcessor.getEngine().activeSlot[juce::jlimit (0, tvl::numTracks - 1, track)].load();

    switch (action.command)
    {
        case KeyCommand::togglePlay:
            // triggerClick posts the click, so the button's handler runs after this method has
            // returned.
            playButton.triggerClick();
            return true;
        case KeyCommand::undo:
            loopsProcessor.getUndoManager().undo();
            return true;
        case KeyCommand::redo:
            loopsProcessor.getUndoManager().redo();
            return true;
        case KeyCommand::selectTrack:
            selectTrack (action.track);
            return true;
        case KeyCommand::vary:
            loopsProcessor.applyVariation (track, (int) tvl::VaryMode::Combine);
            return true;
        case KeyCommand::previousPattern:
            // Adding 7 avoids the negative remainder that slot - 1 would give at slot 0; with
            // eight slots, 0 goes to 7 and 3 to 2.
            loopsProcessor.setActivePattern (track, (slot + 7) % tvl::numSlots);
            return true;
        case KeyCommand::nextPattern:
            loopsProcessor.setActivePattern (track, (slot + 1) % tvl::numSlots);
            return true;
        case KeyCommand::clearPattern:
            clearPattern();
            return true;
        case KeyCommand::none:
            break;
    }

    return false;
}

void TarvonixLoopsEditor::clearPattern()
{
    const int track = selectedTrack();
    const int slot = loopsProcessor.getEngine().activeSlot[track].load();
    // Works on a copy, so the edit reaches the song only through the undoable call below.
    const auto pattern = loopsProcessor.getEngine().getPattern (track, slot);

    // An already silent pattern comes back unchanged and leaves no undo step.
    loopsProcessor.applyPatternWithUndo (track, slot, withAllStepsOff (pattern), PatternUndoName::clear());
}
