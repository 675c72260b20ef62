/*
 * Draws the controls in one gold-on-dark style and supplies the fonts, tempo texts and panel
 * drawing that other components share. Components carry their own accent colour as a property:
 * setAccent stores it, and the button, toggle, combo box and slider methods fetch it through
 * accentOf. Font families are chosen once, on first use, and kept for the life of the process.
 * Most sizes follow the scale member, read at each call, so a new scale shows only after a repaint
 * or a new layout.
 */
#include "ui/LoopsLookAndFeel.h"

#include <cmath>

namespace
{
const juce::Identifier hintProperty ("hint");
const juce::Identifier accentProperty ("accent");

// The cast picks JUCE's byte overload; the float one expects 0 to 1. Values must lie in 0 to 255,
// since the cast keeps only the low eight bits.
juce::Colour alphaByte (juce::Colour colour, int alpha)
{
    return colour.withAlpha ((juce::uint8) alpha);
}

const juce::StringArray& sansFamilies()
{
    static const juce::StringArray families { "Segoe UI", "Noto Sans", "Open Sans", "Liberation Sans", "DejaVu Sans" };
    return families;
}

// JUCE 7 draws a character its face lacks as that face's empty box instead of
// falling back to another face; JUCE 8 falls back by itself.
bool familyDraws (const juce::String& family, const juce::String& text)
{
#if JUCE_MAJOR_VERSION < 8
    // The size does not matter here, because only the typeface behind the font is examined.
    const auto face = juce::Font (family, 12.0f, juce::Font::plain).getTypefacePtr();

    if (face == nullptr)
        return false;

    // A private-use code point no face maps: what the face draws for a missing one.
    juce::Path missing;
    face->getOutlineForGlyph (0x10fffd, missing);
    const auto box = missing.toString();

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        juce::Path glyph;
        face->getOutlineForGlyph ((int) t.getAndAdvance(), glyph);

        if (glyph.toString() == box)
            return false;
    }
#else
    juce::ignoreUnused (family, text);
#endif
    return true;
}

const juce::String& sansFamily()
{
    // Runs once, because listing the installed fonts and checking their glyphs is slow; a font
    // installed later is not noticed until the next start.
    static const juce::String family = []
    {
        const auto installed = juce::Font::findAllTypefaceNames();

        for (const auto& name : sansFamilies())
            if (installed.contains (name, false) && familyDraws (name, interfaceCharacters()))
                return name;

        // No installed family passed the character check, so an installed one that may lack some
        // characters is still preferred to one that is absent.
        return pickFontFamily (installed, sansFamilies());
    }();
    return family;
}

const juce::String& serifFamily()
{
    // Goes straight to pickFontFamily, without the character check that the sans family gets.
    static const juce::String family =
        pickFontFamily (juce::Font::findAllTypefaceNames(), { "Georgia", "Noto Serif", "DejaVu Serif" });
    return family;
}
} // namespace

void setHint (juce::Component& component, const juce::String& text)
{
    component.getProperties().set (hintProperty, text);
}

void setAccent (juce::Component& component, juce::Colour colour)
{
    // set() returns true only when the stored value changed, so setting the same accent again
    // costs no repaint. The colour is stored as a signed int, which turns negative for opaque
    // colours; accentOf casts back through the same type to recover the same 32 bits.
    if (component.getProperties().set (accentProperty, (int) colour.getARGB()))
        component.repaint();
}

juce::Colour accentOf (const juce::Component& component)
{
    if (const auto* value = component.getProperties().getVarPointer (accentProperty))
        return juce::Colour ((juce::uint32) (int) *value);

    // A component that was never given an accent draws in gold.
    return palette::gold;
}

juce::String pickFontFamily (const juce::StringArray& installed, const juce::StringArray& preferred)
{
    // The order of preferred decides, not that of installed, and the false makes the comparison
    // case-sensitive.
    for (const auto& name : preferred)
        if (installed.contains (name, false))
            return name;

    // Nothing matched, so the first choice is returned although it is not installed. An empty
    // preferred list gives an empty string.
    return preferred[0];
}

juce::Font serifFont (float height)
{
    return juce::Font (serifFamily(), height, juce::Font::plain);
}

juce::Font uiFont (float height, int styleFlags)
{
    return juce::Font (sansFamily(), height, styleFlags);
}

const juce::String& interfaceCharacters()
{
    // The characters beyond ASCII that sansFamily() requires of a font. A new interface text with
    // another such character needs it added here, or the check will not cover it.
    static const auto characters = juce::String::fromUTF8 ("·º½ÃÉÍÓàáâãçèéêìíñòóõú–—…←→−");
    return characters;
}

