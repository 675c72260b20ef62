#pragma once

#include "engine/LoopData.h"
#include "engine/Pattern.h"
#include "engine/Sizes.h"
#include "ui/ComponentLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TarvonixLoopsProcessor;

/** The sequencer editor of the selected track: the active pattern slot as 16
    cells in a row, or 32 in two rows. Clicks switch steps, a horizontal drag
    paints steps on, a vertical drag sets a step's velocity, the wheel changes
    its slice, Alt+click auditions and the right button opens the step menu.
    Every edit goes to the processor as an undoable pattern edit; the grid keeps
    no pattern of its own beyond the one taken at mouse-down. Editable only on a
    track holding a sliced audio loop in steps mode; otherwise it shows why.
    Message thread only.
*/
class StepGrid final : public juce::Component
{
public:
    explicit StepGrid (TarvonixLoopsProcessor& owner);
    ~StepGrid() override = default;

    /** Interface scale; the editor writes it before setting the bounds. */
    float scale = 1.0f;

    /** The track shown (0..7); the editor writes it, then repaints, on every
        change message of the processor. */
    int track = 0;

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

    /** What a step-menu choice does: reads the given track's slot afresh, changes
        the step and records it as one "Passo" undo step. 0 and unknown ids change
        nothing. The menu's answer lands here with the track and slot it opened on. */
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

    TarvonixLoopsProcessor& processor;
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

    bool hasTrack() const noexcept { return track >= 0 && track < tvl::numTracks; }
    std::shared_ptr<tvl::LoopData> loop() const;
    int shownSlot() const;
    tvl::Pattern shownPattern() const;
    bool isEditable() const;
    void apply (const tvl::Pattern& edited, const juce::String& undoName);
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
