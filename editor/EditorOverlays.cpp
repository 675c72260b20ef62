#include "editor/TarvonixLoopsEditor.h"

namespace
{
// Gives the keys to the first control of an overlay that takes them; the overlay
// itself takes none, so asking it would hand them back to the editor.
void focusInto (juce::Component& overlay)
{
    if (! overlay.isShowing())
        return;

    if (const auto traverser = overlay.createKeyboardFocusTraverser())
        if (auto* first = traverser->getDefaultComponent (&overlay))
            first->grabKeyboardFocus();
}

// Puts an overlay over the whole window, on top of every other child (the framework
// keeps the resize corner above every child not always on top, so the overlay is one
// too); an overlay already in the slot is deleted here. The keys go into the overlay, so a
// control below that had them (a button takes Return) no longer does.
template <typename Overlay>
void showOverlay (juce::Component& editor, std::unique_ptr<Overlay>& slot, std::unique_ptr<Overlay> overlay)
{
    slot = std::move (overlay);
    slot->setAlwaysOnTop (true);
    slot->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    editor.addAndMakeVisible (*slot);
    slot->setBounds (editor.getLocalBounds());

    focusInto (*slot);
}

// Deletes the overlay from the message loop, after the click handler that asked
// for it has returned, and only if the editor still holds that same overlay.
template <typename Overlay>
void closeOverlay (juce::Component::SafePointer<TarvonixLoopsEditor> editor,
                   std::unique_ptr<Overlay> TarvonixLoopsEditor::*slot, const Overlay* closing)
{
    juce::MessageManager::callAsync (
        [editor, slot, closing]
        {
            if (editor != nullptr && ((*editor).*slot).get() == closing)
            {
                ((*editor).*slot).reset();

                // The shortcuts have the keys again, and what the veil hid on the
                // status line (no audio output) is said where it can be read.
                if (! editor->isOverlayUp())
                {
                    if (editor->isShowing())
                        editor->grabKeyboardFocus();

                    editor->tellIfNoAudioOutput();
                }
            }
        });
}
} // namespace

void TarvonixLoopsEditor::showAbout()
{
    const juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);
    auto overlay = std::make_unique<AboutOverlay> (nullptr);
    overlay->onClose = [safe, closing = overlay.get()]
    { closeOverlay (safe, &TarvonixLoopsEditor::aboutOverlay, closing); };

    showOverlay (*this, aboutOverlay, std::move (overlay));
}

void TarvonixLoopsEditor::showTerms (bool viewOnly)
{
    const juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);
    auto& loops = loopsProcessor;

    // The gate follows the record on disk, not the button that was pressed.
    auto overlay = std::make_unique<TermsOverlay> (nullptr, viewOnly, [&loops] { return loops.acceptTerms(); });
    overlay->onDone = [safe, closing = overlay.get()]
    {
        if (safe == nullptr)
            return;

        safe->loopsProcessor.followTermsRecord();
        closeOverlay (safe, &TarvonixLoopsEditor::termsOverlay, closing);
    };

    showOverlay (*this, termsOverlay, std::move (overlay));
}

bool TarvonixLoopsEditor::isOverlayUp() const
{
    return aboutOverlay != nullptr || termsOverlay != nullptr;
}

void TarvonixLoopsEditor::focusGained (FocusChangeType)
{
    // Tab then walks the overlay's controls and never those below it.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* c = getChildComponent (i); c == aboutOverlay.get() || c == termsOverlay.get())
        {
            focusInto (*c);
            return;
        }
}
