/*
 * Writes small MIDI files into a scratch folder, reads them back with tvl::readMidiFile and
 * compares the notes, the clip length and the error text. Events are placed in ticks, 480 to a
 * beat unless a test sets another time format. writeMidi turns lists of events into a file, one
 * list per track, and read gathers what the reader returns in a single Read. The failure test
 * calls the reader directly instead, because it has to fill the caller's variables beforehand.
 */
#include "library/MidiFileReading.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr int ppq = 480;

struct Event
{
    double tick;
    juce::MidiMessage message;
};

// The cast to uint8 selects the overload with velocities of 0 to 127; a float would be taken as a
// fraction of 1. Velocity 0 makes a message that the reader treats as a note-off.
juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

// Writes a standard MIDI file: type 0 for one track, type 1 for several.
void writeMidi (const juce::File& file, const std::vector<std::vector<Event>>& tracks,
                std::function<void (juce::MidiFile&)> timeFormat = {})
{
    juce::MidiFile midi;

    // The callback takes the place of the ticks per quarter note, since a MIDI file holds one time
    // format or the other.
    if (timeFormat)
        timeFormat (midi);
    else
        midi.setTicksPerQuarterNote (ppq);

    for (const auto& events : tracks)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& e : events)
            sequence.addEvent (juce::MidiMessage (e.message, e.tick));
        midi.addTrack (sequence);
    }

    // FileOutputStream starts at the end of an existing file, so an older file of this name has to
    // go first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this function, which must return void for it, and the calling
    // test goes on.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out, tracks.size() == 1 ? 0 : 1));
}

double beat (double beats)
{
    return beats * ppq;
}

struct Read
{
    bool ok = false;
    std::vector<tvl::MidiNote> notes;
    // Starts at -1, which no clip can have, so a reader that leaves the length unset is noticed.
    double length = -1.0;
    juce::String error;
};

Read read (const juce::File& file)
{
    Read r;
    r.ok = tvl::readMidiFile (file, r.notes, r.length, r.error);
    return r;
}
} // namespace

