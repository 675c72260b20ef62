/*
 * Hands tests direct references to members of a live editor, so they can press its controls or
 * read its state without widening its public interface. The struct holds no state: a test passes
 * in the editor it built, and what comes back is the member itself, except for one layout
 * rectangle that is computed and returned by value. A reference is valid only while that editor
 * exists. Because the members are private, the editor has to name this struct as a friend.
 */
#pragma once

#include "editor/TarvonixLoopsEditor.h"

/** What tests reach of the window's private controls and state. Message thread,
    as everything in the window. */
struct EditorTestAccess
{
    using Editor = TarvonixLoopsEditor;

    // ---- the header and the library
    static auto& playButton (Editor& e) { return e.playButton; }
    static auto& undoButton (Editor& e) { return e.undoButton; }
    static auto& redoButton (Editor& e) { return e.redoButton; }
    static auto& menuButton (Editor& e) { return e.menuButton; }
    static auto& bpmDisplay (Editor& e) { return e.bpmDisplay; }
    static auto& swingKnob (Editor& e) { return e.swingKnob; }
    // The deduced reference keeps the member's exact type, whatever container it is. With plain
    // auto the return would be a copy, which JUCE components do not allow.
    static auto& sceneButtons (Editor& e) { return e.sceneButtons; }
    static auto& songButton (Editor& e) { return e.songButton; }
    static auto& kitBox (Editor& e) { return e.kitBox; }
    static auto& masterMeter (Editor& e) { return e.masterMeter; }
    static auto& libraryBrowser (Editor& e) { return e.libraryBrowser; }

    // ---- the track views
    static auto& trackLanes (Editor& e) { return e.trackLanes; }
    static auto& waveformView (Editor& e) { return e.waveformView; }
    static auto& stepGrid (Editor& e) { return e.stepGrid; }
    static auto& chainView (Editor& e) { return e.chainView; }
    // Calls the editor's own layout method instead of reading a member. The rectangle is a copy,
    // so take it again after anything that changes the layout.
    static juce::Rectangle<int> titleRowArea (const Editor& e) { return e.titleRowArea(); }

    // ---- the selected track's rows, knobs and master section
    static auto& modeButtons (Editor& e) { return e.modeButtons; }
    static auto& stretchButtons (Editor& e) { return e.stretchButtons; }
    static auto& slicingButtons (Editor& e) { return e.slicingButtons; }
    static auto& patternButtons (Editor& e) { return e.patternButtons; }
    static auto& stepCountButtons (Editor& e) { return e.stepCountButtons; }
    static auto& variationButtons (Editor& e) { return e.variationButtons; }
    static auto& sensitivitySlider (Editor& e) { return e.sensitivitySlider; }
    static auto& loopTempoButton (Editor& e) { return e.loopTempoButton; }
    static auto& trackKnobs (Editor& e) { return e.trackKnobs; }
    static auto& synthBox (Editor& e) { return e.synthBox; }
    static auto& dragOutHandle (Editor& e) { return e.dragOutHandle; }
    static auto& masterKnobs (Editor& e) { return e.masterKnobs; }
    static auto& delayTimeBox (Editor& e) { return e.delayTimeBox; }
    static auto& limiterButton (Editor& e) { return e.limiterButton; }

    // ---- scale, hint and status line
    static auto& lookAndFeel (Editor& e) { return e.lookAndFeel; }
    static auto& scale (Editor& e) { return e.scale; }
    static auto& hintArea (Editor& e) { return e.hintArea; }
    static auto& hintText (Editor& e) { return e.hintText; }
    static auto& statusText (Editor& e) { return e.statusText; }
    // Writes through this reference land in the member directly, and no editor code runs in
    // response. The same holds for the other state reached this way.
    static auto& statusUntil (Editor& e) { return e.statusUntil; }
    static auto& frameRepaints (Editor& e) { return e.frameRepaints; }

    // ---- overlays, dialogs and the screenshot series
    static auto& termsOverlay (Editor& e) { return e.termsOverlay; }
    static auto& aboutOverlay (Editor& e) { return e.aboutOverlay; }
    static auto& desktop (Editor& e) { return e.desktop; }
    static auto& snapshotStep (Editor& e) { return e.snapshotStep; }
    static auto& snapshotStart (Editor& e) { return e.snapshotStart; }
    static auto& snapshotDir (Editor& e) { return e.snapshotDir; }
};
