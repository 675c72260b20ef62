/*
 * Drives one lane, shown as its own desktop window, with xdotool clicks and reads the results back
 * from the processor. The lane's onSelect callback logs each selection along with whether a menu
 * was already up, which proves the order. The menu is then found as another showing window, and a
 * left click on one of its rows must change the track's mode.
 */
#include "editor/ComponentViews.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/MessagePump.h"
#include "ui/TrackLane.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// A real right-click on a track lane selects its track, then opens the lane menu; under Xvfb.
namespace
{
constexpr int laneTrack = 3;

// The menu's rows from top to bottom: header, two items, separator, two modes, separator, clear.
std::vector<juce::Component*> rowsOf (juce::Component& menu)
{
    std::vector<juce::Component*> rows;
    for (auto* child : menu.getChildren())
        if (child->isVisible())
            rows.push_back (child);
    // Callers pick rows by index, so the order must come from screen position rather than from the
    // order of the children.
    std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    return rows;
}
} // namespace

TEST (LaneMenuWindow, RightClickSelectsTheTrackThenTheMenuSetsTheMode)
{
    TestHome home;
    TarvonixLoopsProcessor processor;
    pumpMessagesUntil ([&processor] { return ! processor.isAnyTrackLoading(); }, 60000);
    // Track 0 and mode 0 differ from the expected track 3 and mode 1, so neither check can pass
    // without the clicks.
    processor.selectTrack (0);
    processor.setTrackMode (laneTrack, 0);

    const auto lanePointer = makeTrackLane (processor, laneTrack);
    auto& lane = *lanePointer;
    std::vector<juce::String> calls;
    lane.onSelect = [&] (int t)
    {
        processor.selectTrack (t);
        // The suffix makes the comparison with "select 3" fail if the menu came first; a second
        // selection would fail it too.
        calls.push_back ("select " + juce::String (t) + (menuWindow (lane) != nullptr ? " after the menu" : ""));
    };
    lane.setBounds (100, 100, 714, 40);
    lane.addToDesktop (0);
    lane.setVisible (true);
    pumpMessagesUntil ([&lane] { return lane.isShowing() && lane.getPeer() != nullptr; }, 5000);
    ASSERT_NE (lane.getPeer(), nullptr) << "no X display";
    ASSERT_TRUE (waitUntilViewable (lane));

    ASSERT_TRUE (clickAt (lane.localPointToGlobal (juce::Point<int> (150, 20)), 3));
    juce::Component* menu = nullptr;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (menu = menuWindow (lane)) != nullptr; }, 5000));
    ASSERT_NE (menu, nullptr) << "the right button opened no menu";
    ASSERT_TRUE (waitUntilMenuTakesClicks (*menu));

    EXPECT_EQ (calls, (std::vector<juce::String> { "select 3" }));
    EXPECT_EQ (processor.getEngine().selectedTrack.load(), laneTrack);

    const auto rows = rowsOf (*menu);
    ASSERT_EQ (rows.size(), 8u);
    // Counting from 0, the header is row 0 and the first separator row 3, so row 5 is the second
    // mode, expected to set mode 1.
    auto* loopMode = rows[5];
    ASSERT_TRUE (clickAt (loopMode->localPointToGlobal (loopMode->getLocalBounds().getCentre()), 1));
    EXPECT_TRUE (pumpMessagesUntil ([&processor] { return processor.trackModeOf (laneTrack) == 1; }, 5000));
}
