#include "editor/TarvonixLoopsEditor.h"

#include "editor/ComponentViews.h"

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

struct VariationButton
{
    const char* text;
    int mode;
    const char* hint;
};

const VariationButton variations[] = {
    { "VARIAR", 8, "Gera uma variação nova (combina duas transformações) — atalho V" },
    { "Mistura", 0, "Embaralha as fatias mantendo o ritmo" },
    { "Virada", 1, "Cria uma virada no fim do padrão" },
    { "- Notas", 3, "Menos densidade: remove notas fracas" },
    { "+ Notas", 2, "Mais densidade: adiciona notas nos contratempos" },
    { "1/2 Tempo", 4, "Half-time: estica o padrão para o dobro" },
    { "2x Tempo", 5, "Double-time: comprime o padrão pela metade" },
    { "Reverso", 6, "Inverte algumas batidas (tocadas ao contrário)" },
    { "Humano", 7, "Humaniza: pequenas variações de força e tempo" },
};

struct KnobRow
{
    const char* caption;
    const char* parameter; // the key of a track parameter, or a master parameter id
    const char* hint;
};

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

// Each knob gets the scale before its bounds, so its layout uses the new one.
template <size_t N>
void placeKnobs (juce::OwnedArray<LoopKnob>& knobs, const std::array<juce::Rectangle<int>, N>& bounds, float scale)
{
    for (int i = 0; i < knobs.size() && i < (int) N; ++i)
    {
        knobs[i]->scale = scale;
        knobs[i]->setBounds (bounds[(size_t) i]);
    }
}

constexpr int modeGroup = 101;
constexpr int stretchGroup = 102;
constexpr int slicingGroup = 103;
constexpr int patternGroup = 104;
constexpr int stepCountGroup = 105;
constexpr int timerIntervalMs = 100;
} // namespace