juce::String formatBpm (double bpm)
{
    const int whole = juce::roundToInt (bpm);

    // Below this limit one decimal would round to .0 anyway: 119.97 differs from 120 by 0.03 and
    // shows as "120", while 92.06 differs from 92 by 0.06 and shows as "92.1".
    if (std::abs (bpm - whole) < 0.05)
        return juce::String (whole);

    return bpmWithOneDecimal (bpm);
}

juce::String bpmWithOneDecimal (double bpm)
{
    // Rounds to tenths with halves going up before the text is made: 92.06 becomes 921.1, floor
    // gives 921, and the result is 92.1. Unlike formatBpm it keeps the decimal of a whole tempo,
    // as in "120.0".
    return juce::String (std::floor (bpm * 10.0 + 0.5) / 10.0, 1);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float shadowStep)
{
    g.setColour (alphaByte (juce::Colours::black, 0x1a));

    // Builds a soft shadow from three overlapping layers, each one step larger and one step lower
    // than the one before. Their alphas add up where they overlap, so the shadow is darkest close
    // to the panel. A shadowStep of 0 stacks all three at the panel's own bounds.
    for (int i = 0; i < 3; ++i)
    {
        auto layer = area.expanded ((float) i * shadowStep).translated (0.0f, (float) (i + 1) * shadowStep);
        layer.setSize (juce::jmax (0.0f, layer.getWidth()), juce::jmax (0.0f, layer.getHeight()));
        g.fillRoundedRectangle (layer, cornerSize + (float) i * shadowStep);
    }

    // A gradient needs two different points, which an area without height cannot give.
    if (area.getHeight() > 0.0f)
    {
        g.setGradientFill (
            juce::ColourGradient (palette::panelTop, 0.0f, area.getY(), palette::panel, 0.0f, area.getBottom(), false));
        g.fillRoundedRectangle (area, cornerSize);
    }

    const float lineLeft = area.getX() + cornerSize;
    const float lineRight = area.getRight() - cornerSize;

    // The light line under the top edge runs only between the rounded corners. With x = 1, a width
    // of 100 and a corner of 10 it goes from 11 to 91; in a panel narrower than its two corners it
    // is left out.
    if (lineRight > lineLeft)
    {
        g.setColour (alphaByte (juce::Colours::white, 0x0b));
        g.drawHorizontalLine ((int) (area.getY() + 1.0f), lineLeft, lineRight);
    }

    g.setColour (palette::border);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

//==============================================================================
LoopsLookAndFeel::LoopsLookAndFeel()
{
    // These colours reach the parts JUCE draws by itself, such as labels, carets and tooltips.
    // Several methods below take colours straight from the palette instead: the combo box,
    // scrollbar thumb and text editor frame do not read their ids, so a change here must be
    // repeated there.
    setColour (juce::Slider::textBoxTextColourId, palette::mutedText);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, palette::goldDark);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::backgroundColourId, palette::panel);
    setColour (juce::ComboBox::outlineColourId, palette::border);
    setColour (juce::ComboBox::arrowColourId, palette::gold);
    setColour (juce::PopupMenu::backgroundColourId, palette::popup);
    setColour (juce::PopupMenu::textColourId, palette::text);
    setColour (juce::PopupMenu::headerTextColourId, palette::gold);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, alphaByte (palette::goldDark, 0x99));
    setColour (juce::PopupMenu::highlightedTextColourId, palette::cream);
    setColour (juce::TextEditor::backgroundColourId, palette::field);
    setColour (juce::TextEditor::textColourId, palette::text);
    setColour (juce::TextEditor::outlineColourId, palette::border);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::goldDark);
    setColour (juce::TextEditor::highlightColourId, palette::goldDark);
    setColour (juce::CaretComponent::caretColourId, palette::gold);
    setColour (juce::ScrollBar::thumbColourId, palette::goldDark);
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ResizableWindow::backgroundColourId, palette::window);
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xf0141417));
    setColour (juce::TooltipWindow::textColourId, palette::text);
    setColour (juce::TooltipWindow::outlineColourId, palette::goldDark);
}

void LoopsLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                      bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                      bool isMouseDown)
{
    const auto colour = (isMouseOver || isMouseDown) ? palette::gold : palette::goldDark;
    g.setColour (alphaByte (colour, 0xb2));

    // The thumb takes the middle 40 percent of the bar's thickness, with 30 percent free on either
    // side: a bar 10 wide gets a thumb 4 wide, starting at x + 3.
    const auto thumb = isScrollbarVertical
        ? juce::Rectangle<float> ((float) x + 0.3f * (float) width, (float) thumbStartPosition, 0.4f * (float) width,
                                  (float) thumbSize)
        : juce::Rectangle<float> ((float) thumbStartPosition, (float) y + 0.3f * (float) height, (float) thumbSize,
                                  0.4f * (float) height);

    g.fillRoundedRectangle (thumb, 0.5f * juce::jmin (thumb.getWidth(), thumb.getHeight()));
}

void LoopsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    const auto accent = accentOf (button);
    const bool on = button.getToggleState();
    const auto r = button.getLocalBounds().toFloat().reduced (1.0f);
    // Half the height is the largest radius that still fits, so a low button ends in round sides.
    const float corner = juce::jmin (r.getHeight() * 0.5f, 6.0f * scale);

    if (on)
    {
        g.setColour (alphaByte (accent, 0x40));
        // r was reduced by 1 from the bounds, so growing it by 1 fills the button exactly and the
        // glow is not clipped.
        g.fillRoundedRectangle (r.expanded (1.0f), corner + 1.0f);
    }

    if (r.getHeight() > 0.0f)
    {
        const auto top = on ? accent.brighter (0.1f) : (highlighted ? palette::buttonTopHot : palette::buttonTop);
        const auto bottom = on ? accent.darker (0.45f) : palette::buttonBottom;
        g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
    }

    // The highlight line is left out of a lit button and of one too narrow to have a straight part
    // between its corners.
    if (! on && r.getRight() - corner > 1.0f + corner)
    {
        g.setColour (alphaByte (juce::Colours::white, 0x0d));
        g.drawHorizontalLine (2, 1.0f + corner, r.getRight() - corner);
    }

    // The pressed state is tested first because JUCE reports a pressed button as highlighted too;
    // in the other order the pressed colour would not appear.
    if (down)
        g.setColour (accent.brighter (0.3f));
    else if (highlighted)
        g.setColour (alphaByte (accent, 0xe6));
    else
        g.setColour (palette::border);

    g.drawRoundedRectangle (r, corner, 1.0f);
}

juce::Font LoopsLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text follows the button's height up to a limit: at scale 1, a height of 24 gives 11.52, and
    // 40 would give 19.2 but is held at 12.
    return uiFont (juce::jmin ((float) buttonHeight * 0.48f, 12.0f * scale), juce::Font::bold);
}

void LoopsLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (button.getToggleState())
        g.setColour (palette::onAccent);
    else
        g.setColour (palette::text.withAlpha (button.isEnabled() ? 0.92f : 0.35f));

    // Takes the size from getTextButtonFont, so a change there reaches the drawn text as well.
    g.setFont (getTextButtonFont (button, button.getHeight()).withExtraKerningFactor (0.06f));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (3, 0), juce::Justification::centred, 1,
                      0.8f);
}

void LoopsLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto accent = accentOf (button);
    const float w = (float) button.getWidth();
    const float h = (float) button.getHeight();
    const float side = juce::jmin (w, h);
    // A button of 200 by 20 has side 20 and an inset of 3.6, which makes a square box from 3.6 to
    // 16.4. The label then starts at 20 plus 4 pixels of gap.
    const auto box = juce::Rectangle<float> (0.0f, 0.0f, side, h).reduced (0.18f * h);

    g.setColour (palette::panel);
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (highlighted ? accent : palette::border.brighter (0.3f));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (box.getX() + 0.22f * box.getWidth(), box.getY() + 0.5f * box.getHeight());
        tick.lineTo (box.getX() + 0.43f * box.getWidth(), box.getBottom() - 0.25f * box.getHeight());
        tick.lineTo (box.getRight() - 0.2f * box.getWidth(), box.getY() + 0.24f * box.getHeight());
        g.setColour (accent);
        g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const int textX = juce::roundToInt (side);
    g.setColour (palette::text.withAlpha (button.isEnabled() ? 0.9f : 0.4f));
    g.setFont (uiFont (12.5f * scale));
    // Allows two lines; the 0 asks JUCE for its default limit on squeezing the text horizontally.
    g.drawFittedText (
        button.getButtonText(),
        juce::Rectangle<int> (textX, 0, button.getWidth() - textX, button.getHeight()).withTrimmedLeft (4),
        juce::Justification::centredLeft, 2, 0.0f);
}

void LoopsLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (palette::field);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void LoopsLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The true also counts focus held by a child component, such as the editor's inner text area.
    g.setColour (editor.hasKeyboardFocus (true) ? palette::goldDark : palette::border);
    // A stroke of one pixel is centred on its path, so the half-pixel inset makes it cover whole
    // pixels and stay inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 6.0f, 1.0f);
}

void LoopsLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (palette::border);
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LoopsLookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f * scale);
}

void LoopsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
    const auto accent = accentOf (box);
    // The sizes are held at zero, since taking the stroke's pixel off a box with no width or
    // height would make them negative.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                    juce::jmax (0.0f, (float) height - 1.0f));

    if (height > 0)
    {
        g.setGradientFill (
            juce::ColourGradient (palette::buttonTop, 0.0f, 0.0f, palette::buttonBottom, 0.0f, (float) height, false));
        g.fillRoundedRectangle (r, 6.0f);
    }

    // The label covers most of the box, so the mouse must count as over the box while it is over
    // that child.
    g.setColour (box.isMouseOver (true) ? accent.darker (0.2f) : palette::border);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const float mid = (float) height * 0.5f;
    juce::Path arrow;
    // At scale 1 and a width of 200 the arrow spans 182 to 190 with its tip at 186. Its left edge,
    // 18 units from the right, is where positionComboBoxText ends the label.
    arrow.addTriangle ((float) width - 18.0f * scale, mid - 2.0f * scale, (float) width - 10.0f * scale,
                       mid - 2.0f * scale, (float) width - 14.0f * scale, mid + 3.0f * scale);
    g.setColour (accent);
    g.fillPath (arrow);
}

juce::Font LoopsLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (13.0f * scale);
}

void LoopsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starts at 8 and is 26 narrower than the box, so the text ends 18 units before the right
    // edge, just where the arrow begins. Change these numbers together with the arrow in
    // drawComboBox.
    label.setBounds (juce::roundToInt (8.0f * scale), 1, box.getWidth() - juce::roundToInt (26.0f * scale),
                     box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LoopsLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                         float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto accent = accentOf (slider);
    // Every other style is drawn as a vertical slider.
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The track takes 22 percent of the slider's thickness but at least 3 pixels: 20 gives 4.4,
    // while 10 would give 2.2 and is raised to 3.
    const float t = horizontal ? juce::jmax (fh * 0.22f, 3.0f) : juce::jmax (fw * 0.22f, 3.0f);
    const auto track = horizontal ? juce::Rectangle<float> (fx, fy + (fh - t) * 0.5f, fw, t)
                                  : juce::Rectangle<float> (fx + (fw - t) * 0.5f, fy, t, fh);

    g.setColour (juce::Colour (0xff232328));
    g.fillRoundedRectangle (track, t * 0.5f);

    juce::Rectangle<float> filled;

    if (horizontal)
    {
        // sliderPos is a pixel position, not a proportion. Should it lie left of the track, left
        // follows it and the filled width becomes 0 instead of negative.
        const float left = juce::jmin (sliderPos, track.getX());
        filled = { left, track.getY(), sliderPos - left, track.getHeight() };
    }
    else
    {
        // Vertical sliders fill from the thumb down to the bottom, since a higher value has a
        // smaller y.
        filled = { track.getX(), sliderPos, track.getWidth(), juce::jmax (0.0f, track.getBottom() - sliderPos) };
    }

    // An empty part would also give the gradient two equal points.
    if (filled.getWidth() > 0.0f && filled.getHeight() > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (accent.darker (0.4f), filled.getX(), filled.getY(), accent,
                                                 filled.getRight(), filled.getY(), false));
        g.fillRoundedRectangle (filled, t * 0.5f);
    }

    // The thumb follows the track's thickness: a track of 4.4 gives a radius of 5.94, so a thumb
    // almost 12 pixels across.
    const float radius = t * 1.35f;
    const auto centre =
        horizontal ? juce::Point<float> (sliderPos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, sliderPos);
    const auto thumb = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);

    g.setColour (alphaByte (juce::Colours::black, 0x66));
    g.fillEllipse (thumb.translated (0.0f, 1.0f));

    g.setGradientFill (juce::ColourGradient (palette::text, 0.0f, thumb.getY(), juce::Colour (0xff9a958c), 0.0f,
                                             thumb.getBottom(), false));
    g.fillEllipse (thumb);

    if (slider.isMouseOverOrDragging())
    {
        g.setColour (accent);
        g.drawEllipse (thumb, 1.2f);
    }
}

void LoopsLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    const auto accent = accentOf (slider);
    const auto b = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);
    const float R = juce::jmin (b.getWidth(), b.getHeight()) * 0.5f;
    const auto c = b.getCentre();
    // Here sliderPos is the proportion from 0 to 1. JUCE measures these angles in radians
    // clockwise from the top, so a range from 1.2 pi to 2.8 pi puts 0.5 at 2 pi, straight up.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const bool hot = slider.isMouseOverOrDragging();

    // A component too small for its inset has no room for a knob, and the radii below would be
    // negative.
    if (R <= 0.0f)
        return;

    const float arcRadius = R - 2.0f;
    // The minimum of 2.5 keeps small knobs readable: a radius of 30 gives 3.3, a radius of 20
    // would give 2.2 and is raised.
    const float lineWidth = juce::jmax (R * 0.11f, 2.5f);
    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (juce::Colour (0xff26262b));
    g.strokePath (background, stroke);

    // Bipolar ranges grow their arc from the zero position.
    float origin = startAngle;

    // With an unskewed range of -12 to 12, zero lies at proportion 0.5, so the arc starts at the
    // middle of the sweep. Asking the slider for the proportion keeps this right for skewed ranges
    // too. A range that starts or ends at 0 keeps its origin at startAngle.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        origin = startAngle + (float) slider.valueToProportionOfLength (0.0) * (endAngle - startAngle);

    // The value may lie on either side of the origin, so the ends are sorted first. At -6 in the
    // range above and a sweep from 1.2 pi to 2.8 pi, the arc runs from 1.6 pi to 2 pi.
    const float from = juce::jmin (angle, origin);
    const float to = juce::jmax (angle, origin);

    // Equal ends would still stroke a round dot.
    if (to - from > 1.0e-4f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (c.x, c.y, arcRadius, arcRadius, 0.0f, from, to, true);

        // The wide, faint glow goes down before the arc itself, which then covers its middle.
        if (hot)
        {
            g.setColour (alphaByte (accent, 0x2e));
            g.strokePath (
                valueArc,
                juce::PathStrokeType (lineWidth * 2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        g.setGradientFill (
            juce::ColourGradient (accent.brighter (0.4f), c.x, c.y - R, accent.darker (0.5f), c.x, c.y + R, false));
        g.strokePath (valueArc, stroke);
    }

    // The knob's body takes 70 percent of the radius, leaving a ring of background between it and
    // the arc.
    const float k = R * 0.7f;
    const float D = 2.0f * k;
    const float X = c.x - k;
    const float Y = c.y - k;

    g.setColour (alphaByte (juce::Colours::black, 0x17));

    // Four faint discs form the shadow. Each is 1.4 wider than the last and shifted left by 0.7,
    // which keeps it centred, while the 0.6 lets every further disc sink a little lower.
    for (int i = 0; i < 4; ++i)
    {
        const float fi = (float) i;
        g.fillEllipse (X - 0.7f * fi, Y + 1.5f + 0.6f * fi - 0.7f * fi, D + 1.4f * fi, D + 1.4f * fi);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b3b42), c.x - 0.6f * k, c.y - 0.9f * k,
                                             juce::Colour (0xff101013), c.x + 0.5f * k, c.y + k, true));
    g.fillEllipse (X, Y, D, D);

    g.setColour (juce::Colour (0xff4b4b52).withAlpha (hot ? 0.95f : 0.7f));
    g.drawEllipse (X + 0.5f, Y + 0.5f, D - 1.0f, D - 1.0f, 1.0f);

    // The sheen is inset by 2 on each side, so a knob of 4 pixels or less has no room for it.
    if (D > 4.0f)
    {
        g.setGradientFill (juce::ColourGradient (alphaByte (juce::Colours::white, 0x1a), 0.0f, Y,
                                                 juce::Colour (0x00ffffff), 0.0f, c.y, false));
        g.fillEllipse (X + 2.0f, Y + 2.0f, D - 4.0f, D - 4.0f);
    }

    juce::Path pointer;
    // Built around the origin, pointing up: the tip lies 4 pixels inside the knob's edge and the
    // length is half the knob's radius. With k = 21 it reaches from y = -17 to -6.5.
    pointer.addRoundedRectangle (-1.4f, 4.0f - k, 2.8f, 0.5f * k, 1.4f);
    // Rotation must come before translation, because it turns about the origin; the other way
    // round the pointer would swing away from the knob.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (c.x, c.y));
    g.setColour (hot ? accent.brighter (0.3f) : accent);
    g.fillPath (pointer);
}

juce::Label* LoopsLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label and gives it its own colours, so the settings here have to
    // follow that call to take effect. Ownership passes on to the caller.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (uiFont (11.0f * scale));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, palette::mutedText);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    return label;
}
