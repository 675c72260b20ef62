/*
 * Tests the file dialogs without opening one: their requests are compared as plain data, and the
 * functions that act on a chosen file are called directly with a processor. A TestHome is built
 * before any processor, and the files used lie in its folder. Saving and opening return the status
 * text, while importing returns the number of tracks filled.
 */
#include "editor/FileDialogs.h"
#include "library/Utf8Text.h"

#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"

#include <gtest/gtest.h>

namespace
{
using tvl::utf8;

// Reads the parameter in its own units, BPM, not as the normalised 0 to 1 value.
float bpmOf (TarvonixLoopsProcessor& p)
{
    return p.getValueTreeState().getRawParameterValue ("bpm")->load();
}
} // namespace

TEST (FileDialogs, RequestsAsData)
{
    const TestHome home;
    const auto presets = home.folder.getChildFile ("Presets");

    const auto save = savePresetDialog (presets);
    EXPECT_EQ (save.title, "Salvar preset");
    EXPECT_EQ (save.start, presets.getChildFile ("Meu preset.tvloops"));
    EXPECT_EQ (save.patterns, "*.tvloops");
    EXPECT_EQ (save.flags, 134); // save, can select files, warn about overwriting

    const auto open = openPresetDialog (presets);
    EXPECT_EQ (open.title, "Abrir preset");
    EXPECT_EQ (open.start, presets);
    EXPECT_EQ (open.patterns, "*.tvloops");
    // Open mode (1) plus can select files (4).
    EXPECT_EQ (open.flags, 5);

    // Without a preset folder the start must be empty, not the bare default name.
    EXPECT_EQ (savePresetDialog ({}).start, juce::File());

    // No ~/Music: no start folder rather than a missing one.
    auto import = importDialog();
    EXPECT_EQ (import.title, "Importar loops, samples ou MIDI");
    EXPECT_EQ (import.patterns, "*.wav;*.wave;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.mid;*.midi");
    // The 5 of the preset dialog plus 16 for selecting several items.
    EXPECT_EQ (import.flags, 21);
    EXPECT_EQ (import.start, juce::File());

    // The start folder is looked up at each call, so creating Music is enough for the second
    // request to find it.
    ASSERT_TRUE (home.folder.getChildFile ("Music").createDirectory());
    EXPECT_EQ (importDialog().start, home.folder.getChildFile ("Music"));
}

TEST (FileDialogs, SaveForcesTheExtensionWithoutOverwritingSilently)
{
    const TestHome home;
    TarvonixLoopsProcessor p;
    const auto dir = home.folder.getChildFile ("presets");
    ASSERT_TRUE (dir.createDirectory());

    // Another extension, or none, becomes .tvloops.
    EXPECT_EQ (savePresetAs (p, dir.getChildFile ("foo.txt")), "Preset salvo: foo.tvloops");
    EXPECT_TRUE (dir.getChildFile ("foo.tvloops").existsAsFile());
    EXPECT_FALSE (dir.getChildFile ("foo.txt").exists());
    EXPECT_EQ (savePresetAs (p, dir.getChildFile ("bar")), "Preset salvo: bar.tvloops");
    EXPECT_TRUE (dir.getChildFile ("bar.tvloops").existsAsFile());

    // The dialog warned about the name it showed, not about the one the extension made.
    for (const auto* typed : { "foo.txt", "foo" })
    {
        // The file is rewritten for each typed name, so an overwrite would show as something other
        // than "old".
        const auto target = dir.getChildFile ("foo.tvloops");
        ASSERT_TRUE (target.replaceWithText ("old"));
        EXPECT_EQ (savePresetAs (p, dir.getChildFile (typed)), utf8 ("Preset não salvo: já existe foo.tvloops"))
            << typed;
        EXPECT_EQ (target.loadFileAsString(), "old") << typed;
    }

    // Chosen as it is, the name passed the dialog's own overwrite question.
    const auto confirmed = dir.getChildFile ("foo.tvloops");
    EXPECT_EQ (savePresetAs (p, confirmed), "Preset salvo: foo.tvloops");
    EXPECT_TRUE (confirmed.loadFileAsString().contains ("<TarvonixLoops"));

    // A plain file stands where the parent folder would be, so the write has to fail.
    const auto blocker = dir.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_EQ (savePresetAs (p, blocker.getChildFile ("x.tvloops")), utf8 ("Não foi possível salvar o preset"));
}

