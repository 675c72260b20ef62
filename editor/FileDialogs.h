#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class TarvonixLoopsProcessor;

/** One file dialog as data: what JUCE's chooser is opened with. */
struct FileDialogRequest
{
    juce::String title;
    juce::File start; // a folder or a default file; none when there is no such folder
    juce::String patterns;
    int flags = 0; // juce::FileBrowserComponent flags
};

/** The chosen files in the dialog's order; empty when the dialog was cancelled. */
using FileDialogAnswer = std::function<void (const juce::Array<juce::File>&)>;

/** What the editor hands to the desktop: file dialogs and the system file browser.
    Empty functions mean JUCE's chooser and juce::File::revealToUser; tests put their
    own here to answer dialogs in place and to keep file browsers from opening.
*/
struct DesktopDialogs
{
    std::function<void (const FileDialogRequest&, FileDialogAnswer)> openFileDialog;
    std::function<void (const juce::File&)> revealFile;
};

/** "Salvar preset" at "Meu preset.tvloops" in the presets folder. Save mode with
    canSelectFiles, which JUCE's own file browser needs, and the overwrite warning.
*/
FileDialogRequest savePresetDialog (const juce::File& presetsFolder);

/** "Abrir preset" in the presets folder. */
FileDialogRequest openPresetDialog (const juce::File& presetsFolder);

/** "Importar loops, samples ou MIDI", several files at once, in the user's music
    folder when it exists (on Linux ~/Music often does not).
*/
FileDialogRequest importDialog();

/** Opens the request in a new juce::FileChooser kept in holder (which deletes the
    previous one) and passes the results to answer. The caller's answer guards
    against its own owner being gone. Message thread; returns at once.
*/
void launchFileChooser (std::unique_ptr<juce::FileChooser>& holder, const FileDialogRequest& request,
                        FileDialogAnswer answer);

/** The chosen name with the extension "tvloops", whatever extension was typed. */
juce::File presetFileFor (const juce::File& chosen);

/** Saves the song as the preset file of the chosen name and returns the status
    text. A name that gains its extension here was never checked by the dialog's
    overwrite warning, so an existing file of that name is left alone. Message thread.
*/
juce::String savePresetAs (TarvonixLoopsProcessor& loopsProcessor, const juce::File& chosen);

/** Opens a preset file through the processor and returns the status text;
    anything but a song changes nothing. Message thread.
*/
juce::String openPresetFrom (TarvonixLoopsProcessor& loopsProcessor, const juce::File& file);

/** Imports file k onto track firstTrack + k, up to the last track; the rest are
    ignored. Returns how many were imported. Message thread.
*/
int importFilesOnto (TarvonixLoopsProcessor& loopsProcessor, int firstTrack, const juce::Array<juce::File>& files);
