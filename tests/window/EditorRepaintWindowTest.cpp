#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "support/ChangeCounter.h"
#include "support/EditorTestAccess.h"
#include "tests/support/ProcessorTestAccess.h"
#include "ui/MessagePump.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

#include <functional>

// What the whole window is asked to paint again when the song announces a change;
// these run under Xvfb.
namespace
{
// Lies over the whole editor and records the areas painted beneath it.
struct PaintRecorder final : juce::Component
{
    PaintRecorder() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override { painted.add (g.getClipBounds()); }

    bool paintedOver (juce::Point<int> p) const
    {
        for (const auto& r : painted)
            if (r.contains (p))
                return true;

        return false;
    }

    bool paintedOnlyWithin (juce::Rectangle<int> area) const
    {
        for (const auto& r : painted)
            if (! area.contains (r))
                return false;

        return true;
    }

    juce::Array<juce::Rectangle<int>> painted;
};

struct EditorRig
{
    EditorRig()
    {
        pumpMessagesUntil ([this] { return ! processor.isAnyTrackLoading(); }, 60000);
        xdotool ("mousemove 0 0");
        editor.addAndMakeVisible (recorder);
        recorder.setBounds (editor.getLocalBounds());
        editor.setTopLeftPosition (100, 100);
        editor.addToDesktop (0);
        editor.setVisible (true);
        settledAtStart =
            pumpMessagesUntil ([this] { return editor.getPeer() != nullptr && ! recorder.painted.isEmpty(); }, 5000)
            && waitUntilViewable (editor) && settle();
    }

    ~EditorRig() { editor.removeFromDesktop(); }

    // Frames in a row that painted nothing.
    bool paintsSettle()
    {
        return waitForQuietFrames (onFrame, [this] { return recorder.painted.size(); });
    }

    // Lets the paints settle, then forgets what was painted.
    bool settle()
    {
        const bool settled = paintsSettle();
        recorder.painted.clear();
        return settled;
    }

    // Sends the song's change message and waits until the window has heard it and painted
    // what it was going to.
    bool announce()
    {
        processor.sendChangeMessage();
        const bool heard = pumpMessagesUntil ([this] { return changes.take() > 0; }, 5000);
        return heard && paintsSettle();
    }

    TestHome home { true };
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor { processor };
    testsupport::ChangeCounter changes { processor }; // after the editor's, so it hears the same message later
    PaintRecorder recorder;
    std::function<void()> onFrame;
    juce::VBlankAttachment frames { &recorder,
                                    [this]
                                    {
                                        if (onFrame)
                                            onFrame();
                                    } };
    bool settledAtStart = false;
};
} // namespace

TEST (EditorRepaintWindow, AChangeRepaintsOnlyWhatItChanged)
{
    EditorRig rig;
    ASSERT_NE (rig.editor.getPeer(), nullptr) << "no X display";
    ASSERT_TRUE (rig.settledAtStart);

    ASSERT_TRUE (rig.announce());
    EXPECT_TRUE (rig.recorder.painted.isEmpty()) << "nothing changed, nothing painted";

    const int track = rig.processor.getEngine().selectedTrack.load();
    rig.recorder.painted.clear();
    ProcessorTestAccess::trackRecord (rig.processor, track).name = "Outro nome";
    ASSERT_TRUE (rig.announce());
    const auto title = EditorTestAccess::titleRowArea (rig.editor);
    EXPECT_TRUE (rig.recorder.paintedOver (title.getCentre())) << "the new name";
    EXPECT_FALSE (rig.recorder.paintedOver (rig.editor.getLocalBounds().getBottomRight() - juce::Point<int> (20, 40)));
}
