#include "processor/TarvonixLoopsProcessor.h"

int TarvonixLoopsProcessor::getNumPrograms() { return 1; }
int TarvonixLoopsProcessor::getCurrentProgram() { return 0; }
void TarvonixLoopsProcessor::setCurrentProgram (int) {}
const juce::String TarvonixLoopsProcessor::getProgramName (int) { return {}; }
void TarvonixLoopsProcessor::loadKit (int) {}
