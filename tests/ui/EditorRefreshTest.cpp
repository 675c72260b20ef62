/*
 * Checks that the editor's controls mirror the processor, and that its status line reports the
 * right things. State is set on the processor, whose change messages reach the editor when settle
 * pumps them; after that the controls are read back. A direct selectTrack or showStatus call on
 * the editor takes effect without pumping. The opposite direction is tested too: a refresh must
 * not run commands, and a turned knob must write to the selected track and no other. EditorFixture
 * stops the processor's timer, so no background load replaces what a test has set up.
 */
#include "EditorFixture.h"
#include "support/EditorTestAccess.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// Gives the index of the first lit button, or -1 when none is lit, which is a valid state for the
// scene buttons.
int litIndex (const juce::OwnedArray<juce::TextButton>& group)
{
    for (int i = 0; i < group.size(); ++i)
        if (group[i]->getToggleState())
            return i;

    return -1;
}

// With enabled set to false it asks whether the whole group is disabled; a mixed group fails
// either way.
bool allEnabled (const juce::OwnedArray<juce::TextButton>& group, bool enabled)
{
    for (auto* b : group)
        if (b->isEnabled() != enabled)
            return false;

    return true;
}
} // namespace

TEST (EditorRefresh, ControlsFollowTheSelectedTrack)
{
    EditorFixture f;
    auto& e = *f.editor;

    struct Case
    {
        const char* what;
        std::shared_ptr<tvl::LoopData> loop;
        // These numbers serve twice: they are set on the track and then expected as the index of
        // the lit button or chosen entry.
        int mode, slicing, stretch, synth;
        bool audio, variations, sensitivity, synthShown;
        const char* tempoText;
    };

    // The bar count in the text is the loop's length divided by 4 beats: 4 gives 1, 2 gives 0.50
    // and 8 gives 2. The 120 BPM comes from putLoop. Variations need audio in steps mode, and the
    // sensitivity slider goes off for slicing 2 and 3.
    const Case cases[] = {
        { "empty", nullptr, 0, 0, 0, 0, false, false, false, false, "--" },
        { "audio, steps, AUTO", makeAudioLoop (4.0, 4), 0, 0, 1, 0, true, true, true, false,
          "120 BPM \xc2\xb7 1 comp." },
        { "audio, loop mode", makeAudioLoop (4.0, 4), 1, 0, 0, 0, true, false, true, false,
          "120 BPM \xc2\xb7 1 comp." },
        { "audio on 1/16", makeAudioLoop (2.0, 4), 0, 2, 0, 0, true, true, false, false,
          "120 BPM \xc2\xb7 0.50 comp." },
        { "audio on 1/32", makeAudioLoop (8.0, 4), 0, 3, 0, 0, true, true, false, false, "120 BPM \xc2\xb7 2 comp." },
        { "MIDI clip", makeMidiLoop(), 0, 0, 0, 2, false, false, false, true, "--" },
    };

    const int track = 6;

    for (const auto& c : cases)
    {
        // A loop of more than 4 beats gets a 32 step pattern, so the 8 beat case must light the
        // second step count button and the others the first. The null check comes first because
        // the empty case has no loop to ask.
        f.putLoop (track, c.loop, patternWithSteps ({ 0 }, c.loop != nullptr && c.loop->lengthBeats > 4 ? 32 : 16));
        auto& record = ProcessorTestAccess::trackRecord (f.processor, track);
        // Slicing and sensitivity are written into the record directly, which tells nobody. The
        // selectTrack call below makes the editor read them.
        record.slicing = c.slicing;
        record.sensitivity = 0.25f;
        f.processor.setTrackMode (track, c.mode);
        f.processor.setTrackStretch (track, c.stretch);
        f.processor.setTrackSynth (track, c.synth);
        e.selectTrack (track);

        EXPECT_EQ (litIndex (EditorTestAccess::modeButtons (e)), c.mode) << c.what;
        EXPECT_EQ (litIndex (EditorTestAccess::stretchButtons (e)), c.stretch) << c.what;
        EXPECT_EQ (litIndex (EditorTestAccess::slicingButtons (e)), c.slicing) << c.what;
        EXPECT_EQ (litIndex (EditorTestAccess::stepCountButtons (e)),
                   c.loop != nullptr && c.loop->lengthBeats > 4 ? 1 : 0)
            << c.what;
        EXPECT_TRUE (allEnabled (EditorTestAccess::modeButtons (e), c.audio)) << c.what;
        EXPECT_TRUE (allEnabled (EditorTestAccess::stretchButtons (e), c.audio)) << c.what;
        EXPECT_TRUE (allEnabled (EditorTestAccess::slicingButtons (e), c.audio)) << c.what;
        EXPECT_TRUE (allEnabled (EditorTestAccess::variationButtons (e), c.variations)) << c.what;
        // Pattern and step count buttons stay usable in each case, even on an empty track.
        EXPECT_TRUE (allEnabled (EditorTestAccess::patternButtons (e), true)) << c.what;
        EXPECT_TRUE (allEnabled (EditorTestAccess::stepCountButtons (e), true)) << c.what;
        EXPECT_EQ (EditorTestAccess::sensitivitySlider (e).isEnabled(), c.sensitivity) << c.what;
        EXPECT_FLOAT_EQ ((float) EditorTestAccess::sensitivitySlider (e).getValue(), 0.25f) << c.what;
        EXPECT_EQ (EditorTestAccess::loopTempoButton (e).isEnabled(), c.audio) << c.what;
        // The expected text holds a middle dot as UTF-8 bytes, so it must be decoded before
        // comparing.
        EXPECT_EQ (EditorTestAccess::loopTempoButton (e).getButtonText(), juce::String::fromUTF8 (c.tempoText))
            << c.what;
        EXPECT_EQ (EditorTestAccess::synthBox (e).isVisible(), c.synthShown) << c.what;
        // In a combo box the id 0 means no selection, so the entries start at 1 and synth 2 has id
        // 3.
        EXPECT_EQ (EditorTestAccess::synthBox (e).getSelectedId(), c.synth + 1) << c.what;
        EXPECT_EQ (accentOf (*EditorTestAccess::patternButtons (e)[0]), trackColours[track]) << c.what;
        EXPECT_EQ (accentOf (EditorTestAccess::sensitivitySlider (e)), trackColours[track]) << c.what;
    }

    // The refresh only mirrors: no command ran while it set the controls.
    EXPECT_FALSE (f.processor.getUndoManager().canUndo());
    EXPECT_EQ (f.processor.trackRecord (track).sensitivity, 0.25f);
}

