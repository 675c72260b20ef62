/*
 * Paints the editor into an image and probes its pixels, to check the layers the editor draws
 * itself. Flat areas are tested at single points with near; text and the logo are tested by
 * counting pixels close to a colour in a rectangle, because smoothed glyph edges have no exact
 * value. The coordinates belong to the window size in use, 1280 by 800 unless a test calls
 * setSize. A test first sets the track, status or terms state and then takes a new image, since an
 * earlier one does not follow later changes.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "ui/SyntheticMouse.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
struct Rgb
{
    int r, g, b;
};

bool near (juce::Colour c, Rgb e, int tolerance)
{
    return closeColour (c, juce::Colour ((juce::uint8) e.r, (juce::uint8) e.g, (juce::uint8) e.b), tolerance);
}

Rgb rgbOf (juce::Colour c)
{
    return { c.getRed(), c.getGreen(), c.getBlue() };
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, Rgb colour, int tolerance)
{
    // The area is cut to the image first, so a rectangle that reaches past the edge counts only
    // pixels that exist.
    return countPixels (image, area.getIntersection (image.getBounds()),
                        [&] (juce::Colour c) { return near (c, colour, tolerance); });
}

// The editor's own layers, without its children.
juce::Image paintEditor (TarvonixLoopsEditor& editor)
{
    // The image starts out cleared, so whatever paint leaves untouched stays transparent and does
    // not pass for an opaque background.
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}

struct Fixture
{
    explicit Fixture (bool accepted, bool keepOverlay = false) : home (accepted)
    {
        processor = std::make_unique<TarvonixLoopsProcessor>();
        editor = std::make_unique<TarvonixLoopsEditor> (*processor);

        // Most probes are of the window with its overlay closed.
        if (! keepOverlay)
            EditorTestAccess::termsOverlay (*editor).reset();
    }

    // The editor works on the processor, so it is destroyed first. The home is a member and
    // outlives both, because members go after this body has run.
    ~Fixture()
    {
        editor.reset();
        processor.reset();
    }

    TestHome home;
    std::unique_ptr<TarvonixLoopsProcessor> processor;
    std::unique_ptr<TarvonixLoopsEditor> editor;
};

// Written out as numbers instead of read from the palette, so the probes that use them do not move
// along with it.
const Rgb coral { 224, 112, 94 };
const Rgb gold { 217, 180, 108 };
const Rgb cream { 243, 220, 170 };
} // namespace

TEST (EditorPainting, RegionsLinesAndTitlesAtTheDefaultSize)
{
    Fixture f (true);
    f.processor->selectTrack (0);
    const auto image = paintEditor (*f.editor);

    EXPECT_TRUE (near (image.getPixelAt (5, 790), { 15, 15, 18 }, 6));            // status line
    EXPECT_TRUE (near (image.getPixelAt (5, 774), { 43, 43, 49 }, 6));            // its top line
    EXPECT_TRUE (near (image.getPixelAt (505, 30), { 25, 25, 29 }, 6));           // header gap
    EXPECT_TRUE (near (image.getPixelAt (265, 600), { 15, 15, 18 }, 6));          // gap between columns
    EXPECT_TRUE (near (image.getPixelAt (900, 59), rgbOf (palette::border), 6));  // header bottom line
    EXPECT_FALSE (near (image.getPixelAt (200, 59), rgbOf (palette::border), 6)); // gold underline there
    EXPECT_TRUE (near (image.getPixelAt (289, 423), { 224, 176, 98 }, 6));        // title dot, track colour 0

    // The minimum count is low on purpose: it asks whether text of this colour is there, not what
    // shape it has.
    EXPECT_GT (countNear (image, { 1008, 576, 248, 24 }, gold, 30), 20);            // "MASTER"
    EXPECT_GT (countNear (image, { 1008, 78, 248, 24 }, { 224, 176, 98 }, 30), 20); // "FAIXA 1"

    // The getting-started card: its circles are tinted gold, its body is the field colour.
    EXPECT_GT (image.getPixelAt (1031 + 7, 325).getRed(), image.getPixelAt (1031 + 7, 325).getBlue() + 8);
    EXPECT_GT (countNear (image, { 1020, 294, 224, 16 }, rgbOf (palette::mutedText), 40), 10); // "EM 3 PASSOS"
    EXPECT_EQ (countNear (image, { 1010, 283, 244, 1 }, rgbOf (palette::text), 40), 0);

    // Logo: gold ring and cream word.
    EXPECT_GT (countNear (image, { 16, 10, 30, 40 }, gold, 30), 20);
    EXPECT_GT (countNear (image, { 54, 30, 150, 28 }, cream, 30), 20);
}

TEST (EditorPainting, TheTermsWarningShowsOnlyWhileTheTermsAreNotAccepted)
{
    // The middle part of the status line, which covers the bottom 26 rows: 774 + 26 = 800.
    const juce::Rectangle<int> middle (400, 774, 480, 26);

    {
        Fixture f (false);
        ASSERT_FALSE (f.processor->areTermsAccepted());
        // The fixture has removed the overlay although the terms are not accepted, which is the
        // state in which the warning has to show.
        EXPECT_GT (countNear (paintEditor (*f.editor), middle, coral, 24), 30);
    }
    {
        // While the overlay asks for the terms, the status line does not repeat it.
        Fixture f (false, true);
        ASSERT_NE (EditorTestAccess::termsOverlay (*f.editor), nullptr);
        EXPECT_EQ (countNear (paintEditor (*f.editor), middle, coral, 24), 0);
    }
    {
        Fixture f (true);
        ASSERT_TRUE (f.processor->areTermsAccepted());
        EXPECT_EQ (countNear (paintEditor (*f.editor), middle, coral, 24), 0);
    }
}

TEST (EditorPainting, SelectedTrackColoursTheDotAndStripTitleButNotMaster)
{
    Fixture f (true);
    f.processor->selectTrack (4);
    f.editor->changeListenerCallback (nullptr); // what the selection's change message does
    const auto image = paintEditor (*f.editor);
    const Rgb blue { 127, 178, 224 };

    EXPECT_TRUE (near (image.getPixelAt (289, 423), blue, 6));
    EXPECT_GT (countNear (image, { 1008, 78, 248, 24 }, blue, 30), 20);
    // The master title must hold no trace of the track's colour; the next line makes sure it is
    // still drawn, in gold.
    EXPECT_EQ (countNear (image, { 1008, 576, 248, 24 }, blue, 30), 0);
    EXPECT_GT (countNear (image, { 1008, 576, 248, 24 }, gold, 30), 20);
}

TEST (EditorPainting, SynthCaptionReplacesTheCardAndStatusTakesAtMostHalf)
{
    Fixture f (true);
    // Showing the synth box is enough to switch this region: paint then draws the caption instead
    // of the getting-started card.
    EditorTestAccess::synthBox (*f.editor).setVisible (true);
    // Eighty repeats of 12 characters make a path of 960, far too long for the line, so the text
    // has to be cut to its half.
    EditorTestAccess::statusText (*f.editor) =
        juce::String ("Exportado: ") + juce::String::repeatedString ("/muito/longo", 80);
    const auto image = paintEditor (*f.editor);

    EXPECT_GT (countNear (image, { 1006, 280, 252, 14 }, rgbOf (palette::mutedText), 40), 10); // "SINTETIZADOR"
    EXPECT_EQ (countNear (image, { 1020, 294, 224, 16 }, rgbOf (palette::mutedText), 40), 0);  // no card heading

    // Cream status text on the right half only; the left half keeps the muted hint.
    EXPECT_GT (countNear (image, { 640, 774, 626, 26 }, cream, 30), 30);
    // The line splits at 1280 / 2 = 640. Any cream pixel left of that would mean the status text
    // had spread over the hint.
    EXPECT_EQ (countNear (image, { 0, 774, 639, 26 }, cream, 30), 0);
    EXPECT_GT (countNear (image, { 14, 774, 600, 26 }, rgbOf (palette::mutedText), 30), 30);
}

TEST (EditorPainting, SmallAndLargeWindowsScaleTheCardAndDot)
{
    Fixture f (true);
    f.processor->selectTrack (2);
    f.editor->changeListenerCallback (nullptr); // what the selection's change message does

    f.editor->setSize (1000, 640);
    auto image = paintEditor (*f.editor);
    // The dot's x follows the scale: 289 * 0.78125 is about 226 here, and 289 * 1.3125 is about
    // 379 in the 1680 wide window below.
    EXPECT_TRUE (near (image.getPixelAt (226, 328), { 217, 115, 127 }, 8));
    EXPECT_TRUE (near (image.getPixelAt (5, 630), { 15, 15, 18 }, 6));
    EXPECT_GT (countNear (image, { 796, 230, 176, 12 }, rgbOf (palette::mutedText), 40), 10); // card heading

    f.editor->setSize (1680, 1050);
    image = paintEditor (*f.editor);
    EXPECT_TRUE (near (image.getPixelAt (379, 550), { 217, 115, 127 }, 8));
    EXPECT_TRUE (near (image.getPixelAt (5, 1030), { 15, 15, 18 }, 6));

    f.editor->setSize (2560, 1600);
    image = paintEditor (*f.editor);
    // At twice the default size the status line is probed at twice the height: 790 * 2 = 1580.
    EXPECT_TRUE (near (image.getPixelAt (5, 1580), { 15, 15, 18 }, 6));
}
