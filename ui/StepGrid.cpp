#include "ui/StepGrid.h"

#include "processor/PatternAction.h"
#include "engine/TrackSettings.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/StepDefaults.h"
#include "ui/StepGridGeometry.h"
#include "ui/StepMenu.h"

#include <algorithm>

namespace
{
constexpr float velocityDragThreshold = 3.0f; // pixels before a press on a lit step becomes a drag
constexpr float velocityPerPixel = 1.1f;      // levels per unscaled pixel
constexpr float flashDecay = 0.88f;
constexpr float flashFloor = 0.01f;
} // namespace

StepGrid::StepGrid (TarvonixLoopsProcessor& owner) : processor (owner)
{
    setHint (*this,
             juce::String (juce::CharPointer_UTF8 (
                 "Clique liga/desliga \xc2\xb7 arraste na horizontal para pintar \xc2\xb7 "
                 "arraste na vertical = for\xc3\xa7"
                 "a \xc2\xb7 roda do mouse = fatia \xc2\xb7 "
                 "Alt+clique ouve \xc2\xb7 bot\xc3\xa3o direito: reverso, ratchet, probabilidade")));
}

float StepGrid::getFlash (int step) const noexcept
{
    return step >= 0 && step < tvl::maxSteps ? flash[step] : 0.0f;
}

juce::Rectangle<float> StepGrid::cellBounds (int step, int stepCount) const
{
    return stepCellBounds (step, stepCount, (float) getWidth(), (float) getHeight(), scale);
}

int StepGrid::stepAt (juce::Point<float> position) const
{
    return stepAtPoint (position, shownPattern().length, (float) getWidth(), (float) getHeight(), scale);
}

std::shared_ptr<tvl::LoopData> StepGrid::loop() const
{
    return hasTrack() ? processor.engine.trackLoop[track] : nullptr;
}

int StepGrid::shownSlot() const
{
    return hasTrack() ? std::clamp ((int) processor.engine.activeSlot[track].load(), 0, tvl::numSlots - 1) : 0;
}

tvl::Pattern StepGrid::shownPattern() const
{
    return processor.engine.getPattern (track, shownSlot());
}

int StepGrid::defaultSliceForStep (int step) const
{
    const auto held = loop();
    return ::defaultSliceForStep (held.get(), step);
}

bool StepGrid::isEditable() const
{
    const auto held = loop();
    return held != nullptr && ! held->isMidi && processor.trackMode[track].load() != (int) tvl::TrackMode::Loop;
}

void StepGrid::apply (const tvl::Pattern& edited, const juce::String& undoName)
{
    processor.applyPatternWithUndo (track, shownSlot(), edited, undoName);
}

void StepGrid::audition (int slice)
{
    // The audio thread takes the request and plays the slice, even while stopped.
    processor.engine.requestAudition (track, slice);
}

void StepGrid::mouseMove (const juce::MouseEvent& e)
{
    const int step = stepAt (e.position);

    if (step != hoverStep)
    {
        hoverStep = step;
        repaint();
    }
}

void StepGrid::mouseExit (const juce::MouseEvent&)
{
    hoverStep = -1;
    repaint();
}

void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    if (! isEditable())
        return;

    const int step = stepAt (e.position);

    if (step < 0)
        return;

    if (e.mods.isRightButtonDown())
    {
        showStepMenu (step);
        return;
    }

    auto current = shownPattern();
    const auto& s = current.steps[(size_t) step];

    if (e.mods.isAltDown())
    {
        audition (s.on ? s.slice : defaultSliceForStep (step));
        return;
    }

    pattern = current;
    pressedStep = step;
    velocityDragStarted = false;
    dragStartY = e.position.y;

    if (s.on)
    {
        // Nothing yet: a release without a drag switches it off, a drag sets its velocity.
        dragMode = DragMode::velocity;
        return;
    }

    current.steps[(size_t) step] = newStepWithSlice (defaultSliceForStep (step));
    apply (current, PatternUndoName::step());
    dragMode = DragMode::paint;
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == DragMode::none || pressedStep < 0)
        return;

    auto current = shownPattern();

    if (dragMode == DragMode::paint)
    {
        const int step = stepAt (e.position);

        if (step < 0 || current.steps[(size_t) step].on)
            return;

        // A nameless edit joins the "Passo" opened at mouse-down: one undo step per stroke.
        current.steps[(size_t) step] = newStepWithSlice (defaultSliceForStep (step));
        apply (current, {});
        return;
    }

    const float dy = e.position.y - dragStartY;

    if (! velocityDragStarted)
    {
        if (std::abs (dy) < velocityDragThreshold)
            return;

        processor.undoManager.beginNewTransaction (PatternUndoName::velocity());
        velocityDragStarted = true;
    }

    const float s = scale > 0.0f ? scale : 1.0f;
    const int start = pattern.steps[(size_t) pressedStep].velocity;
    current.steps[(size_t) pressedStep].velocity =
        std::clamp (start - juce::roundToInt (dy * velocityPerPixel / s), 1, 127);
    apply (current, {});
}

