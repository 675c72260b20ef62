/*
 * Draws the step grid on the message thread: the backdrop, the beat numbers, the cells and, on a
 * track that cannot be sequenced, a message over them. A repaint walks the steps of the shown slot
 * and draws those whose reach touches the clip region, so a flash or outline frame costs a few
 * cells. The reach and the colours come from small helpers that must agree with what a cell really
 * draws, or a partial repaint would leave cut glows and outlines behind. Nothing here changes the
 * pattern, the hover step or the flash levels.
 */
#include "ui/StepGrid.h"

#include "ui/LoopsLookAndFeel.h"

#include <algorithm>

namespace
{

// A negative amount shrinks the rectangle instead; the size stops at zero, so a tiny cell never
// turns inside out.
juce::Rectangle<float> grownBy (juce::Rectangle<float> r, float amount)
{
    return { r.getX() - amount, r.getY() - amount, std::max (0.0f, r.getWidth() + 2.0f * amount),
             std::max (0.0f, r.getHeight() + 2.0f * amount) };
}

// What lies inside a lit cell: velocity bar, slice number, reverse, ratchet and chance marks,
// all at least 3 px (at scale 1) inside its edge.
void paintCellDetails (juce::Graphics& g, const tvl::Step& st, juce::Rectangle<float> cell, float v, float s)
{
    const float x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();
    const float innerX = x + 4.0f * s, innerY = y + 4.0f * s;
    const float innerW = std::max (0.0f, w - 8.0f * s), innerH = std::max (0.0f, h - 8.0f * s);

    // The bar sits on the inner bottom edge and gives up height first when the cell is too low for
    // its 3 px. The track is drawn at full width and the velocity part over it, so v = 0.5 fills
    // half.
    const float barH = std::min (innerH, 3.0f * s);
    const float barY = innerY + innerH - barH;
    g.setColour (palette::stepBarTrack);
    g.fillRoundedRectangle (innerX, barY, innerW, barH, 1.5f * s);
    g.setColour (palette::stepBar);
    g.fillRoundedRectangle (innerX, barY, std::max (0.0f, innerW * v), barH, 1.5f * s);

    g.setColour (palette::stepLabel);
    // The tightest of three limits sets the text size: a cell 40 wide and 50 high at scale 1 gives
    // min (16.8, 12, 15) = 12. The reverse mark and the chance text are sized from it too, so they
    // shrink together with the number.
    const float u = std::min ({ 0.42f * w, 12.0f * s, 0.3f * h });
    g.setFont (uiFont (u, juce::Font::bold));
    g.drawText (juce::String (st.slice + 1),
                juce::Rectangle<float> (innerX, y + 3.0f * s, innerW, std::max (0.0f, h - 6.0f * s)),
                juce::Justification::topLeft, true);

    if (st.reverse)
    {
        // The triangle points left, against the playing direction, and hangs from the top right
        // corner, opposite the slice number.
        const float right = innerX + innerW;
        const float t = std::min (std::max (0.0f, innerH - 5.0f * s), u);
        const float z = std::min (innerW, 2.0f * s + 0.55f * u);
        juce::Path triangle;
        triangle.addTriangle (right - z, innerY + t / 2.0f, right, innerY + 1.0f, right, innerY + t - 1.0f);
        g.fillPath (triangle);
    }

    if (st.ratchet > 1)
    {
        // Dots run from right to left, at most four, and never get thinner than 2 px. At scale 1
        // each is 2.6 px wide and starts 4.6 px left of the one before; their lower edge stays 4
        // px above the velocity bar.
        const float d = std::max (2.6f * s, 2.0f);

        for (int j = 0; j < std::min (st.ratchet, 4); ++j)
            g.fillEllipse (x + w - 6.0f * s - (2.0f * s + d) * (float) j - d, y + h - 11.0f * s - d, d, d);
    }

    // A chance of 100 needs no mark, and in a cell of 34 px or less (at scale 1) the text would
    // run into the slice number.
    if (st.probability < 100 && h > 34.0f * s)
    {
        g.setFont (uiFont (std::min (0.85f * u, 9.5f * s), juce::Font::bold));
        g.drawText (juce::String (st.probability) + "%",
                    juce::Rectangle<float> (innerX, innerY, innerW, std::max (0.0f, innerH - 6.0f * s)),
                    juce::Justification::bottomLeft, false);
    }
}
} // namespace

