/*
 * Runs the editor's main menu by passing item ids straight to handleMainMenuResult, with no real
 * menu or file dialog on screen. Desktop takes over two callbacks of the editor: one keeps each
 * dialog request and its answer callback, the other lists the files to be revealed. A test picks
 * an item, checks the request, then calls answer to play the user's choice. The outcome is read
 * from the processor, the files in the test's home folder, the status text and the library
 * browser. Asynchronous results need the message loop to be pumped first.
 */
#include "editor/MainMenus.h"
#include "editor/TarvonixLoopsEditor.h"

#include "MessagePump.h"
#include "plugin/TestHome.h"
#include "support/EditorTestAccess.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// Stands in for the desktop: records each dialog and each file shown, and lets
// the test answer the dialog when it likes.
struct Desktop
{
    // Both callbacks capture this, so the Desktop must stay at the same address for as long as the
    // editor may call them.
    explicit Desktop (TarvonixLoopsEditor& editor)
    {
        EditorTestAccess::desktop (editor).openFileDialog =
            [this] (const FileDialogRequest& request, FileDialogAnswer answer)
        {
            // Requests pile up over the whole test, so the third dialog is requests[2]. The answer
            // callback is different: a newer dialog overwrites it.
            requests.push_back (request);
            pending = std::move (answer);
        };
        EditorTestAccess::desktop (editor).revealFile = [this] (const juce::File& file) { revealed.add (file); };
    }

    void answer (const juce::Array<juce::File>& files)
    {
        // A failed assertion here returns from answer only; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE (pending != nullptr);
        // The callback is taken out and pending cleared before the call, so a dialog opened from
        // inside the answer could store its own callback without losing it afterwards.
        auto a = std::move (pending);
        pending = nullptr;
        a (files);
    }

    std::vector<FileDialogRequest> requests;
    FileDialogAnswer pending;
    juce::Array<juce::File> revealed;
};

// Members are built in declaration order: the home exists before the processor starts, and Desktop
// hooks into an editor that is already there.
struct EditorFixture
{
    EditorFixture() : editor (std::make_unique<TarvonixLoopsEditor> (processor)), desktop (*editor) {}

    juce::File documents() const { return home.folder.getChildFile ("Documents/Tarvonix"); }
    // The raw value is in the parameter's own units, not 0 to 1, so 128 BPM reads back as 128.
    float bpm() { return processor.getValueTreeState().getRawParameterValue ("bpm")->load(); }

    TestHome home { true };
    TarvonixLoopsProcessor processor;
    std::unique_ptr<TarvonixLoopsEditor> editor;
    Desktop desktop;
};
} // namespace

TEST (EditorMainMenu, EveryAnswerMakesThePresetsFolder)
{
    EditorFixture f;
    const auto presets = f.documents().getChildFile ("Zovad Presets");
    ASSERT_FALSE (presets.exists());

    f.editor->handleMainMenuResult (0); // dismissed
    EXPECT_TRUE (presets.isDirectory());
    EXPECT_TRUE (f.desktop.requests.empty());

    // An id that matches no item opens no dialog, just like a dismissed menu.
    f.editor->handleMainMenuResult (99);
    EXPECT_TRUE (f.desktop.requests.empty());
}

TEST (EditorMainMenu, PresetsAreSavedAndOpenedThroughTheDialogs)
{
    EditorFixture f;
    const auto presets = f.documents().getChildFile ("Zovad Presets");

    // This tempo is the marker for the round trip: it is saved at 128, changed to 90 below, and
    // must be 128 again once the file is opened.
    f.processor.setParameterValue ("bpm", 128.0f);
    f.editor->handleMainMenuResult (mainMenuSavePreset);
    ASSERT_EQ (f.desktop.requests.size(), 1u);
    EXPECT_EQ (f.desktop.requests[0].title, "Salvar preset");
    EXPECT_EQ (f.desktop.requests[0].start, presets.getChildFile ("Meu preset.tvloops"));
    EXPECT_EQ (f.desktop.requests[0].flags, 134);
    // The chosen name ends in .txt, yet the file is written as groove.tvloops: the extension is
    // replaced, not appended.
    f.desktop.answer ({ presets.getChildFile ("groove.txt") });
    const auto saved = presets.getChildFile ("groove.tvloops");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (EditorTestAccess::statusText (*f.editor), "Preset salvo: groove.tvloops");

    // Cancelled: nothing written, nothing opened.
    f.editor->handleMainMenuResult (mainMenuSavePreset);
    // An empty list is how a cancelled dialog answers. The folder must still hold just the one
    // file saved above.
    f.desktop.answer ({});
    EXPECT_EQ (presets.findChildFiles (juce::File::findFiles, false).size(), 1);

    f.processor.setParameterValue ("bpm", 90.0f);
    f.editor->handleMainMenuResult (mainMenuOpenPreset);
    // Two save dialogs came before this one, the second of them cancelled, so the open request has
    // index 2.
    ASSERT_EQ (f.desktop.requests.size(), 3u);
    EXPECT_EQ (f.desktop.requests[2].title, "Abrir preset");
    EXPECT_EQ (f.desktop.requests[2].start, presets);
    EXPECT_EQ (f.desktop.requests[2].flags, 5);
    f.desktop.answer ({});
    EXPECT_FLOAT_EQ (f.bpm(), 90.0f);

    f.editor->handleMainMenuResult (mainMenuOpenPreset);
    f.desktop.answer ({ saved });
    EXPECT_FLOAT_EQ (f.bpm(), 128.0f);
    EXPECT_EQ (EditorTestAccess::statusText (*f.editor), "Preset aberto: groove.tvloops");

    // Well-formed XML with another root element. Its bpm of 60 must not reach the processor, so
    // the tempo stays at 128 and the status reports the failure.
    const auto foreign = presets.getChildFile ("foreign.tvloops");
    ASSERT_TRUE (foreign.replaceWithText ("<Other bpm=\"60\"/>"));
    f.editor->handleMainMenuResult (mainMenuOpenPreset);
    f.desktop.answer ({ foreign });
    EXPECT_FLOAT_EQ (f.bpm(), 128.0f);
    EXPECT_EQ (EditorTestAccess::statusText (*f.editor), juce::String::fromUTF8 ("Preset inválido"));
}

