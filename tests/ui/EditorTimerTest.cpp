/*
 * Checks how the editor's timer ends a status message and steps through the snapshot series.
 * Single ticks are tested by handing runTimer a millisecond value, so no real time has to pass,
 * and EditorTestAccess reads the outcome. SnapshotRig sets the folder variable before the
 * processor is made. One snapshot test pumps messages until the series is done; the other two run
 * no message loop and send their ticks by hand.
 */
#include "editor/EditorTimer.h"
#include "editor/SnapshotSeries.h"
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "ui/MessagePump.h"
#include "support/EditorTestAccess.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The screenshot folder variable for one scope; the processor reads it when it is made.
struct ScopedSnapshotDir
{
    explicit ScopedSnapshotDir (const juce::String& value) { setenv ("TARVONIX_SNAPSHOT_DIR", value.toRawUTF8(), 1); }
    ~ScopedSnapshotDir() { unsetenv ("TARVONIX_SNAPSHOT_DIR"); }
};

struct SnapshotRig
{
    SnapshotRig (bool accepted, const juce::String& dir) : home (accepted), variable (dir) {}

    // Declaration order matters: home and variable must stand before processor is constructed, and
    // editor, which refers to processor, must be destroyed before it.
    TestHome home;
    ScopedSnapshotDir variable;
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor { processor };
};

juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // Directory listings come in no fixed order. The tests compare this with the order of the
    // series, so the picture names must already sort, case-sensitively, in the order of that
    // table.
    names.sort (false);
    return names;
}
} // namespace

TEST (EditorTimer, StatusExpiresAfterItsTimeAcrossTheCounterWrap)
{
    struct Case
    {
        juce::uint32 now, until;
        bool expired;
    };
    // 0xfffff000 + 6000 wraps to 0x770. A clock at 0x700 is then 112 ms early and one at 0x800 is
    // 144 ms late, while a plain comparison would call 0xfffff000 late too. An until of 0 means no
    // status, and a clock equal to until has not expired it.
    const Case cases[] {
        { 1000, 0, false },
        { 1000, 999, true },
        { 1000, 1000, false },
        { 1000, 7000, false },
        { 0xfffff000u, 0xfffff000u + 6000u, false }, // shown just before the wrap
        { 0x00000800u, 0xfffff000u + 6000u, true },
        { 0x00000700u, 0xfffff000u + 6000u, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (statusHasExpired (c.now, c.until), c.expired) << c.now << " " << c.until;
}

TEST (EditorTimer, EndsTheStatusAtItsTimeAndRunsOnlyWhileOneWaits)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    TarvonixLoopsEditor editor (processor);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor.isAnyTrackLoading(); }, 30000));
    EXPECT_FALSE (editor.isTimerRunning()) << "nothing waits for the clock";

    editor.showStatus ("Exportado");
    EXPECT_TRUE (editor.isTimerRunning());
    // The end time is read back, not assumed, and the ticks are given relative to it: the text
    // survives a tick at exactly that value and goes one millisecond later.
    const auto shownUntil = EditorTestAccess::statusUntil (editor);
    editor.runTimer (shownUntil);
    EXPECT_EQ (EditorTestAccess::statusText (editor), "Exportado");
    EXPECT_TRUE (editor.isTimerRunning());
    editor.runTimer (shownUntil + 1);
    EXPECT_TRUE (EditorTestAccess::statusText (editor).isEmpty());
    EXPECT_EQ (EditorTestAccess::statusUntil (editor), 0u);
    EXPECT_FALSE (editor.isTimerRunning());
}

