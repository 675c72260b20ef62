#include "processor/TarvonixLoopsProcessor.h"

// Programs that link the processor without the editor's layers: the window is
// the framework's generic one.
juce::AudioProcessorEditor* TarvonixLoopsProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
