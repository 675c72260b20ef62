/*
 * Runs importFile on a real processor and checks which state each kind of file may change. MIDI
 * dropped on a sliced loop becomes a pattern in the active slot, as an undoable edit; elsewhere,
 * or when the synth is asked for, it becomes a clip that replaces the track's loop. Audio is
 * loaded in the background, so those tests wait before they read the loop and the final status.
 * Refused files may alter the status text alone. Tests usually seed the record, mode or stretch
 * with unusual values through ProcessorTestAccess, so that both a reset and an untouched value are
 * visible.
 */
#include "ImportFixtures.h"
#include "TestHome.h"

#include "library/LibraryLimits.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <map>

using namespace importfixtures;

namespace
{
// Takes the value in the parameter's own range and converts it, because setValueNotifyingHost
// expects a normalised value from 0 to 1.
void setPlain (TarvonixLoopsProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A nudge is the note's distance from its step, in 128ths of a step, limited to 63 either way. A
// note at beat 0.1 lies 0.4 steps after step 0, and 0.4 x 128 = 51.2 gives 51.
struct ExpectedStep
{
    int slice;
    int velocity;
    int nudge;
};

// The map is keyed by step index, and length is the pattern length expected after the import.
struct SliceCase
{
    const char* what;
    int slices;
    std::vector<Note> notes;
    std::map<int, ExpectedStep> steps; // every other step stays off
    int length;
};

// A beat holds four steps, and a note goes to the nearest one: beat 4.9 is 19.6 steps, so step 20
// with a nudge of -51. The slice is the note minus a base, modulo the slice count. With a lowest
// note of 38 the base is 36, so note 45 gives 9 modulo 8 = slice 1. Velocities are scaled too: 100
// on the note becomes 90 on the step, and 127 becomes 115.
std::vector<SliceCase> sliceCases()
{
    return {
        { "lowest 38: base 36, 45 wraps to slice 1",
          8,
          { { 0.0, 38 }, { 1.0, 45 } },
          { { 0, { 2, 90, 0 } }, { 4, { 1, 90, 0 } } },
          16 },
        { "lowest 30 is its own base",
          8,
          { { 0.0, 30 }, { 0.5, 33 } },
          { { 0, { 0, 90, 0 } }, { 2, { 3, 90, 0 } } },
          16 },
        { "lowest 50: base 48, wraps by the slice count",
          5,
          { { 0.0, 50 }, { 0.25, 61 } },
          { { 0, { 2, 90, 0 } }, { 1, { 3, 90, 0 } } },
          16 },
        { "first note on a step wins",
          8,
          { { 0.0, 40 }, { 1.0, 41, 100 }, { 1.01, 47, 64 } },
          { { 0, { 4, 90, 0 } }, { 4, { 5, 90, 0 } } },
          16 },
        { "step 20 makes 32 steps",
          8,
          { { 0.0, 36 }, { 4.9, 37 } },
          { { 0, { 0, 90, 0 } }, { 20, { 1, 90, -51 } } },
          32 },
        { "step 34 is dropped and does not lengthen", 8, { { 0.0, 36 }, { 8.5, 38 } }, { { 0, { 0, 90, 0 } } }, 16 },
        { "nudge and velocity from start and velocity",
          8,
          { { 0.1, 36, 127 }, { 0.2, 37, 1 } },
          { { 0, { 0, 115, 51 } }, { 1, { 1, 1, -26 } } },
          16 },
        { "half a step late rounds up and clamps the nudge",
          8,
          { { 0.0, 36 }, { 0.625, 37 } },
          { { 0, { 0, 90, 0 } }, { 3, { 1, 90, -63 } } },
          16 },
    };
}
} // namespace

TEST (ImportMidiOntoSlices, NotesLandOnStepsAndSlices)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int track = 2;
    const int slot = 3;
    // The import writes to the active slot, so a slot other than the first shows that the index is
    // really used.
    p.getEngine().activeSlot[track].store (slot);
    const auto file = home.folder.getChildFile ("beat.mid");

