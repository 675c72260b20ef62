#include "ui/widgets/IconButton.h"

#include "ui/LoopsLookAndFeel.h"

namespace
{
constexpr float glyphInset = 0.28f; // of the height, on every side
}

IconButton::IconButton (int kindToDraw, const juce::String& buttonName) : juce::Button (buttonName), kind (kindToDraw)
{
}

IconButton::GlyphArea IconButton::glyphAreaFor (int width, int height)
{
    const float w = (float) juce::jmax (0, width - 2);
    const float h = (float) juce::jmax (0, height - 2);
    const float origin = 1.0f + glyphInset * h;
    const float glyphW = juce::jmax (0.0f, w - 2.0f * glyphInset * h);
    const float glyphH = juce::jmax (0.0f, h - 2.0f * glyphInset * h);
    return { { origin, origin, glyphW, glyphH }, juce::jmax (1.4f, 0.13f * glyphH) };
}

void IconButton::arrowPaths (juce::Rectangle<float> area, bool mirrored, juce::Path& body, juce::Path& head)
{
    const auto X = [&] (float f)
    { return mirrored ? area.getRight() - f * area.getWidth() : area.getX() + f * area.getWidth(); };
    const auto Y = [&] (float f) { return area.getY() + f * area.getHeight(); };

    body.clear();
    body.startNewSubPath (X (0.90f), Y (0.92f));
    body.cubicTo (X (0.98f), Y (0.35f), X (0.55f), Y (0.18f), X (0.22f), Y (0.42f));

    head.clear();
    head.addTriangle (X (0.02f), Y (0.50f), X (0.36f), Y (0.16f), X (0.38f), Y (0.68f));
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (kind == Play)
        paintPlay (g, highlighted, down);
    else
        paintBox (g, highlighted, down);
}

void IconButton::paintPlay (juce::Graphics& g, bool highlighted, bool down)
{
    const auto accent = accentOf (*this);
    const float w = (float) juce::jmax (0, getWidth() - 2);
    const float h = (float) juce::jmax (0, getHeight() - 2);
    const bool on = active || getToggleState();
    const float d = juce::jmin (w, h);
    const float x0 = 1.0f + (w - d) / 2.0f;
    const float y0 = 1.0f + (h - d) / 2.0f;

    if (on)
    {
        g.setColour (accent.withAlpha (0.25f));
        g.fillEllipse (x0 - 3.0f, y0 - 3.0f, d + 6.0f, d + 6.0f);
    }

    const auto top = on ? accent.brighter (0.2f) : (highlighted ? palette::playTopHot : palette::playTop);
    const auto bottom = on ? accent.darker (0.5f) : palette::buttonBottom;
    g.setGradientFill (juce::ColourGradient (top, x0 + d / 2.0f, y0, bottom, x0 + d / 2.0f, y0 + d, false));
    g.fillEllipse (x0, y0, d, d);

    g.setColour (down ? accent.brighter (0.4f) : (highlighted || on) ? accent : palette::border.brighter (0.3f));
    g.drawEllipse (x0 + 0.5f, y0 + 0.5f, d - 1.0f, d - 1.0f, 1.2f);

    const float glyph = juce::jmax (0.0f, 0.36f * d);
    const float gx = x0 + 0.32f * d;
    const float gy = y0 + 0.32f * d;

    if (on)
    {
        g.setColour (palette::onAccent);
        g.fillRoundedRectangle (juce::Rectangle<float> (gx, gy, glyph, glyph).reduced (0.06f * glyph), 2.0f);
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle (gx + 0.12f * glyph, gy, gx + 0.12f * glyph, gy + glyph, gx + glyph, gy + glyph / 2.0f);
        g.setColour (palette::cream);
        g.fillPath (triangle);
    }
}

void IconButton::paintBox (juce::Graphics& g, bool highlighted, bool down)
{
    const auto accent = accentOf (*this);
    const float w = (float) juce::jmax (0, getWidth() - 2);
    const float h = (float) juce::jmax (0, getHeight() - 2);
    const juce::Rectangle<float> box (1.0f, 1.0f, w, h);

    g.setGradientFill (juce::ColourGradient ((highlighted ? palette::iconButtonTopHot : palette::buttonTop), 0.0f, 1.0f,
                                             palette::buttonBottom, 0.0f, h + 1.0f, false));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (highlighted ? accent : palette::border);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    const auto [area, stroke] = glyphAreaFor (getWidth(), getHeight());

    if (area.isEmpty())
        return;

    g.setColour (! isEnabled() ? palette::dimText : down ? accent.brighter (0.3f) : palette::text.withAlpha (0.9f));

    if (kind == Menu)
    {
        for (int i = 0; i < 3; ++i)
            g.fillRoundedRectangle (area.getX(), area.getY() + (0.15f + 0.33f * (float) i) * area.getHeight(),
                                    area.getWidth(), stroke, stroke / 2.0f);
        return;
    }

    juce::Path body, head;
    arrowPaths (area, kind == Redo, body, head);
    g.strokePath (body, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath (head);
}