TEST (EditorRefresh, HeaderFollowsScenesSongAndKit)
{
    EditorFixture f;
    auto& e = *f.editor;

    EXPECT_EQ (litIndex (EditorTestAccess::sceneButtons (e)), 0);
    EXPECT_EQ (EditorTestAccess::kitBox (e).getSelectedItemIndex(), f.processor.getCurrentProgram());

    f.processor.setActivePatternAllTracks (4);
    // The setter only posts its news; without this pump the buttons would still show slot 0.
    f.settle();
    EXPECT_EQ (litIndex (EditorTestAccess::sceneButtons (e)), 4);
    EXPECT_EQ (litIndex (EditorTestAccess::patternButtons (e)), 4);

    // One track on another letter: no scene is the whole song's.
    f.processor.setActivePattern (7, 2);
    f.settle();
    EXPECT_EQ (litIndex (EditorTestAccess::sceneButtons (e)), -1);

    f.processor.setSongMode (true);
    f.settle();
    EXPECT_TRUE (EditorTestAccess::songButton (e).getToggleState());

    // After a preset no kit is current, and the box says so.
    ProcessorTestAccess::currentKit (f.processor) = -1;
    f.processor.sendChangeMessage();
    f.settle();
    EXPECT_EQ (EditorTestAccess::kitBox (e).getSelectedItemIndex(), -1);
    EXPECT_EQ (EditorTestAccess::kitBox (e).getSelectedId(), 0);
}

