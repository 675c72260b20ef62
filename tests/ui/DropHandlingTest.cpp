/*
 * Checks which drags are accepted, which tracks the dropped files or items land on, and how the
 * drop highlight is painted. The tests are mostly tables of cases. Each loading case builds its
 * own processor, so neither the selection, the track records nor the imported list carries over,
 * while the files live in the test's home folder. Records are read straight after the drop call,
 * with no messages dispatched in between, so the expectations describe what the call does before
 * it returns.
 */
#include "editor/ComponentViews.h"
#include "plugin/ImportFixtures.h"
#include "plugin/TestHome.h"

#include "library/LibraryIndex.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/DropHandling.h"

#include <gtest/gtest.h>

using namespace importfixtures;

namespace
{
// Holds Shift in JUCE's recorded modifier state for one scope.
struct ScopedShift
{
    // The old state is saved before the shared static is overwritten, and the new one is derived
    // from it, so only the Shift flag differs. Passing false clears Shift explicitly instead of
    // relying on the state found.
    explicit ScopedShift (bool down) : previous (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = down ? previous.withFlags (juce::ModifierKeys::shiftModifier)
                                                    : previous.withoutFlags (juce::ModifierKeys::shiftModifier);
    }

    // Also runs when an ASSERT leaves the test early, so a forced Shift does not leak into the
    // next test.
    ~ScopedShift() { juce::ModifierKeys::currentModifiers = previous; }

    juce::ModifierKeys previous;
};

// Small real files in the test's home: WAVs a, b, c... and MIDI files.
struct DropFiles
{
    explicit DropFiles (const TestHome& home) : folder (home.folder.getChildFile ("drops"))
    {
        folder.createDirectory();
    }

    // A failed write is recorded but the path is still returned. Callers need the full path
    // because it is what the track record's ref is compared with.
    juce::String wav (const juce::String& name) const
    {
        const auto f = folder.getChildFile (name + ".wav");
        EXPECT_TRUE (writeWav (f, 1, 48000.0, 16, 4800));
        return f.getFullPathName();
    }

    // The .mid ending matters beyond loading: the consecutive-tracks test derives the expected
    // record type from it.
    juce::String midi (const juce::String& name) const
    {
        const auto f = folder.getChildFile (name + ".mid");
        EXPECT_TRUE (writeMidi (f, { { 0.0, 36 }, { 1.0, 38 } }, 0));
        return f.getFullPathName();
    }

    // The file really exists, so a drop that skips it does so for its kind and not because the
    // path is missing.
    juce::String text (const juce::String& name) const
    {
        const auto f = folder.getChildFile (name + ".txt");
        f.replaceWithText ("not a loop");
        return f.getFullPathName();
    }

    juce::File folder;
};
} // namespace

