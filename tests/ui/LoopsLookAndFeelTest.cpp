/*
 * Paints controls and panels into off-screen images, then judges them by single pixels or by
 * counting pixels of a colour in a region. The draw methods are called directly with chosen bounds
 * and states, so the checked coordinates follow from those sizes, and most colour checks allow a
 * tolerance for gradients and smoothed edges. The remaining tests cover values: tempo text, the
 * accent and hint stored as component properties, the choice of font faces, and the colours set at
 * construction.
 */
#include "ui/LoopsLookAndFeel.h"
#include "ui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
juce::Image blankImage (int w, int h, juce::Colour fill = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    // The temporary Graphics ends with this statement, so the fill is complete before the image is
    // handed out. The opaque fill also gives later checks a known colour for untouched pixels.
    juce::Graphics (image).fillAll (fill);
    return image;
}
} // namespace

TEST (LoopsLookAndFeel, FormatBpmTable)
{
    // Tempos round to one decimal and a trailing ".0" is dropped: 119.96 becomes 120.0 and prints
    // "120", while 120.06 prints "120.1". 120.25 and 87.75 are exact in binary, so they are true
    // ties and show that halves round up.
    const struct
    {
        double bpm;
        const char* text;
    } cases[] = {
        { 120.0, "120" },    { 120.04, "120" }, { 119.96, "120" },  { 99.96, "100" },
        { 120.06, "120.1" }, { 87.5, "87.5" },  { 127.9, "127.9" }, { 120.25, "120.3" },
        { 87.75, "87.8" },   { 60.0, "60" },    { 0.0, "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatBpm (c.bpm), juce::String (c.text)) << c.bpm;
}

TEST (LoopsLookAndFeel, AccentRoundTripsBitForBitAndIsNotInherited)
{
    juce::Component parent, child, plain;
    parent.addAndMakeVisible (child);

    // A component that was never given an accent answers with gold.
    EXPECT_EQ (accentOf (plain), palette::gold);

    setAccent (parent, palette::gold);
    // juce::var has no unsigned 32-bit type, so the colour's bits are held as a signed int and
    // come out negative for an opaque colour.
    EXPECT_EQ ((int) parent.getProperties()["accent"], -2509716); // 0xffd9b46c as a signed int
    EXPECT_EQ (accentOf (parent), palette::gold);
    EXPECT_EQ (accentOf (child), palette::gold); // the default, not the parent's

    setAccent (parent, palette::coral);
    EXPECT_EQ (accentOf (parent), palette::coral);
    EXPECT_EQ (accentOf (child), palette::gold);

    // A half-transparent colour shows that the alpha survives the trip through the signed int as
    // well.
    setAccent (child, juce::Colour (0x80123456));
    EXPECT_EQ (accentOf (child).getARGB(), 0x80123456u);

    // The second call replaces the first hint, and its accented letter must come back unchanged.
    setHint (child, "um");
    setHint (child, juce::String::fromUTF8 ("Padrão A"));
    EXPECT_EQ (child.getProperties()["hint"].toString(), juce::String::fromUTF8 ("Padrão A"));
}

TEST (LoopsLookAndFeel, FontFamilyPicksFirstInstalledExactName)
{
    const juce::StringArray sans { "Segoe UI", "Noto Sans", "Open Sans", "Liberation Sans", "DejaVu Sans" };
    // The order of the candidates decides, not the order of the installed names. In the fourth
    // case "noto sans" fails on case and "Noto Sans Mono" is not the whole name, so the pick falls
    // through to DejaVu Sans. With nothing installed the first candidate is returned, so a name
    // always comes back.
    const struct
    {
        juce::StringArray installed;
        const char* expected;
    } cases[] = {
        { { "DejaVu Sans", "Noto Sans", "Segoe UI" }, "Segoe UI" },
        { { "DejaVu Sans", "Noto Sans", "Open Sans" }, "Noto Sans" },
        { { "DejaVu Sans", "Open Sans" }, "Open Sans" },
        { { "DejaVu Sans", "noto sans", "Noto Sans Mono" }, "DejaVu Sans" },
        { {}, "Segoe UI" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pickFontFamily (c.installed, sans), juce::String (c.expected)) << c.installed.joinIntoString (",");

    // The faces in use are installed ones whenever any candidate is.
    const auto installed = juce::Font::findAllTypefaceNames();
    // Holds on a machine with none of these faces too, since the fallback is itself in the list.
    EXPECT_TRUE (sans.contains (uiFont (12.0f).getTypefaceName()));
    EXPECT_EQ (serifFont (12.0f).getTypefaceName(),
               pickFontFamily (installed, { "Georgia", "Noto Serif", "DejaVu Serif" }));
    EXPECT_TRUE (uiFont (12.0f, juce::Font::bold).isBold());
    // The two candidate lists have no name in common, so the faces must differ even when both fall
    // back.
    EXPECT_NE (uiFont (12.0f).getTypefaceName(), serifFont (12.0f).getTypefaceName());
}

// JUCE 7 draws a character its face lacks as the face's box; the one interface face
// draws every character of the window's texts, arrows and the minus sign too.
TEST (LoopsLookAndFeel, TheInterfaceFaceDrawsEveryCharacterOfTheWindowsTexts)
{
    // Each character is drawn at the same spot in the same size, so two images differ only if the
    // glyphs do.
    const auto glyphImage = [] (const juce::Font& font, juce::juce_wchar c)
    {
        auto image = blankImage (48, 48);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (juce::String::charToString (c), 8, 36);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto font = uiFont (32.0f);
    // U+10FFFD is a private-use character that ordinary fonts do not cover, so its picture serves
    // as the sample of a missing glyph.
    const auto box = glyphImage (font, 0x10fffd);

    for (auto t = interfaceCharacters().getCharPointer(); ! t.isEmpty();)
    {
        // Steps by whole characters, not bytes, so arrows and accented letters arrive as one code
        // point.
        const auto c = t.getAndAdvance();
        EXPECT_FALSE (same (glyphImage (font, c), box))
            << font.getTypefaceName() << " draws U+" << juce::String::toHexString ((int) c) << " as a box";
    }
}

TEST (LoopsLookAndFeel, ConstructorColoursAndTrackTable)
{
    LoopsLookAndFeel lf;
    EXPECT_EQ (lf.scale, 1.0f);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0x998a6a32u);
    EXPECT_EQ (lf.findColour (juce::ResizableWindow::backgroundColourId), palette::window);
    EXPECT_EQ (lf.findColour (juce::ComboBox::arrowColourId), palette::gold);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (trackColours[4].getARGB(), 0xff7fb2e0u);
    // 9 & 7 is 1, so index 9 takes the second colour: the mask wraps track numbers at eight.
    EXPECT_EQ (trackColours[(9 & 7)].getARGB(), 0xffe0895eu);
}

TEST (LoopsLookAndFeel, TextButtonOnShowsGlowAccentBodyDarkTextAndNoTopLine)
{
    LoopsLookAndFeel lf;
    juce::TextButton button ("LOOP");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 80, 28);
    // Coral differs from the default gold, so a button that ignored its own accent would fail the
    // body checks.
    setAccent (button, palette::coral);

    const auto paintButton = [&] (bool on, bool highlighted, bool down)
    {
        button.setToggleState (on, juce::dontSendNotification);
        auto image = blankImage (80, 28);
        juce::Graphics g (image);
        // Red is passed as the background colour, but the checks below expect palette and accent
        // colours, so a body painted from this argument would be noticed.
        lf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        lf.drawButtonText (g, button, highlighted, down);
        return image;
    };

    const auto on = paintButton (true, false, false);
    // Glow in the 1-px ring outside the body; accent gradient in the body.
    EXPECT_TRUE (closeColour (on.getPixelAt (3, 4), palette::coral.brighter (0.1f), 24));
    // Near the bottom the body has faded to the darker accent; together with the pixel at y = 4
    // this pins both ends of the gradient.
    EXPECT_TRUE (closeColour (on.getPixelAt (3, 24), palette::coral.darker (0.45f), 24));
    // Smoothed text has few pixels of the pure colour, so the check asks for more than ten and not
    // for an exact shape.
    EXPECT_GT (
        countPixels (on, { 10, 6, 60, 16 }, [] (juce::Colour c) { return closeColour (c, palette::onAccent, 10); }),
        10);

    const auto off = paintButton (false, false, false);
    EXPECT_TRUE (closeColour (off.getPixelAt (40, 3), palette::buttonTop, 4));
    EXPECT_TRUE (closeColour (off.getPixelAt (40, 25), palette::buttonBottom, 4));
    // Row 0 lies outside the body, so extra red there can only come from the glow.
    EXPECT_GT (on.getPixelAt (40, 0).getRed(), off.getPixelAt (40, 0).getRed() + 16); // the glow is the toggle's
    // The faint top line at y = 2 is present only when off.
    EXPECT_GT (off.getPixelAt (40, 2).getBrightness(), off.getPixelAt (40, 3).getBrightness());
    EXPECT_TRUE (closeColour (off.getPixelAt (40, 1), palette::border, 8));

    // Pressing changes only the outline.
    const auto pressed = paintButton (false, false, true);
    int differing = 0;
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 80; ++x)
            if (pressed.getPixelAt (x, y) != off.getPixelAt (x, y))
            {
                ++differing;
                // The area x 8..71, y 3..24 is the body without its edges and must match the
                // unpressed picture pixel for pixel.
                EXPECT_FALSE (x >= 8 && x < 72 && y >= 3 && y < 25)
                    << x << "," << y; // outline and its rounded corners only
            }
    // Without this, a pressed state that looked no different at all would pass the loop above.
    EXPECT_GT (differing, 0);
    // A look-and-feel must not be destroyed while a component still uses it, so the button lets go
    // of it first.
    button.setLookAndFeel (nullptr);
}

TEST (LoopsLookAndFeel, NarrowToggleButtonHasNarrowBoxAndNoText)
{
    LoopsLookAndFeel lf;
    juce::ToggleButton toggle ("Limitador");
    toggle.setBounds (0, 0, 20, 50);
    auto image = blankImage (20, 50);
    juce::Graphics g (image);
    lf.drawToggleButton (g, toggle, false, false);

    // Box: x 9..11 (20 - 0.36 * 50 = 2 wide), y 9..41.
    EXPECT_TRUE (closeColour (image.getPixelAt (10, 25), palette::panel, 12)
                 || closeColour (image.getPixelAt (10, 25), palette::border.brighter (0.3f), 40));
    // Columns 4 and 15 lie on either side of the box. Bare background there means that neither a
    // wider box nor the label was painted.
    EXPECT_EQ (image.getPixelAt (4, 25), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (15, 25), juce::Colours::black);
}

TEST (LoopsLookAndFeel, SlidersEmptyFillAndBipolarArcOrigin)
{
    LoopsLookAndFeel lf;

    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setBounds (0, 0, 100, 20);
        auto image = blankImage (100, 20);
        juce::Graphics g (image);
        // The position equals the minimum, so the filled part has no length. The count below
        // starts at x = 10 to leave out the thumb.
        lf.drawLinearSlider (g, 0, 0, 100, 20, 0.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
        // No accent fill anywhere along the track; the thumb still shows at the left end.
        EXPECT_EQ (
            countPixels (image, { 10, 0, 90, 20 }, [] (juce::Colour c) { return c.getRed() > c.getBlue() + 40; }), 0);
        EXPECT_GT (image.getPixelAt (2, 10).getBrightness(), 0.4f);
    }

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // A range from -1 to 1 has its zero in the middle, which is where the arc of such a knob
    // begins.
    knob.setRange (-1.0, 1.0);
    knob.setBounds (0, 0, 80, 80);
    // JUCE measures rotary angles clockwise from twelve o'clock. The two ends average to 2 pi, so
    // proportion 0.5 points straight up.
    const float start = juce::MathConstants<float>::pi * 1.22f;
    const float end = juce::MathConstants<float>::pi * 2.78f;

    const auto paintKnob = [&] (float proportion)
    {
        auto image = blankImage (80, 80);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 80, 80, proportion, start, end, knob);
        return image;
    };

    // Takes pixels that are clearly redder than blue and not too dark, which leaves out greys and
    // the black background.
    const auto isGold = [] (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 40; };
    const juce::Rectangle<int> ring (0, 0, 80, 80);
    // Equal counts for the whole knob and for a small box around the upper middle mean that no
    // gold lies outside that box, so the arc is empty at zero.
    EXPECT_EQ (countPixels (paintKnob (0.5f), ring, isGold),
               countPixels (paintKnob (0.5f), { 30, 14, 20, 30 }, isGold)); // only the pointer
    const auto low = paintKnob (0.0f);
    // From the top centre towards the start (lower left): the left half lights, the right half not.
    EXPECT_GT (countPixels (low, { 0, 0, 38, 80 }, isGold), 40);
    // Columns 38 to 43 belong to neither half, because the arc starts at the top centre and its
    // end may spill a little over the middle.
    EXPECT_EQ (countPixels (low, { 44, 0, 36, 80 }, isGold), 0);
}

