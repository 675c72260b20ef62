/*
 * Drives the strip that shows and edits a track's pattern order with synthetic clicks, then checks
 * the processor's chain, the change messages and the painted pixels. Clicks edit the order held by
 * the processor, while refresh() hands the view that order through show(). The tests therefore
 * refresh after changing the chain, before they paint or ask where the "+" box is. take() reads
 * and empties the change counter, so each count covers the time since the previous call.
 */
#include "editor/ComponentViews.h"
#include "ui/widgets/ChainView.h"
#include "plugin/TestHome.h"
#include "support/ChangeCounter.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::ChangeCounter;

// The strip of track 2 wired as the editor wires it; refresh() does what the
// editor does on a change message.
struct Rig
{
    explicit Rig (int width = 280)
    {
        wireChainView (view, processor);
        view.setBounds (0, 0, width, 28);
        refresh();
        // Drops whatever was counted during set-up, so that a test sees its own changes.
        changes.take();
    }

    void refresh() { view.show (songOrderOf (processor, 2)); }

    void click (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        mouse.press (p, mods);
        mouse.release (p);
    }

    void clickItem (int index) { click (view.itemBounds (index).getCentre()); }

    TestHome home;
    TarvonixLoopsProcessor processor;
    ChainView view;
    SyntheticMouse mouse { view };
    ChangeCounter changes { processor };
};
} // namespace

TEST (ChainView, Geometry)
{
    Rig rig;
    // At scale 1 item i starts at x = 66 + 25 * i and is 22 wide, with a gap of 3: item 3 starts
    // at 66 + 75 = 141. The "+" box takes the slot after the last item, which is slot 0 for an
    // empty order.
    EXPECT_EQ (rig.view.itemBounds (0), juce::Rectangle<float> (66.0f, 4.0f, 22.0f, 20.0f));
    EXPECT_EQ (rig.view.itemBounds (3), juce::Rectangle<float> (141.0f, 4.0f, 22.0f, 20.0f));
    EXPECT_EQ (rig.view.addBoxBounds(), rig.view.itemBounds (0));

    rig.processor.setChain (2, { 1, 2 });
    rig.refresh();
    EXPECT_EQ (rig.view.addBoxBounds(), rig.view.itemBounds (2));

    rig.view.scale = 2.0f;
    rig.view.setSize (600, 56);
    // Positions and sizes both scale from the origin: (66 + 25) * 2 = 182.
    EXPECT_EQ (rig.view.itemBounds (1), juce::Rectangle<float> (182.0f, 8.0f, 44.0f, 40.0f));
}

TEST (ChainView, AClickBuildsOnTheOrderAsItStandsNotOnTheLastViewShown)
{
    // The song changed and its change message has not run yet.
    Rig rig;
    rig.processor.setChain (2, { 4, 5 });
    rig.processor.setActivePattern (2, 6);

    // In the order last shown, which was empty, the "+" box sits in slot 0 and this click would
    // hit nothing. In the present order { 4, 5 } it sits in slot 2, so pattern 6 is appended.
    rig.click (rig.view.itemBounds (2).getCentre());
    EXPECT_EQ (rig.processor.getChain (2), (std::vector<int> { 4, 5, 6 }));
}