TEST (DropPredicates, FileDragNeedsOneAudioOrMidiFile)
{
    struct Case
    {
        juce::StringArray files;
        bool expected;
    };

    // The answer comes from names alone, as nothing here creates these paths. One loadable name
    // among others is enough, case is ignored, and only the last extension counts: a.wav.txt is
    // refused, and so is a file merely called wav.
    const Case cases[] = {
        { {}, false },
        { { "/tmp/notes.txt" }, false },
        { { "/tmp/notes.txt", "/tmp/readme" }, false },
        { { "/tmp/notes.txt", "/tmp/Beat.WAV" }, true },
        { { "/tmp/a.wave" }, true },
        { { "/tmp/a.aif" }, true },
        { { "/tmp/a.aiff" }, true },
        { { "/tmp/a.flac" }, true },
        { { "/tmp/a.mp3" }, true },
        { { "/tmp/a.ogg" }, true },
        { { "/tmp/groove.mid" }, true },
        { { "/tmp/groove.MIDI" }, true },
        { { "/tmp/wav" }, false },
        { { "/tmp/a.wav.txt" }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isLoadableFileDrag (c.files), c.expected) << c.files.joinIntoString (", ");
}

TEST (DropPredicates, ItemDragNeedsAnExactPrefix)
{
    struct Case
    {
        juce::var description;
        bool expected;
    };

    // The prefix is case-sensitive and must be at the very start, so a leading space refuses it.
    // What follows is not examined: a bare "lib:" is accepted here and left for the load to deal
    // with. Void and numeric values must be refused too.
    const Case cases[] = {
        { "lib:funk_arp", true },
        { "lib:", true },
        { "file:/home/u/beat.wav", true },
        { "file:", true },
        { "LIB:funk_arp", false },
        { "File:/home/u/beat.wav", false },
        { " lib:funk_arp", false },
        { "funk_arp", false },
        { "", false },
        { juce::var(), false },
        { 42, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isLoadableItemDrag (c.description), c.expected) << c.description.toString();
}

TEST (DroppedFiles, LoadOntoConsecutiveTracksAndSelectTheTarget)
{
    TestHome home;
    DropFiles make (home);

    struct Case
    {
        const char* what;
        int target;
        juce::StringArray files;
        std::vector<int> loadedFileIndex; // per track 0..7: index into files, or -1
    };

    std::vector<Case> cases;

    {
        // A skipped file uses up no track: index 0 is text, so index 1 goes to the target and
        // index 2 to the track after it.
        juce::StringArray mixed { make.text ("notes"), make.wav ("drums"), make.midi ("bass") };
        cases.push_back ({ "text, wav, midi on track 1", 0, mixed, { 1, 2, -1, -1, -1, -1, -1, -1 } });
    }
    {
        // One file more than there are tracks: indices 0 to 7 fill them, and index 8 must be
        // neither loaded nor imported.
        juce::StringArray nine;
        for (int i = 0; i < 9; ++i)
            nine.add (make.wav ("nine" + juce::String (i)));
        cases.push_back ({ "nine files from track 1", 0, nine, { 0, 1, 2, 3, 4, 5, 6, 7 } });
    }
    {
        // Starting at track index 5 leaves room for three files. Index 3 is left over and must not
        // wrap round to track 0.
        juce::StringArray four;
        for (int i = 0; i < 4; ++i)
            four.add (make.wav ("four" + juce::String (i)));
        cases.push_back ({ "four files on track 6", 5, four, { -1, -1, -1, -1, -1, 0, 1, 2 } });
    }
    {
        // Skipping and running out combined: index 0 goes to track 6, text index 1 is passed over,
        // index 2 takes track 7 and index 3 finds no room.
        juce::StringArray three { make.wav ("x"), make.text ("skip"), make.midi ("y"), make.wav ("z") };
        cases.push_back ({ "three loadable on track 7", 6, three, { -1, -1, -1, -1, -1, -1, 0, 2 } });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedShift noShift (false);
        TarvonixLoopsProcessor p;
        // No case targets track 3, so the selection check below cannot pass on a selection that
        // was there already.
        p.selectTrack (3);

        loadDroppedFiles (trackLoadsOf (p), c.target, c.files);

        EXPECT_EQ (p.getEngine().selectedTrack.load(), c.target);

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            // The lookup is unchecked, so every row of the table needs an entry for each track.
            const int index = c.loadedFileIndex[(size_t) t];
            const auto& record = p.trackRecord (t);

            if (index >= 0)
            {
                EXPECT_EQ (record.ref, c.files[index]) << "track " << t;
                EXPECT_EQ (record.type, c.files[index].endsWith (".mid") ? "midi" : "file") << "track " << t;
            }
            else
            {
                // Makes no assumption about what a fresh record refers to, only that it is none of
                // the dropped files.
                EXPECT_FALSE (c.files.contains (record.ref)) << "track " << t;
            }
        }

        // Every file that found no track stays out of the imported list too.
        for (int i = 0; i < c.files.size(); ++i)
        {
            // Works in both directions: a file that got a track must be in the imported list, and
            // a text file or a surplus one must not.
            const bool used =
                std::find (c.loadedFileIndex.begin(), c.loadedFileIndex.end(), i) != c.loadedFileIndex.end();
            EXPECT_EQ (p.getImportedFiles().contains (c.files[i]), used) << c.files[i];
        }
    }
}

TEST (DroppedFiles, ShiftMakesAMidiFileASynthClip)
{
    TestHome home;
    DropFiles make (home);
    const auto groove = make.midi ("groove");
    const int track = 2;

    for (const bool shift : { false, true })
    {
        SCOPED_TRACE (shift ? "shift" : "no shift");
        const ScopedShift held (shift);
        TarvonixLoopsProcessor p;
        p.getEngine().setTrackLoop (track, slicedLoop (8));
        // Read once the loop is in place but before the drop, so any difference afterwards comes
        // from the drop itself.
        const auto typeBefore = p.trackRecord (track).type;

        loadDroppedFiles (trackLoadsOf (p), track, { groove });

        const auto& record = p.trackRecord (track);

        if (shift)
        {
            EXPECT_EQ (record.type, "midi");
            // Has to be an ASSERT, since the next line dereferences the pointer.
            ASSERT_NE (p.getEngine().trackLoop[track], nullptr);
            EXPECT_TRUE (p.getEngine().trackLoop[track]->isMidi);
        }
        else
        {
            // The notes went onto the slices of the loop that stays.
            EXPECT_EQ (record.type, typeBefore);
            EXPECT_TRUE (record.status.startsWith (juce::String::fromUTF8 ("MIDI aplicado às fatias")));
            EXPECT_FALSE (p.getEngine().trackLoop[track]->isMidi);
            EXPECT_TRUE (p.getEngine().getPattern (track, p.getEngine().activeSlot[track].load()).steps[0].on);
        }
    }
}

TEST (DroppedItem, LoadsWhatTheDescriptionNamesAndAlwaysSelects)
{
    TestHome home;
    DropFiles make (home);
    const auto wavPath = make.wav ("beat");
    const auto midiPath = make.midi ("clip");

    juce::String libraryId;
    for (const auto& entry : tvl::getLibraryIndex())
        if (entry.available)
        {
            libraryId = entry.id;
            break;
        }
    // Without an available entry the first case would shrink to a bare "lib:" and test something
    // else, so the test stops here.
    ASSERT_TRUE (libraryId.isNotEmpty());

    struct Case
    {
        juce::String description;
        bool shift;
        juce::String expectedType; // empty: the record's source does not change
        juce::String expectedRef;
        juce::String expectedStatus; // the start of it; empty: as before the drop
    };

    // Decoded as UTF-8 because the ellipsis is not ASCII, which a juce::String built from a plain
    // literal expects.
    const auto loading = juce::String::fromUTF8 ("Carregando…");
    const Case cases[] = {
        { "lib:" + libraryId, false, "lib", libraryId, loading },
        { "file:" + wavPath, false, "file", wavPath, loading },
        { "file:" + midiPath, true, "midi", midiPath, {} },
        { "file:", false, {}, {}, juce::String::fromUTF8 ("Formato não suportado") }, // the import's own failure
        { "LIB:" + libraryId, false, {}, {}, {} }, // not a description: nothing loads
        { "something", false, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const ScopedShift held (c.shift);
        TarvonixLoopsProcessor p;
        const int track = 4;
        // Differs from the target, so even the rows that load nothing prove that the drop moved
        // the selection.
        p.selectTrack (1);
        // Must stay a copy. A reference would follow the record through the drop, and the
        // comparisons below would check it against itself.
        const auto before = p.trackRecord (track);

        loadDroppedItem (trackLoadsOf (p), track, c.description);

        const auto& record = p.trackRecord (track);
        EXPECT_EQ (p.getEngine().selectedTrack.load(), track);

        if (c.expectedType.isNotEmpty())
        {
            EXPECT_EQ (record.type, c.expectedType);
            EXPECT_EQ (record.ref, c.expectedRef);
        }
        else
        {
            EXPECT_EQ (record.type, before.type);
            EXPECT_EQ (record.ref, before.ref);
            // Covers the bare "file:" row as well: that failed import may change the status text,
            // but not the source or the generation.
            EXPECT_EQ (record.generation, before.generation);
        }

        // An empty expected status has two meanings: for the MIDI row the status must really be
        // empty, for the others it must equal the one copied before the drop.
        if (c.expectedStatus.isNotEmpty())
            EXPECT_TRUE (record.status.startsWith (c.expectedStatus)) << record.status;
        else if (c.expectedType == "midi")
            EXPECT_TRUE (record.status.isEmpty()) << record.status;
        else
            EXPECT_EQ (record.status, before.status);
    }
}

TEST (DropHighlight, FaintFillAndDashedOutlineInTheColour)
{
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        // The inner scope ends the graphics context before any pixel is read, so the drawing is
        // complete by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawDropHighlight (g, { 0.0f, 0.0f, 120.0f, 60.0f }, juce::Colour (0xffff0000), 1.0f);
    }

    const auto centre = image.getPixelAt (60, 30);
    // Over black, the red channel shows the fill's opacity directly: 0x1f is 31, and 31 / 255 is
    // about 0.12.
    EXPECT_NEAR (centre.getRed(), 0x1f, 2);
    EXPECT_EQ (centre.getGreen(), 0);

    // Along the top edge the outline alternates between dashes and gaps.
    int dashPixels = 0, gapPixels = 0;
    // Scans 80 pixels of the top edge, clear of the corners. Values from 60 to 200, such as
    // blended dash ends, count as neither. The gap limit sits above the fill's own red of about
    // 31, so a gap showing only the fill still counts.
    for (int x = 20; x < 100; ++x)
    {
        const int red = image.getPixelAt (x, 1).getRed();
        dashPixels += red > 200 ? 1 : 0;
        gapPixels += red < 60 ? 1 : 0;
    }

    EXPECT_GT (dashPixels, 20);
    EXPECT_GT (gapPixels, 10);
    EXPECT_LT (image.getPixelAt (60, 4).getRed(), 60) << "the outline stays at the edge";
}
