#include "editor/TarvonixLoopsEditor.h"

namespace
{
// Puts an overlay over the whole window, on top of every other child; an
// overlay already in the slot is deleted here.
template <typename Overlay>
void hostOverlay (juce::Component& editor, std::unique_ptr<Overlay>& slot, std::unique_ptr<Overlay> overlay)
{
    slot = std::move (overlay);
    editor.addAndMakeVisible (*slot);
    slot->setBounds (editor.getLocalBounds());
}

// Deletes the overlay from the message loop, after the click handler that asked
// for it has returned, and only if the editor still holds that same overlay.
template <typename Overlay>
void postOverlayDeletion (juce::Component::SafePointer<TarvonixLoopsEditor> editor,
                          std::unique_ptr<Overlay> TarvonixLoopsEditor::*slot, const Overlay* closing)
{
    juce::MessageManager::callAsync (
        [editor, slot, closing]
        {
            if (editor != nullptr && ((*editor).*slot).get() == closing)
                ((*editor).*slot).reset();
        });
}
} // namespace

void TarvonixLoopsEditor::showAbout()
{
    const juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);
    auto overlay = std::make_unique<AboutOverlay> (nullptr);
    overlay->onClose = [safe, closing = overlay.get()]
    { postOverlayDeletion (safe, &TarvonixLoopsEditor::aboutOverlay, closing); };

    hostOverlay (*this, aboutOverlay, std::move (overlay));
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
        postOverlayDeletion (safe, &TarvonixLoopsEditor::termsOverlay, closing);
    };

    hostOverlay (*this, termsOverlay, std::move (overlay));
}
