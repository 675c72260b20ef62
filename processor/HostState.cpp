/*
 * Exchanges no state with the host, as both callbacks are empty.
 */
#include "processor/TarvonixLoopsProcessor.h"

void TarvonixLoopsProcessor::getStateInformation (juce::MemoryBlock&) {}
void TarvonixLoopsProcessor::setStateInformation (const void*, int) {}