TEST (LoopsLookAndFeel, PanelWithZeroShadowStepStaysInsideItsArea)
{
    // White makes even a weak shadow show up as a changed pixel.
    auto image = blankImage (100, 100, juce::Colours::white);
    {
        juce::Graphics g (image);
        drawPanel (g, { 20.0f, 20.0f, 60.0f, 60.0f }, 4.0f, 0.0f);
    }

    // The panel covers 20 to 80 in both directions. Rows 19 and 80 touch its edges and are not
    // checked, so a smoothed outline does not count as shadow.
    EXPECT_EQ (countPixels (image, { 0, 0, 100, 19 }, [] (juce::Colour c) { return c != juce::Colours::white; }), 0);
    EXPECT_EQ (countPixels (image, { 0, 81, 100, 19 }, [] (juce::Colour c) { return c != juce::Colours::white; }), 0);
    EXPECT_TRUE (closeColour (image.getPixelAt (50, 23), palette::panelTop, 6));
    EXPECT_TRUE (closeColour (image.getPixelAt (50, 77), palette::panel, 6));
    EXPECT_TRUE (closeColour (image.getPixelAt (50, 79), palette::border, 40));

    // A normal step puts the darkest shadow just below the panel.
    auto shadowed = blankImage (100, 100, juce::Colours::white);
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g (shadowed);
        drawPanel (g, { 20.0f, 20.0f, 60.0f, 60.0f }, 4.0f, 2.0f);
    }
    // Row 81 is just outside the panel; white has brightness 1, so anything below 0.95 there is
    // shadow.
    EXPECT_LT (shadowed.getPixelAt (50, 81).getBrightness(), 0.95f);
}
