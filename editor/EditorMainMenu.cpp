#include "editor/TarvonixLoopsEditor.h"

#include "editor/FileDialogs.h"
#include "editor/MainMenus.h"

void TarvonixLoopsEditor::showMainMenu()
{
    juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);
    auto menu = buildMainMenu();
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

    if (presets != juce::File())
        presets.createDirectory();

    switch (result)
    {
        case mainMenuSavePreset:
            openFileDialog (savePresetDialog (presets),
                            [] (TarvonixLoopsEditor& editor, const juce::Array<juce::File>& files)
                            { editor.finishSavePreset (files); });
            break;

        case mainMenuOpenPreset:
            openFileDialog (openPresetDialog (presets),
                            [] (TarvonixLoopsEditor& editor, const juce::Array<juce::File>& files)
                            { editor.finishOpenPreset (files); });
            break;

        case mainMenuImport:
            importFiles (selectedTrack());
            break;
        case mainMenuExportTrack:
            exportAudio (selectedTrack());
            break;
        case mainMenuExportMix:
            exportAudio (-1);
            break;
        // Until the terms are on record the asking form comes up again, so a failed
        // first save of the acceptance can be retried.
        case mainMenuTerms:
            showTerms (loopsProcessor.termsAccepted.load());
            break;
        case mainMenuAbout:
            showAbout();
            break;
        default:
            break;
    }
}

void TarvonixLoopsEditor::showLoopLengthMenu()
{
    const auto track = selectedTrack();
    juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);

    auto menu = buildLoopLengthMenu (loopsProcessor.tracks[(size_t) track].loopBeats);
    menu.setLookAndFeel (&lookAndFeel);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&loopTempoButton),
                        [safe, track] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            if (const auto refused = applyLoopLengthChoice (safe->loopsProcessor, track, result);
                                refused.isNotEmpty())
                                safe->showStatus (refused);
                        });
}
