/*
 * Checks the terms and about overlays that cover the editor: their stacking, the shortcuts they
 * block, how acceptance is stored and when they are deleted. An overlay is not removed inside its
 * own button's handler but on a later message pass, so the tests look at the editor's pointer both
 * before and after pumping. The click helper goes through the message loop, while a direct onClick
 * call stops between the handler and the removal. The flag given to EditorRig decides whether the
 * terms start out accepted.
 */
#include "consent/TermsRecord.h"
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "ui/MessagePump.h"
#include "support/EditorTestAccess.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// triggerClick posts the click instead of running it, so messages must be pumped. The button may
// be deleted during that pump and must not be used after it.
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (10);
}

// The editor's initialiser uses processor, so the declaration order matters: home, processor,
// editor, and the reverse when the rig is destroyed.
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
        EXPECT_EQ (EditorTestAccess::termsOverlay (*rig.editor), nullptr);
        EXPECT_TRUE (rig.processor.areTermsAccepted());
    }

    EditorRig rig (false);
    auto& editor = *rig.editor;
    ASSERT_NE (EditorTestAccess::termsOverlay (editor), nullptr);
    EXPECT_FALSE (EditorTestAccess::termsOverlay (editor)->viewOnly);
    EXPECT_EQ (EditorTestAccess::termsOverlay (editor)->getBounds(), editor.getLocalBounds());
    // Above the resize corner too: a press there lands on the overlay.
    editor.setVisible (true);
    // The last child is the frontmost one. The hit test below finds nothing in an invisible
    // component, which is why the editor was made visible first.
    EXPECT_EQ (editor.getChildComponent (editor.getNumChildComponents() - 1),
               EditorTestAccess::termsOverlay (editor).get());
    EXPECT_EQ (editor.getComponentAt (editor.getWidth() - 4, editor.getHeight() - 4),
               EditorTestAccess::termsOverlay (editor).get());

    editor.showAbout();
    // Both overlays are open during the resize, so each must follow the new size, including the
    // one hidden behind the other.
    editor.setSize (1000, 640);
    EXPECT_EQ (EditorTestAccess::termsOverlay (editor)->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_EQ (EditorTestAccess::aboutOverlay (editor)->getBounds(), juce::Rectangle<int> (0, 0, 1000, 640));
    EXPECT_GT (editor.getIndexOfChildComponent (EditorTestAccess::aboutOverlay (editor).get()),
               editor.getIndexOfChildComponent (EditorTestAccess::termsOverlay (editor).get()));
    EXPECT_EQ (editor.getComponentAt (996, 636), EditorTestAccess::aboutOverlay (editor).get());
}