TEST (SnapshotMode, WritesTheSeriesIntoAnAbsoluteFolder)
{
    juce::StringArray withTerms;
    for (const auto& picture : snapshots::series)
        withTerms.add (picture.fileName);

    for (const bool accepted : { false, true })
    {
        const juce::TemporaryFile folder;
        // Nothing exists at the temporary path yet, so finding shots as a directory below proves
        // that building the rig created it.
        const auto dir = folder.getFile().getChildFile ("shots");
        SnapshotRig rig (accepted, dir.getFullPathName());
        auto& editor = rig.editor;
        EXPECT_TRUE (rig.processor.isSnapshotMode());
        EXPECT_TRUE (dir.isDirectory());

        ASSERT_TRUE (pumpMessagesUntil ([&] { return EditorTestAccess::snapshotStep (editor) == 4; }, 30000))
            << EditorTestAccess::snapshotStep (editor);

        auto expected = withTerms;
        // With the terms already accepted the series leaves out its first picture, so that name
        // goes and the size check below starts at index 1.
        if (accepted)
            expected.remove (0);
        EXPECT_EQ (filesIn (dir), expected) << accepted;

        for (int i = accepted ? 1 : 0; i < withTerms.size(); ++i)
        {
            const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile (withTerms[i]));
            EXPECT_EQ (image.getWidth(), snapshots::series[(size_t) i].width) << withTerms[i];
            EXPECT_EQ (image.getHeight(), snapshots::series[(size_t) i].height) << withTerms[i];
        }

        // The series leaves the window as it found it, with the two variations in the history.
        EXPECT_FALSE (rig.processor.isSnapshotMode());
        // A run without accepted terms closes the terms overlay but does not count that as
        // consent: the flag stays false and no settings file is written.
        EXPECT_EQ (rig.processor.areTermsAccepted(), accepted);
        EXPECT_EQ (rig.home.settingsFile().exists(), accepted);
        EXPECT_EQ (rig.processor.getEngine().selectedTrack.load(), 0);
        EXPECT_EQ (editor.getWidth(), 1280);
        EXPECT_EQ (editor.getHeight(), 800);
        EXPECT_EQ (EditorTestAccess::termsOverlay (editor), nullptr);
        EXPECT_EQ (EditorTestAccess::aboutOverlay (editor), nullptr);
        EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(), juce::String::fromUTF8 ("Variação"));

        // Once finished, later ticks take no more pictures.
        const auto finished = juce::Time::getMillisecondCounter();
        for (const juce::uint32 later : { 100u, 10000u, 60000u })
            editor.runTimer (finished + later);
        EXPECT_EQ (filesIn (dir), expected);
        dir.deleteRecursively();
    }
}

TEST (SnapshotMode, StartsAfterTheSettleTimeAndWaitsForLoadsAtMostNineSeconds)
{
    // No message loop runs here, so kit 0's loads stay in flight for as long as the test needs.
    struct Case
    {
        bool loading;
        juce::uint32 elapsed;
        int step;
    };
    // These values bracket two limits: with nothing loading the series starts between 1400 and
    // 1600 ms, and with loads pending between 8900 and 9100 ms. At 2000 ms a pending load still
    // holds it back.
    const Case cases[] {
        { false, 1400, 0 }, { false, 1600, 1 }, { true, 2000, 0 }, { true, 8900, 0 }, { true, 9100, 1 },
    };

    for (const auto& c : cases)
    {
        const juce::TemporaryFile folder;
        SnapshotRig rig (true, folder.getFile().getFullPathName());
        ASSERT_TRUE (rig.processor.isAnyTrackLoading());

        if (! c.loading)
            for (int t = 0; t < tvl::numTracks; ++t)
                ProcessorTestAccess::trackRecord (rig.processor, t).loading = false;

        rig.editor.runTimer (EditorTestAccess::snapshotStart (rig.editor) + c.elapsed);
        EXPECT_EQ (EditorTestAccess::snapshotStep (rig.editor), c.step) << c.loading << " " << c.elapsed;
    }
}

TEST (SnapshotMode, ARelativePathWritesNothingAndKeepsTheFlag)
{
    // A random name keeps something left in the working directory by another run from failing the
    // final check.
    const auto relative =
        "tvl-snapshot-relative-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    SnapshotRig rig (false, relative);

    // Ticks past the settle time and the longest wait for loads still start no series.
    const auto now = juce::Time::getMillisecondCounter();
    for (const juce::uint32 later : { 0u, 2000u, 10000u, 60000u })
        rig.editor.runTimer (now + later);
    EXPECT_TRUE (rig.processor.isSnapshotMode());
    EXPECT_EQ (EditorTestAccess::snapshotDir (rig.editor), juce::File());
    EXPECT_EQ (EditorTestAccess::snapshotStep (rig.editor), 0);
    EXPECT_NE (EditorTestAccess::termsOverlay (rig.editor), nullptr);
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (relative).exists());
}
