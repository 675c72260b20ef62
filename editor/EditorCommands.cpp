#include "editor/TarvonixLoopsEditor.h"

#include "editor/PatternEdits.h"
#include "processor/PatternAction.h"

void TarvonixLoopsEditor::changeStepCount (bool thirtyTwo)
{
    const int track = selectedTrack();
    const int slot = loopsProcessor.engine.activeSlot[track].load();
    const auto pattern = loopsProcessor.engine.getPattern (track, slot);

    // The length it has already comes back unchanged and leaves no undo step.
    loopsProcessor.applyPatternWithUndo (track, slot, withStepCount (pattern, thirtyTwo), PatternUndoName::length());
}

void TarvonixLoopsEditor::clearPattern()
{
    const int track = selectedTrack();
    const int slot = loopsProcessor.engine.activeSlot[track].load();
    const auto pattern = loopsProcessor.engine.getPattern (track, slot);

    // An already silent pattern comes back unchanged and leaves no undo step.
    loopsProcessor.applyPatternWithUndo (track, slot, withAllStepsOff (pattern), PatternUndoName::clear());
}
