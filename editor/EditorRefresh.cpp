#include "editor/TarvonixLoopsEditor.h"

#include "editor/ComponentViews.h"
#include "editor/TrackControlState.h"
#include "ui/LoopsLookAndFeel.h"

namespace
{
constexpr juce::uint32 statusMilliseconds = 6000;

// Lights one button of a radio group without running its command; an index
// outside the group leaves the group as it is.
void lightOne (juce::OwnedArray<juce::TextButton>& group, int index)
{
    if (auto* button = group[index])
        button->setToggleState (true, juce::dontSendNotification);
}

void setAccents (juce::OwnedArray<juce::TextButton>& group, juce::Colour colour)
{
    for (auto* button : group)
        setAccent (*button, colour);
}

void enableAll (juce::OwnedArray<juce::TextButton>& group, bool enabled)
{
    for (auto* button : group)
        button->setEnabled (enabled);
}
} // namespace

void TarvonixLoopsEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& engine = loopsProcessor.engine;
    const int t = juce::jlimit (0, tvl::numTracks - 1, (int) engine.selectedTrack.load());
    const auto colour = trackColours[t & 7];

    // Re-binding a knob moves it to the parameter's value, so only a new track does it.
    if (t != boundTrack)
    {
        for (int i = 0; i < trackKnobs.size(); ++i)
            trackKnobs[i]->attach (
                loopsProcessor.parameters,
                TarvonixLoopsProcessor::trackParamID (t, TarvonixLoopsProcessor::trackParamSuffixes[(size_t) i]),
                colour);
        boundTrack = t;
    }

    waveformView.show (waveformTrackOf (loopsProcessor, t));
    stepGrid.track = t;
    stepGrid.repaint();
    chainView.track = t;
    chainView.repaint();
    dragOutHandle.setTrack (t);

    const auto state = readTrackControlState (loopsProcessor, t);

    lightOne (modeButtons, state.mode);
    lightOne (stretchButtons, state.stretch);
    lightOne (slicingButtons, state.slicing);
    sensitivitySlider.setValue (state.sensitivity, juce::dontSendNotification);
    lightOne (patternButtons, state.slot);
    lightOne (stepCountButtons, state.stepCount);

    for (auto* group : { &modeButtons, &stretchButtons, &slicingButtons })
    {
        setAccents (*group, colour);
        enableAll (*group, state.audioControls);
    }

    setAccents (patternButtons, colour);
    setAccents (stepCountButtons, colour);
    enableAll (variationButtons, state.variations);
    setAccent (sensitivitySlider, colour);
    sensitivitySlider.setEnabled (state.sensitivityControl);
    loopTempoButton.setEnabled (state.audioControls);
    loopTempoButton.setButtonText (state.loopTempoText);

    synthBox.setVisible (state.synthVisible);
    synthBox.setSelectedId (state.synthItemId, juce::dontSendNotification);

    songButton.setToggleState (engine.songMode.load(), juce::dontSendNotification);

    const int kit = loopsProcessor.getCurrentProgram();
    kitBox.setSelectedItemIndex (kit >= 0 && kit < kitBox.getNumItems() ? kit : -1, juce::dontSendNotification);

    const int scene = sharedSceneSlot (engine);
    for (int j = 0; j < sceneButtons.size(); ++j)
        sceneButtons[j]->setToggleState (j == scene, juce::dontSendNotification);

    undoButton.setEnabled (loopsProcessor.undoManager.canUndo());
    redoButton.setEnabled (loopsProcessor.undoManager.canRedo());

    for (auto* lane : trackLanes)
        lane->repaint();

    libraryBrowser.show (libraryContentsOf (loopsProcessor));
    repaint();
}

void TarvonixLoopsEditor::selectTrack (int track)
{
    loopsProcessor.selectTrack (track);
    changeListenerCallback (nullptr);
    grabKeyboardFocus();
}

void TarvonixLoopsEditor::showStatus (const juce::String& text)
{
    statusText = text;
    statusUntil = juce::Time::getMillisecondCounter() + statusMilliseconds;
    repaint (hintArea);
}

void TarvonixLoopsEditor::watchAudioOutput (std::function<bool()> isOutputOpen)
{
    audioOutputOpen = std::move (isOutputOpen);
    tellIfNoAudioOutput();
}

void TarvonixLoopsEditor::tellIfNoAudioOutput()
{
    if (audioOutputOpen != nullptr && ! audioOutputOpen())
        showStatus (juce::String::fromUTF8 (
            "Nenhuma saída de áudio aberta — escolha uma em \"Options\" > Audio/MIDI Settings"));
}

void TarvonixLoopsEditor::mouseEnter (const juce::MouseEvent& e)
{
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

void TarvonixLoopsEditor::mouseExit (const juce::MouseEvent&) {}