TEST (FileDialogs, OpenRestoresASongAndRefusesAnythingElse)
{
    const TestHome home;
    TarvonixLoopsProcessor p;
    const auto file = home.folder.getChildFile ("song.tvloops");

    p.setParameterValue ("bpm", 133.0f);
    p.setTrackMode (2, 1);
    ASSERT_EQ (savePresetAs (p, file), "Preset salvo: song.tvloops");

    // Both values move away from the saved ones first, or the restore below would prove nothing.
    p.setParameterValue ("bpm", 90.0f);
    p.setTrackMode (2, 0);
    EXPECT_EQ (openPresetFrom (p, file), "Preset aberto: song.tvloops");
    EXPECT_FLOAT_EQ (bpmOf (p), 133.0f);
    EXPECT_EQ (p.trackModeOf (2), 1);

    // The whole state is kept as text so that the comparison at the end shows that a refused
    // preset changes nothing, not even in part.
    const auto before = p.buildStateTree().toXmlString();

    struct Bad
    {
        const char* name;
        const char* text;
    };

    // Three ways to be no preset: text that is not XML, well-formed XML with a different root
    // element, and an empty file.
    for (const auto& bad : std::vector<Bad> { { "text.tvloops", "not xml at all" },
                                              { "other.tvloops", "<?xml version=\"1.0\"?>\n<Other bpm=\"60\"/>" },
                                              { "empty.tvloops", "" } })
    {
        const auto f = home.folder.getChildFile (bad.name);
        ASSERT_TRUE (f.replaceWithText (bad.text));
        EXPECT_EQ (openPresetFrom (p, f), utf8 ("Preset inválido")) << bad.name;
    }

    EXPECT_EQ (openPresetFrom (p, home.folder.getChildFile ("missing.tvloops")), utf8 ("Preset inválido"));
    EXPECT_EQ (p.buildStateTree().toXmlString(), before);
}

TEST (FileDialogs, ImportFillsConsecutiveTracksUpToTheLast)
{
    const TestHome home;
    TarvonixLoopsProcessor p;
    juce::Array<juce::File> files;

    for (int i = 0; i < 12; ++i)
        files.add (home.folder.getChildFile ("loop" + juce::String (i) + ".wav"));

    std::array<juce::String, tvl::numTracks> refsBefore;

    for (int t = 0; t < tvl::numTracks; ++t)
        refsBefore[(size_t) t] = p.trackRecord (t).ref;

    // Tracks 5, 6 and 7 take files 0, 1 and 2, and the other nine are dropped. The files are never
    // created on disk, so the result counts tracks assigned, not loads that worked.
    EXPECT_EQ (importFilesOnto (p, 5, files), 3);

    for (int t = 0; t < 5; ++t)
        EXPECT_EQ (p.trackRecord (t).ref, refsBefore[(size_t) t]) << t;

    for (int t = 5; t < tvl::numTracks; ++t)
        EXPECT_EQ (p.trackRecord (t).ref, files[t - 5].getFullPathName()) << t;

    juce::StringArray expected;

    for (int i = 0; i < 3; ++i)
        expected.add (files[i].getFullPathName());

    EXPECT_EQ (p.getImportedFiles(), expected);

    // From the last track only one file fits; an empty list fills none.
    EXPECT_EQ (importFilesOnto (p, 7, files), 1);
    EXPECT_EQ (importFilesOnto (p, 0, {}), 0);
}
