#pragma once

#include "ui/widgets/BpmDisplay.h"
#include "ui/widgets/ChainView.h"
#include "editor/ControlRow.h"
#include "editor/EditorLayout.h"
#include "editor/FileDialogs.h"
#include "editor/MainMenus.h"
#include "editor/overlays/AboutOverlay.h"
#include "editor/overlays/TermsOverlay.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/widgets/DragOutHandle.h"
#include "ui/FramePacer.h"
#include "ui/LibraryBrowser.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/StepGrid.h"
#include "ui/TrackLane.h"
#include "ui/WaveformView.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/KeyboardFocusKeeper.h"
#include "ui/widgets/LoopKnob.h"
#include "ui/widgets/MeterBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

struct EditorTestAccess;

// The instrument's main window. It reads the processor through its public
// functions and engine atomics and changes it only through the processor's
// setters. The implementation is split by concern: construction (this file's
// .cpp), layout, painting, refresh and animation, commands and keys, menus and
// dialogs, the timer and snapshot mode, and the overlays.
// Everything here runs on the message thread.
class TarvonixLoopsEditor final : public juce::AudioProcessorEditor,
                                  public juce::DragAndDropContainer,
                                  public juce::ChangeListener,
                                  public juce::Timer
{
public:
    /** Builds, wires and lays out the window at 1280 x 800, runs the first refresh,
        checks the terms and starts the frame callback and the 100 ms timer. */
    explicit TarvonixLoopsEditor (TarvonixLoopsProcessor& processorToEdit);
    ~TarvonixLoopsEditor() override;

    // ---- juce::Component
    void paint (juce::Graphics& g) override;
    /** Computes the scale from the size and lays out every child. */
    void resized() override;
    /** Shows the hint of the control under the mouse (or of its nearest parent that has one). */
    void mouseEnter (const juce::MouseEvent& e) override;
    /** Keeps the last hint. */
    void mouseExit (const juce::MouseEvent& e) override;
    /** The keyboard shortcuts; false for keys it does not use. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Takes the keyboard focus back after a click on a control that needs no typing. */
    void mouseUp (const juce::MouseEvent& e) override;
    /** While an overlay is up the focus it is given goes into the overlay. */
    void focusGained (FocusChangeType cause) override;

    // ---- refresh, animation, status line
    /** Re-reads the processor and updates every control; the argument is ignored. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Selects a track in the processor, refreshes at once and takes the keyboard focus. */
    void selectTrack (int track);
    /** Shows a status message on the right of the status line for six seconds. */
    void showStatus (const juce::String& text);
    /** For a program that opens its own audio output: isOutputOpen says whether one is
        open. Without one the status line says so and where to choose one, at once and
        again whenever Play is pressed. Message thread. */
    void watchAudioOutput (std::function<bool()> isOutputOpen);
    /** The status line's word on a missing audio output, when there is none. */
    void tellIfNoAudioOutput();
    /** Per display frame: meters, flashes and play heads from the engine's atomics,
        repainting only what moved. Returns how many components it asked to repaint. */
    int animateFrame();
    /** What the display's frame callback runs: the animation, but nothing at all while
        the window is not showing (iconified or unmapped). */
    void onDisplayFrame();

    // ---- menus and file dialogs
    /** The main menu's items and what each does; built once. Message thread. */
    static const MainMenuTable& mainMenu();
    void showMainMenu();
    void handleMainMenuResult (int result);
    void showLoopLengthMenu();
    /** Opens the import dialog; the chosen files go to consecutive tracks from firstTrack. */
    void importFiles (int firstTrack);
    /** Exports track 0..7, or the mix for -1, and reports the result in the status line. Blocks. */
    void exportAudio (int track);
    /** Saves the song under the first chosen name (none: cancelled) and reports it. */
    void finishSavePreset (const juce::Array<juce::File>& chosen);
    /** Opens the first chosen preset (none: cancelled) and reports it. */
    void finishOpenPreset (const juce::Array<juce::File>& chosen);

    // ---- timer and snapshot mode
    /** Runs the timer at the real clock, every 100 ms. */
    void timerCallback() override;
    /** Status expiry and the snapshot steps at the given millisecond-counter
        time; timerCallback passes the real clock, tests drive their own. Message thread. */
    void runTimer (juce::uint32 nowMs);
    /** Writes one screenshot of the window at this image scale into snapshotDir. */
    void saveSnapshot (const juce::String& fileName, float imageScale);

    // ---- overlays
    /** Puts a new About panel over the whole window; its close button removes it
        on the next pass of the message loop. */
    void showAbout();
    /** Puts the terms panel over the whole window. When it is done the processor's
        gate is set from the record on disk and the panel goes on the next pass. */
    void showTerms (bool viewOnly);
    /** Whether an About or terms panel covers the window; while one does, no shortcut
        acts on the song. */
    bool isOverlayUp() const;

private:
    friend struct EditorTestAccess; // tests reach the controls and state through it

    // ---- members, in construction order
    TarvonixLoopsProcessor& loopsProcessor;
    LoopsLookAndFeel lookAndFeel;
    float scale = 1.0f;

    IconButton playButton { IconButton::Play, "play" };
    IconButton undoButton { IconButton::Undo, "undo" };
    IconButton redoButton { IconButton::Redo, "redo" };
    IconButton menuButton { IconButton::Menu, "menu" };
    BpmDisplay bpmDisplay { loopsProcessor.getValueTreeState() };
    LoopKnob swingKnob { "SWING" };
    juce::OwnedArray<juce::TextButton> sceneButtons;
    juce::TextButton songButton { "SONG" };
    juce::ComboBox kitBox;
    MeterBar masterMeter;
    LibraryBrowser libraryBrowser;

    // The frame callback calls tick() on each lane, the waveform view and the step
    // grid; the refresh hands each lane its track's view, and the selected track's
    // views to the waveform view, the step grid and the song order strip.
    juce::OwnedArray<TrackLane> trackLanes;
    WaveformView waveformView { loopsProcessor.getEngine() };
    StepGrid stepGrid { loopsProcessor.getEngine() };
    ChainView chainView;

    juce::OwnedArray<juce::TextButton> modeButtons, stretchButtons, slicingButtons, patternButtons, stepCountButtons,
        variationButtons;
    juce::Slider sensitivitySlider;
    juce::TextButton loopTempoButton;

    juce::OwnedArray<LoopKnob> trackKnobs;
    juce::ComboBox synthBox;
    juce::TextButton exportTrackButton { "EXPORTAR WAV" };
    juce::TextButton exportMixButton { "EXPORTAR MIX" };
    DragOutHandle dragOutHandle;
    juce::OwnedArray<LoopKnob> masterKnobs;

    juce::ComboBox delayTimeBox;
    juce::ToggleButton limiterButton { "Limitador" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> delayTimeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> limiterAttachment;

    juce::Rectangle<int> headerArea, centreArea, centrePanel, stripPanel, masterPanel, hintArea;
    juce::String hintText;
    juce::String statusText;
    juce::uint32 statusUntil = 0;
    std::function<bool()> audioOutputOpen; // empty in a host, which owns the output
    int boundTrack = -1;
    // What the editor itself draws of the song, as the last change message left it:
    // paint reads it, and the refresh repaints only the parts whose texts changed.
    struct ShownTexts
    {
        int track = 0;
        juce::String name;
        bool synthShown = false;
        bool termsAccepted = false;
    };
    ShownTexts shownTexts;
    void showTexts (ShownTexts texts);
    juce::Rectangle<int> titleRowArea() const;   // the selected track's number and name
    juce::Rectangle<int> stripTitleArea() const; // "FAIXA n" over the strip
    std::unique_ptr<TermsOverlay> termsOverlay;
    std::unique_ptr<AboutOverlay> aboutOverlay;

    std::unique_ptr<juce::FileChooser> fileChooser;
    DesktopDialogs desktop;
    juce::VBlankAttachment vblank;
    int frameRepaints = 0; // components the last display frame asked to repaint
    bool showingAtLastCheck = false;
    double nextShowingCheckMs = 0.0; // when isShowing is asked again, on the millisecond counter
    FramePacer framePacer;
    // What the window draws that moves with nothing but its size (backgrounds,
    // panels, logo, captions), drawn once per size and pixel scale.
    juce::Image staticLayer;
    void paintStaticLayer (juce::Graphics& g);
    void drawStaticLayer (juce::Graphics& g); // the part of the layer g repaints
    // The static layer beneath a child, for a child that draws it into its own layer.
    Backdrop backdropFor (juce::Component& child);
    // The timer runs only while a status waits to expire or the screenshot series runs.
    static constexpr int timerIntervalMs = 100;
    int snapshotStep = 0;
    static constexpr int snapshotStepsDone = 4; // the series has been written
    juce::uint32 snapshotStart = 0;
    juce::File snapshotDir;
    KeyboardFocusKeeper focusKeeper { *this };
    std::vector<BoundControl> controls;

    /** Gives every control its text, hint, accent and action, and shows it. */
    void buildControls();
    /** The header, the library and the track lanes. */
    void buildHeaderControls();
    /** The selected track's waveform, slicing, pattern and variation rows. */
    void buildCentreControls();
    /** The selected track's knobs, synth and export buttons. */
    void buildStripControls();
    /** The master knobs, delay time and limiter. */
    void buildMasterControls();
    /** Gives a button its row and keeps the row for the refresh. */
    void bindControl (juce::Button& button, ControlRow row);
    /** Makes a button of a group (which owns it) from its row, in this radio group (0: none), and shows it. */
    void addGroupButton (juce::OwnedArray<juce::TextButton>& group, int radioGroup, ControlRow row);
    /** Lights, enables and colours every button that has a row, as the state says. */
    void refreshControls (const ControlState& state);
    /** Switches the selected track's pattern between 16 and 32 steps. */
    void changeStepCount (bool thirtyTwo);
    /** Turns every step of the selected track's pattern off, as one undo step. */
    void clearPattern();
    int selectedTrack() const { return loopsProcessor.getEngine().selectedTrack.load(); }

    using FileDialogResponse = std::function<void (TarvonixLoopsEditor&, const juce::Array<juce::File>&)>;
    /** Opens a file dialog; the response runs only while the editor still exists. */
    void openFileDialog (const FileDialogRequest& request, FileDialogResponse response);

    /** One step of the screenshot series per tick; the steps leave the window as
        they found it: 1280 x 800, track 1 selected. */
    void takeSnapshotStep (juce::uint32 nowMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvonixLoopsEditor)
};