    // Type 0 keeps all events in one MIDI track and type 1 may spread them over several; both must
    // give the same pattern.
    for (const int type : { 0, 1 })
    {
        for (const auto& c : sliceCases())
        {
            SCOPED_TRACE (juce::String (c.what) + ", type " + juce::String (type));
            p.getEngine().setTrackLoop (track, slicedLoop (c.slices));
            // A blank pattern before each import keeps steps of the previous case from satisfying
            // this one.
            p.getEngine().setPattern (track, slot, tvl::Pattern());
            ASSERT_TRUE (writeMidi (file, c.notes, type));

            p.importFile (track, file, false);

            const auto pattern = p.getEngine().getPattern (track, slot);
            EXPECT_EQ (pattern.length, c.length);

            for (int s = 0; s < tvl::maxSteps; ++s)
            {
                const auto& step = pattern.steps[(size_t) s];
                // A step without an entry must be off, so stray notes are caught as well as
                // missing ones.
                const auto expected = c.steps.find (s);

                if (expected == c.steps.end())
                {
                    EXPECT_FALSE (step.on) << "step " << s;
                    continue;
                }

                ASSERT_TRUE (step.on) << "step " << s;
                EXPECT_EQ (step.slice, expected->second.slice) << "step " << s;
                EXPECT_EQ (step.velocity, expected->second.velocity) << "step " << s;
                EXPECT_EQ (step.nudge, expected->second.nudge) << "step " << s;
                // MIDI carries nothing for these three fields, so they must hold their neutral
                // values.
                EXPECT_FALSE (step.reverse);
                EXPECT_EQ (step.ratchet, 1);
                EXPECT_EQ (step.probability, 100);
            }
        }
    }
}

TEST (ImportMidiOntoSlices, IsOneUndoStepAndLeavesTheRestAlone)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int track = 1;
    const auto loop = slicedLoop (8);
    p.getEngine().setTrackLoop (track, loop);
    p.getEngine().activeSlot[track].store (2);
    ProcessorTestAccess::trackMode (p, track).store (1);

    // Step 7 is not among the steps the file fills, so undo has to bring back the old content and
    // not merely clear the new notes.
    tvl::Pattern before;
    before.steps[7].on = true;
    before.steps[7].slice = 6;
    tvl::Pattern other;
    other.steps[1].on = true;

    // The other slots hold a recognisable pattern, which reveals a write to the wrong slot.
    for (int slot = 0; slot < tvl::numSlots; ++slot)
        p.getEngine().setPattern (track, slot, slot == 2 ? before : other);

    // This is a reference, so the checks below see what the import does to the record.
    auto& record = ProcessorTestAccess::trackRecord (p, track);
    record.type = "lib";
    record.name = "Old";
    const int generation = record.generation;

    const auto file = home.folder.getChildFile ("groove.midi");
    ASSERT_TRUE (writeMidi (file, { { 0.0, 36 }, { 1.0, 38 } }, 1));

    p.importFile (track, file, false);
    // The same file again writes an equal pattern: no second undo step.
    p.importFile (track, file, false);

    EXPECT_TRUE (p.getEngine().getPattern (track, 2).steps[0].on);
    EXPECT_TRUE (p.getEngine().getPattern (track, 2).steps[4].on);
    // Applying notes to slices switches the track from mode 1 to 0. The clip route leaves the mode
    // alone.
    EXPECT_EQ (p.trackModeOf (track), 0);
    EXPECT_EQ (record.status, utf8 ("MIDI aplicado às fatias: groove.midi"));
    EXPECT_EQ (p.getEngine().trackLoop[track], loop);
    EXPECT_EQ (record.type, "lib");
    EXPECT_EQ (record.name, "Old");
    // The generation rises when a track gets a new source. Here the loop stays, so it must not
    // move.
    EXPECT_EQ (record.generation, generation);
    // A MIDI file used only as a pattern does not enter the list of imported files.
    EXPECT_TRUE (p.getImportedFiles().isEmpty());

    for (int slot = 0; slot < tvl::numSlots; ++slot)
    {
        if (slot != 2)
        {
            EXPECT_TRUE (p.getEngine().getPattern (track, slot) == other) << slot;
        }
    }

    ASSERT_TRUE (p.getUndoManager().canUndo());
    EXPECT_EQ (p.getUndoManager().getUndoDescription(), "MIDI");
    // Two imports were made, yet one undo restores the first pattern and empties the history. The
    // repeated import therefore added no step of its own.
    p.getUndoManager().undo();
    EXPECT_TRUE (p.getEngine().getPattern (track, 2) == before);
    EXPECT_FALSE (p.getUndoManager().canUndo());
}

