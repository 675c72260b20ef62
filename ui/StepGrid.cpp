/*
 * Turns mouse gestures on a pattern's cells into edits and follows the engine's playing step.
 * show() supplies the track, slot, pattern and loop; handlers change a copy of that pattern and
 * pass it to apply(), which stores it here before telling the owner through onEdit. A press sets
 * the drag mode that mouseDrag and mouseUp act on, and mouseUp clears it. tick() runs apart from
 * this, needs calling repeatedly, and invalidates just the cells whose playing state or flash look
 * changed.
 */
#include "ui/StepGrid.h"

#include "ui/LoopsLookAndFeel.h"
#include "ui/StepDefaults.h"
#include "ui/StepGridGeometry.h"
#include "ui/StepMenu.h"

#include <algorithm>

namespace
{
constexpr float velocityDragThreshold = 3.0f; // pixels before a press on a lit step becomes a drag
constexpr float velocityPerPixel = 1.1f;      // levels per unscaled pixel
// Applied once per tick, so a flash that starts at 1 falls under the floor after about 37 ticks
// and is then set to exactly 0.
constexpr float flashDecay = 0.88f;
constexpr float flashFloor = 0.01f;
} // namespace

StepGrid::StepGrid (const tvl::Engine& engineToFollow) : engine (engineToFollow)
{
    // The text is UTF-8 bytes, hence CharPointer_UTF8. The literal breaks after \xa7 because a hex
    // escape takes in every hex digit that follows, and the next letter, "a", is one.
    setHint (*this,
             juce::String (juce::CharPointer_UTF8 (
                 "Clique liga/desliga \xc2\xb7 arraste na horizontal para pintar \xc2\xb7 "
                 "arraste na vertical = for\xc3\xa7"
                 "a \xc2\xb7 roda do mouse = fatia \xc2\xb7 "
                 "Alt+clique ouve \xc2\xb7 bot\xc3\xa3o direito: reverso, ratchet, probabilidade")));
}

void StepGrid::show (StepGridTrack newShown)
{
    // The loop is compared by pointer, so a different loop object counts as a change even with
    // equal contents.
    if (newShown.track == shown.track && newShown.slot == shown.slot && newShown.pattern == shown.pattern
        && newShown.loop == shown.loop && newShown.slices == shown.slices && newShown.loopMode == shown.loopMode)
        return;

    shown = std::move (newShown);
    repaint();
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
    return stepAtPoint (position, shown.pattern.length, (float) getWidth(), (float) getHeight(), scale);
}

int StepGrid::defaultSliceForStep (int step) const
{
    // The leading :: is needed: inside the class, this member's name hides the free function.
    return ::defaultSliceForStep (shown.loop.get(), step);
}

bool StepGrid::isEditable() const
{
    return shown.loop != nullptr && ! shown.loop->isMidi && ! shown.loopMode;
}

void StepGrid::apply (const tvl::Pattern& edited, UndoStep undo)
{
    // The song takes the edit at once and announces it later: the next event of a
    // drag must already see it.
    shown.pattern = edited;

    if (onEdit)
        onEdit (shown.track, shown.slot, edited, undo);
}

void StepGrid::audition (int slice)
{
    if (onAudition)
        onAudition (shown.track, slice);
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

// Pulls the track's present state before a press or a wheel turn acts, so that the edit starts
// from the current pattern and not from what was last shown.
void StepGrid::catchUp()
{
    if (trackNow)
        show (trackNow (shown.track));
}

void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    catchUp();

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

    auto current = shown.pattern;
    const auto& s = current.steps[(size_t) step];

    if (e.mods.isAltDown())
    {
        // On an unlit step this plays the slice a click would give it. Returning here leaves the
        // drag mode at none, so moving the mouse afterwards edits nothing.
        audition (s.on ? s.slice : defaultSliceForStep (step));
        return;
    }

    // Snapshot from before any edit; a velocity drag measures from it.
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
    apply (current, UndoStep::step);
    dragMode = DragMode::paint;
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == DragMode::none || pressedStep < 0)
        return;

    auto current = shown.pattern;

    if (dragMode == DragMode::paint)
    {
        const int step = stepAt (e.position);

        // Lit cells are passed over, so a stroke never replaces their slice or velocity.
        if (step < 0 || current.steps[(size_t) step].on)
            return;

        // A nameless edit joins the "Passo" opened at mouse-down: one undo step per stroke.
        current.steps[(size_t) step] = newStepWithSlice (defaultSliceForStep (step));
        apply (current, UndoStep::continued);
        return;
    }

    const float dy = e.position.y - dragStartY;

    if (! velocityDragStarted)
    {
        if (std::abs (dy) < velocityDragThreshold)
            return;

        // Opened once, on passing the threshold, so a plain click leaves no velocity step in the
        // undo history. The edits below then continue this one.
        if (onBeginUndoStep)
            onBeginUndoStep (UndoStep::velocity);

        // Stays set until the next press: dragging back to the starting height still counts as a
        // drag, and the release won't switch the step off.
        velocityDragStarted = true;
    }

    const float s = scale > 0.0f ? scale : 1.0f;
    // Taken from the press snapshot, not from the pattern being edited; otherwise each event would
    // add the whole distance again.
    const int start = pattern.steps[(size_t) pressedStep].velocity;
    // Upwards is negative y, so it raises the velocity. From 100, a 20 pixel move up at scale 2
    // gives 100 + 11 = 111. The lower limit of 1 keeps a drag from reaching velocity 0.
    current.steps[(size_t) pressedStep].velocity =
        std::clamp (start - juce::roundToInt (dy * velocityPerPixel / s), 1, 127);
    apply (current, UndoStep::continued);
}

