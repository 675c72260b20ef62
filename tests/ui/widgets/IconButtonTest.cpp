/*
 * Checks the glyph geometry by numbers, then paints icon buttons into images and probes single
 * pixels. The probe points are worked out from the glyph area so that they fall inside a shape,
 * where smoothed edges cannot mix the colours. Hover and press are passed to paintButton() as
 * flags, so no mouse is needed, while the enabled, toggle and accent states are set on the button
 * beforehand.
 */
#include "ui/widgets/IconButton.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintButton (IconButton& b, bool highlighted = false, bool down = false)
{
    // The last argument clears the image; the glow check below relies on unpainted pixels having
    // an alpha of 0.
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    b.paintButton (g, highlighted, down);
    return image;
}

// Walks over the size of a, so both images must be equally large. One differing pixel is enough
// for false.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Where the undo head's centroid lies in a glyph area (the redo one mirrored).
juce::Point<int> headCentroid (juce::Rectangle<float> area, bool mirrored)
{
    // The centroid is the mean of the three corners: 0.253 across and 0.447 down the glyph area.
    // On a 30 x 30 button that is pixel (11, 14) for undo and (18, 14) for redo.
    const float fx = (0.02f + 0.36f + 0.38f) / 3.0f;
    const float fy = (0.50f + 0.16f + 0.68f) / 3.0f;
    const float x = mirrored ? area.getRight() - fx * area.getWidth() : area.getX() + fx * area.getWidth();
    return { (int) x, (int) (area.getY() + fy * area.getHeight()) };
}
} // namespace

