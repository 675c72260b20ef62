#include "editor/TarvonixLoopsEditor.h"

// The processor's one call into the window. It is compiled into each program
// that shows the editor rather than into a layer, because the processor's
// library sits beneath the editor's and must link without it.
juce::AudioProcessorEditor* TarvonixLoopsProcessor::createEditor()
{
    return new TarvonixLoopsEditor (*this);
}
