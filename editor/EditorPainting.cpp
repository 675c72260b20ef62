#include "editor/TarvonixLoopsEditor.h"

void TarvonixLoopsEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette::window);
}