TEST (EditorOverlays, NoShortcutActsOnTheSongWhileAnOverlayIsUp)
{
    EditorRig rig (false);
    auto& editor = *rig.editor;
    auto& p = rig.processor;
    // Loads still running could change the song on their own, so they are allowed to finish before
    // anything is compared with its starting value.
    pumpMessagesUntil ([&] { return ! p.isAnyTrackLoading(); }, 60000);

    const auto play = [&] { return p.getValueTreeState().getRawParameterValue ("play")->load(); };
    const auto typeShortcuts = [&]
    {
        // keyPressed stands on the left of the || below, so each key is sent even after an earlier
        // one was used. The result is true if at least one was.
        bool used = false;

        for (const auto& key : { juce::KeyPress ('2', {}, '2'), juce::KeyPress (juce::KeyPress::deleteKey),
                                 juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('v', {}, 'v'),
                                 juce::KeyPress (juce::KeyPress::rightKey),
                                 juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z') })
            used = editor.keyPressed (key) || used;

        pumpMessages (10);
        return used;
    };
    // These are the song's starting values: track 0, slot 0, stopped, nothing to undo. The
    // overlay's name goes into the failure message.
    const auto expectUntouched = [&] (const char* overlay)
    {
        EXPECT_EQ (p.getEngine().selectedTrack.load(), 0) << overlay;
        EXPECT_EQ (p.getEngine().activeSlot[0].load(), 0) << overlay;
        EXPECT_EQ (play(), 0.0f) << overlay;
        EXPECT_FALSE (p.getUndoManager().canUndo()) << overlay;
    };

    ASSERT_NE (EditorTestAccess::termsOverlay (editor), nullptr);
    EXPECT_FALSE (typeShortcuts());
    expectUntouched ("terms");

    click (EditorTestAccess::termsOverlay (editor)->consentToggle);
    click (EditorTestAccess::termsOverlay (editor)->acceptButton);
    ASSERT_EQ (EditorTestAccess::termsOverlay (editor), nullptr);

    editor.showAbout();
    EXPECT_FALSE (typeShortcuts());
    expectUntouched ("about");

    click (EditorTestAccess::aboutOverlay (editor)->closeButton);
    ASSERT_EQ (EditorTestAccess::aboutOverlay (editor), nullptr);
    // The same keys that did nothing before now work: the selection goes from track 0 to 1 and
    // play from 0 to 1. This shows that the overlays were what held them back.
    EXPECT_TRUE (typeShortcuts());
    EXPECT_EQ (p.getEngine().selectedTrack.load(), 1);
    EXPECT_EQ (play(), 1.0f);
}

TEST (EditorOverlays, AcceptingUnmutesAtOnceAndTheOverlayGoesAfterTheClick)
{
    EditorRig rig (false);
    auto& editor = *rig.editor;
    ASSERT_NE (EditorTestAccess::termsOverlay (editor), nullptr);
    // Kept to show that the same overlay survives its handler. The pointer dangles after the pump
    // below, so it is not used from there on.
    auto* overlay = EditorTestAccess::termsOverlay (editor).get();

    click (overlay->consentToggle);
    overlay->acceptButton.onClick(); // as the click handler would, without the message loop
    EXPECT_TRUE (rig.processor.areTermsAccepted());
    EXPECT_TRUE (rig.home.settingsFile().existsAsFile());
    // Acceptance and the settings file are there at once, but deleting the overlay now would
    // destroy the button whose handler is running.
    EXPECT_EQ (EditorTestAccess::termsOverlay (editor).get(), overlay);

    pumpMessages (10);
    EXPECT_EQ (EditorTestAccess::termsOverlay (editor), nullptr);

    // Later, the view-only form closes without touching an acceptance given before.
    editor.showTerms (true);
    ASSERT_NE (EditorTestAccess::termsOverlay (editor), nullptr);
    click (EditorTestAccess::termsOverlay (editor)->closeButton);
    EXPECT_EQ (EditorTestAccess::termsOverlay (editor), nullptr);
    EXPECT_TRUE (rig.processor.areTermsAccepted());
}

TEST (EditorOverlays, ClosingWithoutAcceptingKeepsTheOutputSilent)
{
    EditorRig rig (false);
    auto& editor = *rig.editor;

    editor.showTerms (true);
    click (EditorTestAccess::termsOverlay (editor)->closeButton);
    EXPECT_EQ (EditorTestAccess::termsOverlay (editor), nullptr);
    EXPECT_FALSE (rig.processor.areTermsAccepted());
    // Closing the view-only form neither accepts the terms nor writes a settings file.
    EXPECT_FALSE (rig.home.settingsFile().exists());

    // The gate follows the record, not the button: a record removed meanwhile mutes again.
    ProcessorTestAccess::setTermsAccepted (rig.processor, true);
    editor.showTerms (true);
    click (EditorTestAccess::termsOverlay (editor)->closeButton);
    EXPECT_FALSE (rig.processor.areTermsAccepted());
}

TEST (EditorOverlays, AboutClosesOnTheNextPassAndAPendingDeletionOutlivesTheEditor)
{
    EditorRig rig (true);
    auto& editor = *rig.editor;

    editor.showAbout();
    auto* first = EditorTestAccess::aboutOverlay (editor).get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getBounds(), editor.getLocalBounds());

    first->closeButton.onClick();
    EXPECT_EQ (EditorTestAccess::aboutOverlay (editor).get(), first);
    pumpMessages (10);
    EXPECT_EQ (EditorTestAccess::aboutOverlay (editor), nullptr);

    // A close posted for an overlay that was replaced leaves the new one alone.
    editor.showAbout();
    // The removal posted here is meant for the overlay on screen now. By the time it runs, the
    // next showAbout has put another in its place, which must stay.
    EditorTestAccess::aboutOverlay (editor)->closeButton.onClick();
    editor.showAbout();
    auto* second = EditorTestAccess::aboutOverlay (editor).get();
    pumpMessages (10);
    EXPECT_EQ (EditorTestAccess::aboutOverlay (editor).get(), second);

    // Closing the window while a removal is pending: the posted call finds no editor.
    EditorTestAccess::aboutOverlay (editor)->closeButton.triggerClick();
    editor.showTerms (true);
    EditorTestAccess::termsOverlay (editor)->closeButton.onClick();
    // A posted click and a posted removal are both still waiting when the editor goes.
    rig.editor.reset();
    // No expectation follows: the test passes by getting through this pump, with the waiting calls
    // leaving the destroyed editor alone.
    pumpMessages (20);
}