TEST (ImportMidiClip, BecomesAClipOnTheSynthesizer)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const auto file = home.folder.getChildFile ("Chords.mid");
    // Notes from bar 2 on: the clip starts at its first bar that holds a note.
    ASSERT_TRUE (writeMidi (file, { { 4.0, 60, 90, 1.0 }, { 6.0, 64, 80, 3.5 } }, 1));

    struct Case
    {
        const char* what;
        std::shared_ptr<tvl::LoopData> loop;
        bool asSynth;
    };

    // The loop needs only the isMidi flag: a track that already plays a clip takes the new file as
    // a clip, even without asSynth.
    auto midiLoop = std::make_shared<tvl::LoopData>();
    midiLoop->isMidi = true;

    // These are the ways to reach the synthesizer. Only the last has slices to play, and there
    // asSynth overrides the slice route.
    const Case cases[] = {
        { "empty track", nullptr, false },
        { "MIDI track", midiLoop, false },
        { "loop without slices", slicedLoop (0), false },
        { "sliced loop with shift held", slicedLoop (8), true },
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const int track = i;
        p.getEngine().setTrackLoop (track, c.loop);

        auto& record = ProcessorTestAccess::trackRecord (p, track);
        // These settings belong to the user and must survive a clip import, whereas an audio
        // import resets them.
        record.slicing = 3;
        record.sensitivity = 0.8f;
        record.bpmOverride = 97.0;
        record.status = "old";
        const int generation = record.generation;

        tvl::Pattern kept;
        kept.steps[5].on = true;
        p.getEngine().setPattern (track, 0, kept);
        ProcessorTestAccess::trackMode (p, track).store (1);

        // Something to undo, so that the clip's clearing shows.
        tvl::Pattern edit;
        // The step differs in each round, so the edit is a real change from the pattern the
        // previous round left on track 7.
        edit.steps[(size_t) (10 + i)].on = true;
        p.applyPatternWithUndo (7, 0, edit, "Passo");
        ASSERT_TRUE (p.getUndoManager().canUndo());

        p.importFile (track, file, c.asSynth);

        EXPECT_EQ (record.type, "midi");
        EXPECT_EQ (record.ref, file.getFullPathName());
        EXPECT_EQ (record.name, "Chords");
        EXPECT_EQ (record.category, "midi");
        EXPECT_EQ (record.status, "");
        EXPECT_FALSE (record.loading);
        EXPECT_EQ (record.generation, generation + 1);
        // The first note is at beat 4, so the clip is shifted by one bar and the notes start at 0
        // and 2. The second ends at 2 + 3.5 = 5.5, which rounds up to two whole bars, or 8 beats.
        EXPECT_EQ (record.loopBeats, 8.0);
        EXPECT_EQ (record.midiBeats, 8.0);
        EXPECT_EQ (record.sliceCount, 0);
        EXPECT_EQ (record.loopBpm, 0.0);
        EXPECT_EQ (record.slicing, 3);
        EXPECT_FLOAT_EQ (record.sensitivity, 0.8f);
        EXPECT_EQ (record.bpmOverride, 97.0);
        ASSERT_EQ (record.midiNotes.size(), 2u);
        EXPECT_DOUBLE_EQ (record.midiNotes[0].startBeat, 0.0);
        EXPECT_DOUBLE_EQ (record.midiNotes[1].startBeat, 2.0);

        const auto& loop = p.getEngine().trackLoop[track];
        ASSERT_NE (loop, nullptr);
        EXPECT_TRUE (loop->isMidi);
        // A clip has no audio behind it; its notes are what the engine plays.
        EXPECT_EQ (loop->original, nullptr);
        EXPECT_EQ (loop->notes.size(), 2u);
        EXPECT_EQ (loop->notes[1].note, 64);
        EXPECT_EQ (loop->notes[1].velocity, 80);
        EXPECT_DOUBLE_EQ (loop->notes[1].lengthBeats, 3.5);
        EXPECT_EQ (loop->midiLengthBeats, 8.0);
        EXPECT_EQ (loop->lengthBeats, 8.0);
        EXPECT_EQ (loop->name, "Chords");

        // Replacing the source with a clip clears the undo history, even for an edit made on
        // another track.
        EXPECT_FALSE (p.getUndoManager().canUndo());
        EXPECT_TRUE (p.getEngine().getPattern (track, 0) == kept);
        EXPECT_EQ (p.trackModeOf (track), 1);
    }

    // Four imports of one file: listed once.
    EXPECT_EQ (p.getImportedFiles(), juce::StringArray (file.getFullPathName()));
}

