#pragma once

#include "engine/Pattern.h"

#include <juce_data_structures/juce_data_structures.h>

class TarvonixLoopsProcessor;

/** One pattern edit in the processor's undo history: the slot's pattern
    before and after. perform and undo write the engine's step words and
    announce the change. Message thread only.
*/
class PatternAction final : public juce::UndoableAction
{
public:
    PatternAction (TarvonixLoopsProcessor& owner, int trackIndex, int slotIndex, const tvl::Pattern& patternBefore,
                   const tvl::Pattern& patternAfter);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    TarvonixLoopsProcessor& processor;
    const int track;
    const int slot;
    const tvl::Pattern before;
    const tvl::Pattern after;

private:
    bool write (const tvl::Pattern& pattern);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternAction)
};

/** The names of the undo transactions, as the user reads them in the undo
    buttons. Built from UTF-8 bytes so that no source encoding can change them.
*/
namespace PatternUndoName
{
inline juce::String step()
{
    return "Passo";
}
inline juce::String velocity()
{
    return juce::String::fromUTF8 ("For\xc3\xa7"
                                   "a");
}
inline juce::String slice()
{
    return "Fatia";
}
inline juce::String length()
{
    return "Tamanho";
}
inline juce::String clear()
{
    return juce::String::fromUTF8 ("Limpar padr\xc3\xa3o");
}
inline juce::String variation()
{
    return juce::String::fromUTF8 ("Varia\xc3\xa7\xc3\xa3o");
}
inline juce::String original()
{
    return "Original";
}
inline juce::String midi()
{
    return "MIDI";
}
} // namespace PatternUndoName
