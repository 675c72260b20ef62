/*
 * Describes the file dialogs as plain data, opens them through JUCE's asynchronous chooser and
 * carries the chosen files on to the processor. Asking and acting are separate steps: a request
 * goes to launchFileChooser, and its answer callback can then pass the files to the save, open or
 * import function. Saving and opening report back as a status text for the user, importing as a
 * count.
 */
#include "editor/FileDialogs.h"

#include "library/ImportFilters.h"
#include "processor/TarvonixLoopsProcessor.h"

FileDialogRequest savePresetDialog (const juce::File& presetsFolder)
{
    // Without a presets folder the start stays an empty file, since a child of an empty path would
    // name no useful place.
    return { "Salvar preset",
             presetsFolder == juce::File() ? juce::File() : presetsFolder.getChildFile ("Meu preset.tvloops"),
             "*.tvloops",
             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                 | juce::FileBrowserComponent::warnAboutOverwriting };
}

FileDialogRequest openPresetDialog (const juce::File& presetsFolder)
{
    return { "Abrir preset", presetsFolder, "*.tvloops",
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
}

FileDialogRequest importDialog()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    return { "Importar loops, samples ou MIDI", music.isDirectory() ? music : juce::File(), tvl::importFileFilter(),
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                 | juce::FileBrowserComponent::canSelectMultipleItems };
}

void launchFileChooser (std::unique_ptr<juce::FileChooser>& holder, const FileDialogRequest& request,
                        FileDialogAnswer answer)
{
    // Must outlive this call: JUCE drops the callback when the chooser is destroyed, so resetting
    // holder early means no answer arrives.
    holder = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns);
    holder->launchAsync (request.flags,
                         [answer = std::move (answer)] (const juce::FileChooser& chooser)
                         {
                             auto results = chooser.getResults();

                             // A cancelled dialog gives no result or an empty file.
                             if (results.isEmpty() || results.getFirst() == juce::File())
                                 results.clear();

                             answer (results);
                         });
}

juce::File presetFileFor (const juce::File& chosen)
{
    // Replaces the last extension or adds one: "Song" and "Song.wav" both become "Song.tvloops".
    return chosen.withFileExtension ("tvloops");
}

juce::String savePresetAs (TarvonixLoopsProcessor& loopsProcessor, const juce::File& chosen)
{
    const auto file = presetFileFor (chosen);

    // With Song.tvloops on disk, typing "Song" is refused here, but picking Song.tvloops itself
    // goes on, because the two paths are equal.
    if (file != chosen && file.exists())
        return juce::String::fromUTF8 ("Preset não salvo: já existe ") + file.getFileName();

    if (! loopsProcessor.savePreset (file))
        return juce::String::fromUTF8 ("Não foi possível salvar o preset");

    return "Preset salvo: " + file.getFileName();
}

juce::String openPresetFrom (TarvonixLoopsProcessor& loopsProcessor, const juce::File& file)
{
    if (! loopsProcessor.loadPreset (file))
        return juce::String::fromUTF8 ("Preset inválido");

    return "Preset aberto: " + file.getFileName();
}

int importFilesOnto (TarvonixLoopsProcessor& loopsProcessor, int firstTrack, const juce::Array<juce::File>& files)
{
    // Also the offset of the next file's track from firstTrack.
    int imported = 0;

    for (const auto& file : files)
    {
        const auto track = firstTrack + imported;

        // With eight tracks and firstTrack 6, three files fill tracks 6 and 7 and the third is
        // dropped; a negative firstTrack imports nothing.
        if (track < 0 || track >= tvl::numTracks)
            break;

        loopsProcessor.importFile (track, file, false);
        ++imported;
    }

    return imported;
}