TEST (EditorMainMenu, ADialogAnsweredAfterTheEditorClosedDoesNothing)
{
    EditorFixture f;
    const auto presets = f.documents().getChildFile ("Zovad Presets");

    f.editor->handleMainMenuResult (mainMenuSavePreset);
    // Each answer is moved out before the next dialog opens, since pending has room for one. Both
    // are then still callable after the editor is gone.
    auto saveAnswer = std::move (f.desktop.pending);
    f.editor->handleMainMenuResult (mainMenuImport);
    auto importAnswer = std::move (f.desktop.pending);

    // Only the editor is destroyed. The processor lives on, so the checks below can tell whether a
    // late answer still imported something.
    f.editor.reset();
    saveAnswer ({ presets.getChildFile ("late.tvloops") });
    importAnswer ({ f.home.folder.getChildFile ("late.wav") });

    EXPECT_FALSE (presets.getChildFile ("late.tvloops").exists());
    EXPECT_FALSE (f.processor.getImportedFiles().contains (f.home.folder.getChildFile ("late.wav").getFullPathName()));
}

TEST (EditorMainMenu, ImportFillsTracksFromTheSelectedOneAndSelectsIt)
{
    EditorFixture f;
    juce::Array<juce::File> files;

    // These paths are never created on disk; the checks compare names, not audio. Twelve are more
    // than the tracks from the selected one onwards can take.
    for (int i = 0; i < 12; ++i)
        files.add (f.home.folder.getChildFile ("loop" + juce::String (i) + ".wav"));

    // Cancelled: the selection stays.
    f.processor.selectTrack (2);
    f.editor->handleMainMenuResult (mainMenuImport);
    ASSERT_EQ (f.desktop.requests.size(), 1u);
    EXPECT_EQ (f.desktop.requests[0].flags, 21);
    f.desktop.answer ({});
    EXPECT_EQ (f.processor.getEngine().selectedTrack.load(), 2);
    EXPECT_TRUE (f.processor.getImportedFiles().isEmpty());

    // The dialog's track is the one selected when it opened.
    f.processor.selectTrack (5);
    f.editor->handleMainMenuResult (mainMenuImport);
    // Moving the selection while the dialog is open must not redirect the import: file 0 still
    // goes to track 5, file 1 to track 6, and track 5 ends up selected.
    f.processor.selectTrack (0);
    f.desktop.answer (files);

    for (int t = 5; t < tvl::numTracks; ++t)
        EXPECT_EQ (f.processor.trackRecord (t).ref, files[t - 5].getFullPathName()) << t;

    // Tracks 5, 6 and 7 took one file each. The other nine are dropped and do not enter the
    // imported list either.
    EXPECT_EQ (f.processor.getImportedFiles().size(), 3);
    EXPECT_EQ (f.processor.getEngine().selectedTrack.load(), 5);
    // The refresh runs at once, so the browser lists the new files on top.
    ASSERT_GE (EditorTestAccess::libraryBrowser (*f.editor).rows.size(), 3u);
    EXPECT_EQ (EditorTestAccess::libraryBrowser (*f.editor).rows[0].path, files[0].getFullPathName());

    // The browser's import button asks for the selected track too.
    f.processor.selectTrack (7);
    // Calling onClick directly runs the handler at once, so the answer callback is already pending
    // on the next line.
    EditorTestAccess::libraryBrowser (*f.editor).importButton.onClick();
    f.desktop.answer ({ f.home.folder.getChildFile ("one.wav") });
    EXPECT_EQ (f.processor.trackRecord (7).ref, f.home.folder.getChildFile ("one.wav").getFullPathName());
}