TEST (EditorRefresh, UndoButtonsFollowTheHistoryWhateverChangesIt)
{
    // A change of the history alone, with no other news from the song: the buttons
    // follow once the messages have run, playing or not, with no timer involved.
    struct Mark final : juce::UndoableAction
    {
        // Both methods report success without doing anything, so the history changes while the
        // song does not.
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    EditorFixture f;
    auto& e = *f.editor;
    auto& history = f.processor.getUndoManager();

    for (const bool playing : { false, true })
    {
        // The flag is set on the button itself, which gives the editor its playing state without
        // starting the transport.
        EditorTestAccess::playButton (e).active = playing;

        history.beginNewTransaction ("Marca");
        // The undo manager takes ownership of the action, so it is not deleted here.
        ASSERT_TRUE (history.perform (new Mark()));
        f.settle();
        EXPECT_TRUE (EditorTestAccess::undoButton (e).isEnabled()) << playing;

        ASSERT_TRUE (history.undo());
        f.settle();
        EXPECT_FALSE (EditorTestAccess::undoButton (e).isEnabled()) << playing;
        EXPECT_TRUE (EditorTestAccess::redoButton (e).isEnabled()) << playing;

        // After the undo the action is still there to redo; clearing the history must switch that
        // button off as well.
        history.clearUndoHistory();
        f.settle();
        EXPECT_FALSE (EditorTestAccess::redoButton (e).isEnabled()) << playing;
    }
}

TEST (EditorStatus, MessagesLastSixSecondsAndHintsComeFromTheNearestParent)
{
    EditorFixture f;
    auto& e = *f.editor;

    const auto before = juce::Time::getMillisecondCounter();
    e.showStatus ("Exportado: x.wav");
    EXPECT_EQ (EditorTestAccess::statusText (e), "Exportado: x.wav");
    // The two checks bracket the end time. If before is 1000 and the message is set at 1003, it
    // ends at 7003: at least 6000 after before, and at most 6000 after any later reading.
    EXPECT_GE (EditorTestAccess::statusUntil (e) - before, 6000u);
    EXPECT_LE (EditorTestAccess::statusUntil (e) - juce::Time::getMillisecondCounter(), 6000u);

    // A control without a hint of its own shows its parent's; the bare window keeps the last one.
    juce::Component inner;
    EditorTestAccess::sensitivitySlider (e).addAndMakeVisible (inner);
    const auto enter = [&e] (juce::Component& c)
    {
        // A hand-made event whose component is c, passed straight to mouseEnter, so the real
        // pointer plays no part.
        const juce::MouseEvent ev (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                   0.0f, &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                   false);
        e.mouseEnter (ev);
    };

    enter (inner);
    EXPECT_EQ (EditorTestAccess::hintText (e),
               EditorTestAccess::sensitivitySlider (e).getProperties()["hint"].toString());
    EXPECT_TRUE (EditorTestAccess::hintText (e).isNotEmpty());

    enter (e);
    EXPECT_EQ (EditorTestAccess::hintText (e),
               EditorTestAccess::sensitivitySlider (e).getProperties()["hint"].toString());

    enter (EditorTestAccess::songButton (e));
    EXPECT_TRUE (EditorTestAccess::hintText (e).startsWith ("SONG:"));
    // inner is a local object that the slider does not own, so it is taken out before it goes out
    // of scope.
    EditorTestAccess::sensitivitySlider (e).removeChildComponent (&inner);
}

TEST (EditorStatus, AMissingAudioOutputIsToldAtOnceAndOnEveryPlay)
{
    EditorFixture f;
    auto& e = *f.editor;
    const auto told = [&e] { return EditorTestAccess::statusText (e).contains ("Options\" > Audio/MIDI Settings"); };
    const auto pressPlay = [&]
    {
        // Another text is put up first, so an old notice cannot be mistaken for a new one.
        e.showStatus ("Exportado: x.wav");
        EditorTestAccess::playButton (e).triggerClick();
        f.settle();
    };

    // In a host, which owns the output, nothing is said.
    pressPlay();
    EXPECT_FALSE (told());

    // The callback holds this variable by reference, so changing it later acts like opening an
    // output while the editor is running.
    bool open = false;
    e.watchAudioOutput ([&open] { return open; });
    // Nobody has pressed Play since the callback was set: handing it over is enough to bring up
    // the notice.
    EXPECT_TRUE (told()) << EditorTestAccess::statusText (e);
    EXPECT_TRUE (EditorTestAccess::statusText (e).startsWith (juce::String::fromUTF8 ("Nenhuma saída de áudio aberta")))
        << EditorTestAccess::statusText (e);

    pressPlay();
    EXPECT_TRUE (told());

    // Said again once an overlay's veil no longer hides the status line.
    e.showAbout();
    e.showStatus ("Exportado: x.wav");
    EditorTestAccess::aboutOverlay (e)->closeButton.triggerClick();
    f.settle();
    EXPECT_EQ (EditorTestAccess::aboutOverlay (e), nullptr);
    EXPECT_TRUE (told());

    // Chosen in the settings meanwhile: Play only plays.
    open = true;
    // With an output open the text set by pressPlay must survive, which shows that Play adds no
    // notice of its own.
    pressPlay();
    EXPECT_EQ (EditorTestAccess::statusText (e), "Exportado: x.wav");
}

TEST (EditorRefresh, TrackKnobsMoveToANewTrackOnly)
{
    EditorFixture f;
    auto& e = *f.editor;
    // One slider serves all tracks: a new selection binds it to another parameter, so this
    // reference stays good through the test.
    auto& volume = EditorTestAccess::trackKnobs (e)[0]->slider;
    const auto value = [&f] (const char* id)
    { return f.processor.getValueTreeState().getRawParameterValue (id)->load(); };

    // Parameter ids count tracks from 1 and selectTrack from 0, so t3_vol belongs to track 2 and
    // t5_vol to track 4.
    f.processor.setParameterValue ("t3_vol", -12.0f);
    f.processor.setParameterValue ("t5_vol", -20.0f);
    e.selectTrack (2);
    EXPECT_NEAR (volume.getValue(), -12.0, 0.05);
    EXPECT_EQ (accentOf (volume), trackColours[2]);

    // Turning the knob sets the selected track's parameter.
    volume.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("t3_vol"), -6.0f, 0.05f);

    // A refresh on the same track does not bind again, which would snap a knob
    // in the middle of a move back to the stored value.
    volume.setValue (-3.0, juce::dontSendNotification);
    // Changes the slot and not the volume, purely to cause a refresh while track 2 stays selected.
    f.processor.setActivePattern (2, 3);
    f.settle();
    EXPECT_NEAR (volume.getValue(), -3.0, 0.05);

    e.selectTrack (4);
    EXPECT_NEAR (volume.getValue(), -20.0, 0.05);
    EXPECT_EQ (accentOf (EditorTestAccess::trackKnobs (e)[7]->slider), trackColours[4]);
    volume.setValue (-1.0, juce::sendNotificationSync);
    EXPECT_NEAR (value ("t5_vol"), -1.0f, 0.05f);
    // The old track keeps its -6: the knob must let go of t3_vol when it is bound to t5_vol, or
    // one turn would move both.
    EXPECT_NEAR (value ("t3_vol"), -6.0f, 0.05f);
}
