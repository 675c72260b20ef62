/*
 * Undo and redo replace the slot's whole pattern through one shared write, so neither depends on
 * what the slot holds at that moment.
 */
#include "processor/PatternAction.h"

#include "processor/TarvonixLoopsProcessor.h"

PatternAction::PatternAction (TarvonixLoopsProcessor& owner, int trackIndex, int slotIndex,
                              const tvl::Pattern& patternBefore, const tvl::Pattern& patternAfter)
    : processor (owner), track (trackIndex), slot (slotIndex), before (patternBefore), after (patternAfter)
{
}

bool PatternAction::perform()
{
    return write (after);
}
bool PatternAction::undo()
{
    return write (before);
}

bool PatternAction::write (const tvl::Pattern& pattern)
{
    processor.getEngine().setPattern (track, slot, pattern);
    processor.sendChangeMessage();
    // The undo manager would discard the action, or its history, on false.
    return true;
}