TEST (ImportMidiClip, DropsALoadStillRunningForTheTrack)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    // Lets the loads begun at startup finish, so that the only one in flight later is the one this
    // test starts.
    ASSERT_TRUE (waitForLoads (p));

    const int track = 0;
    const auto wav = home.folder.getChildFile ("long.wav");
    // Eight seconds of stereo audio keep the loader busy long enough for the clip to arrive first.
    ASSERT_TRUE (writeWav (wav, 2, 48000.0, 16, 48000 * 8));
    const auto mid = home.folder.getChildFile ("clip.mid");
    ASSERT_TRUE (writeMidi (mid, { { 0.0, 60 } }, 0));

    p.importFile (track, wav, false);
    // The loading flag is set inside importFile, so it can be read without waiting.
    ASSERT_TRUE (p.trackRecord (track).loading);
    // The kit's sliced loop still plays there: ask for the clip.
    p.importFile (track, mid, true);
    const auto clip = p.getEngine().trackLoop[track];
    ASSERT_TRUE (clip != nullptr && clip->isMidi);

    // The clip has already ended the track's loading state, so the test waits for the jobs
    // instead. This gives the superseded audio load time to finish and try to deliver its loop.
    ASSERT_TRUE (waitForJobs (p));
    EXPECT_EQ (p.getEngine().trackLoop[track], clip);
    EXPECT_EQ (p.trackRecord (track).type, "midi");
    EXPECT_EQ (p.trackRecord (track).status, "");
    // A file is listed when its import starts, so the audio file appears although its load was
    // dropped.
    EXPECT_EQ (p.getImportedFiles(), juce::StringArray (wav.getFullPathName(), mid.getFullPathName()));
}