TEST (ChainView, PlusAppendsTheActivePatternAClickRemovesARightClickClears)
{
    Rig rig;

    for (const int slot : { 0, 1, 2 })
    {
        rig.processor.setActivePattern (2, slot);
        // The box moves one slot to the right with each append, so the view needs the new order
        // before it is asked for the box.
        rig.refresh();
        rig.click (rig.view.addBoxBounds().getTopLeft()); // left and top edges count
    }

    EXPECT_EQ (rig.processor.getChain (2), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (rig.processor.getChain (1), std::vector<int> {}) << "only the shown track";
    EXPECT_GT (rig.changes.take(), 0);

    rig.clickItem (1);
    EXPECT_EQ (rig.processor.getChain (2), (std::vector<int> { 0, 2 }));
    EXPECT_GT (rig.changes.take(), 0);

    // Between items and past the "+" box: nothing.
    rig.click ({ 89.5f, 14.0f });
    // With two items the "+" box spans 116..138, so 200 is clear of it; 89.5 fell into the gap
    // between 88 and 91.
    rig.click ({ 200.0f, 14.0f });
    EXPECT_EQ (rig.processor.getChain (2), (std::vector<int> { 0, 2 }));
    EXPECT_EQ (rig.changes.take(), 0);

    // The right edge of an item belongs to the gap after it.
    rig.click (rig.view.itemBounds (0).getTopRight());
    EXPECT_EQ (rig.processor.getChain (2).size(), 2u);

    // A right click clears the whole order even when it lands on an item.
    rig.click (rig.view.itemBounds (0).getCentre(), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rig.processor.getChain (2), std::vector<int> {});
    EXPECT_EQ (rig.processor.getEngine().chain[2][1].load(), 2) << "the entries stay, only the length goes";
    EXPECT_GT (rig.changes.take(), 0);

    // This point lies on the caption, left of the first item, so the right click need not hit an
    // item.
    rig.click ({ 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_GT (rig.changes.take(), 0) << "an empty order is still announced";
}

TEST (ChainView, SixteenEntriesHideThePlus)
{
    // 500 px would leave room for the box, so it is the limit of sixteen entries that hides it and
    // not the width.
    Rig rig (500);
    // The parentheses matter: with braces this would be an order of two entries, 16 and 3.
    rig.processor.setChain (2, std::vector<int> (16, 3));
    rig.processor.setActivePattern (2, 5);
    rig.refresh();
    rig.changes.take();

    rig.click (rig.view.addBoxBounds().getCentre());
    EXPECT_EQ (rig.processor.getChain (2), std::vector<int> (16, 3));
    EXPECT_EQ (rig.changes.take(), 0);

    // Sixteen items need 66 + 16 * 25 - 3 = 463 px; the "+" box would sit at 466..488.
    const auto image = paintedImage (rig.view);
    const auto plus = rig.view.itemBounds (16).toNearestInt();
    // Pixels the strip does not paint keep an alpha of 0, so any alpha above that counts as drawn.
    EXPECT_EQ (countPixels (image, plus, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
    // The counter-check: item 15, at 441..463, must leave pixels, so the zero above cannot come
    // from an empty image.
    EXPECT_GT (
        countPixels (image, rig.view.itemBounds (15).toNearestInt(), [] (juce::Colour c) { return c.getAlpha() > 0; }),
        0);
}

TEST (ChainView, ANarrowStripNeitherDrawsNorTakesWhatDoesNotFit)
{
    // Room for items 0 and 1 (right edges 88 and 113), not for item 2 (138) or the "+".
    Rig rig (130);
    rig.processor.setChain (2, { 0, 1, 2 });
    rig.refresh();
    rig.changes.take();

    const auto image = paintedImage (rig.view);
    const auto drawn = [&] (juce::Rectangle<float> r)
    {
        // Item 2 reaches to 138, past the 130 px of the image, so the area is cut to what exists.
        return countPixels (image, r.toNearestInt().getIntersection (image.getBounds()),
                            [] (juce::Colour c) { return c.getAlpha() > 0; });
    };

    EXPECT_GT (drawn (rig.view.itemBounds (1)), 0);
    EXPECT_EQ (drawn (rig.view.itemBounds (2)), 0);

    rig.click ({ 120.0f, 14.0f }); // on the visible part of item 2
    EXPECT_EQ (rig.processor.getChain (2).size(), 3u);
    EXPECT_EQ (rig.changes.take(), 0);

    // An item that fits can still be removed while the order runs past the edge.
    rig.clickItem (1);
    EXPECT_EQ (rig.processor.getChain (2), (std::vector<int> { 0, 2 }));
}

TEST (ChainView, CaptionIsGoldInSongModeAndItemsInTheTrackColour)
{
    Rig rig;
    rig.processor.setChain (2, { 4 });
    rig.refresh();
    // Ends at 62, short of the first item at 66, so no item pixel is counted as caption.
    const juce::Rectangle<int> caption (0, 0, 62, 28);
    const auto goldCaption = [&]
    {
        return countPixels (paintedImage (rig.view), caption,
                            [] (juce::Colour c) { return closeColour (c, palette::gold, 30); });
    };

    EXPECT_EQ (goldCaption(), 0);
    rig.processor.setSongMode (true);
    rig.refresh();
    EXPECT_GT (goldCaption(), 5);

    // The item's outline, one pixel inside its left edge, half way down.
    const auto image = paintedImage (rig.view);
    EXPECT_TRUE (closeColour (image.getPixelAt (66, 14), trackColours[2], 40));
}