TEST (MidiFileReading, BeatsPairingShiftAndLength)
{
    ScopedLibraryFolder scratch;
    const auto file = scratch.root.getChildFile ("clip.mid");

    // Start and length are in beats, counted after the reader has moved the clip towards bar 0.
    struct Expected
    {
        double start, length;
        int note, velocity;
    };
    struct Case
    {
        const char* what;
        std::vector<std::vector<Event>> tracks;
        std::vector<Expected> notes;
        double length;
    };

    // One million microseconds for a quarter note is 60 BPM, half the MIDI default of 120.
    const juce::MidiMessage tempo60 = juce::MidiMessage::tempoMetaEvent (1000000);

    // The shift is by whole bars of four beats. In the first case the note at beat 8 moves to 0
    // and the one at 10 to 2; the last ends at 16 - 8 = 8, exactly two bars. A first note at beat
    // 1 or 2 already lies in bar 0 and stays where it is. The length is the last end rounded up to
    // a bar, so an end at beat 6 gives 8.
    const Case cases[] = {
        { "notes from bar 3 move to bar 0; an end on the bar line adds no bar",
          { { { beat (8), on (60, 90) }, { beat (9), off (60) }, { beat (10), on (64) }, { beat (16), off (64) } } },
          { { 0, 1, 60, 90 }, { 2, 6, 64, 100 } },
          8 },
        { "a note-on without a note-off lasts a quarter beat",
          { { { beat (1), on (60) } } },
          { { 1, 0.25, 60, 100 } },
          4 },
        { "two note-ons of one key on one tick: the first ends at once",
          { { { beat (1), on (62) }, { beat (1), on (62) }, { beat (3), off (62) } } },
          { { 1, 0.05, 62, 100 }, { 1, 2, 62, 100 } },
          4 },
        { "a note-off on the note-on's tick is read first and ends nothing",
          { { { beat (1), on (60) }, { beat (1), off (60) }, { beat (2), on (61) }, { beat (3), off (61) } } },
          { { 1, 0.25, 60, 100 }, { 2, 1, 61, 100 } },
          4 },
        { "a velocity-0 note-on is a note-off",
          { { { beat (0.5), on (60, 77) }, { beat (1.5), on (60, 0) } } },
          { { 0.5, 1, 60, 77 } },
          4 },
        { "one note gives one bar",
          { { { beat (0), on (48, 127) }, { beat (0.5), off (48) } } },
          { { 0, 0.5, 48, 127 } },
          4 },
        { "a note past beat 256 keeps its place; the length stops at 256",
          { { { beat (0), on (60) }, { beat (1), off (60) }, { beat (300), on (61) }, { beat (301), off (61) } } },
          { { 0, 1, 60, 100 }, { 300, 1, 61, 100 } },
          256 },
        { "tempo changes do not move beats",
          { { { beat (0), tempo60 }, { beat (4), on (60) }, { beat (6), off (60) } } },
          { { 0, 2, 60, 100 } },
          4 },
        { "type 1: every track and channel, sorted by start",
          { { { beat (4), on (36, 100, 10) }, { beat (5), off (36, 10) } },
            { { beat (2), on (72, 50, 2) }, { beat (6), off (72, 2) } } },
          { { 2, 4, 72, 50 }, { 4, 1, 36, 100 } },
          8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeMidi (file, c.tracks);
        const auto r = read (file);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.length, c.length);
        // The counts have to match before the loop below indexes both lists.
        ASSERT_EQ (r.notes.size(), c.notes.size());

        for (size_t i = 0; i < c.notes.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_NEAR (r.notes[i].startBeat, c.notes[i].start, 1.0e-9);
            EXPECT_NEAR (r.notes[i].lengthBeats, c.notes[i].length, 1.0e-9);
            EXPECT_EQ (r.notes[i].note, c.notes[i].note);
            EXPECT_EQ (r.notes[i].velocity, c.notes[i].velocity);
        }
    }
}

TEST (MidiFileReading, SmpteTimeIsReadAtOneHundredTwentyBpm)
{
    ScopedLibraryFolder scratch;
    const auto file = scratch.root.getChildFile ("smpte.mid");

    // 25 frames of 40 ticks: 1000 ticks a second, two beats a second.
    writeMidi (file, { { { 1000, on (60) }, { 1500, off (60) }, { 9000, on (62) }, { 9250, off (62) } } },
               [] (juce::MidiFile& m) { m.setSmpteTimeFormat (25, 40); });
    const auto r = read (file);
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.notes.size(), 2u);
    // Tick 1000 is one second, so beat 2, and 500 ticks last one beat. The first note is within
    // bar 0, so nothing is shifted.
    EXPECT_NEAR (r.notes[0].startBeat, 2.0, 1.0e-9);
    EXPECT_NEAR (r.notes[0].lengthBeats, 1.0, 1.0e-9);
    EXPECT_NEAR (r.notes[1].startBeat, 18.0, 1.0e-9);
    EXPECT_NEAR (r.notes[1].lengthBeats, 0.5, 1.0e-9);
    // The last note ends at tick 9250, which is beat 18.5, and that is rounded up to five bars.
    EXPECT_EQ (r.length, 20.0);
}