TEST (ImportMidi, AnUnreadableFileOnlySetsTheStatus)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int track = 4;
    const auto loop = slicedLoop (8);
    p.getEngine().setTrackLoop (track, loop);
    ProcessorTestAccess::trackMode (p, track).store (1);

    // The limit is inclusive: a file of exactly this many bytes is applied, and one byte more is
    // refused.
    const auto limit = (size_t) tvl::maxMidiFileBytes;
    const auto type = p.trackRecord (track).type;

    // A valid file of an exact size: the padding is a chunk of an unknown type,
    // which readers skip, so only the size can refuse it.
    const auto padded = [] (const juce::File& file, size_t size)
    {
        juce::MemoryBlock data;

        if (! writeMidi (file, { { 0.0, 36 } }, 1) || ! file.loadFileAsData (data))
            return false;

        // Byte 11 is the low byte of the big-endian track count in the MIDI header. It has to
        // count the added chunk.
        static_cast<juce::uint8*> (data.getData())[11] += 1; // one more chunk in the header
        // Eight bytes go to the chunk's identifier and length. The requested size must be at least
        // the file's size plus 8, or this unsigned subtraction wraps around.
        const auto padding = size - data.getSize() - 8;

        {
            // Appends to the block. The stream must be destroyed before the block is used, because
            // only then is the block trimmed to the bytes written.
            juce::MemoryOutputStream out (data, true);
            out.write ("XFIL", 4);
            // Chunk lengths in a MIDI file are big-endian.
            out.writeIntBigEndian ((int) padding);
            out.writeRepeatedByte (0, padding);
        }

        return file.replaceWithData (data.getData(), data.getSize());
    };

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        juce::String status;
        bool applied;
    };

    // A missing file gives the same message as garbage, and deleteFile succeeds even if nothing
    // was there. In silent.mid the note-ons have velocity 0, which MIDI treats as note-offs, so
    // the file is valid but holds no notes.
    const Case cases[] = {
        { "garbage.mid", [] (const juce::File& f) { return f.replaceWithText ("not a midi file"); },
          utf8 ("MIDI inválido"), false },
        { "missing.mid", [] (const juce::File& f) { return f.deleteFile(); }, utf8 ("MIDI inválido"), false },
        { "silent.mid",
          [] (const juce::File& f) {
              return writeMidi (f, { { 0.0, 36, 0 }, { 1.0, 38, 0 } }, 1);
          },
          utf8 ("O arquivo MIDI não tem notas"), false },
        { "huge.mid", [&] (const juce::File& f) { return padded (f, limit + 1); },
          utf8 ("Arquivo MIDI grande demais (máximo ") + juce::String ((int) (limit / (1024 * 1024)))
              + " MB): huge.mid",
          false },
        { "atlimit.mid", [&] (const juce::File& f) { return padded (f, limit); },
          utf8 ("MIDI aplicado às fatias: atlimit.mid"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = home.folder.getChildFile (c.name);
        ASSERT_TRUE (c.make (file));

        // Pattern, mode and status are set again for each case, so a result cannot come from the
        // case before.
        p.getEngine().setPattern (track, 0, tvl::Pattern());
        ProcessorTestAccess::trackMode (p, track).store (1);
        ProcessorTestAccess::trackRecord (p, track).status = {};

        p.importFile (track, file, false);

        EXPECT_EQ (p.trackRecord (track).status, c.status);
        EXPECT_EQ (p.getEngine().getPattern (track, 0).steps[0].on, c.applied);
        // The mode changes only when notes were really applied; a refused file leaves it at 1.
        EXPECT_EQ (p.trackModeOf (track), c.applied ? 0 : 1);
        EXPECT_EQ (p.getEngine().trackLoop[track], loop);
        EXPECT_EQ (p.trackRecord (track).type, type);
        EXPECT_TRUE (p.getImportedFiles().isEmpty());
    }
}

TEST (ImportAudio, EveryFormatLoadsWithItsRateAndChannels)
{
    TestHome home;
    TarvonixLoopsProcessor p;

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    struct Case
    {
        const char* name;
        juce::AudioFormat* format; // null: a committed file made by an outside encoder
        int channels;
        double rate;
        int bits;
        bool lossy;
    };

    // The list also covers an upper-case extension and the longer .wave and .aiff spellings, which
    // must be recognised like the usual ones.
    const Case cases[] = {
        { "pcm16-mono.wav", &wav, 1, 44100.0, 16, false },
        { "pcm24-stereo.wav", &wav, 2, 48000.0, 24, false },
        { "float32-stereo.wav", &wav, 2, 44100.0, 32, false },
        { "float32-mono.wav", &wav, 1, 48000.0, 32, false },
        { "upper-case.WAV", &wav, 2, 48000.0, 16, false },
        { "long-extension.wave", &wav, 1, 48000.0, 16, false },
        { "pcm24-stereo.aiff", &aiff, 2, 48000.0, 24, false },
        { "pcm16-mono.aif", &aiff, 1, 44100.0, 16, false },
        { "pcm24-stereo.flac", &flac, 2, 48000.0, 24, false },
        { "pcm16-mono.flac", &flac, 1, 44100.0, 16, false },
        { "stereo.ogg", &ogg, 2, 44100.0, 16, true },
        { "mono.ogg", &ogg, 1, 48000.0, 16, true },
        { "tone-mono-44100.mp3", nullptr, 1, 44100.0, 16, true },
        { "tone-stereo-48000.mp3", nullptr, 2, 48000.0, 16, true },
    };

    // One import fits on a track at a time, so the cases run in batches of numTracks. With 8
    // tracks the 14 cases make batches of 8 and 6, and case i goes to track i - first.
    for (int first = 0; first < (int) std::size (cases); first += tvl::numTracks)
    {
        const int last = std::min ((int) std::size (cases), first + tvl::numTracks);

        for (int i = first; i < last; ++i)
        {
            const auto& c = cases[i];
            auto file = home.folder.getChildFile (c.name);

            if (c.format == nullptr)
                file = committedFixture (c.name);
            else
                ASSERT_TRUE (writeTone (file, *c.format, c.channels, c.rate, c.bits, (int) c.rate, 5)) << c.name;

            ASSERT_TRUE (file.existsAsFile()) << c.name;
            p.importFile (i - first, file, false);
        }

        ASSERT_TRUE (waitForLoads (p));

        for (int i = first; i < last; ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (c.name);
            const auto& record = p.trackRecord (i - first);
            EXPECT_EQ (record.status, "");
            EXPECT_EQ (record.type, "file");
            EXPECT_EQ (record.category, "user");
            EXPECT_EQ (record.name, juce::File (c.name).getFileNameWithoutExtension());

            const auto& loop = p.getEngine().trackLoop[i - first];
            ASSERT_NE (loop, nullptr);
            ASSERT_NE (loop->original, nullptr);
            const auto& audio = *loop->original;
            // The loop keeps the file's own sample rate; loading does not resample it.
            EXPECT_EQ (audio.sampleRate, c.rate);
            EXPECT_GT (record.sliceCount, 0);

            // Lossy coders add priming and padding frames.
            if (c.lossy)
                EXPECT_NEAR (audio.numSamples, c.rate, 4096.0);
            else
                EXPECT_EQ (audio.numSamples, (int) c.rate);

            // The RMS of a sine is its peak divided by the square root of 2.
            EXPECT_NEAR (rms (audio.left), leftLevel / std::sqrt (2.0), 0.03);

            // A mono file is played on both sides, so the two channels must be identical.
            if (c.channels == 1)
                EXPECT_EQ (audio.left, audio.right);
            else
                EXPECT_NEAR (rms (audio.right), rightLevel / std::sqrt (2.0), 0.03);

            if (! c.lossy)
            {
                // A thousand frames are enough to compare frame 777. The tolerance of 1e-4 is
                // about three steps of 16-bit audio, each 1/32768. For mono, channels - 1 picks
                // the sole channel again.
                const auto expected = toneBuffer (c.channels, c.rate, 1000);
                EXPECT_NEAR (audio.left[777], expected.getSample (0, 777), 1e-4);
                EXPECT_NEAR (audio.right[777], expected.getSample (c.channels - 1, 777), 1e-4);
            }
        }
    }
}

TEST (ImportAudio, ReplacesTheRecordAndListsEachFileOnce)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int track = 5;
    auto& record = ProcessorTestAccess::trackRecord (p, track);
    // Fills the record with values that differ from a fresh one, so that each reset below can be
    // seen.
    record.type = "midi";
    record.slicing = 2;
    record.sensitivity = 0.9f;
    record.bpmOverride = 90.0;
    record.beatsOverride = 6.0;
    record.midiNotes = { tvl::MidiNote() };
    record.midiBeats = 12.0;
    record.loopBpm = 111.0;
    record.loopBeats = 3.0;
    record.sliceCount = 9;
    const int generation = record.generation;
    ProcessorTestAccess::trackStretch (p, track).store (1);

    const auto a = home.folder.getChildFile ("Loop A 128 bpm.wav");
    const auto b = home.folder.getChildFile ("b.flac");
    ASSERT_TRUE (writeWav (a, 2, 48000.0, 16, 24000));
    juce::FlacAudioFormat flac;
    ASSERT_TRUE (writeTone (b, flac, 2, 48000.0, 16, 24000));

    p.importFile (track, a, false);

    EXPECT_EQ (record.type, "file");
    EXPECT_EQ (record.ref, a.getFullPathName());
    EXPECT_EQ (record.name, "Loop A 128 bpm");
    EXPECT_EQ (record.category, "user");
    // From here to the stretch check the load has not been delivered yet. These are the changes
    // importFile makes at once, before it returns.
    EXPECT_EQ (record.status, utf8 ("Carregando…"));
    EXPECT_TRUE (record.loading);
    EXPECT_EQ (record.slicing, 0);
    EXPECT_FLOAT_EQ (record.sensitivity, 0.5f);
    EXPECT_EQ (record.bpmOverride, 0.0);
    EXPECT_EQ (record.beatsOverride, 0.0);
    EXPECT_TRUE (record.midiNotes.empty());
    EXPECT_EQ (record.midiBeats, 4.0);
    EXPECT_EQ (record.loopBpm, 0.0);
    EXPECT_EQ (record.loopBeats, 0.0);
    EXPECT_EQ (record.sliceCount, 0);
    EXPECT_EQ (record.generation, generation + 1);
    EXPECT_EQ (p.trackStretchOf (track), 1) << "stretch mode comes with the loaded file";

    // The first file is imported three times, twice on the same track, and still appears once, in
    // the position of its first import.
    p.importFile (track, a, false);
    p.importFile (0, b, false);
    p.importFile (1, a, false);
    EXPECT_EQ (p.getImportedFiles(), juce::StringArray (a.getFullPathName(), b.getFullPathName()));

    ASSERT_TRUE (waitForLoads (p));
    EXPECT_EQ (record.status, "");
    // The stretch mode was still 1 while loading and is reset only when the load is delivered.
    EXPECT_EQ (p.trackStretchOf (track), 0);
    // The tempo in the name: 0.5 s at 128 BPM is one beat.
    EXPECT_NEAR (record.loopBpm, 120.0, 1e-9);
    // 24000 frames at 48 kHz last 0.5 s, and 0.5 x 128 / 60 = 1.07 beats, closest to one. One beat
    // in 0.5 s is exactly 120 BPM, so the loop's tempo comes from its length and not straight from
    // the name.
    EXPECT_EQ (record.loopBeats, 1.0);
}

