/*
 * Paints the editor's own surface in two passes. The parts that depend on the window size alone go
 * into a cached image, and the texts that follow the selected track, the status and the hint are
 * drawn over it on each repaint. Each of those text blocks first asks whether the clip region
 * touches it, so a small repaint elsewhere skips the text layout. The cached image also serves
 * child components as a backdrop that lines up with the window behind them.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "library/Utf8Text.h"

#include "library/LibraryIndex.h"

namespace
{
using tvl::utf8;

// The cast selects the overload that takes 0..255; the float one takes 0..1. For example 0x59 is
// 89 of 255, about 35% opaque.
juce::Colour alphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}
} // namespace

// Runs only when the cached image has to be made again, so nothing that depends on the track, the
// status or the terms may be drawn here: it would stay as it was until the next resize.
// Coordinates are the editor's own; drawStaticLayer sets the transform to image pixels.
void TarvonixLoopsEditor::paintStaticLayer (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const float s = scale;
    // Turns a length given at scale 1 into whole pixels: at scale 1.5, si (14) is 21.
    const auto si = [s] (float n) { return juce::roundToInt (n * s); };
    const auto layout = computeEditorLayout (W, H);

    // Background and the faint gold glow from the top centre.
    g.setGradientFill (juce::ColourGradient (palette::windowGlow, 0.0f, 0.0f, palette::window, 0.0f,
                                             (float) juce::jmax (1, H), false));
    // Has to cover everything, because the image it draws into is created without being cleared.
    g.fillAll();
    g.setGradientFill (juce::ColourGradient (alphaByte (palette::gold, 0x0f), (float) W * 0.5f, 0.0f,
                                             juce::Colours::transparentBlack, (float) W * 0.5f,
                                             juce::jmax (1.0f, (float) H * 0.4f), true));
    // The glow's radius is 0.4 of the height, so the top half holds all of it: at height 800 it
    // fades out at 320 and the fill ends at 400.
    g.fillRect (0, 0, W, juce::jmax (0, H / 2));

    // Header band and its lines.
    if (! headerArea.isEmpty())
    {
        g.setGradientFill (juce::ColourGradient (palette::headerTop, 0.0f, (float) headerArea.getY(),
                                                 palette::headerBottom, 0.0f, (float) headerArea.getBottom(), false));
        g.fillRect (headerArea);
    }

    g.setColour (palette::border);
    // One pixel above the bottom edge, so the line lies inside the header. The gold stretch goes
    // over its left end afterwards.
    g.drawHorizontalLine (headerArea.getBottom() - 1, (float) headerArea.getX(), (float) headerArea.getRight());
    g.setColour (alphaByte (palette::gold, 0x59));
    g.drawHorizontalLine (headerArea.getBottom() - 1, (float) headerArea.getX(),
                          (float) headerArea.getX() + 260.0f * s);

    // Logo: an open ring holding four bars, then the two words.
    {
        auto logo = juce::Rectangle<float> ((float) headerArea.getX(), (float) headerArea.getY(), (float) si (220),
                                            (float) headerArea.getHeight())
                        .reduced ((float) si (16), 0.0f);
        // The jmin calls here and below keep each slice within what is left of the logo's width
        // when the window is very small.
        const auto glyphSlot = logo.removeFromLeft (juce::jmin (logo.getWidth(), 30.0f * s));
        const float b = 28.0f * s;
        const auto c = juce::Rectangle<float> (b, b).withCentre (glyphSlot.getCentre()).getCentre();

        g.setColour (palette::gold);
        juce::Path ring;
        // Angles run clockwise from the top. The arc goes from 0.5 to 0.2 short of a full turn,
        // which leaves a gap of 0.7 radians, about 40 degrees, at the top and slightly to the
        // right.
        ring.addCentredArc (c.x, c.y, 0.42f * b, 0.42f * b, 0.0f, 0.5f, juce::MathConstants<float>::twoPi - 0.2f, true);
        g.strokePath (ring,
                      juce::PathStrokeType (2.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        for (int i = 0; i < 4; ++i)
        {
            // (7 * i) % 4 gives 0, 3, 2, 1, so the bars are 0.18, 0.48, 0.38 and 0.28 of b high,
            // each centred on the ring's middle.
            const float h = ((float) ((7 * i) % 4) * 0.1f + 0.18f) * b;
            g.fillRoundedRectangle (c.x - 6.0f * s + (float) i * 3.6f * s, c.y - h * 0.5f, 2.2f * s, h, 1.0f);
        }

        auto text = logo.withTrimmedLeft (juce::jmin (logo.getWidth(), 8.0f * s));
        g.setColour (palette::mutedText);
        g.setFont (uiFont (10.0f * s, juce::Font::bold).withExtraKerningFactor (0.25f));
        // Bottom-aligned in the upper 46% of the header, with the next word top-aligned in the
        // rest, so the two meet at that height whatever the fonts measure.
        g.drawText ("TARVONIX", text.removeFromTop (0.46f * (float) headerArea.getHeight()),
                    juce::Justification::bottomLeft);
        g.setColour (palette::cream);
        g.setFont (serifFont (22.0f * s));
        g.drawText ("Zovad", text, juce::Justification::topLeft);
    }

    for (const auto& panel : { centrePanel, stripPanel, masterPanel })
        drawPanel (g, panel.toFloat(), 10.0f * s, s);

    // Row captions.
    g.setColour (palette::mutedText);
    g.setFont (uiFont (9.5f * s, juce::Font::bold).withExtraKerningFactor (0.1f));
    {
        // The captions hang off the first button of their row. Each starts further left than it is
        // wide (52 against 48, 58 against 54), which leaves 4 units before the button.
        const auto slicing = layout.slicingButtons[0];
        const auto pattern = layout.patternButtons[0];
        g.drawText ("FATIAR",
                    juce::Rectangle<int> (slicing.getX() - si (52), slicing.getY(), si (48), slicing.getHeight()),
                    juce::Justification::centredLeft);
        g.drawText (utf8 ("PADRÃO"),
                    juce::Rectangle<int> (pattern.getX() - si (58), pattern.getY(), si (54), pattern.getHeight()),
                    juce::Justification::centredLeft);
    }

    g.setFont (uiFont (11.0f * s, juce::Font::bold).withExtraKerningFactor (0.14f));
    g.setColour (palette::gold);
    g.drawText ("MASTER", masterPanel.reduced (si (14), si (8)).removeFromTop (si (24)),
                juce::Justification::centredLeft);

    // The status line's band; its texts change.
    g.setColour (palette::statusBar);
    g.fillRect (hintArea);
    g.setColour (palette::border);
    g.drawHorizontalLine (hintArea.getY(), (float) hintArea.getX(), (float) hintArea.getRight());
}

// Draws the fixed part of the window through the cache, rebuilding it first when needed. Width and
// height must be above zero, since the transforms divide by them.
void TarvonixLoopsEditor::drawStaticLayer (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    // The layer is made at the pixel scale it is shown at (a 2x screenshot gets a 2x
    // layer), so drawing it is a copy of pixels, equal to drawing the layer directly.
    const float pixelScale = juce::jmax (0.01f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int layerW = juce::jmax (1, juce::roundToInt ((float) W * pixelScale));
    const int layerH = juce::jmax (1, juce::roundToInt ((float) H * pixelScale));

    // Only the size in pixels is compared. Dragging the window to a display with another pixel
    // scale rebuilds the layer; a change of colours alone does not.
    if (staticLayer.isNull() || staticLayer.getWidth() != layerW || staticLayer.getHeight() != layerH)
    {
        staticLayer = juce::Image (juce::Image::RGB, layerW, layerH, false);
        juce::Graphics layer (staticLayer);
        // Uses the rounded sizes rather than pixelScale, so the drawing ends exactly at the
        // image's edge. A width of 1001 at 1.25 gives 1251 pixels and a factor of 1251 / 1001, a
        // little under 1.25.
        layer.addTransform (juce::AffineTransform::scale ((float) layerW / (float) W, (float) layerH / (float) H));
        paintStaticLayer (layer);
    }

    // Filled as a rectangle with the layer as its image: the renderer then copies only the
    // rectangles being repainted, where drawing the image would clip all of it to them
    // line by line, as costly as the window's area on every small repaint.
    g.setFillType (juce::FillType (
        staticLayer, juce::AffineTransform::scale ((float) W / (float) layerW, (float) H / (float) layerH)));
    g.fillRect (getLocalBounds());
}

// Shared by paint, which draws the title here, and showTexts, which invalidates it. Both must use
// the same rectangle or old text would be left on screen.
juce::Rectangle<int> TarvonixLoopsEditor::titleRowArea() const
{
    const auto si = [this] (float n) { return juce::roundToInt (n * scale); };
    return centrePanel.reduced (si (14), si (8)).removeFromTop (si (34));
}

juce::Rectangle<int> TarvonixLoopsEditor::stripTitleArea() const
{
    const auto si = [this] (float n) { return juce::roundToInt (n * scale); };
    return stripPanel.reduced (si (14), si (8)).removeFromTop (si (24));
}

// The returned function keeps references to the editor and the child, so it must not be called
// after either is gone. It shifts the origin by the child's position, which is relative to its
// parent, so the child has to sit directly in the editor. The origin stays shifted when the
// function returns.
Backdrop TarvonixLoopsEditor::backdropFor (juce::Component& child)
{
    return [this, &child] (juce::Graphics& g)
    {
        g.setOrigin (-child.getPosition());
        drawStaticLayer (g);
    };
}

void TarvonixLoopsEditor::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    if (W <= 0 || H <= 0)
        return;

    drawStaticLayer (g);

    const float s = scale;
    const auto si = [s] (float n) { return juce::roundToInt (n * s); };
    // Taken from shownTexts, not from the engine, so what is painted is what showTexts compared
    // when it chose the areas to repaint.
    const int t = juce::jlimit (0, tvl::numTracks - 1, shownTexts.track);
    const auto trackColour = trackColours[t & 7];
    // The children's bounds, also for the controls that are not built yet.
    const auto layout = computeEditorLayout (W, H);

    // Selected track's title left of the mode buttons. A frame's repaint rarely reaches
    // the texts below, and laying them out costs more than what is copied around them.
    if (const auto titleRow = titleRowArea(); g.clipRegionIntersects (titleRow))
    {
        auto row = titleRow.toFloat();
        // Ends 10 units short of the first mode button; the jmax keeps the width from going
        // negative when there is no space.
        const float right = juce::jmax (row.getX(), (float) layout.modeButtons[0].getX() - 10.0f * s);
        auto area = row.withWidth (right - row.getX());

        const auto dotSlot = area.removeFromLeft (juce::jmin (area.getWidth(), 10.0f * s));
        g.setColour (trackColour);
        g.fillEllipse (juce::Rectangle<float> (9.0f * s, 9.0f * s).withCentre (dotSlot.getCentre()));
        area.removeFromLeft (juce::jmin (area.getWidth(), 8.0f * s));

        const auto& name = shownTexts.name;
        g.setColour (palette::text);
        g.setFont (serifFont (19.0f * s));
        // Tracks count from 0 inside and from 1 on screen. A long title is squeezed to 80% of its
        // width at the least before it is cut.
        g.drawFittedText (juce::String (t + 1) + utf8 ("  ·  ") + (name.isEmpty() ? "Faixa vazia" : name),
                          area.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
    }

    // Panel titles.
    if (const auto title = stripTitleArea(); g.clipRegionIntersects (title))
    {
        g.setFont (uiFont (11.0f * s, juce::Font::bold).withExtraKerningFactor (0.14f));
        g.setColour (trackColour);
        g.drawText ("FAIXA " + juce::String (t + 1), title, juce::Justification::centredLeft);
    }

    // The box's visibility decides between card and caption. It is set in changeListenerCallback,
    // and showTexts repaints the whole strip panel when it flips.
    if (! synthBox.isVisible())
    {
        // Getting started, for an empty track or an audio loop, when there is room.
        const int knobsBottom = layout.trackKnobs[7].getBottom();
        // Leaves 14 units free above and below the card. At scale 1, knobs ending at 300 and an
        // export button at 430 give a room of 102, just over the 90 the card needs.
        const int room = layout.exportTrackButton.getY() - knobsBottom - si (28);

        const juce::Rectangle<int> card (stripPanel.getX() + si (14), knobsBottom + si (14),
                                         stripPanel.getWidth() - si (28), room);

        if (si (90) < room && g.clipRegionIntersects (card))
        {
            g.setColour (alphaByte (palette::field, 0xb2));
            g.fillRoundedRectangle (card.toFloat(), 8.0f * s);

            auto inner = card.reduced (si (12), si (10));
            g.setColour (palette::mutedText);
            g.setFont (uiFont (9.5f * s, juce::Font::bold).withExtraKerningFactor (0.12f));
            g.drawText ("EM 3 PASSOS", inner.removeFromTop (si (16)), juce::Justification::centredLeft);

            const char* steps[] = { "Arraste um loop da biblioteca ou um arquivo seu",
                                    "O fatiamento e o andamento saem sozinhos",
                                    "Aperte VARIAR (ou V) até achar o groove" };
            // A room of 102 leaves 82 inside the margins and 66 below the heading, so each row
            // gets 22; with more room the rows stop growing at 30.
            const int rowHeight = juce::jmin (inner.getHeight() / 3, si (30));

            for (int k = 1; k <= 3; ++k)
            {
                auto row = inner.removeFromTop (rowHeight);
                const auto numberSlot = row.removeFromLeft (si (22));
                const auto circle =
                    juce::Rectangle<float> (18.0f * s, 18.0f * s).withCentre (numberSlot.toFloat().getCentre());

                g.setColour (alphaByte (palette::gold, 0x2e));
                g.fillEllipse (circle);
                g.setColour (palette::gold);
                g.setFont (uiFont (10.5f * s, juce::Font::bold));
                g.drawText (juce::String (k), circle, juce::Justification::centred);

                g.setColour (alphaByte (palette::text, 0xcc));
                g.setFont (uiFont (11.0f * s));
                g.drawFittedText (utf8 (steps[k - 1]), row.withTrimmedLeft (si (6)), juce::Justification::centredLeft,
                                  2, 0.85f);
            }
        }
    }
    else
    {
        const auto box = synthBox.getBounds();
        g.setColour (palette::mutedText);
        g.setFont (uiFont (9.5f * s, juce::Font::bold));
        g.drawText ("SINTETIZADOR", juce::Rectangle<int> (box.getX(), box.getY() - si (14), box.getWidth(), si (14)),
                    juce::Justification::centredLeft);
    }

    // Status line: hint on the left, status or library text on the right.
    if (! g.clipRegionIntersects (hintArea))
        return;

    auto area = hintArea.reduced (si (14), 0);
    // The resize corner keeps its size in a scaled-down window; the text stays clear of it.
    area.removeFromRight (juce::jmax (0, 14 - si (14)));
    juce::String right = statusText;

    if (right.isNotEmpty())
    {
        g.setColour (palette::cream);
    }
    else
    {
        g.setColour (palette::dimText);
        right = tvl::hasLibraryIndexFile()
            ? utf8 ("Biblioteca instalada · ") + juce::String (tvl::getLibraryIndex().size()) + " loops"
            : utf8 ("Biblioteca completa não instalada — usando os loops embutidos");
    }

    const auto rightFont = uiFont (11.0f * s);
    g.setFont (rightFont);
    // The right text is placed first, with 10 pixels to spare, but gets no more than half the
    // line, so the hint always keeps some space.
    const int rightWidth =
        juce::jmin (juce::roundToInt (rightFont.getStringWidthFloat (right) + 10.0f), area.getWidth() / 2);
    g.drawFittedText (right, area.removeFromRight (rightWidth), juce::Justification::centredRight, 1, 0.9f);

    area.removeFromRight (si (12));
    g.setColour (palette::mutedText);
    const auto hint = hintText.isNotEmpty()
        ? hintText
        : utf8 (
            "Solte um loop → fatiamento automático → VARIAR. Passe o mouse sobre qualquer controle para ver a dica.");
    g.setFont (uiFont (11.0f * s));
    g.drawFittedText (hint, area, juce::Justification::centredLeft, 1, 0.85f);

    // Drawn last, centred over the same line. It stays away while the terms form is open, since
    // that form already asks.
    if (! loopsProcessor.areTermsAccepted() && termsOverlay == nullptr)
    {
        g.setColour (palette::coral);
        g.setFont (uiFont (11.0f * s));
        g.drawText (utf8 ("Termos não aceitos — áudio em silêncio"), hintArea.reduced (si (14), 0),
                    juce::Justification::centred);
    }
}