TEST (MidiFileReading, FailuresGiveTheirMessageAndKeepTheCallersClip)
{
    ScopedLibraryFolder scratch;
    const auto& root = scratch.root;

    const auto good = root.getChildFile ("good.mid");
    writeMidi (good, { { { 0, on (60) }, { beat (1), off (60) } } });
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);

    // Writes the bytes and returns the file, so that a broken file can be made right inside the
    // table of cases.
    const auto withBytes = [&] (const char* name, const void* data, size_t size)
    {
        const auto f = root.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    };

    const auto zeroTicks = root.getChildFile ("smpte-zero.mid");
    // With zero ticks in a frame, a tick has no duration and cannot be turned into beats.
    writeMidi (zeroTicks, { { { 0, on (60) }, { 10, off (60) } } },
               [] (juce::MidiFile& m) { m.setSmpteTimeFormat (25, 0); });

    // Two tracks with events but no note: the only note-on has velocity 0 and so counts as a
    // note-off.
    const auto silent = root.getChildFile ("silent.mid");
    writeMidi (silent,
               { { { 0, on (60, 0) }, { beat (1), juce::MidiMessage::controllerEvent (1, 7, 100) } },
                 { { beat (2), juce::MidiMessage::programChange (1, 5) } } });

    // Valid, but beyond the size the reader holds in memory.
    const auto big = root.getChildFile ("big.mid");
    {
        // The zero bytes are valid SysEx data. One message of 9 MiB makes the file too large,
        // although the note after it is an ordinary one.
        juce::MemoryBlock payload (9 * 1024 * 1024, true);
        writeMidi (big,
                   { { { 0, juce::MidiMessage::createSysExMessage (payload.getData(), (int) payload.getSize()) },
                       { 1, on (60) },
                       { beat (1), off (60) } } });
    }

    // Files that cannot be read share one message, and a readable file without notes has its own.
    // Taking three bytes off the good file leaves its track chunk shorter than the chunk's header
    // says.
    const std::pair<juce::File, juce::String> cases[] = {
        { root.getChildFile ("absent.mid"), utf8 ("MIDI inválido") },
        { withBytes ("garbage.mid", "MThd garbage", 12), utf8 ("MIDI inválido") },
        { withBytes ("empty.mid", "", 0), utf8 ("MIDI inválido") },
        { withBytes ("cut.mid", goodBytes.getData(), goodBytes.getSize() - 3), utf8 ("MIDI inválido") },
        { zeroTicks, utf8 ("MIDI inválido") },
        { big, utf8 ("MIDI inválido") },
        { silent, utf8 ("O arquivo MIDI não tem notas") },
    };

    for (const auto& [file, message] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        // Stands for a clip the caller already holds. A reader that cleared or filled its outputs
        // before it knew the result would change these values.
        std::vector<tvl::MidiNote> notes { { 1.0, 2.0, 64, 90 } };
        double length = 12.0;
        juce::String error;
        EXPECT_FALSE (tvl::readMidiFile (file, notes, length, error));
        EXPECT_EQ (error, message);
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].note, 64);
        EXPECT_EQ (length, 12.0);
    }

    // The file that was cut short above reads well when whole, so that failure came from the lost
    // bytes alone.
    const auto r = read (good);
    EXPECT_TRUE (r.ok) << r.error;
}

TEST (MidiFileReading, ATrackStopsOnceTheListHoldsMoreThanTwentyThousandNotes)
{
    ScopedLibraryFolder scratch;
    const auto file = scratch.root.getChildFile ("dense.mid");

    std::vector<Event> dense, second;
    // Each note lasts 5 ticks of a 10-tick slot and the next one uses another key, so no two
    // overlap and every note-on has its own note-off.
    for (int i = 0; i < 20005; ++i)
    {
        dense.push_back ({ i * 10.0, on (60 + i % 12) });
        dense.push_back ({ i * 10.0 + 5.0, off (60 + i % 12) });
    }
    for (int i = 0; i < 3; ++i)
        second.push_back ({ i * 100.0, on (40) });

    writeMidi (file, { dense, second });
    const auto r = read (file);
    ASSERT_TRUE (r.ok) << r.error;
    // The limit is tested once a note is in the list: the first track stops when it reaches 20001,
    // and the second still adds one before it finds the list too long.
    EXPECT_EQ (r.notes.size(), 20002u) << "20001 from the first track, the first note of the second";
}