// A file that does not load leaves the track as it was: its source, what it plays
// and what is saved, with the reader's message as its status.
TEST (ImportAudio, ABrokenFileShowsTheReadersErrorAndChangesNothingElse)
{
    TestHome home (true);
    TarvonixLoopsProcessor p;
    // The processor must be prepared before processBlock is called below.
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitForLoads (p));

    const int track = 6;
    const auto good = home.folder.getChildFile ("good.wav");
    ASSERT_TRUE (writeWav (good, 2, 48000.0, 16, 48000));
    p.importFile (track, good, false);
    ASSERT_TRUE (waitForLoads (p));
    // Set after the load, because a finished load puts the stretch mode back to 0.
    p.setTrackStretch (track, 1);
    const auto oldLoop = p.getEngine().trackLoop[track];
    ASSERT_NE (oldLoop, nullptr);
    // This is a copy, so it keeps the values from before the failed imports.
    const auto before = p.trackRecord (track);
    ASSERT_EQ (before.loopBeats, 2.0);

    setPlain (p, "play", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    const auto trackSounds = [&]
    {
        // Clears the peak first, or a level left from earlier playback would count as sound. The
        // 200 blocks of 512 frames cover about 2.1 s at 48 kHz.
        p.getEngine().trackPeak[track].store (0.0f);

        for (int i = 0; i < 200; ++i)
            p.processBlock (buffer, midi);

        return p.getEngine().trackPeak[track].load() > 0.01f;
    };

    ASSERT_TRUE (trackSounds());

    // Returns the reference and name that would be saved for a track, joined by a bar. An empty
    // result means no entry for the track, while a lone bar means an entry with both fields empty.
    const auto savedRef = [&] (int t)
    {
        for (const auto& child : p.buildStateTree())
            if (child.hasType ("Track") && (int) child.getProperty ("i") == t)
                return child.getProperty ("ref").toString() + "|" + child.getProperty ("name").toString();
        return juce::String();
    };

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        juce::String status;
    };

    // The cases fail at different stages: the first two are not recognised as audio, tiny.wav
    // opens but has only 16 frames, and gone.flac does not exist.
    const Case cases[] = {
        { "empty.wav", [] (const juce::File& f) { return f.deleteFile() && f.create().wasOk(); },
          utf8 ("Formato não reconhecido") },
        { "noise.wav", [] (const juce::File& f) { return f.replaceWithText ("RIFF and nothing more"); },
          utf8 ("Formato não reconhecido") },
        { "tiny.wav", [] (const juce::File& f) { return writeWav (f, 1, 48000.0, 16, 16); },
          utf8 ("Arquivo vazio ou inválido") },
        { "gone.flac", [] (const juce::File& f) { return f.deleteFile(); },
          utf8 ("Arquivo não encontrado: gone.flac") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = home.folder.getChildFile (c.name);
        ASSERT_TRUE (c.make (file));

        p.importFile (track, file, false);
        // The error arrives from the background load, so the final status can be read only after
        // this wait.
        ASSERT_TRUE (waitForLoads (p));

        const auto& record = p.trackRecord (track);
        EXPECT_EQ (record.status, c.status);
        EXPECT_FALSE (record.loading);
        EXPECT_EQ (record.type, before.type);
        EXPECT_EQ (record.ref, good.getFullPathName());
        EXPECT_EQ (record.name, "good");
        EXPECT_EQ (record.loopBpm, before.loopBpm);
        EXPECT_EQ (record.loopBeats, before.loopBeats);
        EXPECT_EQ (record.sliceCount, before.sliceCount);
        EXPECT_EQ (p.trackStretchOf (track), 1);
        // Comparing pointers shows that the very same loop is still in place, not an equal one
        // loaded again.
        EXPECT_EQ (p.getEngine().trackLoop[track], oldLoop);
        EXPECT_EQ (savedRef (track), good.getFullPathName() + "|good");
        EXPECT_TRUE (trackSounds());
    }

    // An empty track stays empty.
    p.importFile (7, home.folder.getChildFile ("empty.wav"), false);
    // The file is the empty one left by the first case. With no earlier source to fall back on,
    // only the status may change.
    ASSERT_TRUE (waitForLoads (p));
    EXPECT_EQ (p.trackRecord (7).type, "");
    EXPECT_EQ (p.trackRecord (7).name, "");
    EXPECT_EQ (p.trackRecord (7).status, utf8 ("Formato não reconhecido"));
    EXPECT_EQ (p.getEngine().trackLoop[7], nullptr);
    EXPECT_EQ (savedRef (7), "|");
}

