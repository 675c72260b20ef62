#include "editor/ComponentViews.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/widgets/DragOutHandle.h"
#include "ui/MessagePump.h"
#include "ui/StepGridFixtures.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

#include <memory>

// A real press and drag through the X server starts the system's file drag;
// these run under Xvfb.
namespace
{
constexpr int handleTrack = 5; // empty after the first kit

struct WindowRig
{
    WindowRig()
    {
        pumpMessagesUntil ([this] { return ! processor.isAnyTrackLoading(); }, 60000);
        // Varispeed: the timer would otherwise stretch the hand-made loop again.
        processor.setTrackStretch (handleTrack, 1);
        processor.getEngine().setTrackLoop (handleTrack, stepgridfixtures::slicedLoop());

        handle = std::make_unique<DragOutHandle>();
        wireDragOutHandle (*handle, processor);
        handle->track = handleTrack;
        handle->onStatus = [this] (const juce::String& text) { statuses.add (text); };
        handle->setBounds (100, 100, 252, 40);
        handle->addToDesktop (0);
        handle->setVisible (true);
        pumpMessagesUntil ([this] { return handle->isShowing() && handle->getPeer() != nullptr; }, 5000);
        waitUntilViewable (*handle);
    }

    int exports() const
    {
        return home.folder.getChildFile ("Documents/Tarvonix/Zovad Exports")
            .getNumberOfChildFiles (juce::File::findFiles, "*.wav");
    }

    // The home comes first so that it exists before the processor, and the handle follows the
    // processor it uses, so it is destroyed before it.
    TestHome home;
    TarvonixLoopsProcessor processor;
    std::unique_ptr<DragOutHandle> handle;
    juce::StringArray statuses;
};
} // namespace

TEST (DragOutWindow, ADragRendersOnceHoldsTheSystemDragAndEndsOnRelease)
{
    WindowRig rig;
    ASSERT_NE (rig.handle->getPeer(), nullptr) << "no X display";

    const auto start = rig.handle->localPointToGlobal (juce::Point<int> (150, 20));
    ASSERT_TRUE (xdotool ("mousemove " + juce::String (start.x) + " " + juce::String (start.y) + " mousedown 1"));
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }, 5000))
        << "the press did not arrive";
    ASSERT_TRUE (xdotool ("mousemove " + juce::String (start.x + 20) + " " + juce::String (start.y)));

    ASSERT_TRUE (pumpMessagesUntil ([&rig] { return ! rig.statuses.isEmpty(); }, 10000)) << "no export ran";
    EXPECT_TRUE (rig.statuses[0].startsWith ("WAV pronto: Tarvonix Zovad - ")) << rig.statuses[0];
    EXPECT_EQ (rig.exports(), 1);
    EXPECT_TRUE (rig.handle->dragging) << "the system drag holds the pointer until the release";

    // Moving on inside the drag renders nothing more; the release, handled after the
    // move, shows that the move has been handled too.
    ASSERT_TRUE (xdotool ("mousemove " + juce::String (start.x + 60) + " " + juce::String (start.y + 30)));
    ASSERT_TRUE (xdotool ("mouseup 1"));
    EXPECT_TRUE (pumpMessagesUntil ([&rig] { return ! rig.handle->dragging; }, 5000)) << "stuck after the release";
    EXPECT_EQ (rig.exports(), 1);
    EXPECT_EQ (rig.statuses.size(), 1);
}
