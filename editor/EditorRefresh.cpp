/*
 * Carries the processor's state into the controls and decides which painted areas must be redrawn.
 * A change message leads to one full refresh: it reads the selected track, rebinds the knobs if
 * the track is new, updates the views and controls, then passes the painted texts to a comparison
 * that repaints only what differs. The status and hint texts take a shorter path, straight to the
 * status line.
 */
#include "editor/TarvonixLoopsEditor.h"

#include "editor/ComponentViews.h"
#include "editor/TrackControlState.h"
#include "ui/LoopsLookAndFeel.h"

#include <utility>

namespace
{
constexpr juce::uint32 statusMilliseconds = 6000;
} // namespace

// The broadcaster is ignored, so selectTrack can call this directly with nullptr.
void TarvonixLoopsEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& engine = loopsProcessor.getEngine();
    const int t = juce::jlimit (0, tvl::numTracks - 1, (int) engine.selectedTrack.load());
    const auto colour = trackColours[t & 7];

    // Re-binding a knob moves it to the parameter's value, so only a new track does it.
    if (t != boundTrack)
    {
        // Knob i takes the parameter whose suffix is at index i, so the two lists must keep the
        // same order.
        for (int i = 0; i < trackKnobs.size(); ++i)
            trackKnobs[i]->attach (
                loopsProcessor.getValueTreeState(),
                TarvonixLoopsProcessor::trackParamID (t, TarvonixLoopsProcessor::trackParamSuffixes[(size_t) i]),
                colour);
        boundTrack = t;
    }

    waveformView.show (waveformTrackOf (loopsProcessor, t));
    stepGrid.show (stepGridTrackOf (loopsProcessor, t));
    chainView.show (songOrderOf (loopsProcessor, t));
    dragOutHandle.setTrack (t);

    const ControlState state { readTrackControlState (loopsProcessor, t),
                               colour,
                               sharedSceneSlot (engine),
                               engine.songMode.load(),
                               loopsProcessor.getUndoManager().canUndo(),
                               loopsProcessor.getUndoManager().canRedo() };
    refreshControls (state);

    // Set without notification here and below: the control is following the state, and a
    // notification would report it as the user's own edit.
    sensitivitySlider.setValue (state.track.sensitivity, juce::dontSendNotification);
    setAccent (sensitivitySlider, colour);
    sensitivitySlider.setEnabled (state.track.sensitivityControl);
    loopTempoButton.setButtonText (state.track.loopTempoText);

    synthBox.setVisible (state.track.synthVisible);
    synthBox.setSelectedId (state.track.synthItemId, juce::dontSendNotification);

    const int kit = loopsProcessor.getCurrentProgram();
    // A program number the box has no item for clears the selection.
    kitBox.setSelectedItemIndex (kit >= 0 && kit < kitBox.getNumItems() ? kit : -1, juce::dontSendNotification);

    for (auto* lane : trackLanes)
        lane->show (laneTrackOf (loopsProcessor, lane->track));

    libraryBrowser.show (libraryContentsOf (loopsProcessor));
    showTexts ({ t, loopsProcessor.trackRecord (t).name, state.track.synthVisible, loopsProcessor.areTermsAccepted() });
}

// Stores the new texts before comparing, so the repaints that follow already find them. Going to
// another track with the same name still redraws both titles, because the number is part of them.
void TarvonixLoopsEditor::showTexts (ShownTexts texts)
{
    const auto old = std::exchange (shownTexts, std::move (texts));

    if (old.track != shownTexts.track || old.name != shownTexts.name)
        repaint (titleRowArea());

    if (old.track != shownTexts.track)
        repaint (stripTitleArea());

    // The getting-started card gives way to the synthesizer's caption.
    if (old.synthShown != shownTexts.synthShown)
        repaint (stripPanel);

    if (old.termsAccepted != shownTexts.termsAccepted)
        repaint (hintArea);
}

void TarvonixLoopsEditor::selectTrack (int track)
{
    loopsProcessor.selectTrack (track);
    // Refreshes at once instead of waiting for a change message.
    changeListenerCallback (nullptr);
    grabKeyboardFocus();
}

void TarvonixLoopsEditor::showStatus (const juce::String& text)
{
    statusText = text;
    // A newer text replaces the current one and gets a full 6 seconds of its own.
    statusUntil = juce::Time::getMillisecondCounter() + statusMilliseconds;
    startTimer (timerIntervalMs);
    repaint (hintArea);
}

void TarvonixLoopsEditor::watchAudioOutput (std::function<bool()> isOutputOpen)
{
    audioOutputOpen = std::move (isOutputOpen);
    tellIfNoAudioOutput();
}

void TarvonixLoopsEditor::tellIfNoAudioOutput()
{
    // Without a check installed, nothing is reported.
    if (audioOutputOpen != nullptr && ! audioOutputOpen())
        showStatus (juce::String::fromUTF8 (
            "Nenhuma saída de áudio aberta — escolha uma em \"Options\" > Audio/MIDI Settings"));
}

void TarvonixLoopsEditor::mouseEnter (const juce::MouseEvent& e)
{
    // Climbs from the component under the mouse towards the editor, so a part inside a control
    // shows that control's hint; the nearest one wins.
    for (auto* c = e.eventComponent; c != nullptr && c != this; c = c->getParentComponent())
    {
        if (c->getProperties().contains ("hint"))
        {
            hintText = c->getProperties()["hint"].toString();
            repaint (hintArea);
            return;
        }
    }
}

// Leaving a control keeps its hint on the line until another control with a hint is entered.
void TarvonixLoopsEditor::mouseExit (const juce::MouseEvent&) {}
