#pragma once

#include "engine/Engine.h"
#include "engine/LoopData.h"
#include "engine/Pattern.h"
#include "engine/Sizes.h"
#include "ui/ComponentLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** What the step grid shows of its track: the active pattern slot and its steps,
    the loop (for the slice a step switched on by hand takes), how many slices a
    step can name and whether the track plays its loop whole.
*/
struct StepGridTrack
{
    int track = 0;
    int slot = 0;
    tvl::Pattern pattern;
    std::shared_ptr<const tvl::LoopData> loop;
    int slices = 0; // playable slices of a sliced audio loop, 0 for anything else
    bool loopMode = false;
};

/** The sequencer editor of the selected track: the active pattern slot as 16
    cells in a row, or 32 in two rows. Clicks switch steps, a horizontal drag
    paints steps on, a vertical drag sets a step's velocity, the wheel changes
    its slice, Alt+click auditions and the right button opens the step menu.
    Every edit goes out through onEdit as the whole slot and is shown at once,
    before the song announces it. Editable only on a track holding a sliced audio
    loop in steps mode; otherwise it shows why. Message thread only.
*/
class StepGrid final : public juce::Component
{
public:
    /** Where an edit goes in the undo history: into the step opened last, or as a
        new step of this kind. */
    enum class UndoStep
    {
        continued,
        step,
        velocity,
        slice
    };

    /** The engine is read for the step each track plays only. */
    explicit StepGrid (const tvl::Engine& engine);
    ~StepGrid() override = default;

    /** Interface scale; the editor writes it before setting the bounds. */
    float scale = 1.0f;

    /** Shows the track as it stands now, repainting when that changed; the editor
        hands it on every change message of the processor. Message thread. */
    void show (StepGridTrack newShown);

    /** Asked at the start of each gesture for the track as it stands now, so an edit
        never builds on a slot or pattern changed since the last change message (a
        key, an undo, a variation). Unset, the grid keeps what it was shown. */
    std::function<StepGridTrack (int track)> trackNow;

    /** The per-frame animation; the editor's frame callback calls it once per
        display frame. Reads the engine's current slot and step of the track: the
        step it plays is outlined only while that slot is the one shown, and each
        step reached flashes, decaying by 0.88 a frame. Repaints only the cells
        whose outline or flash moved (an empty step shows no flash), so an idle
        grid costs nothing. Returns whether it asked for a repaint. */
    bool tick();

    /** The step the outline marks, or -1 (set by tick). */
    int getPlayingStep() const noexcept { return playingStep; }
    /** The flash of one step, 0..1 (set by tick). */
    float getFlash (int step) const noexcept;

    /** One step's cell in this grid's current size and scale. */
    juce::Rectangle<float> cellBounds (int step, int stepCount) const;
    /** The step under a point for the shown slot's length, or -1. */
    int stepAt (juce::Point<float> position) const;
    /** The slice a step switched on by hand takes on the shown track. */
    int defaultSliceForStep (int step) const;

    /** The menu's answer lands here with the track and slot it opened on, and goes
        on to onMenuChoice; 0 (dismissed) and a track or slot out of range go nowhere. */
    void applyMenuResult (int menuTrack, int menuSlot, int step, int result);

    /** The text shown over the cells of a track that cannot be sequenced (no
        loop, a MIDI clip, loop mode), or empty for an editable one. */
    juce::String messageText() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    /** An edit of the shown slot, the whole pattern as it is to be. */
    std::function<void (int track, int slot, const tvl::Pattern& edited, UndoStep undo)> onEdit;
    /** A velocity drag begins: the edits that follow continue one new undo step. */
    std::function<void (UndoStep undo)> onBeginUndoStep;
    /** A click asks to hear a slice of the track. */
    std::function<void (int track, int slice)> onAudition;
    /** A step-menu choice (never 0) for the step of the track and slot the menu opened on. */
    std::function<void (int track, int slot, int step, int choice)> onMenuChoice;

    /** Draws what the parent shows beneath the grid, in grid coordinates. Once given, the grid
        copies it from a layer of its own and is opaque, so its repaints paint nothing of the
        parent. */
    void setBackdrop (Backdrop paintBeneath);

private:
    enum class DragMode
    {
        none,
        paint,   // the press switched a step on; the drag switches more on
        velocity // the press hit a lit step; a vertical drag sets its velocity
    };

    const tvl::Engine& engine;
    StepGridTrack shown;
    int hoverStep = -1;
    int playingStep = -1;
    int pressedStep = -1;
    DragMode dragMode = DragMode::none;
    tvl::Pattern pattern; // the slot as it was at mouse-down
    float dragStartY = 0.0f;
    bool velocityDragStarted = false;
    float flash[tvl::maxSteps] {};
    Backdrop backdrop;
    ComponentLayer backdropLayer;

    bool hasTrack() const noexcept { return shown.track >= 0 && shown.track < tvl::numTracks; }
    bool isEditable() const;
    void catchUp();
    void apply (const tvl::Pattern& edited, UndoStep undo);
    void audition (int slice);
    void showStepMenu (int step);
    void paintCell (juce::Graphics& g, int step, const tvl::Step& s, int stepCount, juce::Colour colour, bool loopMode);

    // The colours a lit cell is drawn in at a flash level; a flash frame whose colours are
    // those last asked for paints the same pixels, so it is not repainted.
    struct FlashLook
    {
        bool glows = false;
        juce::Colour glow, top, bottom;

        bool operator== (const FlashLook& o) const
        {
            return glows == o.glows && glow == o.glow && top == o.top && bottom == o.bottom;
        }
        bool operator!= (const FlashLook& o) const { return ! operator== (o); }
    };
    static FlashLook flashLook (const tvl::Step& st, float flashLevel, juce::Colour colour, bool inLoopMode);
    FlashLook repaintedLook[tvl::maxSteps] {};
    void repaintCell (int step, int stepCount);
    // How far beyond its cell a step draws: with its glow, its play or hover outline, or neither.
    float cellReach (bool glowing, bool outlined) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};
