/*
 * Drag, wheel and typing each turn a gesture into a tempo with a static function that touches no
 * state, then pass it to setBpm, which clamps it and writes the parameter. The host check sits in
 * the handlers, so a new way of editing needs its own. Painting reads shownBpm instead of the
 * parameter, so an edit shows once that field has been refreshed. A hidden label lies over the
 * field and appears only for typing.
 */
#include "ui/widgets/BpmDisplay.h"

#include "ui/LoopsLookAndFeel.h"

#include <cmath>

namespace
{
constexpr double bpmPerPixel = 0.25;
// A grid counts steps per BPM, so 4.0 rounds to 0.25 and one pixel of a plain drag moves exactly
// one step.
constexpr double bpmGrid = 4.0; // quarter BPM
constexpr double fineBpmPerPixel = 0.02;
constexpr double fineBpmGrid = 100.0; // hundredths
} // namespace

BpmDisplay::BpmDisplay (juce::AudioProcessorValueTreeState& parameters) : state (parameters)
{
    editor.setText ({}, juce::dontSendNotification);
    // The double click opens the editor, a single click does not, and losing the focus keeps the
    // typed text.
    editor.setEditable (false, true, false);
    editor.setJustificationType (juce::Justification::centred);
    editor.setColour (juce::Label::textColourId, palette::cream);
    editor.setColour (juce::Label::textWhenEditingColourId, palette::cream);
    editor.setColour (juce::Label::backgroundWhenEditingColourId, palette::field);
    editor.onTextChange = [this] { acceptTypedText(); };
    // Also closes the label when the text was left unchanged or escaped, where onTextChange does
    // not fire.
    editor.onEditorHide = [this] { editor.setVisible (false); };
    // Added without being shown, as a visible label would take the mouse events meant for this
    // component.
    addChildComponent (editor);

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setHint (*this,
             juce::String::fromUTF8 ("Andamento: arraste para cima/baixo (Shift = fino), roda do mouse ou "
                                     "duplo clique para digitar. Num plugin, segue o andamento da DAW."));
}

double BpmDisplay::dragBpm (double start, int dy, bool fine)
{
    const double step = fine ? fineBpmPerPixel : bpmPerPixel;
    const double grid = fine ? fineBpmGrid : bpmGrid;
    // Up is negative dy and raises the tempo: 3 pixels up from 120.1 give 120.85, times 4 is
    // 483.4, rounded 483, so 120.75.
    return std::round ((start - dy * step) * grid) / grid;
}

double BpmDisplay::wheelBpm (double bpm, float deltaY)
{
    // From 120.5 the rounding gives 121 first, so a step up lands on 122 and a step down on 120.
    return std::round (bpm) + (deltaY > 0.0f ? 1.0 : -1.0);
}

std::optional<double> BpmDisplay::parseTypedBpm (const juce::String& text)
{
    const double value = text.replaceCharacter (',', '.').getDoubleValue();

    if (value >= minBpm && value <= maxBpm)
        return value;

    return std::nullopt;
}

juce::String BpmDisplay::displayText (double bpm)
{
    // The comparison is exact: 120.02 from a fine drag is not whole and takes the one-decimal
    // path.
    if (bpm == std::floor (bpm))
        return juce::String ((juce::int64) bpm);

    return bpmWithOneDecimal (bpm);
}

void BpmDisplay::setBpm (double bpm)
{
    // The host side takes a value from 0 to 1, hence the conversion. A wheel step down from 40
    // arrives as 39 and is stored as 40.
    if (auto* parameter = state.getParameter ("bpm"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) juce::jlimit (minBpm, maxBpm, bpm)));
}

double BpmDisplay::currentBpm() const
{
    if (const auto* value = state.getRawParameterValue ("bpm"))
        return (double) value->load();

    return 100.0;
}

bool BpmDisplay::hostDrivesTempo() const
{
    return isHostTempo != nullptr && isHostTempo();
}

void BpmDisplay::mouseDown (const juce::MouseEvent&)
{
    // mouseDrag measures the total distance from the press, so it needs this fixed start; adding
    // to the current tempo would count the same pixels repeatedly.
    dragStartBpm = currentBpm();
}

void BpmDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (hostDrivesTempo())
        return;

    setBpm (dragBpm (dragStartBpm, e.getDistanceFromDragStartY(), e.mods.isShiftDown()));
}

void BpmDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (hostDrivesTempo())
        return;

    setBpm (wheelBpm (currentBpm(), wheel.deltaY));
}

// The outline follows the pointer; nothing else repaints the field when it comes or goes.
void BpmDisplay::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void BpmDisplay::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void BpmDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    if (hostDrivesTempo())
        return;

    // Filled in silently, so opening the editor does not run acceptTypedText; closing it untouched
    // keeps the parameter's finer decimals.
    editor.setText (bpmWithOneDecimal (currentBpm()), juce::dontSendNotification);
    // Must come before showEditor, since a component that is not showing cannot take the keyboard
    // focus.
    editor.setVisible (true);
    editor.showEditor();
}

void BpmDisplay::acceptTypedText()
{
    // A host may have taken the tempo over while the user was typing.
    if (! hostDrivesTempo())
        if (const auto bpm = parseTypedBpm (editor.getText()))
            setBpm (*bpm);

    editor.setVisible (false);
}

void BpmDisplay::paint (juce::Graphics& g)
{
    const float s = scale;
    const auto box = getLocalBounds().toFloat().reduced (1.0f);

    g.setColour (palette::field);
    g.fillRoundedRectangle (box, 7.0f * s);
    g.setColour (isMouseOver (false) ? palette::goldDark : palette::border);
    g.drawRoundedRectangle (box, 7.0f * s, 1.0f);

    auto inner = box.reduced (8.0f * s, 2.0f * s);
    // At scale 1 and 120 pixels wide, inner starts at 102, the captions take 40 and the number
    // keeps 62.
    const auto column = inner.removeFromRight (juce::jmin (inner.getWidth(), 40.0f * s));

    g.setColour (palette::cream);
    g.setFont (uiFont (21.0f * s, juce::Font::bold));
    g.drawText (displayText (shownBpm), inner, juce::Justification::centredRight, true);

    const auto caption = uiFont (9.5f * s, juce::Font::bold);
    const auto upper = column.withHeight (column.getHeight() / 2.0f);
    const auto lower = column.withTrimmedTop (column.getHeight() / 2.0f);
    const bool host = hostDrivesTempo();

    // Squeezed rather than cut where the interface face is wider than the column.
    g.setFont (caption);
    g.setColour (palette::mutedText);
    g.drawFittedText ("BPM", upper.toNearestInt(), juce::Justification::bottomRight, 1, 0.7f);
    g.setColour (host ? palette::gold : palette::dimText);
    g.drawFittedText (host ? "HOST" : "INTERNO", lower.toNearestInt(), juce::Justification::topRight, 1, 0.7f);
}

void BpmDisplay::resized()
{
    editor.setBounds (getLocalBounds().reduced (2));
    // The label's font is set only here, so scale must be assigned before the bounds.
    editor.setFont (uiFont (20.0f * scale, juce::Font::bold));
}