TEST (IconButton, GlyphAreaFollowsTheHeight)
{
    struct Case
    {
        int w, h;
        float x, size, width, height, stroke;
    };

    // The inset is 1 + 0.28 * (h - 2): a height of 30 gives 8.84 and leaves 30 - 17.68 = 12.32.
    // The stroke is 0.13 of the glyph height but at least 1.4, so 0.13 * 7.92 = 1.03 becomes 1.4.
    // Where the inset takes more than there is, the size ends at 0 and not below.
    const Case cases[] {
        { 30, 30, 8.84f, 0, 12.32f, 12.32f, 1.6016f }, { 34, 32, 9.4f, 0, 15.2f, 13.2f, 1.716f },
        { 40, 20, 6.04f, 0, 27.92f, 7.92f, 1.4f },   // thin glyphs keep the minimum stroke
        { 10, 30, 8.84f, 0, 0.0f, 12.32f, 1.6016f }, // narrower than 0.56 of its height: no room
        { 0, 0, 1.0f, 0, 0.0f, 0.0f, 1.4f },
    };

    for (const auto& c : cases)
    {
        const auto [area, stroke] = IconButton::glyphAreaFor (c.w, c.h);
        EXPECT_NEAR (area.getX(), c.x, 1e-4) << c.w << "x" << c.h;
        // Compared with x as well, since left and top share one inset.
        EXPECT_NEAR (area.getY(), c.x, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR (area.getWidth(), c.width, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR (area.getHeight(), c.height, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR (stroke, c.stroke, 1e-4) << c.w << "x" << c.h;
    }

    // Redo is undo mirrored inside the glyph area.
    const juce::Rectangle<float> area (10.0f, 10.0f, 20.0f, 10.0f);
    juce::Path undoBody, undoHead, redoBody, redoHead;
    IconButton::arrowPaths (area, false, undoBody, undoHead);
    IconButton::arrowPaths (area, true, redoBody, redoHead);
    const auto u = undoHead.getBounds();
    const auto r = redoHead.getBounds();
    // The undo head's distance from the left edge must equal the redo head's distance from the
    // right one.
    EXPECT_NEAR (u.getX() - area.getX(), area.getRight() - r.getRight(), 1e-4);
    EXPECT_NEAR (u.getWidth(), r.getWidth(), 1e-4);
    // The mirroring is horizontal, so the top of the body must not move.
    EXPECT_NEAR (undoBody.getBounds().getY(), redoBody.getBounds().getY(), 1e-4);
}

TEST (IconButton, ArrowColourFollowsEnabledAndPressed)
{
    for (const int kind : { IconButton::Undo, IconButton::Redo })
    {
        IconButton b (kind, kind == IconButton::Undo ? "undo" : "redo");
        b.setBounds (0, 0, 30, 30);
        const auto head = headCentroid (IconButton::glyphAreaFor (30, 30).area, kind == IconButton::Redo);

        b.setEnabled (false);
        EXPECT_TRUE (closeColour (paintButton (b).getPixelAt (head.x, head.y), palette::dimText, 2)) << kind;

        b.setEnabled (true);
        // Text at 0.9 over the dark body.
        EXPECT_GT (paintButton (b).getPixelAt (head.x, head.y).getBrightness(), 0.75f) << kind;

        // Coral is unlike the text and dim colours, so a match proves that the pressed arrow takes
        // the accent, lightened.
        setAccent (b, palette::coral);
        EXPECT_TRUE (
            closeColour (paintButton (b, true, true).getPixelAt (head.x, head.y), palette::coral.brighter (0.3f), 2))
            << kind;
    }

    // A parent that is disabled disables the glyph too.
    juce::Component parent;
    IconButton menu (IconButton::Menu, "menu");
    parent.addAndMakeVisible (menu);
    menu.setBounds (0, 0, 60, 60); // bars thick enough to hold whole pixels
    // The button's own flag stays enabled; JUCE's isEnabled() also asks the parents, which is what
    // the glyph has to follow.
    parent.setEnabled (false);
    const auto [area, stroke] = IconButton::glyphAreaFor (60, 60);
    // For 60 x 60 the inset is 17.24, the glyph height 25.52 and the stroke 3.32: 17.24 + 3.83 +
    // 1.66 = 22.73, so row 22 lies inside the first bar.
    const int firstBarY = (int) (area.getY() + 0.15f * area.getHeight() + stroke / 2.0f);
    EXPECT_TRUE (closeColour (paintButton (menu).getPixelAt ((int) area.getCentreX(), firstBarY), palette::dimText, 2));
    // Three rows up is above the bar, which shows that the dim colour belongs to the bar and not
    // to the whole face.
    EXPECT_FALSE (
        closeColour (paintButton (menu).getPixelAt ((int) area.getCentreX(), firstBarY - 3), palette::dimText, 8));
}

TEST (IconButton, NoGlyphWithoutRoom)
{
    IconButton narrow (IconButton::Undo, "undo"), blank (IconButton::Undo, "undo");
    // A height of 30 needs 2 * 8.84 = 17.68 px for the insets, more than the 10 px across.
    narrow.setBounds (0, 0, 10, 30);
    const auto image = paintButton (narrow);

    // Only the box's gradient and frame: every inner pixel is dark.
    EXPECT_EQ (countPixels (image, { 2, 2, 6, 26 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 0);
}

TEST (IconButton, PlayShowsStopWhileActiveOrToggledAndGlowsOnlyThen)
{
    IconButton play (IconButton::Play, "play");
    play.setBounds (0, 0, 40, 40);
    setAccent (play, palette::gold);

    // d = 38 at (1, 1): the glyph square is 13.68 wide at 13.16.
    const juce::Point<int> triangleCentroid (19, 20);
    // The middle of this pixel is 20.5 px from the circle's centre at (20, 20), beyond the radius
    // of 19.
    const juce::Point<int> glowPoint (5, 5); // outside the circle, inside the glow

    // Kept for the last check too, where the disabled button must match it pixel by pixel.
    const auto stopped = paintButton (play);
    EXPECT_TRUE (closeColour (stopped.getPixelAt (triangleCentroid.x, triangleCentroid.y), palette::cream, 2));
    EXPECT_EQ (stopped.getPixelAt (glowPoint.x, glowPoint.y).getAlpha(), 0);

    // Round 0 sets active with the toggle off, round 1 the other way about, so each of them alone
    // must be enough.
    for (int way = 0; way < 2; ++way)
    {
        play.active = way == 0;
        play.setToggleState (way == 1, juce::dontSendNotification);
        const auto on = paintButton (play);
        EXPECT_TRUE (closeColour (on.getPixelAt (20, 20), palette::onAccent, 2)) << way;
        EXPECT_GT (on.getPixelAt (glowPoint.x, glowPoint.y).getAlpha(), 0) << way;
    }

    // The play button has no disabled look.
    play.active = false;
    // Both states have to be off again, or the stop glyph and the glow would spoil the comparison
    // with the stopped image.
    play.setToggleState (false, juce::dontSendNotification);
    play.setEnabled (false);
    EXPECT_TRUE (sameImage (paintButton (play), stopped));
}
