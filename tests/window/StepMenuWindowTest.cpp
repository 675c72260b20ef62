#include "editor/ComponentViews.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/MessagePump.h"
#include "ui/StepGridFixtures.h"
#include "ui/StepDefaults.h"
#include "ui/StepGrid.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

#include <memory>

// A real right-click opens the step menu in a window; these run under Xvfb.
namespace
{
constexpr int gridTrack = 5;

// The centre of the menu's lowest row ("Ligar passo" or "Desligar passo"), on screen.
juce::Point<int> lastItemCentre (juce::Component& menu)
{
    // With no visible row the result is the point (0, 0), so a click there lands in the screen
    // corner instead of dereferencing null.
    juce::Component* last = nullptr;
    for (auto* child : menu.getChildren())
        if (child->isVisible() && (last == nullptr || child->getY() > last->getY()))
            last = child;
    return last != nullptr ? last->localPointToGlobal (last->getLocalBounds().getCentre()) : juce::Point<int>();
}

struct WindowRig
{
    WindowRig()
    {
        // Let the first kit land first: a load result clears the undo history.
        pumpMessagesUntil ([this] { return ! processor.isAnyTrackLoading(); }, 60000);
        // Varispeed: the timer would otherwise stretch this hand-made loop again, measuring its length anew.
        processor.setTrackStretch (gridTrack, 1);
        processor.getEngine().setTrackLoop (gridTrack, stepgridfixtures::slicedLoop());

        grid = std::make_unique<StepGrid> (processor.getEngine());
        wireStepGrid (*grid, processor);
        grid->show (stepGridTrackOf (processor, gridTrack));
        grid->setBounds (100, 100, 800, 120);
        grid->addToDesktop (0);
        grid->setVisible (true);
        pumpMessagesUntil ([this] { return grid->isShowing() && grid->getPeer() != nullptr; }, 5000);
        waitUntilViewable (*grid);
    }

    juce::Component* openMenuOn (int step)
    {
        const auto centre = grid->localPointToGlobal (grid->cellBounds (step, 16).getCentre()).toInt();

        if (! clickAt (centre, 3))
            return nullptr;

        juce::Component* menu = nullptr;
        pumpMessagesUntil ([&] { return (menu = menuWindow (*grid)) != nullptr; }, 5000);
        return menu != nullptr && waitUntilMenuTakesClicks (*menu) ? menu : nullptr;
    }

    TestHome home;
    TarvonixLoopsProcessor processor;
    // Declared after the processor it refers to, so it is destroyed first. A pointer also lets a
    // test drop the grid while the processor lives on.
    std::unique_ptr<StepGrid> grid;
};
} // namespace

TEST (StepMenuWindow, RightClickOpensTheMenuAndItsLastItemSwitchesTheStepOn)
{
    WindowRig rig;
    ASSERT_NE (rig.grid->getPeer(), nullptr) << "no X display";

    auto* menu = rig.openMenuOn (3);
    ASSERT_NE (menu, nullptr) << "the right button opened no menu";
    ASSERT_TRUE (clickAt (lastItemCentre (*menu), 1));

    const auto stepOn = [&rig] { return rig.processor.getEngine().getPattern (gridTrack, 0).steps[3].on; };
    EXPECT_TRUE (pumpMessagesUntil (stepOn, 5000));
    EXPECT_EQ (rig.processor.getEngine().getPattern (gridTrack, 0).steps[3].pack(), newStepWithSlice (1).pack());
    EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(), "Passo");
}

TEST (StepMenuWindow, AMenuOutlivingItsGridChangesNothing)
{
    WindowRig rig;
    ASSERT_NE (rig.grid->getPeer(), nullptr) << "no X display";

    juce::Component::SafePointer<juce::Component> menu (rig.openMenuOn (3));
    ASSERT_NE (menu, nullptr);
    const auto item = lastItemCentre (*menu);

    rig.grid.reset();
    ASSERT_TRUE (clickAt (item, 1));
    // The menu gives its answer, and the grid's callback has it, before anything is checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return menu == nullptr || ! menu->isCurrentlyModal(); }, 5000))
        << "the click did not reach the menu";
    ASSERT_TRUE (deliverPostedMessages());

    EXPECT_FALSE (rig.processor.getEngine().getPattern (gridTrack, 0).steps[3].on);
    EXPECT_FALSE (rig.processor.getUndoManager().canUndo());
}
