/*
 * Turns a mouse drag into a file drag to another program. Once the pointer has moved far enough,
 * mouseDrag calls onExport, waits for the file and hands it to the system's drag and drop. The
 * dragging flag covers the time until the drag ends, and exportedGesture limits each press to one
 * export. Failure, the system's end callback and the mouse release all finish through endDrag,
 * which may run more than once for a drag.
 */
#include "ui/widgets/DragOutHandle.h"

#include "ui/LoopsLookAndFeel.h"

#include <cmath>

namespace
{
// The distance must exceed this, so a click that slips by 5 pixels renders nothing.
constexpr int dragThresholdPixels = 5;
constexpr int gripBarCount = 5;
constexpr float gripInset = 0.26f; // of the height, on every side of the grip's square
} // namespace

DragOutHandle::DragOutHandle()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setHint (*this,
             juce::String::fromUTF8 ("Arraste para a sua DAW: renderiza o padrão desta faixa em WAV 24 bits "
                                     "(com efeitos) e solta como arquivo"));
}

void DragOutHandle::setTrack (int newTrack)
{
    if (newTrack == track)
        return;

    track = newTrack;
    repaint();
}

juce::String DragOutHandle::dragTextFor (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    // X drag and drop passes files as a list of URIs, so the path is sent as a file URL, with a
    // space written as %20.
    return juce::URL (file).toString (false);
#else
    return file.getFullPathName();
#endif
}

juce::Array<juce::Rectangle<float>> DragOutHandle::gripBars (int width, int height)
{
    const float w = (float) juce::jmax (width - 2, 0);
    const float h = (float) juce::jmax (height - 2, 0);
    const float m = juce::jmin (w, h);
    const float boxX = 1.0f + gripInset * h;
    // The grip sits in a square as high as the handle. For 200 by 42, h and m are 40, the inset is
    // 10.4 and the box is 19.2 each way. A handle much narrower than high gets a width of 0, not a
    // negative one.
    const float boxW = juce::jmax (m - 2.0f * gripInset * h, 0.0f);
    const float boxH = juce::jmax ((1.0f - 2.0f * gripInset) * h, 0.0f);

    juce::Array<juce::Rectangle<float>> bars;

    for (int i = 0; i < gripBarCount; ++i)
    {
        // A small fixed waveform.
        const float barH = (std::abs (std::sin (1.3f * (float) i + 0.6f)) * 0.7f + 0.3f) * boxH;
        // boxX serves as the top as well, because the inset is the same on both axes. Bars are
        // between 0.3 and 1.0 of boxH high and centred vertically.
        bars.add ({ boxX + (float) i * boxW / 5.0f, boxX + (boxH - barH) / 2.0f, boxW / 7.0f, barH });
    }

    return bars;
}

void DragOutHandle::report (const juce::String& text)
{
    if (onStatus)
        onStatus (text);
}

void DragOutHandle::endDrag()
{
    dragging = false;
    repaint();
}

void DragOutHandle::mouseDrag (const juce::MouseEvent& e)
{
    // mouseDownTime is the same for all events of one press, so it identifies the gesture.
    if (dragging || e.getDistanceFromDragStart() <= dragThresholdPixels || e.mouseDownTime == exportedGesture)
        return;

    // A drag that could not start leaves the handle idle while the button is still
    // down; the rest of that gesture must not render again.
    exportedGesture = e.mouseDownTime;
    // Set ahead of the export, so a drag event that arrives while onExport runs is turned away
    // above.
    dragging = true;
    repaint();

    juce::String error;
    const auto file = onExport ? onExport (track, error) : juce::File();

    // Without onExport the file is empty and takes this path too; a returned path counts only if
    // the file is on disk.
    if (! file.existsAsFile())
    {
        report (error);
        endDrag();
        return;
    }

    report (juce::String::fromUTF8 ("WAV pronto: ") + file.getFileName());

    // No source component: the framework takes the peer under the dragging pointer.
    juce::Component::SafePointer<DragOutHandle> safe (this);
    // The false after the file list means the receiver may not move the file, only copy it.
    const bool started =
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ dragTextFor (file) }, false, nullptr,
                                                                    [safe]
                                                                    {
                                                                        // The end may be reported after this method has
                                                                        // returned and the handle has been deleted, hence
                                                                        // the weak pointer.
                                                                        if (safe != nullptr)
                                                                            safe->endDrag();
                                                                    });

    // Without a window, or when the system refuses, no end is ever reported, and the
    // grabbed pointer may never deliver the release either.
    if (! started)
        endDrag();
}

void DragOutHandle::mouseUp (const juce::MouseEvent&)
{
    // Also runs after a plain click, where it only repaints. exportedGesture can stay, as the next
    // press has another time.
    endDrag();
}

void DragOutHandle::paint (juce::Graphics& g)
{
    const float s = scale;
    const float w = (float) juce::jmax (getWidth() - 2, 0);
    const float h = (float) juce::jmax (getHeight() - 2, 0);
    const auto colour = trackColours[track & 7];
    const bool hover = isMouseOver (false);

    g.setGradientFill (juce::ColourGradient ((hover ? palette::buttonTopHot : palette::handleTop), 0.0f, 1.0f,
                                             palette::buttonBottom, 0.0f, h + 1.0f, false));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 7.0f * s);

    juce::Path outline;
    outline.addRoundedRectangle (2.0f, 2.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 7.0f * s);
    const float dashes[] { 5.0f * s, 3.0f * s };
    juce::Path dashed;
    // createDashedStroke yields the dashes as closed shapes, so they are filled below, not
    // stroked.
    juce::PathStrokeType (1.2f * s).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (hover || dragging ? colour : palette::border.brighter (0.4f));
    g.fillPath (dashed);

    g.setColour (colour);

    // Takes the full size, because gripBars removes the one-pixel border itself; passing w and h
    // would remove it twice.
    for (const auto& bar : gripBars (getWidth(), getHeight()))
        g.fillRoundedRectangle (bar, 1.0f);

    const float m = juce::jmin (w, h);
    g.setColour (palette::text.withAlpha ((juce::uint8) 0xe6));
    g.setFont (uiFont (11.5f * s, juce::Font::bold));
    // The text starts right of the grip's square: at 200 by 42 it begins at 41 and is 158 wide. A
    // handle no wider than high leaves it no width.
    g.drawFittedText (dragging ? juce::String::fromUTF8 ("Solte na DAW…") : juce::String ("Arrastar para a DAW"),
                      juce::roundToInt (m + 1.0f), 1, juce::roundToInt (w - m), juce::roundToInt (h),
                      juce::Justification::centredLeft, 1, 0.8f);
}