TarvonixLoopsEditor::TarvonixLoopsEditor (TarvonixLoopsProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , loopsProcessor (processorToEdit)
    , vblank (this, [this] { onDisplayFrame(); })
{
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    // The background covers every pixel, so nothing behind the editor is painted.
    setOpaque (true);

    // Header.
    playButton.onClick = [this]
    {
        if (auto* play = loopsProcessor.parameters.getParameter ("play"))
            play->setValueNotifyingHost (play->getValue() > 0.5f ? 0.0f : 1.0f);

        tellIfNoAudioOutput();
    };
    undoButton.onClick = [this] { loopsProcessor.undoManager.undo(); };
    redoButton.onClick = [this] { loopsProcessor.undoManager.redo(); };
    menuButton.onClick = [this] { showMainMenu(); };
    setHint (playButton, utf8 ("Tocar / parar (Espaço). Num plugin, a DAW também comanda o transporte."));
    setHint (undoButton, "Desfazer (Ctrl/Cmd+Z)");
    setHint (redoButton, "Refazer (Ctrl/Cmd+Shift+Z)");
    setHint (menuButton, "Presets, exportar, importar, Termos de Uso, sobre");

    swingKnob.attach (loopsProcessor.parameters, "swing", palette::gold);
    swingKnob.setCompact();
    setHint (swingKnob, "Swing: atrasa as semicolcheias pares (groove)");

    for (int i = 0; i < tvl::numSlots; ++i)
    {
        const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        auto* button = addGroupButton (
            sceneButtons, letter, utf8 ("Cena ") + letter + utf8 (": troca o padrão de todas as faixas de uma vez"),
            palette::gold);
        button->onClick = [this, i] { loopsProcessor.setActivePatternAllTracks (i); };
    }

    songButton.setClickingTogglesState (true);
    songButton.onClick = [this] { loopsProcessor.setSongMode (songButton.getToggleState()); };
    setHint (songButton, utf8 ("SONG: cada faixa segue sua ORDEM de padrões (A, A, B, C…) — monte a música"));
    setAccent (songButton, palette::gold);

    for (int i = 0; i < loopsProcessor.getNumPrograms(); ++i)
        kitBox.addItem (loopsProcessor.getProgramName (i), i + 1);

    kitBox.setTextWhenNothingSelected ("Kits");
    kitBox.onChange = [this]
    {
        const int kit = kitBox.getSelectedItemIndex();

        if (kit >= 0 && kit != loopsProcessor.getCurrentProgram())
            loopsProcessor.loadKit (kit);
    };
    setHint (kitBox, utf8 ("Kits prontos por estilo: carregam 8 faixas de uma vez (faixas extras começam mudas)"));

    addAndMakeVisible (playButton);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    addAndMakeVisible (menuButton);
    addAndMakeVisible (bpmDisplay);
    addAndMakeVisible (swingKnob);
    addAndMakeVisible (songButton);
    addAndMakeVisible (kitBox);
    addAndMakeVisible (masterMeter);

    libraryBrowser.onImport = [this] { importFiles (selectedTrack()); };
    wireLibraryBrowser (libraryBrowser, loopsProcessor);
    addAndMakeVisible (libraryBrowser);

    // Track lanes, then the selected track's waveform.
    for (int i = 0; i < tvl::numTracks; ++i)
    {
        auto* lane = trackLanes.add (new TrackLane (loopsProcessor, i));
        lane->onSelect = [this] (int track) { selectTrack (track); };
        lane->onImport = [this] (int track) { importFiles (track); };
        lane->onExport = [this] (int track) { exportAudio (track); };
        addAndMakeVisible (lane);
    }

    wireWaveformView (waveformView, loopsProcessor);
    addAndMakeVisible (waveformView);
    addAndMakeVisible (stepGrid);
    addAndMakeVisible (chainView);

    // Centre panel.
    const char* modeTexts[] = { "PASSOS", "LOOP" };
    const char* modeHints[] = { "Modo passos: o sequenciador toca as fatias",
                                "Modo loop: o loop toca inteiro, sincronizado ao andamento" };

    for (int i = 0; i < 2; ++i)
    {
        auto* button = addGroupButton (modeButtons, modeTexts[i], utf8 (modeHints[i]), palette::gold);
        button->setRadioGroupId (modeGroup);
        button->onClick = [this, i] { loopsProcessor.setTrackMode (selectedTrack(), i); };
    }

    const char* stretchTexts[] = { "STRETCH", "VARISPEED" };
    const char* stretchHints[] = { "Time-stretch: segue o andamento sem mudar a afinação (alta qualidade)",
                                   "Varispeed: muda velocidade e afinação juntas, como fita/vinil" };

    for (int i = 0; i < 2; ++i)
    {
        auto* button = addGroupButton (stretchButtons, stretchTexts[i], utf8 (stretchHints[i]), palette::gold);
        button->setRadioGroupId (stretchGroup);
        button->onClick = [this, i] { loopsProcessor.setTrackStretch (selectedTrack(), i); };
    }

    const char* slicingTexts[] = { "AUTO", "1/8", "1/16", "1/32" };
    const char* slicingHints[] = { "Fatiar por transientes (ataques detectados)", "Fatiar em colcheias",
                                   "Fatiar em semicolcheias", "Fatiar em fusas" };

    for (int i = 0; i < 4; ++i)
    {
        auto* button = addGroupButton (slicingButtons, slicingTexts[i], utf8 (slicingHints[i]), palette::gold);
        button->setRadioGroupId (slicingGroup);
        button->onClick = [this, i] { loopsProcessor.setSlicing (selectedTrack(), i); };
    }

    sensitivitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    sensitivitySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    sensitivitySlider.setRange (0.0, 1.0, 0.01);
    sensitivitySlider.onValueChange = [this]
    { loopsProcessor.setSensitivity (selectedTrack(), (float) sensitivitySlider.getValue()); };
    setHint (sensitivitySlider, utf8 ("Sensibilidade do fatiamento AUTO: à direita, mais fatias"));
    addAndMakeVisible (sensitivitySlider);

    loopTempoButton.onClick = [this] { showLoopLengthMenu(); };
    setHint (loopTempoButton, utf8 ("Andamento original do loop (detectado). Clique para corrigir compassos ou BPM."));
    setAccent (loopTempoButton, palette::gold);
    addAndMakeVisible (loopTempoButton);

    for (int i = 0; i < tvl::numSlots; ++i)
    {
        const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        auto* button = addGroupButton (patternButtons, letter,
                                       utf8 ("Padrão ") + letter + " desta faixa (cada faixa tem 8)", palette::gold);
        button->setRadioGroupId (patternGroup);
        button->onClick = [this, i] { loopsProcessor.setActivePattern (selectedTrack(), i); };
    }

    const char* stepCountTexts[] = { "16", "32" };
    const char* stepCountHints[] = { "16 passos (1 compasso)", "32 passos (2 compassos)" };

    for (int i = 0; i < 2; ++i)
    {
        auto* button = addGroupButton (stepCountButtons, stepCountTexts[i], stepCountHints[i], palette::gold);
        button->setRadioGroupId (stepCountGroup);
        button->onClick = [this, i] { changeStepCount (i == 1); };
    }

    for (const auto& v : variations)
    {
        auto* button =
            addGroupButton (variationButtons, v.text, utf8 (v.hint), v.mode == 8 ? palette::cream : palette::gold);
        const int mode = v.mode;
        button->onClick = [this, mode] { loopsProcessor.applyVariation (selectedTrack(), mode); };
    }

    addGroupButton (variationButtons, "Original", utf8 ("Volta o padrão à ordem original das fatias"), palette::gold)
        ->onClick = [this] { loopsProcessor.restoreOriginalPattern (selectedTrack()); };

    // Strip panel. The track knobs are bound to the selected track by the refresh.
    for (const auto& row : trackKnobRows)
    {
        auto* knob = trackKnobs.add (new LoopKnob (utf8 (row.caption)));
        setHint (*knob, utf8 (row.hint) + utf8 (" · duplo clique volta ao padrão"));
        addAndMakeVisible (knob);
    }

    synthBox.addItemList ({ utf8 ("Piano elétrico"), "Pluck", "Pad", "Baixo" }, 1);
    synthBox.onChange = [this]
    { loopsProcessor.setTrackSynth (selectedTrack(), juce::jlimit (0, 3, synthBox.getSelectedItemIndex())); };
    setHint (synthBox, "Timbre do sintetizador interno para faixas MIDI");
    addChildComponent (synthBox);

    exportTrackButton.onClick = [this] { exportAudio (selectedTrack()); };
    exportMixButton.onClick = [this] { exportAudio (-1); };
    setHint (exportTrackButton,
             utf8 ("Renderiza o padrão desta faixa (com efeitos) em WAV 24 bits, emendável em loop"));
    setHint (exportMixButton, utf8 ("Renderiza a mixagem de todas as faixas audíveis em WAV 24 bits"));
    addAndMakeVisible (exportTrackButton);
    addAndMakeVisible (exportMixButton);
    dragOutHandle.onStatus = [this] (const juce::String& text) { showStatus (text); };
    wireDragOutHandle (dragOutHandle, loopsProcessor);
    addAndMakeVisible (dragOutHandle);

    // Master panel.
    for (const auto& row : masterKnobRows)
    {
        auto* knob = masterKnobs.add (new LoopKnob (utf8 (row.caption)));
        knob->attach (loopsProcessor.parameters, row.parameter, palette::gold);
        setHint (*knob, utf8 (row.hint));
        addAndMakeVisible (knob);
    }

    delayTimeBox.addItemList ({ "1/16", "1/8", "1/8 .", "1/4", "1/4 .", "1/2", "1/8 T", "1/4 T" }, 1);
    delayTimeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        loopsProcessor.parameters, "dlyTime", delayTimeBox);
    limiterAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        loopsProcessor.parameters, "limiter", limiterButton);
    setHint (delayTimeBox, "Tempo do delay, sincronizado ao andamento");
    setHint (limiterButton, utf8 ("Limitador limpo de saída (teto −0,3 dBFS)"));
    addAndMakeVisible (delayTimeBox);
    addAndMakeVisible (limiterButton);

    // The lists answer the mouse only: focused, they would take the arrow keys
    // from the pattern shortcuts.
    for (auto* box : { &kitBox, &synthBox, &delayTimeBox })
        box->setWantsKeyboardFocus (false);

    addMouseListener (this, true);
    loopsProcessor.addChangeListener (this);

    setResizable (true, true);
    setResizeLimits (1000, 640, 2560, 1600);
    setSize (1280, 800);

    changeListenerCallback (nullptr);

    // Another instance may have stored the acceptance since this processor read it.
    if (! loopsProcessor.termsAccepted.load() && ! loopsProcessor.followTermsRecord())
        showTerms (false);

    const auto snapshotPath = juce::SystemStats::getEnvironmentVariable ("TARVONIX_SNAPSHOT_DIR", {});

    if (snapshotPath.isNotEmpty() && juce::File::isAbsolutePath (snapshotPath))
    {
        snapshotDir = juce::File (snapshotPath);
        snapshotDir.createDirectory();
        snapshotStart = juce::Time::getMillisecondCounter();
    }

    startTimer (timerIntervalMs);
}