juce::String StepGrid::messageText() const
{
    const auto& held = shown.loop;

    // Tested first because the checks below read the loop. The order also decides which reason
    // wins: a MIDI clip in loop mode is announced as MIDI.
    if (held == nullptr)
        return juce::String (juce::CharPointer_UTF8 ("Carregue um loop para criar sequ\xc3\xaancias"));

    if (held->isMidi)
        return "Faixa MIDI: tocando no sintetizador interno";

    if (shown.loopMode)
        return "Modo loop: o loop toca inteiro, preso ao andamento. Mude para PASSOS para sequenciar as fatias.";

    return {};
}

float StepGrid::cellReach (bool glowing, bool outlined) const
{
    // The glow reaches 3 px beyond the cell; the play outline 1 px plus half its stroke, the
    // hover outline and the border half theirs.
    const float outline = outlined ? 1.0f + 0.8f * scale : 0.5f;
    // At scale 1 the glow wins, 3 px against 1.8; below a scale of about 0.45 the outline, with
    // its fixed pixel, reaches further, hence the maximum.
    return glowing ? std::max (3.0f * scale, outline) : outline;
}

StepGrid::FlashLook StepGrid::flashLook (const tvl::Step& st, float flashLevel, juce::Colour colour, bool inLoopMode)
{
    // Velocity sets opacity, never below 0.42 in steps mode so that a soft step still reads as
    // lit: velocity 64 gives v = 0.50 and alpha 0.71, or 0.25 in loop mode.
    const float v = juce::jlimit (0.0f, 1.0f, (float) st.velocity / 127.0f);
    const float alpha = juce::jlimit (0.0f, 1.0f, (0.42f + 0.58f * v) * (inLoopMode ? 0.35f : 1.0f));

    FlashLook look;
    // The same threshold is used in paint to decide how far a cell reaches; change both together.
    // Below it the glow colour keeps its default, so two looks without a glow compare equal on
    // that field.
    look.glows = flashLevel > 0.02f;

    if (look.glows)
        look.glow = colour.withAlpha (juce::jlimit (0.0f, 1.0f, flashLevel * 0.35f));

    // The flash lightens the top of a lit cell.
    look.top = colour.brighter (0.35f + 0.4f * flashLevel).withAlpha (alpha);
    look.bottom = colour.darker (0.45f).withAlpha (alpha);
    return look;
}

void StepGrid::paintCell (juce::Graphics& g, int step, const tvl::Step& st, int stepCount, juce::Colour colour,
                          bool inLoopMode)
{
    const float s = scale;
    const auto cell = cellBounds (step, stepCount);
    const float x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();
    const float corner = std::min (0.18f * w, 6.0f * s);

    // Groups of four alternate in shade.
    g.setColour (((step / 4) % 2 == 0 ? palette::stepCell : palette::stepCellAlt));
    // Drawn for lit steps as well: their gradient is translucent and this shade shows through it.
    g.fillRoundedRectangle (cell, corner);

    if (st.on)
    {
        const float v = juce::jlimit (0.0f, 1.0f, (float) st.velocity / 127.0f);
        const auto look = flashLook (st, flash[step], colour, inLoopMode);

        // The glow goes under the gradient; drawn later it would wash over the cell's own colours.
        if (look.glows)
        {
            g.setColour (look.glow);
            g.fillRoundedRectangle (grownBy (cell, 3.0f * s), corner + 3.0f * s);
        }

        g.setGradientFill (juce::ColourGradient (look.top, x, y, look.bottom, x, y + h, false));
        g.fillRoundedRectangle (cell, corner);

        // The corner is at most 0.18 of the width, so this fails just for a cell of zero or
        // negative width, where the line would run backwards.
        if (x + w - corner > x + corner)
        {
            g.setColour (palette::stepShine);
            g.drawHorizontalLine ((int) y + 1, x + corner, x + w - corner);
        }

        // A neighbour's repaint reaches only the outer pixels of this cell: the details need
        // not be laid out for it.
        if (g.clipRegionIntersects (cell.reduced (std::max (0.0f, 3.0f * s - 1.0f)).getSmallestIntegerContainer()))
            paintCellDetails (g, st, cell, v, s);
    }

    // One outline per cell: playing beats hovering, hovering beats the plain border. The 1 px
    // offset and the 1.6 stroke here are what cellReach adds up.
    if (step == playingStep)
    {
        g.setColour (palette::cream.withAlpha (st.on ? 0.95f : 0.55f));
        g.drawRoundedRectangle (cell.expanded (1.0f), corner + 1.0f, 1.6f * s);
    }
    else if (step == hoverStep)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle (cell, corner, 1.2f * s);
    }
    else
    {
        g.setColour (palette::border);
        g.drawRoundedRectangle (cell, corner, 1.0f);
    }
}

