/*
 * Creates the window's controls and ties them to the processor. buildControls calls four builders,
 * which hand each button's row to bindControl; it applies the fixed part and keeps the row in a
 * shared list. refreshControls later walks that list with one state to light, colour and enable
 * the buttons. Knobs, boxes and the slider stay out of the list and work through parameter
 * attachments or callbacks of their own.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "library/Utf8Text.h"

#include "editor/ComponentViews.h"
#include "editor/KeyCommands.h"
#include "editor/PatternEdits.h"
#include "engine/Variation.h"
#include "processor/PatternAction.h"

#include <iterator>

// What each control of the main window does: its text, hint and accent, its
// action, and when the refresh lights or enables it.

namespace
{
using tvl::utf8;

// One transformation of the pattern; its mode goes to applyVariation as an int when the button is
// clicked.
struct VariationButton
{
    tvl::VaryMode mode;
    const char* text;
    const char* hint;
};

// In the order of the row; "Original" follows them.
const VariationButton variations[] = {
    { tvl::VaryMode::Combine, "VARIAR", "Gera uma variação nova (combina duas transformações)" },
    { tvl::VaryMode::Shuffle, "Mistura", "Embaralha as fatias mantendo o ritmo" },
    { tvl::VaryMode::Fill, "Virada", "Cria uma virada no fim do padrão" },
    { tvl::VaryMode::FewerNotes, "- Notas", "Menos densidade: remove notas fracas" },
    { tvl::VaryMode::MoreNotes, "+ Notas", "Mais densidade: adiciona notas nos contratempos" },
    { tvl::VaryMode::HalfTime, "1/2 Tempo", "Half-time: estica o padrão para o dobro" },
    { tvl::VaryMode::DoubleTime, "2x Tempo", "Double-time: comprime o padrão pela metade" },
    { tvl::VaryMode::Reverse, "Reverso", "Inverte algumas batidas (tocadas ao contrário)" },
    { tvl::VaryMode::Humanize, "Humano", "Humaniza: pequenas variações de força e tempo" },
};

// The extra one is "Original", which has no mode: nine rows here make ten buttons. The layout
// divides the row's width by the same constant, so a new row needs the constant raised too.
static_assert (std::size (variations) + 1 == (size_t) numVariationButtons, "every variation kind has a button");

// A choice whose place in its table is the value sent to the processor and compared with the
// state. Reordering a table therefore changes what its buttons do, not just where they stand.
struct ChoiceButton
{
    const char* text;
    const char* hint;
};

// Index 0 is steps and index 1 is loop, as setTrackMode receives them.
const ChoiceButton modeChoices[] = {
    { "PASSOS", "Modo passos: o sequenciador toca as fatias" },
    { "LOOP", "Modo loop: o loop toca inteiro, sincronizado ao andamento" },
};

const ChoiceButton stretchChoices[] = {
    { "STRETCH", "Time-stretch: segue o andamento sem mudar a afinação (alta qualidade)" },
    { "VARISPEED", "Varispeed: muda velocidade e afinação juntas, como fita/vinil" },
};

const ChoiceButton slicingChoices[] = {
    { "AUTO", "Fatiar por transientes (ataques detectados)" },
    { "1/8", "Fatiar em colcheias" },
    { "1/16", "Fatiar em semicolcheias" },
    { "1/32", "Fatiar em fusas" },
};

// These hints are plain ASCII and are passed on without utf8; a text with an accent would need it,
// as in the tables above.
const ChoiceButton stepCountChoices[] = {
    { "16", "16 passos (1 compasso)" },
    { "32", "32 passos (2 compassos)" },
};

// A master row's parameter is attached while the knob is built. For a track row the builder uses
// only the caption and the hint.
struct KnobRow
{
    const char* caption;
    const char* parameter; // the key of a track parameter, or a master parameter id
    const char* hint;
};

// The order is also the order on screen: the layout puts four knobs in a line, so VOLUME to FILTRO
// stand above RESSON. to DELAY.
const KnobRow trackKnobRows[] = {
    { "VOLUME", "vol", "Volume da faixa" },
    { "PAN", "pan", "Panorama estéreo" },
    { "PITCH", "pitch", "Afinação em semitons (stretch: sem mudar o tempo)" },
    { "FILTRO", "filter", "Filtro: à esquerda passa-baixa, à direita passa-alta, centro aberto" },
    { "RESSON.", "reso", "Ressonância do filtro" },
    { "DRIVE", "drive", "Saturação suave (anti-aliasing)" },
    { "REVERB", "rev", "Envio para o reverb master" },
    { "DELAY", "dly", "Envio para o delay master (sincronizado)" },
};

const KnobRow masterKnobRows[] = {
    { "REVERB", "revSize", "Tamanho do reverb master" },
    { "DELAY FB", "dlyFb", "Realimentação do delay master" },
    { "COLA", "comp", "Compressor de barramento (cola a mixagem)" },
    { "SAÍDA", "out", "Volume de saída (antes do limitador)" },
};

// JUCE switches off the other buttons with the same group id under the same parent. All these
// buttons are direct children of the editor, so each set needs an id of its own, and not 0, which
// means no group.
constexpr int modeGroup = 101;
constexpr int stretchGroup = 102;
constexpr int slicingGroup = 103;
constexpr int patternGroup = 104;
constexpr int stepCountGroup = 105;

// Slot 0 gives A and slot 2 gives C.
juce::String slotLetter (int slot)
{
    // 'A' + slot is an int, so without the cast the character would not be passed as one.
    return juce::String::charToString ((juce::juce_wchar) ('A' + slot));
}

// The enabled test shared by the mode, stretch, slicing and loop tempo buttons, so that they grey
// out together.
bool hasAudioControls (const ControlState& s)
{
    return s.track.audioControls;
}
} // namespace

// Children are stacked in the order they are added, so where two overlap the one built later draws
// on top.
void TarvonixLoopsEditor::buildControls()
{
    buildHeaderControls();
    buildCentreControls();
    buildStripControls();
    buildMasterControls();

    // The lists answer the mouse only: focused, they would take the arrow keys
    // from the pattern shortcuts.
    for (auto* box : { &kitBox, &synthBox, &delayTimeBox })
        box->setWantsKeyboardFocus (false);
}

// Goes beyond the header: the library browser, the track lanes, the waveform, the step grid and
// the chain view are built here too.
void TarvonixLoopsEditor::buildHeaderControls()
{
    bindControl (playButton,
                 { {},
                   utf8 ("Tocar / parar (") + shortcutKeys (KeyCommand::togglePlay)
                       + utf8 ("). Num plugin, a DAW também comanda o transporte."),
                   {},
                   [this]
                   {
                       // The click flips the parameter, not the engine, so a host is told of the
                       // change. The value is normalised: above 0.5 counts as playing and sends 0,
                       // otherwise 1 is sent. The button's look follows the engine's playing flag
                       // in animateFrame.
                       if (auto* play = loopsProcessor.getValueTreeState().getParameter ("play"))
                           play->setValueNotifyingHost (play->getValue() > 0.5f ? 0.0f : 1.0f);

                       tellIfNoAudioOutput();
                   } });
    bindControl (undoButton,
                 { {},
                   "Desfazer (" + shortcutKeys (KeyCommand::undo) + ")",
                   {},
                   [this] { loopsProcessor.getUndoManager().undo(); },
                   [] (const ControlState& s) { return s.canUndo; } });
    bindControl (redoButton,
                 { {},
                   "Refazer (" + shortcutKeys (KeyCommand::redo) + ")",
                   {},
                   [this] { loopsProcessor.getUndoManager().redo(); },
                   [] (const ControlState& s) { return s.canRedo; } });
    bindControl (menuButton, { {}, mainMenuHint (mainMenu()), {}, [this] { showMainMenu(); } });

    // Attached straight to its parameter, so it needs neither a row nor the refresh.
    swingKnob.attach (loopsProcessor.getValueTreeState(), "swing", palette::gold);
    swingKnob.setCompact();
    setHint (swingKnob, "Swing: atrasa as semicolcheias pares (groove)");

    // Scenes use group 0 because all of them may have to go dark: with no common scene the state
    // holds -1, which matches no button. In a radio group the last lit one would stay lit, as
    // applyControlState never switches a radio button off.
    for (int i = 0; i < tvl::numSlots; ++i)
        addGroupButton (sceneButtons, 0,
                        { slotLetter (i),
                          utf8 ("Cena ") + slotLetter (i) + utf8 (": troca o padrão de todas as faixas de uma vez"),
                          palette::gold,
                          [this, i] { loopsProcessor.setActivePatternAllTracks (i); },
                          {},
                          [i] (const ControlState& s) { return s.scene == i; } });

    // The toggle flips before onClick runs, so the action below reads the new state and passes it
    // on.
    songButton.setClickingTogglesState (true);
    bindControl (songButton,
                 { {},
                   utf8 ("SONG: cada faixa segue sua ORDEM de padrões (A, A, B, C…) — monte a música"),
                   palette::gold,
                   [this] { loopsProcessor.setSongMode (songButton.getToggleState()); },
                   {},
                   [] (const ControlState& s) { return s.songMode; } });

    // ComboBox keeps id 0 for "nothing selected", so ids start at 1: program 0 gets id 1. The
    // change handler reads the index, which equals the program number again.
    for (int i = 0; i < loopsProcessor.getNumPrograms(); ++i)
        kitBox.addItem (loopsProcessor.getProgramName (i), i + 1);

    kitBox.setTextWhenNothingSelected ("Kits");
    kitBox.onChange = [this]
    {
        const int kit = kitBox.getSelectedItemIndex();

        // The index is -1 when nothing is selected. The second test keeps a selection that merely
        // shows the current kit from loading it over the user's tracks.
        if (kit >= 0 && kit != loopsProcessor.getCurrentProgram())
            loopsProcessor.loadKit (kit);
    };
    setHint (kitBox, utf8 ("Kits prontos por estilo: carregam 8 faixas de uma vez (faixas extras começam mudas)"));

    addAndMakeVisible (playButton);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (menuButton);
    wireBpmDisplay (bpmDisplay, loopsProcessor);
    addAndMakeVisible (bpmDisplay);
    addAndMakeVisible (swingKnob);
    addAndMakeVisible (songButton);
    addAndMakeVisible (kitBox);
    masterMeter.setBackdrop (backdropFor (masterMeter));
    addAndMakeVisible (masterMeter);

    libraryBrowser.onImport = [this] { importFiles (selectedTrack()); };
    wireLibraryBrowser (libraryBrowser, loopsProcessor);
    addAndMakeVisible (libraryBrowser);

    // Track lanes, then the selected track's waveform.
    for (int i = 0; i < tvl::numTracks; ++i)
    {
        // release passes ownership to trackLanes, which deletes the lane; the raw pointer serves
        // only for the wiring below. A lane's index is its track number, and resized relies on the
        // same order.
        auto* lane = trackLanes.add (makeTrackLane (loopsProcessor, i).release());
        // A lane reports its own track, which need not be the selected one, while the browser's
        // import above asks for the selection.
        lane->onSelect = [this] (int track) { selectTrack (track); };
        lane->onImport = [this] (int track) { importFiles (track); };
        lane->onExport = [this] (int track) { exportAudio (track); };
        lane->setBackdrop (backdropFor (*lane));
        addAndMakeVisible (lane);
    }

    wireWaveformView (waveformView, loopsProcessor);
    waveformView.setBackdrop (backdropFor (waveformView));
    addAndMakeVisible (waveformView);
    wireStepGrid (stepGrid, loopsProcessor);
    stepGrid.setBackdrop (backdropFor (stepGrid));
    addAndMakeVisible (stepGrid);
    wireChainView (chainView, loopsProcessor);
    addAndMakeVisible (chainView);
}

void TarvonixLoopsEditor::buildCentreControls()
{
    // Centre panel. The track's buttons take its colour at each refresh.
    for (int i = 0; i < (int) std::size (modeChoices); ++i)
        addGroupButton (modeButtons, modeGroup,
                        { modeChoices[i].text, utf8 (modeChoices[i].hint), palette::gold,
                          [this, i] { loopsProcessor.setTrackMode (selectedTrack(), i); }, hasAudioControls,
                          [i] (const ControlState& s) { return s.track.mode == i; }, true });

    // The closing true sets followsTrackColour, here as for the mode buttons, so the gold lasts
    // only until the first refresh gives the track's colour.
    for (int i = 0; i < (int) std::size (stretchChoices); ++i)
        addGroupButton (stretchButtons, stretchGroup,
                        { stretchChoices[i].text, utf8 (stretchChoices[i].hint), palette::gold,
                          [this, i] { loopsProcessor.setTrackStretch (selectedTrack(), i); }, hasAudioControls,
                          [i] (const ControlState& s) { return s.track.stretch == i; }, true });

    for (int i = 0; i < (int) std::size (slicingChoices); ++i)
        addGroupButton (slicingButtons, slicingGroup,
                        { slicingChoices[i].text, utf8 (slicingChoices[i].hint), palette::gold,
                          [this, i] { loopsProcessor.setSlicing (selectedTrack(), i); }, hasAudioControls,
                          [i] (const ControlState& s) { return s.track.slicing == i; }, true });

    sensitivitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    sensitivitySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    sensitivitySlider.setRange (0.0, 1.0, 0.01);
    // Runs at each change during a drag, not just on release. A value set from code runs it too,
    // and so writes to the selected track, unless it is set with dontSendNotification.
    sensitivitySlider.onValueChange = [this]
    { loopsProcessor.setSensitivity (selectedTrack(), (float) sensitivitySlider.getValue()); };
    setHint (sensitivitySlider, utf8 ("Sensibilidade do fatiamento AUTO: à direita, mais fatias"));
    addAndMakeVisible (sensitivitySlider);

    // Has no lit function, so the refresh only greys it out or gives it back.
    bindControl (loopTempoButton,
                 { {},
                   utf8 ("Andamento original do loop (detectado). Clique para corrigir compassos ou BPM."),
                   palette::gold,
                   [this] { showLoopLengthMenu(); },
                   hasAudioControls });
    addAndMakeVisible (loopTempoButton);

    // A track has one active slot at a time, so these can be a radio group, unlike the scenes. The
    // action asks for the selected track at the click, so the same eight buttons serve every
    // track.
    for (int i = 0; i < tvl::numSlots; ++i)
        addGroupButton (patternButtons, patternGroup,
                        { slotLetter (i),
                          utf8 ("Padrão ") + slotLetter (i) + " desta faixa (cada faixa tem 8)",
                          palette::gold,
                          [this, i] { loopsProcessor.setActivePattern (selectedTrack(), i); },
                          {},
                          [i] (const ControlState& s) { return s.track.slot == i; },
                          true });

    // The state's stepCount is compared with the index, not with a number of steps: 0 lights "16"
    // and 1 lights "32". The click turns index 1 into the true that changeStepCount takes.
    for (int i = 0; i < (int) std::size (stepCountChoices); ++i)
        addGroupButton (stepCountButtons, stepCountGroup,
                        { stepCountChoices[i].text,
                          stepCountChoices[i].hint,
                          palette::gold,
                          [this, i] { changeStepCount (i == 1); },
                          {},
                          [i] (const ControlState& s) { return s.track.stepCount == i; },
                          true });

    // Shared by the variation buttons and "Original", so the whole row is enabled or greyed out as
    // one.
    const auto variationsAllowed = [] (const ControlState& s) { return s.track.variations; };

    for (const auto& v : variations)
    {
        // The action outlives this loop, so it captures its own copy of the mode.
        const int mode = (int) v.mode;
        auto hint = utf8 (v.hint);

        // The vary key runs the combined variation.
        if (v.mode == tvl::VaryMode::Combine)
            hint << utf8 (" — atalho ") << shortcutKeys (KeyCommand::vary);

        // A variation is done at the click and leaves nothing to show as lit, hence group 0 and no
        // lit function.
        addGroupButton (variationButtons, 0,
                        { v.text, hint, v.mode == tvl::VaryMode::Combine ? palette::cream : palette::gold,
                          [this, mode] { loopsProcessor.applyVariation (selectedTrack(), mode); }, variationsAllowed });
    }

    // Added last to take the last rectangle of the row, since buttons are placed by index.
    addGroupButton (variationButtons, 0,
                    { "Original", utf8 ("Volta o padrão à ordem original das fatias"), palette::gold,
                      [this] { loopsProcessor.restoreOriginalPattern (selectedTrack()); }, variationsAllowed });
}

void TarvonixLoopsEditor::buildStripControls()
{
    // Strip panel. The track knobs are bound to the selected track by the refresh.
    for (const auto& row : trackKnobRows)
    {
        // No parameter is attached here, because the same knobs serve whichever track is selected.
        // trackKnobs owns them.
        auto* knob = trackKnobs.add (new LoopKnob (utf8 (row.caption)));
        setHint (*knob, utf8 (row.hint) + utf8 (" · duplo clique volta ao padrão"));
        addAndMakeVisible (knob);
    }

    synthBox.addItemList ({ utf8 ("Piano elétrico"), "Pluck", "Pad", "Baixo" }, 1);
    // jlimit turns the -1 of an empty selection into 0, so the processor receives 0 to 3; "Pad"
    // sends 2.
    synthBox.onChange = [this]
    { loopsProcessor.setTrackSynth (selectedTrack(), juce::jlimit (0, 3, synthBox.getSelectedItemIndex())); };
    setHint (synthBox, "Timbre do sintetizador interno para faixas MIDI");
    // Added without being shown, since it matters to MIDI tracks only; it stays hidden until made
    // visible.
    addChildComponent (synthBox);

    bindControl (
        exportTrackButton,
        { {}, utf8 ("Renderiza o padrão desta faixa (com efeitos) em WAV 24 bits, emendável em loop"), {}, [this] {
             exportAudio (selectedTrack());
         } });
    bindControl (exportMixButton,
                 { {}, utf8 ("Renderiza a mixagem de todas as faixas audíveis em WAV 24 bits"), {}, [this] {
                      // -1 in place of a track number asks for the mix.
                      exportAudio (-1);
                  } });
    addAndMakeVisible (exportTrackButton);
    addAndMakeVisible (exportMixButton);
    dragOutHandle.onStatus = [this] (const juce::String& text) { showStatus (text); };
    wireDragOutHandle (dragOutHandle, loopsProcessor);
    addAndMakeVisible (dragOutHandle);
}

// These controls belong to no track, so they are attached to their parameters once and do not
// change with the selection.
void TarvonixLoopsEditor::buildMasterControls()
{
    for (const auto& row : masterKnobRows)
    {
        auto* knob = masterKnobs.add (new LoopKnob (utf8 (row.caption)));
        knob->attach (loopsProcessor.getValueTreeState(), row.parameter, palette::gold);
        setHint (*knob, utf8 (row.hint));
        addAndMakeVisible (knob);
    }

    // The items must be in before the attachment is made: it sets the box at once and finds the
    // item by spreading the normalised value over the item count. With eight items "1/4", index 3,
    // stands at 3/7, so count and order have to match the parameter's choices.
    delayTimeBox.addItemList ({ "1/16", "1/8", "1/8 .", "1/4", "1/4 .", "1/2", "1/8 T", "1/4 T" }, 1);
    // The attachment refers to the box and has to be destroyed before it; the same goes for the
    // limiter's.
    delayTimeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        loopsProcessor.getValueTreeState(), "dlyTime", delayTimeBox);
    limiterAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        loopsProcessor.getValueTreeState(), "limiter", limiterButton);
    setHint (delayTimeBox, "Tempo do delay, sincronizado ao andamento");
    setHint (limiterButton, utf8 ("Limitador limpo de saída (teto −0,3 dBFS)"));
    addAndMakeVisible (delayTimeBox);
    addAndMakeVisible (limiterButton);
}

// The list keeps a plain pointer, so the button must live as long as the list is used.
void TarvonixLoopsEditor::bindControl (juce::Button& button, ControlRow row)
{
    // Applied before the move below, which leaves the local row without its contents.
    applyControlRow (button, row);
    controls.push_back ({ &button, std::move (row) });
}

// For buttons that are not members of the editor: the array owns the new button, and its place
// there decides which rectangle the layout gives it.
void TarvonixLoopsEditor::addGroupButton (juce::OwnedArray<juce::TextButton>& group, int radioGroup, ControlRow row)
{
    auto* button = group.add (new juce::TextButton (row.text));
    // The id must be set before the first refresh, which treats radio buttons differently. A
    // TextButton does not toggle on a click by default, so the light moves only when the refresh
    // finds the new choice in the state.
    button->setRadioGroupId (radioGroup);
    bindControl (*button, std::move (row));
    addAndMakeVisible (button);
}

// Every button gets the same state, so they cannot disagree within one refresh. A control that
// never went through bindControl is not reached.
void TarvonixLoopsEditor::refreshControls (const ControlState& state)
{
    for (auto& control : controls)
        applyControlState (*control.button, control.row, state);
}

void TarvonixLoopsEditor::changeStepCount (bool thirtyTwo)
{
    // Track and slot are read once, so the edit goes back to the slot it was read from even if the
    // active one changes meanwhile.
    const int track = selectedTrack();
    const int slot = loopsProcessor.getEngine().activeSlot[track].load();
    const auto pattern = loopsProcessor.getEngine().getPattern (track, slot);

    // The length it has already comes back unchanged and leaves no undo step.
    loopsProcessor.applyPatternWithUndo (track, slot, withStepCount (pattern, thirtyTwo), PatternUndoName::length());
}