void StepGrid::mouseUp (const juce::MouseEvent&)
{
    if (dragMode == DragMode::velocity && ! velocityDragStarted && pressedStep >= 0)
    {
        auto current = shownPattern();
        current.steps[(size_t) pressedStep].on = false;
        apply (current, PatternUndoName::step());
    }

    dragMode = DragMode::none;
    pressedStep = -1;
}

void StepGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll says nothing about up or down.
    if (wheel.deltaY == 0.0f)
        return;

    const int step = stepAt (e.position);
    const auto sliced = processor.slicedAudioLoop (track);
    const int slices = playableSliceCount (sliced.get());

    if (step < 0 || slices == 0)
        return;

    auto current = shownPattern();
    auto& s = current.steps[(size_t) step];

    if (! s.on)
        return;

    s.slice = wheel.deltaY > 0.0f ? (s.slice + 1) % slices : (s.slice - 1 + slices) % slices;
    apply (current, PatternUndoName::slice());
    audition (s.slice);
}

void StepGrid::showStepMenu (int step)
{
    const auto sliced = processor.slicedAudioLoop (track);
    auto menu = buildStepMenu (shownPattern(), step, playableSliceCount (sliced.get()));
    menu.setLookAndFeel (&getLookAndFeel()); // the window's theme, not JUCE's default colours

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safe = juce::Component::SafePointer<StepGrid> (this), menuTrack = track,
                         menuSlot = shownSlot(), step] (int result)
                        {
                            if (safe != nullptr && result != 0)
                                safe->applyMenuResult (menuTrack, menuSlot, step, result);
                        });
}

void StepGrid::applyMenuResult (int menuTrack, int menuSlot, int step, int result)
{
    if (menuTrack < 0 || menuTrack >= tvl::numTracks || menuSlot < 0 || menuSlot >= tvl::numSlots)
        return;

    auto current = processor.engine.getPattern (menuTrack, menuSlot);
    const auto held = processor.engine.trackLoop[menuTrack];

    if (applyStepMenuResult (current, step, result, ::defaultSliceForStep (held.get(), step)))
        processor.applyPatternWithUndo (menuTrack, menuSlot, current, PatternUndoName::step());
}

void StepGrid::repaintCell (int step, int stepCount)
{
    if (step < 0 || step >= stepCount)
        return;

    repaint (cellBounds (step, stepCount).expanded (cellReach (true, true)).getSmallestIntegerContainer());
}

bool StepGrid::tick()
{
    int shown = -1;
    bool repainted = false;

    if (hasTrack())
    {
        const auto& engine = processor.engine;

        if (engine.activeSlot[track].load() == engine.currentSlot[track].load())
            shown = engine.currentStep[track].load();
    }

    const int stepCount = processor.engine.slotLengthOf (track, shownSlot());

    if (shown != playingStep)
    {
        repaintCell (playingStep, stepCount);
        playingStep = shown;

        if (shown >= 0 && shown < tvl::maxSteps)
            flash[shown] = 1.0f;

        repaintCell (shown, stepCount);
        repainted = true;
    }

    // Only a step that is on shows its flash: an empty cell is left alone while it decays, and a
    // lit one is repainted only when the colours it is drawn in change.
    const auto shownSteps = shownPattern();
    const auto colour = trackColours[track & 7];
    const bool inLoopMode = hasTrack() && processor.trackMode[track].load() == (int) tvl::TrackMode::Loop;

    for (int i = 0; i < tvl::maxSteps; ++i)
    {
        if (flash[i] > flashFloor)
        {
            flash[i] *= flashDecay;
            const auto& st = shownSteps.steps[(size_t) i];

            if (st.on)
            {
                const auto look = flashLook (st, flash[i], colour, inLoopMode);

                if (look != repaintedLook[i])
                {
                    repaintedLook[i] = look;
                    repaintCell (i, stepCount);
                    repainted = true;
                }
            }
        }
        else
        {
            flash[i] = 0.0f;
        }
    }

    return repainted;
}
