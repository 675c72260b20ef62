/*
 * Unmaps and remaps a window through xdotool, without telling JUCE, and checks that isOnScreen
 * follows the X server for a child component while isShowing stays true.
 */
#include "ui/MessagePump.h"
#include "ui/WindowOnScreen.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

// Under Xvfb there is no window manager: nothing marks an unmapped window iconic.
TEST (WindowOnScreen, AnUnmappedWindowIsOffScreenThoughJuceStillCallsItShowing)
{
    juce::Component window;
    juce::Component child;
    window.addAndMakeVisible (child);
    window.setBounds (100, 100, 200, 100);
    child.setBounds (10, 10, 50, 50);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isOnScreen (child); }, 5000));

    // The child has no native window of its own, so the id comes from its parent's peer, as the
    // decimal number xdotool takes.
    const auto id = juce::String ((juce::int64) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (xdotool ("windowunmap --sync " + id));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! isOnScreen (child); }, 5000));
    EXPECT_TRUE (child.isShowing()) << "JUCE alone cannot tell";

    ASSERT_TRUE (xdotool ("windowmap --sync " + id));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return isOnScreen (child); }, 5000));

    // The window is mapped again here, so only the child's own visibility can make this false.
    child.setVisible (false);
    EXPECT_FALSE (isOnScreen (child)) << "a hidden component";
    window.removeFromDesktop();
}