void StepGrid::setBackdrop (Backdrop paintBeneath)
{
    backdrop = std::move (paintBeneath);
    // The layer still holds pixels of the previous backdrop; clearing it makes the next paint draw
    // the new one.
    backdropLayer.clear();
    // Opaque is a promise to JUCE that paint covers every pixel, which holds only while there is a
    // backdrop to copy.
    setOpaque (backdrop != nullptr);
}

void StepGrid::paint (juce::Graphics& g)
{
    if (backdrop != nullptr)
        backdropLayer.fill (g, *this, backdrop);

    const float s = scale;
    // The mask keeps the index within 0..7 even for a track number out of range.
    const auto colour = trackColours[shown.track & 7];
    const auto& steps = shown.pattern;
    const int stepCount = steps.length;
    const bool inLoopMode = hasTrack() && shown.loopMode;

    // Beat numbers over the four groups of the first row only.
    g.setFont (uiFont (9.5f * s, juce::Font::bold));
    g.setColour (palette::dimText);

    for (int first = 0; first < std::min (stepCount, 16); first += 4)
    {
        const auto cell = cellBounds (first, stepCount);

        if (! g.clipRegionIntersects (
                juce::Rectangle<float> (cell.getX(), 0.0f, cell.getWidth(), 13.0f * s).getSmallestIntegerContainer()))
            continue;

        g.drawText (juce::String (first / 4 + 1),
                    juce::Rectangle<float> (cell.getX(), 0.0f, cell.getWidth(), 13.0f * s),
                    juce::Justification::centredLeft, true);
    }

    // A frame repaints a few cells: the others would only be laid out to be clipped away, and a
    // neighbour at rest is drawn only where its outline reaches into the repaint.
    for (int i = 0; i < stepCount; ++i)
    {
        const auto& st = steps.steps[(size_t) i];
        // A glow counts only on a lit step, as in paintCell, so a flash left on an empty step does
        // not widen its reach.
        const float reach = cellReach (st.on && flash[i] > 0.02f, i == playingStep || i == hoverStep);

        if (g.clipRegionIntersects (cellBounds (i, stepCount).expanded (reach).getSmallestIntegerContainer()))
            paintCell (g, i, st, stepCount, colour, inLoopMode);
    }

    const auto message = messageText();

    if (message.isEmpty())
        return;

    // The cells stay visible, dimmed, under the message.
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (palette::field.withAlpha ((juce::uint8) 0xcc));
    // The veil starts below the beat numbers, which stay readable. The text box keeps 12 px (at
    // scale 1) from each side of the veil: its top is at 26 and its height h - 38 ends it at h -
    // 12.
    g.fillRoundedRectangle (0.0f, 14.0f * s, w, std::max (0.0f, h - 14.0f * s), 8.0f * s);
    g.setColour (palette::mutedText);
    g.setFont (uiFont (12.5f * s, juce::Font::bold));
    g.drawFittedText (message,
                      juce::Rectangle<int> (juce::roundToInt (12.0f * s), juce::roundToInt (26.0f * s),
                                            juce::roundToInt (std::max (0.0f, w - 24.0f * s)),
                                            juce::roundToInt (std::max (0.0f, h - 38.0f * s))),
                      juce::Justification::centred, 2);
}