// A 2 s loop as ffmpeg streams it, with a tag copied from its source: exactly 4
// beats at 120 BPM, so its onsets stay on the beat.
TEST (ImportAudio, AStreamedWavKeepsItsTrueLengthAndTempo)
{
    TestHome home;
    TarvonixLoopsProcessor p;

    // A small and a large tag move the start of the audio data by different amounts; neither may
    // change the result.
    for (const size_t tagBytes : { (size_t) 26, (size_t) 4096 })
    {
        SCOPED_TRACE ((int) tagBytes);
        const auto file = home.folder.getChildFile ("streamed.wav");
        // 96000 frames at 48 kHz last 2 s, with a click every 12000 frames, or half a beat at 120
        // BPM. A wrong frame count would shift both the beats and the tempo.
        const auto bytes =
            pipedWavBytes (48000.0, 96000, tagBytes, [] (int, int i) { return i % 12000 == 0 ? 0.9f : 0.0f; });
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        p.importFile (2, file, false);
        ASSERT_TRUE (waitForLoads (p));
        ASSERT_NE (p.getEngine().trackLoop[2], nullptr) << p.trackRecord (2).status;
        EXPECT_EQ (p.getEngine().trackLoop[2]->original->numSamples, 96000);
        EXPECT_EQ (p.trackRecord (2).loopBeats, 4.0);
        EXPECT_DOUBLE_EQ (p.trackRecord (2).loopBpm, 120.0);
    }
}