TEST (EditorMainMenu, ExportWritesANewFileEachTimeAndShowsIt)
{
    EditorFixture f;
    // The starting kit loads in the background. Exporting earlier could find tracks still without
    // audio, so the test waits up to a minute.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! f.processor.isAnyTrackLoading(); }, 60000));
    const auto exports = f.documents().getChildFile ("Zovad Exports");

    // Two exports in direct succession must still end in two different files, so neither replaces
    // the other.
    f.editor->handleMainMenuResult (mainMenuExportMix);
    f.editor->handleMainMenuResult (mainMenuExportMix);
    ASSERT_EQ (f.desktop.revealed.size(), 2);
    EXPECT_NE (f.desktop.revealed[0], f.desktop.revealed[1]);

    EXPECT_EQ (EditorTestAccess::statusText (*f.editor), "Exportado: " + f.desktop.revealed[1].getFullPathName());

    for (const auto& file : f.desktop.revealed)
    {
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getParentDirectory(), exports);
        EXPECT_TRUE (file.getFileName().startsWith ("Tarvonix Zovad - Mix ")) << file.getFileName();
    }

    f.processor.selectTrack (0);
    f.editor->handleMainMenuResult (mainMenuExportTrack);
    ASSERT_EQ (f.desktop.revealed.size(), 3);
    EXPECT_TRUE (f.desktop.revealed[2].getFileName().startsWith ("Tarvonix Zovad - "))
        << f.desktop.revealed[2].getFileName();

    // An empty track gives no file, and nothing is shown.
    f.processor.selectTrack (7);
    f.editor->handleMainMenuResult (mainMenuExportTrack);
    EXPECT_EQ (f.desktop.revealed.size(), 3);
    // Two mixes and one track make three files; the refused export of the empty track left nothing
    // behind.
    EXPECT_EQ (exports.findChildFiles (juce::File::findFiles, false).size(), 3);
    EXPECT_EQ (EditorTestAccess::statusText (*f.editor), "Nada para exportar nesta faixa");
}

TEST (EditorMainMenu, TermsItemAsksAgainUntilTheTermsAreOnRecord)
{
    EditorFixture f;
    ASSERT_TRUE (f.processor.areTermsAccepted());

    f.editor->handleMainMenuResult (mainMenuTerms);
    ASSERT_NE (EditorTestAccess::termsOverlay (*f.editor), nullptr);
    EXPECT_TRUE (EditorTestAccess::termsOverlay (*f.editor)->viewOnly);
    // The overlay is removed by hand so that the next request has to build a new one, whose
    // viewOnly flag can be checked afresh.
    EditorTestAccess::termsOverlay (*f.editor).reset();

    // A first acceptance that could not be stored leaves the flag down.
    ProcessorTestAccess::setTermsAccepted (f.processor, false);
    f.editor->handleMainMenuResult (mainMenuTerms);
    ASSERT_NE (EditorTestAccess::termsOverlay (*f.editor), nullptr);
    EXPECT_FALSE (EditorTestAccess::termsOverlay (*f.editor)->viewOnly);

    f.editor->handleMainMenuResult (mainMenuAbout);
    EXPECT_NE (EditorTestAccess::aboutOverlay (*f.editor), nullptr);
}

TEST (EditorMainMenu, ChangeMessagesRefreshTheBrowser)
{
    EditorFixture f;
    const auto file = f.home.folder.getChildFile ("late import.wav");

    // The import goes to the processor directly, so the editor learns of it through a change
    // message alone. Until messages are pumped, the first row is still the old one.
    f.processor.importFile (4, file, false);
    EXPECT_NE (EditorTestAccess::libraryBrowser (*f.editor).rows[0].path, file.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil (
        [&] { return EditorTestAccess::libraryBrowser (*f.editor).rows[0].path == file.getFullPathName(); }, 5000));
    EXPECT_EQ (EditorTestAccess::libraryBrowser (*f.editor).rows[0].name, "late import");
}

TEST (EditorMainMenu, TheLibraryBrowserSitsInItsColumn)
{
    EditorFixture f;
    const auto layout = computeEditorLayout (1280, 800);
    EXPECT_EQ (EditorTestAccess::libraryBrowser (*f.editor).getBounds(), layout.libraryBrowser);
    EXPECT_EQ (EditorTestAccess::libraryBrowser (*f.editor).getBounds(), juce::Rectangle<int> (10, 70, 250, 694));
    EXPECT_FLOAT_EQ (EditorTestAccess::libraryBrowser (*f.editor).scale, 1.0f);

    f.editor->setSize (1000, 640);
    // The scale is the smaller of the two ratios: 1000 / 1280 = 0.78125 against 640 / 800 = 0.8.
    EXPECT_FLOAT_EQ (EditorTestAccess::libraryBrowser (*f.editor).scale, 0.78125f);
    // Position and width scale (250 * 0.78125 is about 195), but the height fills the window: 640
    // - 55 - 28 = 557, where 28 is the scaled gap of 36 below the column.
    EXPECT_EQ (EditorTestAccess::libraryBrowser (*f.editor).getBounds(), juce::Rectangle<int> (8, 55, 195, 557));
}