void StepGrid::mouseUp (const juce::MouseEvent&)
{
    if (dragMode == DragMode::velocity && ! velocityDragStarted && pressedStep >= 0)
    {
        auto current = shown.pattern;
        current.steps[(size_t) pressedStep].on = false;
        apply (current, UndoStep::step);
    }

    dragMode = DragMode::none;
    pressedStep = -1;
}

void StepGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll says nothing about up or down.
    if (wheel.deltaY == 0.0f)
        return;

    catchUp();
    const int step = stepAt (e.position);
    const int slices = shown.slices;

    // Zero slices must stop here, since the count is the divisor below.
    if (step < 0 || slices == 0)
        return;

    auto current = shown.pattern;
    auto& s = current.steps[(size_t) step];

    if (! s.on)
        return;

    // Wraps both ways: with 8 slices, up from 7 gives 0 and down from 0 gives (0 - 1 + 8) % 8 = 7.
    // Without the added count, C++ would yield -1.
    s.slice = wheel.deltaY > 0.0f ? (s.slice + 1) % slices : (s.slice - 1 + slices) % slices;
    apply (current, UndoStep::slice);
    audition (s.slice);
}

void StepGrid::showStepMenu (int step)
{
    auto menu = buildStepMenu (shown.pattern, step, shown.slices);
    menu.setLookAndFeel (&getLookAndFeel()); // the window's theme, not JUCE's default colours

    // The menu returns at once and its answer comes later, when this component may be gone or
    // showing another track. The safe pointer covers the first case; the track and slot captured
    // now cover the second. A result of 0 means the menu was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safe = juce::Component::SafePointer<StepGrid> (this), menuTrack = shown.track,
                         menuSlot = shown.slot, step] (int result)
                        {
                            if (safe != nullptr && result != 0)
                                safe->applyMenuResult (menuTrack, menuSlot, step, result);
                        });
}

void StepGrid::applyMenuResult (int menuTrack, int menuSlot, int step, int result)
{
    if (menuTrack < 0 || menuTrack >= tvl::numTracks || menuSlot < 0 || menuSlot >= tvl::numSlots || result == 0)
        return;

    if (onMenuChoice)
        onMenuChoice (menuTrack, menuSlot, step, result);
}

void StepGrid::repaintCell (int step, int stepCount)
{
    // Also absorbs the -1 that tick() passes when no step is playing.
    if (step < 0 || step >= stepCount)
        return;

    // Rounded outwards to whole pixels, so a cell's fractional edges are included.
    repaint (cellBounds (step, stepCount).expanded (cellReach (true, true)).getSmallestIntegerContainer());
}

bool StepGrid::tick()
{
    int playing = -1;
    bool repainted = false;

    // hasTrack() must come first, as the track indexes the engine's arrays. While another slot of
    // the track is current, playing stays -1 and no cell is marked.
    if (hasTrack() && engine.currentSlot[shown.track].load() == shown.slot)
        playing = engine.currentStep[shown.track].load();

    const int stepCount = shown.pattern.length;

    if (playing != playingStep)
    {
        repaintCell (playingStep, stepCount);
        playingStep = playing;

        if (playing >= 0 && playing < tvl::maxSteps)
            flash[playing] = 1.0f;

        repaintCell (playing, stepCount);
        repainted = true;
    }

    // Only a step that is on shows its flash: an empty cell is left alone while it decays, and a
    // lit one is repainted only when the colours it is drawn in change.
    const auto& shownSteps = shown.pattern;
    const auto colour = trackColours[shown.track & 7];
    const bool inLoopMode = shown.loopMode;

    // Covers every possible step, not just the pattern's length, so flashes beyond the end of a
    // shortened pattern fade too.
    for (int i = 0; i < tvl::maxSteps; ++i)
    {
        if (flash[i] > flashFloor)
        {
            // A step that began playing in this same tick is already down to 0.88 when its look is
            // computed.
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
