/*
 * Connects the editor's import, export and preset commands to file dialogs and reports results in
 * the status line. A dialog may answer long after it was opened, so each answer passes through a
 * guarded callback that hands over the live editor or does nothing. Hooks in the desktop object,
 * when set, replace the native dialog and the reveal action.
 */
#include "editor/TarvonixLoopsEditor.h"

#include "editor/FileDialogs.h"

void TarvonixLoopsEditor::openFileDialog (const FileDialogRequest& request, FileDialogResponse response)
{
    juce::Component::SafePointer<TarvonixLoopsEditor> safe (this);

    // The dialog may answer after the host closed the window.
    auto answer = [safe, response = std::move (response)] (const juce::Array<juce::File>& files)
    {
        if (safe != nullptr)
            response (*safe, files);
    };

    if (desktop.openFileDialog)
        desktop.openFileDialog (request, std::move (answer));
    else
        launchFileChooser (fileChooser, request, std::move (answer));
}

void TarvonixLoopsEditor::importFiles (int firstTrack)
{
    // The callback captures the track by value and gets the editor as an argument; capturing this
    // would bypass the guard.
    openFileDialog (importDialog(),
                    [firstTrack] (TarvonixLoopsEditor& editor, const juce::Array<juce::File>& files)
                    {
                        // No files means nothing was chosen, so the selection stays too.
                        if (files.isEmpty())
                            return;

                        importFilesOnto (editor.loopsProcessor, firstTrack, files);
                        editor.selectTrack (firstTrack);
                    });
}

void TarvonixLoopsEditor::exportAudio (int track)
{
    juce::String error;
    const auto file = loopsProcessor.exportToWav (track, error);

    // Success is judged by the file being on disk, not by the error text.
    if (! file.existsAsFile())
    {
        showStatus (error);
        return;
    }

    showStatus ("Exportado: " + file.getFullPathName());

    if (desktop.revealFile)
        desktop.revealFile (file);
    else
        file.revealToUser();
}

void TarvonixLoopsEditor::finishSavePreset (const juce::Array<juce::File>& chosen)
{
    if (! chosen.isEmpty())
        showStatus (savePresetAs (loopsProcessor, chosen.getFirst()));
}

void TarvonixLoopsEditor::finishOpenPreset (const juce::Array<juce::File>& chosen)
{
    if (! chosen.isEmpty())
        showStatus (openPresetFrom (loopsProcessor, chosen.getFirst()));
}
