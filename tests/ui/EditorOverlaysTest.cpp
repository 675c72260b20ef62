#include "consent/TermsRecord.h"
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "ui/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (10);
}

struct EditorRig
{
    explicit EditorRig (bool accepted) : home (accepted) {}

    TestHome home;
    TarvonixLoopsProcessor processor;
    std::unique_ptr<TarvonixLoopsEditor> editor = std::make_unique<TarvonixLoopsEditor> (processor);
};
} // namespace

TEST (EditorOverlays, TermsOverlayOnlyWithoutARecordAndAlwaysFullSizeOnTop)
{
    {
        EditorRig rig (true);
        EXPECT_EQ (rig.editor->termsOverlay, nullptr);
        EXPECT_TRUE (rig.processor.termsAccepted.load());
    }

    EditorRig rig (false);
    auto& editor = *rig.editor;
    ASSERT_NE (editor.termsOverlay, nullptr);
    EXPECT_FALSE (editor.termsOverlay->viewOnly);
    EXPECT_EQ (editor.termsOverlay->getBounds(), editor.getLocalBounds());
    // Above the resize corner too: a press there lands on the overlay.
    editor.setVisible (true);
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1), editor.termsOverlay.get());
    EXPECT_EQ (editor.getComponentAt (editor.getWidth() - 4, editor.getHeight() - 4), editor.termsOverlay.get());

    editor.showAbout();
    editor.setSize (1000, 640);
    EXPECT_EQ (editor.termsOverlay->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_EQ (editor.aboutOverlay->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_GT (editor.getIndexOfChildComponent (editor.aboutOverlay.get()),
               editor.getIndexOfChildComponent (editor.termsOverlay.get()));
    EXPECT_EQ (editor.getComponentAt (996, 636), editor.aboutOverlay.get());
}

TEST (EditorOverlays, NoShortcutActsOnTheSongWhileAnOverlayIsUp)
{
    EditorRig rig (false);
    auto& editor = *rig.editor;
    auto& p = rig.processor;
    pumpMessagesUntil ([&] { return ! p.isAnyTrackLoading(); }, 60000);

    const auto play = [&] { return p.parameters.getRawParameterValue ("play")->load(); };
    const auto typeShortcuts = [&]
    {
        bool used = false;

        for (const auto& key : { juce::KeyPress ('2', {}, '2'), juce::KeyPress (juce::KeyPress::deleteKey),
                                 juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('v', {}, 'v'),
                                 juce::KeyPress (juce::KeyPress::rightKey),
                                 juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z') })
            used = editor.keyPressed (key) || used;

        pumpMessages (10);
        return used;
    };
    const auto expectUntouched = [&] (const char* overlay)
    {
        EXPECT_EQ (p.engine.selectedTrack.load(), 0) << overlay;
        EXPECT_EQ (p.engine.activeSlot[0].load(), 0) << overlay;
        EXPECT_EQ (play(), 0.0f) << overlay;
        EXPECT_FALSE (p.undoManager.canUndo()) << overlay;
    };

    ASSERT_NE (editor.termsOverlay, nullptr);
    EXPECT_FALSE (typeShortcuts());
    expectUntouched ("terms");

    click (editor.termsOverlay->consentToggle);
    click (editor.termsOverlay->acceptButton);
    ASSERT_EQ (editor.termsOverlay, nullptr);

    editor.showAbout();
    EXPECT_FALSE (typeShortcuts());
    expectUntouched ("about");

    click (editor.aboutOverlay->closeButton);
    ASSERT_EQ (editor.aboutOverlay, nullptr);
    EXPECT_TRUE (typeShortcuts());
    EXPECT_EQ (p.engine.selectedTrack.load(), 1);
    EXPECT_EQ (play(), 1.0f);
}

TEST (EditorOverlays, AcceptingUnmutesAtOnceAndTheOverlayGoesAfterTheClick)
{
    EditorRig rig (false);
    auto& editor = *rig.editor;
    ASSERT_NE (editor.termsOverlay, nullptr);
    auto* overlay = editor.termsOverlay.get();

    click (overlay->consentToggle);
    overlay->acceptButton.onClick(); // as the click handler would, without the message loop
    EXPECT_TRUE (rig.processor.termsAccepted.load());
    EXPECT_TRUE (rig.home.settingsFile().existsAsFile());
    EXPECT_EQ (editor.termsOverlay.get(), overlay);

    pumpMessages (10);
    EXPECT_EQ (editor.termsOverlay, nullptr);

    // Later, the view-only form closes without touching an acceptance given before.
    editor.showTerms (true);
    ASSERT_NE (editor.termsOverlay, nullptr);
    click (editor.termsOverlay->closeButton);
    EXPECT_EQ (editor.termsOverlay, nullptr);
    EXPECT_TRUE (rig.processor.termsAccepted.load());
}

TEST (EditorOverlays, ClosingWithoutAcceptingKeepsTheOutputSilent)
{
    EditorRig rig (false);
    auto& editor = *rig.editor;

    editor.showTerms (true);
    click (editor.termsOverlay->closeButton);
    EXPECT_EQ (editor.termsOverlay, nullptr);
    EXPECT_FALSE (rig.processor.termsAccepted.load());
    EXPECT_FALSE (rig.home.settingsFile().exists());

    // The gate follows the record, not the button: a record removed meanwhile mutes again.
    rig.processor.termsAccepted.store (true);
    editor.showTerms (true);
    click (editor.termsOverlay->closeButton);
    EXPECT_FALSE (rig.processor.termsAccepted.load());
}

TEST (EditorOverlays, AboutClosesOnTheNextPassAndAPendingDeletionOutlivesTheEditor)
{
    EditorRig rig (true);
    auto& editor = *rig.editor;

    editor.showAbout();
    auto* first = editor.aboutOverlay.get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getBounds(), editor.getLocalBounds());

    first->closeButton.onClick();
    EXPECT_EQ (editor.aboutOverlay.get(), first);
    pumpMessages (10);
    EXPECT_EQ (editor.aboutOverlay, nullptr);

    // A close posted for an overlay that was replaced leaves the new one alone.
    editor.showAbout();
    editor.aboutOverlay->closeButton.onClick();
    editor.showAbout();
    auto* second = editor.aboutOverlay.get();
    pumpMessages (10);
    EXPECT_EQ (editor.aboutOverlay.get(), second);

    // Closing the window while a removal is pending: the posted call finds no editor.
    editor.aboutOverlay->closeButton.triggerClick();
    editor.showTerms (true);
    editor.termsOverlay->closeButton.onClick();
    rig.editor.reset();
    pumpMessages (20);
}
