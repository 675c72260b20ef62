/*
 * Checks how a processor's song is written out and read back: the step text of a pattern, the XML
 * tree, the binary chunk around it, and what a restore does with good, odd and damaged input. Most
 * tests build a chunk from a real processor, edit its XML, restore it and then compare either
 * single values or the whole chunk saved again, so equal bytes stand for equal state. Restoring
 * returns before the audio sources are loaded; settle() drives the timer until those loads have
 * landed, and tests that look at loops must call it first. Track, slot and step numbers in code
 * count from 0.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Processor = TarvonixLoopsProcessor;

// Runs the timer, which the test thread must drive itself, until no load is left.
bool settle (Processor& p, int timeoutMs = 60000)
{
    // The unsigned difference taken below stays right even when the millisecond counter wraps
    // round to zero during the wait.
    const auto start = juce::Time::getMillisecondCounter();

    // The timer runs before the state is looked at, so at least one pass is made whatever the
    // timeout. True means nothing was left to do and false means time ran out, which callers
    // assert on, because loops and records may still change after that.
    for (;;)
    {
        p.timerCallback();

        bool busy = p.isAnyTrackLoading() || ProcessorTestAccess::loadJobs (p) > 0;

        busy = busy || ProcessorTestAccess::anyRestretchPending (p);

        if (! busy)
            return true;

        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;

        // Gives the background loads time to run between two passes instead of spinning on the
        // timer.
        juce::Thread::sleep (3);
    }
}

// Takes the value in the parameter's own units, such as -12 for "t1_vol", and converts it to the 0
// to 1 form that a host sends. The id must belong to an existing parameter, as JUCE returns
// nullptr for an unknown one.
void setPlain (Processor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Reads the value in the parameter's own units, so it compares directly with what setPlain() was
// given, provided the parameter's range can represent that number.
float plain (Processor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

juce::MemoryBlock chunkOf (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Wraps edited XML in JUCE's own framing, so that a restore sees a well-formed chunk and the
// result depends on the content alone.
juce::MemoryBlock chunkFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void restore (Processor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

void restoreXml (Processor& p, const juce::XmlElement& xml)
{
    restore (p, chunkFromXml (xml));
}

// Finds a track by its "i" attribute and not by its position, and returns the first match. An
// element without "i" reads as -1 and so matches no track. The pointer belongs to root and is gone
// once root or that child is deleted.
juce::XmlElement* trackElement (juce::XmlElement& root, int track)
{
    for (auto* e : root.getChildWithTagNameIterator ("Track"))
        if (e->getIntAttribute ("i", -1) == track)
            return e;

    return nullptr;
}

// The track itself must be present, since its element is used straight away; nullptr comes back
// when the track has no Pat for that slot.
juce::XmlElement* patElement (juce::XmlElement& root, int track, int slot)
{
    for (auto* e : trackElement (root, track)->getChildWithTagNameIterator ("Pat"))
        if (e->getIntAttribute ("s", -1) == slot)
            return e;

    return nullptr;
}

// Sets every third step and leaves the rest at their defaults, so one pattern covers both kinds.
// With length 32, step 9 gets slice 9, velocity 47, reverse on, ratchet 2, probability 82 and
// nudge -7. At lengths 16 and 32 the values stay inside what a packed step can hold, which the
// exact round-trip comparisons need; from step 36 on, velocity would pass 127.
tvl::Pattern samplePattern (int length)
{
    tvl::Pattern pattern;
    pattern.length = length;

    for (int i = 0; i < length; i += 3)
    {
        auto& s = pattern.steps[(size_t) i];
        s.on = true;
        s.slice = i % 64;
        s.velocity = 20 + i * 3;
        s.reverse = i % 2 == 1;
        s.ratchet = 1 + i % 8;
        s.probability = 100 - i * 2;
        s.nudge = i - 16;
    }

    return pattern;
}

// Keeps the order in which the attributes are stored. StringArray comparison is ordered too, so a
// test using this fails when attributes change places as well as when one is added or lost.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;

    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));

    return names;
}

juce::String repeated (const char* group, int times)
{
    return juce::String::repeatedString (group, times);
}

// A MIDI clip as the import would leave it on a track.
void putClip (Processor& p, int track, std::vector<tvl::MidiNote> notes, double beats)
{
    // Fills both places that describe a clip: the record, from which the song is saved, and the
    // engine's loop. The notes are copied into the record first and moved into the loop
    // afterwards; the other way round the record would be left with an empty list.
    auto& r = ProcessorTestAccess::trackRecord (p, track);
    r.type = "midi";
    r.ref = "/music/clip.mid";
    r.name = juce::String::fromUTF8 ("Clipe de teste");
    r.category = "midi";
    r.midiNotes = notes;
    r.midiBeats = beats;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes = std::move (notes);
    loop->lengthBeats = beats;
    loop->midiLengthBeats = beats;
    p.getEngine().setTrackLoop (track, loop);
}
} // namespace

TEST (StatePattern, StepWordsAsEightHexDigits)
{
    // The text has 32 groups of eight digits even for an untouched pattern of 16 steps, because
    // steps beyond the length are written as well. The length is therefore not recoverable from
    // the text and is stored separately.
    EXPECT_EQ (Processor::encodePattern (tvl::Pattern()), repeated ("81903200", 32));

    tvl::Pattern pattern;
    auto& s = pattern.steps[0];
    s.on = true;
    s.slice = 3;
    s.velocity = 127;
    s.reverse = true;
    s.ratchet = 2;
    s.probability = 50;
    s.nudge = -10;
    EXPECT_EQ (Processor::encodePattern (pattern), "6cc8ff87" + repeated ("81903200", 31));

    // Out-of-range fields are clamped when packed.
    tvl::Pattern wild;
    // The values are positional: on, slice, velocity, reverse, ratchet, probability, nudge.
    // Reordering the fields of Step would change what this line tests. Slice 70 comes back as 63,
    // velocity 0 as 1, ratchet 12 as 8, probability 150 as 100 and nudge -100 as -63.
    wild.steps[1] = { true, 70, 0, false, 12, 150, -100 };
    const auto decoded = Processor::decodePattern (Processor::encodePattern (wild), 16);
    EXPECT_EQ (decoded.steps[1].slice, 63);
    EXPECT_EQ (decoded.steps[1].velocity, 1);
    EXPECT_EQ (decoded.steps[1].ratchet, 8);
    EXPECT_EQ (decoded.steps[1].probability, 100);
    EXPECT_EQ (decoded.steps[1].nudge, -63);

    for (const int length : { 16, 32 })
    {
        const auto original = samplePattern (length);
        EXPECT_TRUE (Processor::decodePattern (Processor::encodePattern (original), length) == original) << length;
    }
}

TEST (StatePattern, DecodingShortAndOddTexts)
{
    // Step 12 is one that samplePattern() sets, so the cut after twelve groups falls exactly where
    // a wrongly decoded thirteenth group would differ from the default step.
    const auto full = Processor::encodePattern (samplePattern (32));
    const tvl::Pattern defaults;

    // 100 characters hold twelve whole groups.
    const auto partial = Processor::decodePattern (full.substring (0, 100), 32);
    const auto reference = samplePattern (32);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (partial.steps[(size_t) i].pack(), (i < 12 ? reference : defaults).steps[(size_t) i].pack()) << i;

    struct Case
    {
        int len;
        int expected;
    };

    // A length is either 16 or 32. Anything other than 32 becomes 16, including 31 and 64, so it
    // is neither rounded to the nearest nor clamped to the larger one.
    for (const auto c : { Case { 32, 32 }, Case { 16, 16 }, Case { 31, 16 }, Case { 0, 16 }, Case { 64, 16 } })
        EXPECT_EQ (Processor::decodePattern (full, c.len).length, c.expected) << c.len;

    // A zero word is the default step; characters that are not digits are skipped.
    const auto odd = Processor::decodePattern ("000000006cc8ff8x", 16);
    // The second group, "6cc8ff8x", loses its x but still counts as a whole group of eight
    // characters; its seven remaining digits form the number 0x06cc8ff8. Empty text gives default
    // steps.
    EXPECT_EQ (odd.steps[0].pack(), defaults.steps[0].pack());
    EXPECT_EQ (tvl::Step::unpack (0x06cc8ff8u).pack(), odd.steps[1].pack());
    EXPECT_EQ (Processor::decodePattern ({}, 16).steps[0].pack(), 0x81903200u);
}

// Fixes the names, the order and the text form of what is saved, since songs already saved depend
// on them. Renaming a key or printing a number in another way shows up here even when this code
// can still read its own output.
TEST (StateTree, NamesOrderAndTexts)
{
    TestHome home;
    Processor p;
    putClip (p, 5, { { 0.0, 0.5, 60, 100 }, { 1.25, 0.75, 64, 90 } }, 8.0);
    p.setChain (2, { 1, 7, 0 });
    p.getEngine().setPattern (4, 6, samplePattern (32));

    const auto xml = p.buildStateTree().createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("TarvonixLoops"));
    EXPECT_EQ (attributeNames (*xml), juce::StringArray ({ "version", "kit", "selected", "song" }));
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");
    EXPECT_EQ (xml->getStringAttribute ("song"), "0");

    // One PARAMS element comes first and the tracks follow, so child t + 1 is track t. Below,
    // child 6 is the clip on track 5, child 3 the chain of track 2, and child 5 the pattern edited
    // on track 4.
    ASSERT_EQ (xml->getNumChildElements(), 9);
    const auto* params = xml->getChildElement (0);
    EXPECT_TRUE (params->hasTagName ("PARAMS"));
    EXPECT_EQ (params->getNumChildElements(), Processor::numParams);

    const juce::StringArray trackKeys { "i",     "type",    "ref",  "name",    "cat",   "slicing", "sens",
                                        "bpmOv", "beatsOv", "mode", "stretch", "synth", "slot",    "chain" };

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        const auto* track = xml->getChildElement (t + 1);
        ASSERT_TRUE (track->hasTagName ("Track"));
        EXPECT_EQ (track->getIntAttribute ("i"), t);

        auto expectedKeys = trackKeys;
        // A track whose kit loop is still loading says its patterns are yet to be built.
        if (p.trackRecord (t).loading && p.trackRecord (t).freshPatterns)
            expectedKeys.add ("fresh");
        // The clip keys are added last because order counts in the comparison: they follow
        // "chain", and "fresh" too where a track has it. A track that holds no clip must not carry
        // them.
        if (t == 5)
            expectedKeys.addArray (juce::StringArray ({ "midiBeats", "notes" }));

        EXPECT_EQ (attributeNames (*track), expectedKeys) << t;
        ASSERT_EQ (track->getNumChildElements(), tvl::numSlots);

        for (int s = 0; s < tvl::numSlots; ++s)
        {
            const auto* pat = track->getChildElement (s);
            EXPECT_TRUE (pat->hasTagName ("Pat"));
            EXPECT_EQ (attributeNames (*pat), juce::StringArray ({ "s", "len", "d" }));
            EXPECT_EQ (pat->getIntAttribute ("s"), s);
        }
    }

    const auto* clip = xml->getChildElement (6);
    EXPECT_EQ (clip->getStringAttribute ("type"), "midi");
    // Each note is two numbers with four decimals, then note number and velocity as integers,
    // closed by a semicolon that the last note has too.
    EXPECT_EQ (clip->getStringAttribute ("notes"), "0.0000,0.5000,60,100;1.2500,0.7500,64,90;");
    EXPECT_EQ (clip->getDoubleAttribute ("midiBeats"), 8.0);
    EXPECT_EQ (xml->getChildElement (3)->getStringAttribute ("chain"), "1,7,0");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("chain"), "");

    // An untouched slot of an empty track, and an edited one.
    const auto* untouched = xml->getChildElement (7)->getChildElement (2);
    EXPECT_EQ (untouched->getStringAttribute ("len"), "16");
    EXPECT_EQ (untouched->getStringAttribute ("d"), repeated ("81903200", 32));
    const auto* edited = xml->getChildElement (5)->getChildElement (6);
    EXPECT_EQ (edited->getStringAttribute ("len"), "32");
    EXPECT_EQ (edited->getStringAttribute ("d"), Processor::encodePattern (samplePattern (32)));
}

TEST (StateChunk, JuceBinaryXmlLayout)
{
    TestHome home;
    Processor p;
    // Characters outside ASCII show how the text is encoded: each must appear as a numeric entity,
    // 227 and 183 here, and not as raw UTF-8 bytes.
    ProcessorTestAccess::trackRecord (p, 3).name = juce::String::fromUTF8 ("Percussão · 2");
    const auto chunk = chunkOf (p);
    const auto* bytes = static_cast<const char*> (chunk.getData());

    ASSERT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto count = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Nine bytes are not counted by the length field: four of magic, four of the field itself and
    // the closing zero byte.
    EXPECT_EQ ((size_t) count, chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    const juce::String text (bytes + 8, (size_t) count);
    // The declaration and the root stand on one line with a single space between them; a layout
    // with line breaks would change the bytes of every chunk.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarvonixLoops version=\"1\" kit=\"0\""));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("Percuss&#227;o &#183; 2"));
}

TEST (StateRoundTrip, AnotherProcessorSavesTheSameBytes)
{
    TestHome home;
    Processor a;
    // The starting kit has to land before anything is edited. A load that finished later could
    // build its own patterns over the ones set here, and the saved chunk would then depend on
    // timing.
    ASSERT_TRUE (settle (a));

    a.getEngine().setPattern (0, 2, samplePattern (32));
    a.getEngine().setPattern (3, 7, samplePattern (16));
    a.setActivePattern (1, 3);
    a.setChain (0, { 0, 2, 2, 1 });
    a.setSongMode (true);
    a.selectTrack (5);
    a.setTrackStretch (3, 1);
    a.setTrackSynth (6, 2);
    ProcessorTestAccess::trackRecord (a, 1).bpmOverride = 97.5;
    ProcessorTestAccess::trackRecord (a, 2).beatsOverride = 12.0;
    ProcessorTestAccess::trackRecord (a, 0).sensitivity = 0.3f;
    putClip (a, 6, { { 0.0, 0.5, 60, 100 }, { 2.5, 1.0, 67, 70 }, { 1.0, 0.25, 72, 127 } }, 8.0);
    auto& record = ProcessorTestAccess::trackRecord (a, 7);
    record.type = "file";
    // Points at a file that is never created, so that the reload of this track must fail while its
    // record and pattern are still expected to come through unchanged.
    record.ref = home.folder.getChildFile ("missing.wav").getFullPathName();
    record.name = "missing.wav";
    record.category = "user";
    a.getEngine().setPattern (7, 0, samplePattern (16));
    setPlain (a, "t1_vol", -3.5f);
    setPlain (a, "t3_pan", 0.25f);
    setPlain (a, "swing", 0.3f);
    setPlain (a, "bpm", 128.5f);
    setPlain (a, "dlyTime", 3.0f);
    setPlain (a, "limiter", 0.0f);
    const auto saved = chunkOf (a);

    Processor b;
    restore (b, saved);
    // Compared before any load has landed, so the restored records alone must reproduce the song.
    // The same comparison after settle() then shows that finished and failed loads write nothing
    // back into it. Restoring is not an undo step either, or undo could bring back half of an
    // earlier song.
    EXPECT_EQ (chunkOf (b), saved);
    EXPECT_FALSE (b.getUndoManager().canUndo());

    // The reloads land without touching the restored patterns, slots, order or modes.
    ASSERT_TRUE (settle (b));
    EXPECT_EQ (chunkOf (b), saved);
    EXPECT_TRUE (b.getEngine().getPattern (0, 2) == samplePattern (32));
    EXPECT_EQ (b.getChain (0), (std::vector<int> { 0, 2, 2, 1 }));
    EXPECT_EQ (b.getEngine().activeSlot[1].load(), 3);
    EXPECT_EQ (plain (b, "bpm"), 128.5f);
    ASSERT_NE (b.getEngine().trackLoop[0], nullptr);
    EXPECT_FALSE (b.trackRecord (0).loading);

    // The clip needs no file: its loop is rebuilt from the notes and the length stored in the
    // chunk.
    ASSERT_NE (b.getEngine().trackLoop[6], nullptr);
    EXPECT_TRUE (b.getEngine().trackLoop[6]->isMidi);
    EXPECT_EQ (b.getEngine().trackLoop[6]->midiLengthBeats, 8.0);
    EXPECT_EQ (b.trackRecord (6).midiNotes.size(), 3u);
    EXPECT_EQ (b.trackRecord (6).loopBeats, 8.0);

    // A source that no longer exists fails in the background and keeps its patterns.
    EXPECT_TRUE (b.trackRecord (7).status.isNotEmpty());
    EXPECT_TRUE (b.getEngine().getPattern (7, 0) == samplePattern (16));
}

TEST (StateRestore, TheStandaloneProgramReopensStoppedWhileAHostKeepsItsTransport)
{
    TestHome home;
    Processor playing;
    setPlain (playing, "play", 1.0f);
    setPlain (playing, "bpm", 128.5f);
    const auto saved = chunkOf (playing);

    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        const bool standalone = type == juce::AudioProcessor::wrapperType_Standalone;
        // JUCE reads this setting while an AudioProcessor is being constructed, so it has to be
        // set before p is declared. It is put back right after, or processors created later on
        // this thread would take on the same type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        Processor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        restore (p, saved);
        // Only the transport differs between the two: the standalone program must not start
        // sounding as it opens, while a host gets back the value that was saved.
        EXPECT_EQ (plain (p, "play"), standalone ? 0.0f : 1.0f) << (standalone ? "standalone" : "host");
        EXPECT_EQ (plain (p, "bpm"), 128.5f) << "the rest of the song comes back";
    }
}

TEST (StateRestore, LoadsRunningBeforeARestoreAreDropped)
{
    TestHome home;
    Processor p; // kit 0 is loading onto tracks 1 to 4

    // Taken while the kit is still loading, so the restore below arrives with older loads in
    // flight. Track 0 becomes a clip and track 1 becomes empty; an old load that was still let in
    // would put audio on either of them.
    auto xml = p.buildStateTree().createXml();
    auto* first = trackElement (*xml, 0);
    first->setAttribute ("type", "midi");
    first->setAttribute ("midiBeats", 4.0);
    first->setAttribute ("notes", "0.0000,1.0000,60,100;");
    trackElement (*xml, 1)->setAttribute ("type", "");
    restoreXml (p, *xml);

    ASSERT_TRUE (settle (p));
    ASSERT_NE (p.getEngine().trackLoop[0], nullptr);
    EXPECT_TRUE (p.getEngine().trackLoop[0]->isMidi);
    EXPECT_EQ (p.getEngine().trackLoop[1], nullptr);
    EXPECT_EQ (p.trackRecord (1).type, "");
    // Tracks 3 and 4 were reloaded by the restore itself.
    EXPECT_NE (p.getEngine().trackLoop[2], nullptr);
    // These two kept their kit source in the XML, so dropping the old loads must not also drop the
    // ones started by the restore.
    EXPECT_NE (p.getEngine().trackLoop[3], nullptr);
}

TEST (StateRestore, EveryValueIsReadWithinItsRange)
{
    TestHome home;
    Processor p;
    p.getEngine().setPattern (3, 4, samplePattern (32));
    // A kit number other than the default 0 lets the cases tell "ignored", which leaves 3, from
    // "read as the default", which gives 0. Only the number is set here; no kit is loaded.
    ProcessorTestAccess::currentKit (p) = 3;
    const auto base = p.buildStateTree().createXml();

    struct Case
    {
        const char* what;
        std::function<void (juce::XmlElement&)> edit;
        std::function<void (Processor&)> check;
    };

    // Returns an edit to be run later, so track, key and value are captured by copy; references
    // would point to arguments that no longer exist when the case runs.
    auto onTrack = [] (int track, const char* key, const juce::String& value)
    { return [=] (juce::XmlElement& root) { trackElement (root, track)->setAttribute (key, value); }; };

    // Turns track 5, which the starting kit leaves empty, into a clip with the given texts. They
    // are passed as text so that forms such as "inf" or "1e300" reach the reader as written.
    auto asClip = [] (const juce::String& beats, const juce::String& notes)
    {
        return [=] (juce::XmlElement& root)
        {
            auto* t = trackElement (root, 5);
            t->setAttribute ("type", "midi");
            t->setAttribute ("midiBeats", beats);
            t->setAttribute ("notes", notes);
        };
    };

    // The notes start at beats 0 to 24999 while the clip that uses them is 4 beats long. The
    // expected count of 20000 is thus a limit on the number of notes, and notes past the clip's
    // end still stay in the record.
    juce::MemoryOutputStream notesStream;
    for (int i = 0; i < 25000; ++i)
        notesStream << juce::String (i) << ".0000,0.5000,60,100;";
    const auto manyNotes = notesStream.toUTF8();

    const Case cases[] = {
        { "chain with gaps and junk", onTrack (1, "chain", "1,,9,-2,x"),
          [] (Processor& q) {
              // The empty entry is skipped, 9 is clamped to 7, -2 to 0, and x reads as 0, which
              // leaves four entries out of five.
              EXPECT_EQ (q.getChain (1), (std::vector<int> { 1, 7, 0, 0 }));
          } },
        { "texts read as their leading integer",
          [] (juce::XmlElement& r)
          {
              r.setAttribute ("selected", "1e1");
              r.setAttribute ("song", "0.5");
              trackElement (r, 1)->setAttribute ("chain", "1e1, 2.9,x5");
              trackElement (r, 2)->setAttribute ("synth", "1e1");
              auto* t = trackElement (r, 5);
              t->setAttribute ("type", "midi");
              t->setAttribute ("notes", "0,1,6e1,1e2;");
          },
          [] (Processor& q)
          {
              // Reading stops at the first character that is not part of an integer, so "1e1" is 1
              // and not 10, "0.5" is 0 and therefore false, and "6e1" gives note 6. The space
              // before 2.9 does no harm.
              EXPECT_EQ (q.getEngine().selectedTrack.load(), 1);
              EXPECT_FALSE (q.getEngine().songMode.load());
              EXPECT_EQ (q.getChain (1), (std::vector<int> { 1, 2, 0 }));
              EXPECT_EQ (q.trackSynthOf (2), 1);
              ASSERT_EQ (q.trackRecord (5).midiNotes.size(), 1u);
              EXPECT_EQ (q.trackRecord (5).midiNotes[0].note, 6);
              EXPECT_EQ (q.trackRecord (5).midiNotes[0].velocity, 1);
          } },
        { "chain of 20", onTrack (1, "chain", "1,2,3,4,5,6,7,0,1,2,3,4,5,6,7,0,1,2,3,4"),
          [] (Processor& q) { EXPECT_EQ (q.getEngine().chainLength[1].load(), 16); } },
        { "selected 12", [] (juce::XmlElement& r) { r.setAttribute ("selected", 12); },
          [] (Processor& q) { EXPECT_EQ (q.getEngine().selectedTrack.load(), 7); } },
        { "selected -3", [] (juce::XmlElement& r) { r.setAttribute ("selected", -3); },
          [] (Processor& q) { EXPECT_EQ (q.getEngine().selectedTrack.load(), 0); } },
        { "version 2",
          [] (juce::XmlElement& r)
          {
              // A higher version number does not stop the restore: the song flag set next to it
              // must still arrive.
              r.setAttribute ("version", 2);
              r.setAttribute ("song", 1);
          },
          [] (Processor& q) { EXPECT_TRUE (q.getEngine().songMode.load()); } },
        { "kit 12 is ignored", [] (juce::XmlElement& r) { r.setAttribute ("kit", 12); },
          [] (Processor& q) { EXPECT_EQ (ProcessorTestAccess::currentKit (q), 3); } },
        { "kit 7", [] (juce::XmlElement& r) { r.setAttribute ("kit", 7); },
          [] (Processor& q) { EXPECT_EQ (ProcessorTestAccess::currentKit (q), 7); } },
        { "kit nan reads as its default", [] (juce::XmlElement& r) { r.setAttribute ("kit", "nan"); },
          [] (Processor& q) { EXPECT_EQ (ProcessorTestAccess::currentKit (q), 0); } },
        { "modes out of range",
          [] (juce::XmlElement& r)
          {
              auto* t = trackElement (r, 2);
              t->setAttribute ("synth", 9);
              t->setAttribute ("mode", 5);
              t->setAttribute ("stretch", -1);
              t->setAttribute ("slicing", 7);
              t->setAttribute ("slot", 99);
              t->setAttribute ("sens", 3.0);
          },
          [] (Processor& q)
          {
              // Each number is clamped to the nearest end of its own range: 9 to 3, 5 to 1, -1 to
              // 0, 7 to 3, 99 to 7 and 3.0 to 1.0. These values index modes and slots, so none may
              // pass through unclamped.
              EXPECT_EQ (q.trackSynthOf (2), 3);
              EXPECT_EQ (q.trackModeOf (2), 1);
              EXPECT_EQ (q.trackStretchOf (2), 0);
              EXPECT_EQ (q.trackRecord (2).slicing, 3);
              EXPECT_EQ (q.getEngine().activeSlot[2].load(), 7);
              EXPECT_EQ (q.trackRecord (2).sensitivity, 1.0f);
          } },
        { "overrides",
          [] (juce::XmlElement& r)
          {
              trackElement (r, 0)->setAttribute ("bpmOv", "1e300");
              trackElement (r, 0)->setAttribute ("beatsOv", "0.01");
              trackElement (r, 1)->setAttribute ("bpmOv", "nan");
              trackElement (r, 1)->setAttribute ("beatsOv", "-inf");
              trackElement (r, 2)->setAttribute ("sens", "nan");
          },
          [] (Processor& q)
          {
              // Finite numbers are clamped, so 1e300 becomes 999 and 0.01 becomes 0.25. Numbers
              // that are not finite fall back to the default: 0 for the overrides, which lies
              // below the 0.25 floor and so cannot be the result of clamping, and 0.5 for the
              // sensitivity.
              EXPECT_EQ (q.trackRecord (0).bpmOverride, 999.0);
              EXPECT_EQ (q.trackRecord (0).beatsOverride, 0.25);
              EXPECT_EQ (q.trackRecord (1).bpmOverride, 0.0);
              EXPECT_EQ (q.trackRecord (1).beatsOverride, 0.0);
              EXPECT_EQ (q.trackRecord (2).sensitivity, 0.5f);
          } },
        { "d of 100 characters, len 31",
          [] (juce::XmlElement& r)
          {
              auto* pat = patElement (r, 3, 4);
              pat->setAttribute ("d", Processor::encodePattern (samplePattern (32)).substring (0, 100));
              pat->setAttribute ("len", 31);
          },
          [] (Processor& q)
          {
              const auto restored = q.getEngine().getPattern (3, 4);
              EXPECT_EQ (restored.length, 16);
              // Step 9 lies within the twelve whole groups and survives. Step 12 was set in the
              // base song and is a default step now, so a shortened text replaces the pattern
              // instead of being laid over the old one.
              EXPECT_EQ (restored.steps[9].pack(), samplePattern (32).steps[9].pack());
              EXPECT_EQ (restored.steps[12].pack(), 0x81903200u);
          } },
        { "Pat with slot 8 is ignored", [] (juce::XmlElement& r) { patElement (r, 3, 4)->setAttribute ("s", 8); },
          [] (Processor& q) { EXPECT_TRUE (q.getEngine().getPattern (3, 4) == samplePattern (32)); } },
        { "the later of two tracks 2 wins",
          [] (juce::XmlElement& r)
          {
              // Copies the element with its children; r takes ownership of the copy and deletes
              // it. It lands after the existing tracks, so reading in document order must let its
              // name win.
              auto* copy = new juce::XmlElement (*trackElement (r, 2));
              copy->setAttribute ("name", "second");
              r.addChildElement (copy);
          },
          [] (Processor& q) { EXPECT_EQ (q.trackRecord (2).name, "second"); } },
        { "no child for track 3: a damaged song is not applied",
          [] (juce::XmlElement& r) { r.removeChildElement (trackElement (r, 3), true); },
          [] (Processor& q)
          {
              // The base song was saved with another volume, so finding -12 still there shows that
              // not even the parameters were applied before the missing track was noticed.
              EXPECT_EQ (plain (q, "t1_vol"), -12.0f);
              EXPECT_TRUE (q.getEngine().getPattern (3, 4) == samplePattern (32));
          } },
        { "unknown source type", onTrack (4, "type", "cloud"),
          [] (Processor& q) { EXPECT_EQ (q.trackRecord (4).type, ""); } },
        { "notes with a short group", asClip ("4.0", "0.0000,0.5000,60,100;1.0000,0.5000"),
          [] (Processor& q) { EXPECT_EQ (q.trackRecord (5).midiNotes.size(), 1u); } },
        { "hostile notes",
          asClip ("1e300", "0,1,100000,500;0,1,-7,0;nan,1,60,100;-1,1,60,100;0,0,60,100;0,inf,60,100;"),
          [] (Processor& q)
          {
              // Of six groups two remain. A note number or velocity out of range is clamped,
              // 100000 to 127 and -7 to 0, with velocity 0 raised to 1. A start that is negative
              // or not finite, or a length that is zero or not finite, drops the whole note. The
              // clip length of 1e300 is clamped to 1024.
              const auto& notes = q.trackRecord (5).midiNotes;
              ASSERT_EQ (notes.size(), 2u);
              EXPECT_EQ (notes[0].note, 127);
              EXPECT_EQ (notes[0].velocity, 127);
              EXPECT_EQ (notes[1].note, 0);
              EXPECT_EQ (notes[1].velocity, 1);
              EXPECT_EQ (q.trackRecord (5).midiBeats, 1024.0);
          } },
        { "clip length not finite", asClip ("inf", "0,1,60,100;"),
          [] (Processor& q) { EXPECT_EQ (q.trackRecord (5).midiBeats, 4.0); } },
        { "25000 notes", asClip ("4", manyNotes),
          [] (Processor& q) { EXPECT_EQ (q.trackRecord (5).midiNotes.size(), 20000u); } },
        { "parameters that are not finite or too large",
          [] (juce::XmlElement& r)
          {
              for (auto* param : r.getChildByName ("PARAMS")->getChildIterator())
              {
                  if (param->getStringAttribute ("id") == "t1_vol")
                      param->setAttribute ("value", "nan");
                  if (param->getStringAttribute ("id") == "t1_pan")
                      param->setAttribute ("value", "1e300");
              }

              // An id that no parameter has must leave no trace in the state, which is why the
              // number of children is compared afterwards.
              r.getChildByName ("PARAMS")->createNewChildElement ("PARAM")->setAttribute ("id", "bogus");
          },
          [] (Processor& q)
          {
              // The value nan gives the default of 0 and does not leave the -12 set before the
              // restore; 1e300 is clamped to the upper end of the pan range.
              EXPECT_EQ (plain (q, "t1_vol"), 0.0f);
              EXPECT_EQ (plain (q, "t1_pan"), 1.0f);
              EXPECT_EQ (q.getValueTreeState().copyState().getNumChildren(), Processor::numParams);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Puts back the same known song before each case, so cases do not build on one another.
        // What an edit leaves out or gets ignored is then checked against it: kit 12 must leave 3,
        // and the Pat moved to slot 8 must leave slot 4 with its base pattern.
        restoreXml (p, *base);
        setPlain (p, "t1_vol", -12.0f);

        juce::XmlElement edited (*base);
        c.edit (edited);
        restoreXml (p, edited);
        c.check (p);
    }
}

// A chunk that is refused must leave the state as it was, down to the byte; a reset to defaults
// would be wrong too. The pattern and the selected track are set first so that such a reset would
// be noticed.
TEST (StateRestore, HostileChunksChangeNothing)
{
    TestHome home;
    Processor p;
    p.getEngine().setPattern (2, 1, samplePattern (32));
    p.selectTrack (4);
    const auto before = chunkOf (p);
    // Points into the storage of before, which therefore has to stay alive and unchanged; the
    // cases that alter bytes work on copies.
    const auto* header = static_cast<const char*> (before.getData());

    auto bytes = [] (const void* data, size_t size) { return juce::MemoryBlock (data, size); };
    // Builds the framing by hand so that the declared length can disagree with the body, which
    // copyXmlToBinary() would not allow. The length is written low byte first on any machine, and
    // no closing zero byte is added.
    auto withHeader = [] (const juce::MemoryBlock& body, juce::uint32 declared)
    {
        juce::MemoryBlock block ("VC2!", 4);
        const auto le = juce::ByteOrder::swapIfBigEndian (declared);
        block.append (&le, 4);
        block.append (body.getData(), body.getSize());
        return block;
    };
    auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    juce::Random random (1234);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const auto deep = juce::String::repeatedString ("<TarvonixLoops>", 200000);
    // Closing tags inside a comment, a CDATA section or a processing instruction
    // are not closing tags: they must not pay for nesting that follows.
    auto hiddenThenDeep = [] (const char* open, const char* close)
    {
        // Puts 200000 closing tags where they are plain text, then opens 200000 real elements. A
        // depth count that took the hidden ones for real would end up near zero, although a parser
        // that recurses per element would go 200000 levels down.
        return "<TarvonixLoops>" + juce::String (open) + juce::String::repeatedString ("</a>", 200000) + close
            + juce::String::repeatedString ("<a>", 200000);
    };
    const auto afterComment = hiddenThenDeep ("<!--", "-->");
    const auto afterCdata = hiddenThenDeep ("<![CDATA[", "]]>");
    const auto afterInstruction = hiddenThenDeep ("<?x ", "?>");

    // The file really exists, so an external entity that got resolved would have text to put into
    // the name of track 0. Both that name and the selected track would then change the saved
    // chunk.
    const auto secret = home.folder.getChildFile ("secret.txt");
    secret.replaceWithText ("top secret");

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };
    const Case cases[] = {
        { "empty", {} },
        { "eight bytes", bytes (header, 8) },
        { "wrong magic",
          [&]
          {
              auto b = before;
              static_cast<char*> (b.getData())[0] = 'X';
              return b;
          }() },
        { "declared length 0", withHeader (text ("<TarvonixLoops/>"), 0) },
        { "declared length beyond 2 GB", withHeader (text ("<TarvonixLoops/>"), 0xffffffffu) },
        { "random bytes after a valid header", withHeader (noise, (juce::uint32) noise.getSize()) },
        { "truncated", bytes (header, before.getSize() / 2) },
        { "root of another type", withHeader (text ("<Other selected=\"2\"/>"), 22) },
        { "not xml", withHeader (text ("hello there"), 11) },
        { "document type",
          withHeader (text ("<!DOCTYPE TarvonixLoops [<!ENTITY s SYSTEM \"" + secret.getFullPathName()
                            + "\">]><TarvonixLoops selected=\"2\"><Track i=\"0\" name=\"&s;\"/></TarvonixLoops>"),
                      100000) },
        { "nested 200000 deep", withHeader (text (deep), (juce::uint32) deep.getNumBytesAsUTF8()) },
        { "deep after closing tags in a comment",
          withHeader (text (afterComment), (juce::uint32) afterComment.length()) },
        { "deep after closing tags in CDATA", withHeader (text (afterCdata), (juce::uint32) afterCdata.length()) },
        { "deep after closing tags in an instruction",
          withHeader (text (afterInstruction), (juce::uint32) afterInstruction.length()) },
    };

    for (const auto& c : cases)
    {
        restore (p, c.chunk);
        EXPECT_EQ (chunkOf (p), before) << c.what;
    }

    // A quote inside a tag name opens no attribute value: the nesting after it counts.
    for (const char* quote : { "'", "\"" })
    {
        // Ends with the same quote, so a scan that took the first one for the start of a value
        // would skip all 30000 elements in between and see almost no nesting.
        const auto hidden = "<TarvonixLoops><a" + juce::String (quote) + ">" + repeated ("<a>", 30000) + quote;
        restore (p, withHeader (text (hidden), (juce::uint32) hidden.getNumBytesAsUTF8()));
        EXPECT_EQ (chunkOf (p), before) << quote;
    }

    // Cut anywhere, with the length field as it was or made to match the cut.
    const auto* song = header + 8;
    // Leaves out the eight bytes before the text and the zero byte after it, so the cuts run
    // through the XML only.
    const int songLength = (int) before.getSize() - 9;

    // Tries each length up to 400, where the declaration and the first elements lie, and then
    // moves on in steps of 97 to keep the run short. The stride is odd, so the later cuts do not
    // settle on one fixed place within the eight-digit step groups.
    for (int length = 1; length < songLength; length += length < 400 ? 1 : 97)
    {
        restore (p, bytes (header, (size_t) length + 8));
        ASSERT_EQ (chunkOf (p), before) << "cut at " << length;
        restore (p, withHeader (bytes (song, (size_t) length), (juce::uint32) length));
        ASSERT_EQ (chunkOf (p), before) << "cut at " << length << ", length field " << length;
    }

    // A whole document with a track missing is a damaged song too.
    auto sevenTracks = juce::parseXML (juce::String::fromUTF8 (song, songLength));
    // The XML is well formed and correctly framed here, so neither the header nor the parser can
    // refuse it; the check for a full set of tracks has to.
    sevenTracks->removeChildElement (trackElement (*sevenTracks, 6), true);
    restoreXml (p, *sevenTracks);
    EXPECT_EQ (chunkOf (p), before);

    EXPECT_EQ (p.getEngine().selectedTrack.load(), 4);
}

TEST (StateRestore, NumbersOutOfAnyRangeLeaveAPlayableSong)
{
    TestHome home (true);
    Processor p;
    p.prepareToPlay (48000.0, 512);
    auto xml = p.buildStateTree().createXml();
    trackElement (*xml, 4)->setAttribute ("type", "midi");

    // No background loads: a length of 1024 beats is legal and slow to stretch.
    for (int t = 0; t < 4; ++t)
        trackElement (*xml, t)->setAttribute ("type", "");

    // Every number of the song, the parameters included, in three hostile forms.
    for (const char* value : { "nan", "1e300", "-1e300" })
    {
        SCOPED_TRACE (value);
        juce::XmlElement edited (*xml);
        // A std::function, because the lambda calls itself for the children and needs a name it
        // can capture. It overwrites the numbers and also the step and chain texts.
        std::function<void (juce::XmlElement&)> poison = [&] (juce::XmlElement& e)
        {
            for (int i = 0; i < e.getNumAttributes(); ++i)
            {
                const auto name = e.getAttributeName (i);
                // Names and types stay as they are, and so do "id", "i" and "s": they say which
                // parameter, track or slot an element belongs to, and without them the restore
                // would not reach the values under test.
                if (! juce::StringArray ({ "type", "id", "ref", "name", "cat", "i", "s" }).contains (name))
                    e.setAttribute (name, value);
            }

            for (auto* child : e.getChildIterator())
                poison (*child);
        };
        poison (edited);
        // Four hostile fields in one group, followed by an ordinary note, so the reader has to get
        // past the first group to find something playable. It is set after poison() has run and so
        // keeps its text.
        const juce::String group = juce::String (value) + "," + value + "," + value + "," + value + ";";
        trackElement (edited, 4)->setAttribute ("notes", group + "0.0000,4.0000,127,127;");
        restoreXml (p, edited);

        const auto state = p.buildStateTree();
        EXPECT_GE ((int) state["selected"], 0);
        EXPECT_LE ((int) state["selected"], 7);

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            EXPECT_GE (p.getEngine().activeSlot[t].load(), 0);
            EXPECT_LE (p.getEngine().activeSlot[t].load(), 7);
            EXPECT_LE (p.trackSynthOf (t), 3);
            EXPECT_TRUE (std::isfinite (p.trackRecord (t).midiBeats));
            EXPECT_TRUE (std::isfinite (p.trackRecord (t).bpmOverride));
        }

        // Looks at the values the audio code reads, not at the saved tree, since a number that is
        // not finite could be cleaned in one and remain in the other.
        for (int i = 0; i < Processor::numParams; ++i)
            EXPECT_TRUE (std::isfinite (ProcessorTestAccess::rawParam (p, i)->load())) << i;

        // The poisoned song may have left the transport off, and a stopped one would make the
        // check below prove little, so it is started by hand after the restore.
        setPlain (p, "play", 1.0f);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Forty blocks of 512 samples are about 0.43 s at 48 kHz. Running on past the first block
        // gives a bad value held in the processor's own state a chance to reach the output.
        for (int block = 0; block < 40; ++block)
        {
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    }
}
