/*
 * Builds the main menu and the loop length menu and acts on what the user picks. The main menu is
 * one table that both lays out the popup and runs the chosen entry, so an entry's id, text and
 * action stay together. Both menus open asynchronously: the function that shows one returns at
 * once, and the answer arrives later in a callback that first checks that the editor still exists.
 */
#include "editor/TarvonixLoopsEditor.h"

#include "editor/FileDialogs.h"
#include "editor/MainMenus.h"

// Built on the first call and shared by every editor after that. The actions capture nothing and
// get their editor as an argument, so the table never holds a pointer to a closed window.
const MainMenuTable& TarvonixLoopsEditor::mainMenu()
{
    static const MainMenuTable table {
        { "Presets",
          { { mainMenuSavePreset, "Salvar preset...",
              [] (TarvonixLoopsEditor& editor)
              {
                  // The file dialog answers later too, so its callback is handed the editor again
                  // instead of capturing this one.
                  editor.openFileDialog (savePresetDialog (TarvonixLoopsProcessor::getPresetsFolder()),
                                         [] (TarvonixLoopsEditor& e, const juce::Array<juce::File>& files)
                                         { e.finishSavePreset (files); });
              } },
            { mainMenuOpenPreset, "Abrir preset...",
              [] (TarvonixLoopsEditor& editor)
              {
                  editor.openFileDialog (openPresetDialog (TarvonixLoopsProcessor::getPresetsFolder()),
                                         [] (TarvonixLoopsEditor& e, const juce::Array<juce::File>& files)
                                         { e.finishOpenPreset (files); });
              } } } },
        { "exportar, importar",
          { { mainMenuImport, "Importar arquivos para a faixa selecionada...",
              [] (TarvonixLoopsEditor& editor) { editor.importFiles (editor.selectedTrack()); } },
            { mainMenuExportTrack, "Exportar faixa selecionada (WAV)",
              [] (TarvonixLoopsEditor& editor) { editor.exportAudio (editor.selectedTrack()); } },
            { mainMenuExportMix, "Exportar mix (WAV)",
              [] (TarvonixLoopsEditor& editor) { editor.exportAudio (-1); } } } },
        { "Termos de Uso, sobre",
          { // Until the terms are on record the asking form comes up again, so a failed
            // first save of the acceptance can be retried.
            { mainMenuTerms, "Termos de Uso",
              [] (TarvonixLoopsEditor& editor) { editor.showTerms (editor.loopsProcessor.areTermsAccepted()); } },
            { mainMenuAbout, "Sobre o Tarvonix Zovad", [] (TarvonixLoopsEditor& editor) { editor.showAbout(); } } } },
    };

    return table;
}

void TarvonixLoopsEditor::showMainMenu()
{
    juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);
    auto menu = buildMainMenu (mainMenu());
    // A menu's window sits on the desktop, outside the editor: it takes the theme only when told.
    menu.setLookAndFeel (&lookAndFeel);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        [safe] (int result)
                        {
                            if (safe != nullptr)
                                safe->handleMainMenuResult (result);
                        });
}

void TarvonixLoopsEditor::handleMainMenuResult (int result)
{
    // Made on every answer, a dismissed menu included, so the dialogs always have it.
    const auto presets = TarvonixLoopsProcessor::getPresetsFolder();

    // An empty File stands for no folder at all, and there is nothing to create then.
    if (presets != juce::File())
        presets.createDirectory();

    runMainMenuItem (mainMenu(), result, *this);
}

void TarvonixLoopsEditor::showLoopLengthMenu()
{
    // The track is fixed when the menu opens. If the selection changes while it is up, the answer
    // still goes to the track whose length the menu showed.
    const auto track = selectedTrack();
    juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);

    auto menu = buildLoopLengthMenu (loopsProcessor.trackRecord (track).loopBeats);
    menu.setLookAndFeel (&lookAndFeel);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loopTempoButton),
                        [safe, track] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            // The returned text is empty on success; otherwise it is the reason to
                            // show.
                            if (const auto refused = applyLoopLengthChoice (safe->loopsProcessor, track, result);
                                refused.isNotEmpty())
                                safe->showStatus (refused);
                        });
}