TarvonixLoopsEditor::~TarvonixLoopsEditor()
{
    stopTimer();
    loopsProcessor.removeChangeListener (this);
    removeMouseListener (this);
    // No child may refer to the look-and-feel member once the members go.
    setLookAndFeel (nullptr);
}

juce::TextButton* TarvonixLoopsEditor::addGroupButton (juce::OwnedArray<juce::TextButton>& group,
                                                       const juce::String& text, const juce::String& hint,
                                                       juce::Colour accent)
{
    auto* button = group.add (new juce::TextButton (text));
    setHint (*button, hint);
    setAccent (*button, accent);
    addAndMakeVisible (button);
    return button;
}

void TarvonixLoopsEditor::resized()
{
    const auto layout = computeEditorLayout (getWidth(), getHeight());
    staticLayer = {}; // drawn again for the new size
    scale = layout.scale;
    lookAndFeel.scale = scale;

    headerArea = layout.headerArea;
    centreArea = layout.centreArea;
    centrePanel = layout.centrePanel;
    stripPanel = layout.stripPanel;
    masterPanel = layout.masterPanel;
    hintArea = layout.hintArea;

    playButton.setBounds (layout.playButton);
    bpmDisplay.scale = scale;
    bpmDisplay.setBounds (layout.bpmDisplay);
    swingKnob.scale = scale;
    swingKnob.setBounds (layout.swingKnob);

    for (int i = 0; i < sceneButtons.size(); ++i)
        sceneButtons[i]->setBounds (layout.sceneButtons[(size_t) i]);

    songButton.setBounds (layout.songButton);
    undoButton.setBounds (layout.undoButton);
    redoButton.setBounds (layout.redoButton);
    kitBox.setBounds (layout.kitBox);
    masterMeter.setBounds (layout.masterMeter);
    menuButton.setBounds (layout.menuButton);

    libraryBrowser.scale = scale;
    libraryBrowser.setBounds (layout.libraryBrowser);

    for (int i = 0; i < trackLanes.size(); ++i)
    {
        trackLanes[i]->scale = scale;
        trackLanes[i]->setBounds (layout.trackLanes[(size_t) i]);
    }

    waveformView.scale = scale;
    waveformView.setBounds (layout.waveformView);

    for (int i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setBounds (layout.modeButtons[(size_t) i]);

    for (int i = 0; i < stretchButtons.size(); ++i)
        stretchButtons[i]->setBounds (layout.stretchButtons[(size_t) i]);

    for (int i = 0; i < slicingButtons.size(); ++i)
        slicingButtons[i]->setBounds (layout.slicingButtons[(size_t) i]);

    sensitivitySlider.setBounds (layout.sensitivitySlider);
    loopTempoButton.setBounds (layout.loopTempoButton);

    for (int i = 0; i < patternButtons.size(); ++i)
        patternButtons[i]->setBounds (layout.patternButtons[(size_t) i]);

    for (int i = 0; i < stepCountButtons.size(); ++i)
        stepCountButtons[i]->setBounds (layout.stepCountButtons[(size_t) i]);

    for (int i = 0; i < variationButtons.size(); ++i)
        variationButtons[i]->setBounds (layout.variationButtons[(size_t) i]);

    chainView.scale = scale;
    chainView.setBounds (layout.chainView);
    stepGrid.scale = scale;
    stepGrid.setBounds (layout.stepGrid);

    placeKnobs (trackKnobs, layout.trackKnobs, scale);

    synthBox.setBounds (layout.synthBox);
    exportTrackButton.setBounds (layout.exportTrackButton);
    exportMixButton.setBounds (layout.exportMixButton);
    dragOutHandle.scale = scale;
    dragOutHandle.setBounds (layout.dragOutHandle);

    placeKnobs (masterKnobs, layout.masterKnobs, scale);

    delayTimeBox.setBounds (layout.delayTimeBox);
    limiterButton.setBounds (layout.limiterButton);

    if (termsOverlay != nullptr)
        termsOverlay->setBounds (getLocalBounds());

    if (aboutOverlay != nullptr)
        aboutOverlay->setBounds (getLocalBounds());
}
