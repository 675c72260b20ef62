/*
 * Works out the window's rectangles from a width and a height, then gives them to the components.
 * computeEditorLayout touches no component: it cuts pieces off shrinking rectangles, so each cut
 * depends on those before it and moving one shifts all that follow. resized applies the result,
 * keeps the panel areas and the scale in the editor, and matches buttons, knobs and lanes to
 * rectangles by index.
 */
#include "editor/EditorLayout.h"

#include "editor/TarvonixLoopsEditor.h"

namespace
{
// Each knob gets the scale before its bounds, so its layout uses the new one.
template <size_t N>
void placeKnobs (juce::OwnedArray<LoopKnob>& knobs, const std::array<juce::Rectangle<int>, N>& bounds, float scale)
{
    // Stops at the shorter of the two, so a resize before the knobs are built places nothing and
    // does no harm.
    for (int i = 0; i < knobs.size() && i < (int) N; ++i)
    {
        knobs[i]->scale = scale;
        knobs[i]->setBounds (bounds[(size_t) i]);
    }
}

// As placeKnobs, but a TextButton has no scale of its own to set.
template <size_t N>
void placeButtons (juce::OwnedArray<juce::TextButton>& buttons, const std::array<juce::Rectangle<int>, N>& bounds)
{
    for (int i = 0; i < buttons.size() && i < (int) N; ++i)
        buttons[i]->setBounds (bounds[(size_t) i]);
}
} // namespace

// Scale 1 is a window of 1280 by 800, and the tighter side decides: 1600 by 900 gives the smaller
// of 1.125 and 1.25. Below 0.78 the contents stop shrinking, so 800 by 500, a fit of 0.625, is
// still laid out at 0.78.
float editorScaleFor (int width, int height)
{
    const float fit = juce::jmin ((float) height / 800.0f, (float) width / 1280.0f);
    return juce::jlimit (0.78f, 2.0f, fit);
}