TEST (ImportFile, AnUnsupportedExtensionOnlySetsTheStatus)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const int track = 3;
    const auto loop = slicedLoop (4);
    p.getEngine().setTrackLoop (track, loop);
    ProcessorTestAccess::trackMode (p, track).store (1);
    ProcessorTestAccess::trackStretch (p, track).store (1);
    auto& record = ProcessorTestAccess::trackRecord (p, track);
    record.type = "file";
    record.name = "keep";
    record.sliceCount = 4;
    const int generation = record.generation;
    // Read rather than assumed false, since this test does not wait for the loads begun at
    // startup.
    const bool loading = record.loading;

    struct Case
    {
        const char* name;
        const char* extension;
    };

    // Only the last extension counts, so clip.mid.bak is not taken for MIDI. README has none, and
    // its message ends after the colon.
    for (const auto c : { Case { "notes.txt", ".txt" }, Case { "README", "" }, Case { "clip.mid.bak", ".bak" } })
    {
        SCOPED_TRACE (c.name);
        const auto file = home.folder.getChildFile (c.name);
        file.replaceWithText ("text");

        p.importFile (track, file, false);

        EXPECT_EQ (record.status, utf8 ("Formato não suportado: ") + c.extension);
        EXPECT_EQ (record.type, "file");
        EXPECT_EQ (record.name, "keep");
        EXPECT_EQ (record.sliceCount, 4);
        EXPECT_EQ (record.generation, generation);
        EXPECT_EQ (record.loading, loading);
        EXPECT_EQ (p.getEngine().trackLoop[track], loop);
        EXPECT_EQ (p.trackModeOf (track), 1);
        EXPECT_EQ (p.trackStretchOf (track), 1);
        EXPECT_TRUE (p.getImportedFiles().isEmpty());
    }
}

TEST (ImportFile, IgnoresTracksOutsideTheRange)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    const auto wav = home.folder.getChildFile ("a.wav");
    const auto mid = home.folder.getChildFile ("a.mid");
    ASSERT_TRUE (writeWav (wav, 1, 48000.0, 16, 4800));
    ASSERT_TRUE (writeMidi (mid, { { 0.0, 60 } }, 0));

    // Valid tracks are 0 to 7, so these are the nearest indices outside. The three files would
    // take the audio, MIDI and unsupported routes, and the range check has to stop them all.
    for (const int track : { -1, 8 })
        for (const auto& file : { wav, mid, home.folder.getChildFile ("a.txt") })
            p.importFile (track, file, false);

    EXPECT_TRUE (p.getImportedFiles().isEmpty());

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        const auto& record = p.trackRecord (t);
        EXPECT_NE (record.type, "file");
        EXPECT_NE (record.type, "midi");
        // The message for an unsupported extension starts with this word, so its absence shows
        // that a.txt did not reach another track.
        EXPECT_FALSE (record.status.startsWith ("Formato"));
    }
}
