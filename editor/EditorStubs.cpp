#include "editor/TarvonixLoopsEditor.h"

// Members whose behaviour is still to come; each moves to the file of its concern.

void TarvonixLoopsEditor::mouseEnter (const juce::MouseEvent&) {}
void TarvonixLoopsEditor::mouseExit (const juce::MouseEvent&) {}
bool TarvonixLoopsEditor::keyPressed (const juce::KeyPress&) { return false; }

void TarvonixLoopsEditor::changeListenerCallback (juce::ChangeBroadcaster*) {}
void TarvonixLoopsEditor::selectTrack (int) {}
void TarvonixLoopsEditor::showStatus (const juce::String&) {}
void TarvonixLoopsEditor::animateFrame() {}

void TarvonixLoopsEditor::showMainMenu() {}
void TarvonixLoopsEditor::changeStepCount (bool) {}