EditorLayout computeEditorLayout (int width, int height)
{
    using Rect = juce::Rectangle<int>;

    EditorLayout l;
    const float scale = editorScaleFor (width, height);
    l.scale = scale;
    // Each size is rounded by itself, so parts need not add up to the scaled whole: at 1.125, s
    // (3) twice is 6 but s (6) is 7. Remainders should be taken from what is left, not computed.
    const auto s = [scale] (float n) { return juce::roundToInt (n * scale); };
    const auto centred = [] (Rect slot, int w, int h) { return slot.withSizeKeepingCentre (w, h); };

    // The remove calls take at most what is left, so in a small window the pieces cut last come
    // out narrower or empty.
    Rect area (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    l.headerArea = area.removeFromTop (s (60));
    l.hintArea = area.removeFromBottom (s (26));
    auto body = area.reduced (s (10), s (10));

    // Header: logo, play, tempo and swing from the left; menu, meter, kits,
    // redo, undo and SONG from the right; the scenes take the right of the rest.
    auto r = l.headerArea.reduced (s (12), s (10));
    r.removeFromLeft (s (200));
    l.playButton = centred (r.removeFromLeft (s (42)), s (40), s (40));
    r.removeFromLeft (s (10));
    l.bpmDisplay = r.removeFromLeft (s (118)).reduced (0, s (1));
    r.removeFromLeft (s (8));
    l.swingKnob = centred (r.removeFromLeft (s (96)), s (96), s (38));
    r.removeFromLeft (s (12));

    l.menuButton = centred (r.removeFromRight (s (36)), s (36), s (34));
    r.removeFromRight (s (8));
    l.masterMeter = centred (r.removeFromRight (s (110)), s (110), s (14));
    r.removeFromRight (s (12));
    l.kitBox = centred (r.removeFromRight (s (150)), s (150), s (32));
    r.removeFromRight (s (8));
    l.redoButton = centred (r.removeFromRight (s (34)), s (34), s (32));
    r.removeFromRight (s (4));
    l.undoButton = centred (r.removeFromRight (s (34)), s (34), s (32));
    r.removeFromRight (s (12));
    l.songButton = centred (r.removeFromRight (s (58)), s (58), s (30));
    r.removeFromRight (s (8));

    const int sceneGap = s (3);
    // Eight cells and seven gaps share what the header has left, up to 32 a cell. At 1280 by 800
    // that is 296: (296 - 21) / 8 gives 34, held to 32, so the strip is 277 wide.
    const int cell = juce::jmin ((r.getWidth() - 7 * sceneGap) / 8, s (32));
    auto strip = r.removeFromRight (8 * cell + 7 * sceneGap);

    for (auto& scene : l.sceneButtons)
    {
        scene = centred (strip.removeFromLeft (cell), cell, s (30));
        strip.removeFromLeft (sceneGap);
    }

    // Columns.
    l.libraryBrowser = body.removeFromLeft (s (250));
    body.removeFromLeft (s (10));
    auto column = body.removeFromRight (s (276));
    body.removeFromRight (s (10));
    // The side columns have fixed scaled widths, so extra width goes to the centre: 714 at 1280 by
    // 800.
    auto centre = body;

    // The lanes share what remains once 300 is set aside for the panel below. At 1280 by 800 the
    // centre is 694 high: (694 - 300) / 8 gives 49, held to 40. At the lower limit of 28 it is the
    // panel that gives way.
    const int laneHeight = juce::jlimit (s (28), s (40), (centre.getHeight() - s (300)) / 8);
    auto lanes = centre.removeFromTop (8 * laneHeight);

    for (auto& lane : l.trackLanes)
        lane = lanes.removeFromTop (laneHeight);

    centre.removeFromTop (s (8));
    l.centreArea = centre;
    l.centrePanel = centre;

    // Centre panel: title row with the mode and stretch buttons on its right,
    // then waveform, slicing row, pattern row, step grid and variations.
    auto inner = l.centrePanel.reduced (s (14), s (8));
    auto top = inner.removeFromTop (s (34)).reduced (0, s (3));
    // Cutting from the right places the rightmost button first, hence index 1 before index 0.
    l.stretchButtons[1] = top.removeFromRight (s (82));
    l.stretchButtons[0] = top.removeFromRight (s (82));
    top.removeFromRight (s (10));
    l.modeButtons[1] = top.removeFromRight (s (66));
    l.modeButtons[0] = top.removeFromRight (s (66));
    inner.removeFromTop (s (4));

    // The grid takes 31% of the height under the title row, within 52 and 112: at 1280 by 800, 312
    // gives 97.
    const int rounded = juce::roundToInt (inner.getHeight() * 0.31);
    const int gridHeight = rounded < s (52) ? s (52) : juce::jmin (rounded, s (112));
    // The rows are cut from the bottom up so that the waveform gets the remaining height, 99 at
    // 1280 by 800.
    auto variationRow = inner.removeFromBottom (s (34));
    inner.removeFromBottom (s (8));
    l.stepGrid = inner.removeFromBottom (gridHeight);
    inner.removeFromBottom (s (6));
    auto patternRow = inner.removeFromBottom (s (28));
    inner.removeFromBottom (s (6));
    auto slicingRow = inner.removeFromBottom (s (28));
    inner.removeFromBottom (s (6));
    l.waveformView = inner;

    l.loopTempoButton = slicingRow.removeFromRight (s (160));
    slicingRow.removeFromLeft (s (52));

    for (auto& button : l.slicingButtons)
    {
        button = slicingRow.removeFromLeft (s (52));
        slicingRow.removeFromLeft (s (3));
    }

    slicingRow.removeFromLeft (s (8));
    l.sensitivitySlider = slicingRow.removeFromLeft (s (110)).reduced (0, s (4));

    patternRow.removeFromLeft (s (58));

    for (auto& button : l.patternButtons)
    {
        button = patternRow.removeFromLeft (s (28));
        patternRow.removeFromLeft (s (3));
    }

    patternRow.removeFromLeft (s (10));

    for (auto& button : l.stepCountButtons)
    {
        button = patternRow.removeFromLeft (s (36));
        patternRow.removeFromLeft (s (3));
    }

    patternRow.removeFromLeft (s (12));
    // The song order takes the rest of the row, so it is the part that narrows with the window.
    l.chainView = patternRow;

    // "VARIAR" is wider than the others.
    constexpr int otherVariations = numVariationButtons - 1;
    const int variationGap = s (4);
    const float avail = (float) (variationRow.getWidth() - otherVariations * variationGap);
    const float first = avail * 0.16f;
    const float other = (avail - first) / (float) otherVariations;

    for (size_t i = 0; i < l.variationButtons.size(); ++i)
    {
        // Rounded widths can exceed the row, and the last button absorbs it. At 1280 by 800 the
        // first is 104 and the others round from 60.67 to 61, which leaves 58 for the last.
        l.variationButtons[i] = variationRow.removeFromLeft (juce::roundToInt (i == 0 ? first : other));
        variationRow.removeFromLeft (variationGap);
    }

    // Right column: the selected track's strip above the master panel.
    l.masterPanel = column.removeFromBottom (s (196));
    column.removeFromBottom (s (10));
    l.stripPanel = column;

    auto strip2 = l.stripPanel.reduced (s (12), s (8));
    const int knobWidth = strip2.getWidth() / 4;
    strip2.removeFromTop (s (28));

    // Knob 5 falls in column 1 of the second line: 5 % 4 and 5 / 4 are both 1.
    for (int i = 0; i < 8; ++i)
        l.trackKnobs[(size_t) i] = { strip2.getX() + (i % 4) * knobWidth, strip2.getY() + (i / 4) * s (82), knobWidth,
                                     s (82) };

    // The knobs were placed by arithmetic and took nothing from the rectangle, so their two lines
    // are cut off here.
    strip2.removeFromTop (2 * s (82) + s (8));
    l.dragOutHandle = strip2.removeFromBottom (s (40));
    strip2.removeFromBottom (s (8));
    auto exportRow = strip2.removeFromBottom (s (32));
    // Half the width less half the gap: 252 gives 123, a gap of 6 and 123 for the mix button.
    l.exportTrackButton = exportRow.removeFromLeft (strip2.getWidth() / 2 - s (3));
    exportRow.removeFromLeft (s (6));
    l.exportMixButton = exportRow;
    strip2.removeFromTop (s (16));
    l.synthBox = strip2.removeFromTop (s (30));

    auto master = l.masterPanel.reduced (s (12), s (8));
    const int masterKnobWidth = master.getWidth() / 4;
    master.removeFromTop (s (28));

    for (int i = 0; i < 4; ++i)
        l.masterKnobs[(size_t) i] = { master.getX() + i * masterKnobWidth, master.getY(), masterKnobWidth, s (82) };

    // As above, the knob line has to be removed by hand before the row beneath it is cut.
    master.removeFromTop (s (82) + s (8));
    auto row = master.removeFromTop (s (30));
    l.delayTimeBox = row.removeFromLeft (master.getWidth() / 2 - s (4));
    row.removeFromLeft (s (8));
    l.limiterButton = row;

    return l;
}

void TarvonixLoopsEditor::resized()
{
    const auto layout = computeEditorLayout (getWidth(), getHeight());
    staticLayer = {}; // drawn again for the new size
    scale = layout.scale;
    lookAndFeel.scale = scale;

    headerArea = layout.headerArea;
    centreArea = layout.centreArea;
    centrePanel = layout.centrePanel;
    stripPanel = layout.stripPanel;
    masterPanel = layout.masterPanel;
    hintArea = layout.hintArea;

    playButton.setBounds (layout.playButton);
    // The scale goes in before the bounds here and below, because setBounds runs the component's
    // own resized at once when the size changes.
    bpmDisplay.scale = scale;
    bpmDisplay.setBounds (layout.bpmDisplay);
    swingKnob.scale = scale;
    swingKnob.setBounds (layout.swingKnob);

    placeButtons (sceneButtons, layout.sceneButtons);

    songButton.setBounds (layout.songButton);
    undoButton.setBounds (layout.undoButton);
    redoButton.setBounds (layout.redoButton);
    kitBox.setBounds (layout.kitBox);
    masterMeter.setBounds (layout.masterMeter);
    menuButton.setBounds (layout.menuButton);

    libraryBrowser.scale = scale;
    libraryBrowser.setBounds (layout.libraryBrowser);

    // Lane i takes rectangle i with no check on the count, so the layout must hold one for every
    // lane.
    for (int i = 0; i < trackLanes.size(); ++i)
    {
        trackLanes[i]->scale = scale;
        trackLanes[i]->setBounds (layout.trackLanes[(size_t) i]);
    }

    waveformView.scale = scale;
    waveformView.setBounds (layout.waveformView);

    placeButtons (modeButtons, layout.modeButtons);
    placeButtons (stretchButtons, layout.stretchButtons);
    placeButtons (slicingButtons, layout.slicingButtons);

    sensitivitySlider.setBounds (layout.sensitivitySlider);
    loopTempoButton.setBounds (layout.loopTempoButton);

    placeButtons (patternButtons, layout.patternButtons);
    placeButtons (stepCountButtons, layout.stepCountButtons);
    placeButtons (variationButtons, layout.variationButtons);

    chainView.scale = scale;
    chainView.setBounds (layout.chainView);
    stepGrid.scale = scale;
    stepGrid.setBounds (layout.stepGrid);

    placeKnobs (trackKnobs, layout.trackKnobs, scale);

    synthBox.setBounds (layout.synthBox);
    exportTrackButton.setBounds (layout.exportTrackButton);
    exportMixButton.setBounds (layout.exportMixButton);
    dragOutHandle.scale = scale;
    dragOutHandle.setBounds (layout.dragOutHandle);

    placeKnobs (masterKnobs, layout.masterKnobs, scale);

    delayTimeBox.setBounds (layout.delayTimeBox);
    limiterButton.setBounds (layout.limiterButton);

    // An overlay covers the whole window, so it follows the editor's bounds rather than the
    // layout; the pointer is null when there is none.
    if (termsOverlay != nullptr)
        termsOverlay->setBounds (getLocalBounds());

    if (aboutOverlay != nullptr)
        aboutOverlay->setBounds (getLocalBounds());
}
