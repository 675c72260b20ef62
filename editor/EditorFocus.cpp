#include "editor/TarvonixLoopsEditor.h"

void TarvonixLoopsEditor::mouseUp (const juce::MouseEvent&)
{
    // A text field being typed into keeps the keys, an open menu its own keyboard
    // and an overlay its controls'; any other click gives the keys back to the shortcuts.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr
        || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 || isOverlayUp())
        return;

    if (isShowing())
        grabKeyboardFocus();
}
